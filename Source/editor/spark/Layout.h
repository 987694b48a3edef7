#pragma once

#include <juce_graphics/juce_graphics.h>
#include "JuceCompat.h"
#include <vector>

namespace spark
{
/** One text a widget paints, where and in which ink. */
struct TextItem
{
    juce::String text;
    juce::Font font = jucecompat::defaultFont();
    juce::Rectangle<float> area;
    juce::Justification justification { juce::Justification::centred };
    juce::Colour colour;

    /** The rectangle the glyphs cover when drawn as painted: one line, curtailed to
        the area's width, justified in the area. Empty for an empty text. */
    juce::Rectangle<float> ink() const;

    /** Draws the text in one line without ellipsis, as the widgets paint it. */
    void draw (juce::Graphics&) const;
};

/** The texts of a widget, computed from its bounds and state. */
struct Layout
{
    std::vector<TextItem> items;

    void add (TextItem item) { items.push_back (std::move (item)); }
    void draw (juce::Graphics& g) const
    {
        for (auto& item : items)
            item.draw (g);
    }
};
} // namespace spark
