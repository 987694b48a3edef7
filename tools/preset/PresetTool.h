#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

/** The dravel-preset command: saves settings as a preset file, or checks files. */
namespace presettool
{
/** Runs the command (arguments without the program name) and returns the exit
    status: 0 on success, 2 when anything was refused. */
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

juce::String usage();
} // namespace presettool
