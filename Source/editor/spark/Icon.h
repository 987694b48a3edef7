#pragma once

#include <juce_graphics/juce_graphics.h>

namespace spark
{
/** The header icons. */
enum class Icon
{
    none = 0,
    menu,
    save,
    previous,
    next,
    undo,
    redo,
    settings,
    help,
    power
};

/** Draws an icon on an 18-unit grid centred in `area`, in `ink`. `none` draws nothing. */
void drawIcon (juce::Graphics&, Icon, juce::Rectangle<float> area, juce::Colour ink);
} // namespace spark
