#pragma once

#include <juce_graphics/juce_graphics.h>

namespace spark
{
/** The editor's two typefaces: index 0 regular, index 1 bold. Either may be empty,
    in which case get() falls back to the platform's sans-serif font at the same
    height. Copies share the typefaces. */
struct Fonts
{
    juce::Typeface::Ptr typefaces[2];

    /** No font is made smaller than this (in the units it is drawn in). The editor
        raises it when its window is scaled down, so that small captions stay
        readable on screen; 0 leaves every height as asked. */
    float minHeight = 0.0f;

    juce::Font get (bool bold, float height, float kerning = 0.0f) const;

    /** Builds the fonts from TrueType data; empty or unreadable data leaves that
        weight empty. */
    static Fonts fromData (const void* regular, size_t regularSize,
                           const void* bold, size_t boldSize);

    /** The embedded "DMSans-Regular.ttf" and "DMSans-Bold.ttf". */
    static Fonts embedded();
};

/** Turns TrueType data into a typeface; null for empty data. */
juce::Typeface::Ptr typefaceFromData (const void* data, size_t size);
} // namespace spark
