#pragma once

#include "Fonts.h"
#include "Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace spark
{
/** Two rows of 16 LEDs (left and right) spanning -48 to 0 dB, with a title and the
    louder displayed level as text. push() applies the ballistics and repaints only
    what changed. */
class LedMeter : public juce::Component
{
public:
    LedMeter (const Fonts&, juce::String title);

    /** Takes the linear peaks of the latest interval; `seconds` is the time since
        the previous push. Instant attack, 26 dB per second fall. */
    void push (float left, float right, double seconds);

    Layout layout() const;

    /** Lit LEDs (0..16) for a displayed level in dB. */
    static int litCount (float levelDb);
    /** "-INF DB" at or below -48.5 dB, else the level with one decimal and " DB". */
    static juce::String readoutText (float levelDb);

    /** Centre of LED `index` (0..15) in row 0 (left) or 1 (right). */
    juce::Point<float> ledCentre (int row, int index) const;

    const Fonts& fonts;
    juce::String title;
    float levelL = -100.0f, levelR = -100.0f;
    float readout = -100.0f;

    void paint (juce::Graphics&) override;

private:
    float rowCentre (int row) const;
    void repaintLeds (int row, int oldCount, int newCount);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedMeter)
};
} // namespace spark
