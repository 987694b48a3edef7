#pragma once

#include "KitTypes.h"

namespace sparkkit
{
/** The texts around and inside a `large` or `medium` knob (label above, number and
    unit on the face, caption below, end labels at the arc's ends), and the simple
    side-by-side layout of a `small` knob. */
Layout knobLayout (const KitFonts&, Finish, KnobSize, juce::Point<float> centre, float diameter,
                   const KnobTexts&, State, juce::Colour accent, juce::Colour insideInk);

/** Perceived brightness (0..1) of a colour, as the kit judges light and dark faces. */
float perceivedBrightness (juce::Colour);

struct Draw
{
    /** A segmented switch in `area` with `selected` lit and `hovered` highlighted. */
    static void segmented (juce::Graphics&, const KitFonts&, Finish, juce::Rectangle<float> area,
                           const juce::StringArray& labels, int selected, int hovered,
                           juce::Colour accent, State);

    /** One label (or two lines split at a line break) centred in `area`, bold,
        squeezed down to 72 % when it does not fit. */
    static void text (juce::Graphics&, const KitFonts&, const juce::String&, juce::Rectangle<float> area,
                      juce::Colour ink, float height);

    /** Ink of a segment's label. */
    static juce::Colour keyInk (Finish, bool selected, State, juce::Colour accent);
};
} // namespace sparkkit
