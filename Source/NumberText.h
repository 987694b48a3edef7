#pragma once

#include <juce_core/juce_core.h>

namespace drvl
{
/** Reads the number at the start of a text as juce::String::getDoubleValue() does,
    for text that comes from outside: state blocks, preset files, settings, typed
    values and command-line arguments.

    JUCE's reader adds up an exponent's digits in an int without a bound, so an
    exponent of ten or more digits ("1e2000038418579") overflows it, which is
    undefined behaviour. Here an exponent of more than five significant digits is cut
    to 99999 before JUCE reads the text. The result does not change: JUCE gives ±0 or
    ±infinity for any exponent beyond ±309. */
double readDouble (const juce::String& text);
} // namespace drvl
