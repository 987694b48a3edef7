/*
 * Adds two things to sparkkit::Knob: placement from a centre given in parent coordinates, and
 * grouping of mouse-wheel bursts into one undo step. The constructor turns the parent-space centre
 * into bounds and a local centre, kitCentre. knobCentre and knobDiameter return kitCentre and
 * kitDiameter to the base class's painting and hit testing. layout uses the compact kitLayout only
 * for the small size. Wheel handling reads the injected clock and wraps every event after the
 * first of a burst in the two suppression callbacks.
 */
#include "KitKnob.h"
#include "../spark/Palette.h"

#include <cmath>

namespace drvlkit
{
using sparkkit::KnobSize;

KitKnob::KitKnob (const sparkkit::KitFonts& f, sparkkit::Finish finish, KnobSize s, const juce::String& n,
                  juce::Colour accent, juce::Point<float> c, float d)
    : sparkkit::Knob (f, finish, s, n, accent), name (n), kitSize (s), kitDiameter (d)
{
    if (s == KnobSize::small)
    {
        // The small box is d + 40 wide and d + 33 tall, and its top sits 16 above the circle's top
        // to leave room for the name row. For example, centre (100, 100) and d = 30 give x = 65
        // and y = 69, so the bounds are (65, 69, 70, 63).
        const float x = c.x - (d + 40.0f) / 2.0f, y = c.y - (d / 2.0f + 16.0f);
        const int x0 = (int) std::floor (x), x1 = (int) std::ceil (x + d + 40.0f);
        const int y0 = (int) std::floor (y), y1 = (int) std::ceil (y + d + 33.0f);
        setBounds (x0, y0, x1 - x0, y1 - y0);
    }
    else
    {
        diameter = d;
        setBounds (boundsFor (s, c, d));
    }
    // Converts the centre to the component's own coordinates: in the example above, (100, 100) −
    // (65, 69) = (35, 31). The larger sizes also copy it into the base class's centre field.
    kitCentre = c - getPosition().toFloat();
    if (s != KnobSize::small)
        centre = kitCentre;
}

sparkkit::Layout KitKnob::kitLayout() const
{
    const auto& p = spark::palette();
    const auto c = kitCentre;
    sparkkit::Layout items;
    items.push_back ({ name.toUpperCase(), fonts.get (true, 11.0f, 0.16f),
                       { c.x - 40.0f, c.y - kitDiameter / 2.0f - 15.0f, 80.0f, 14.0f },
                       juce::Justification::centred, isEnabled() ? p.text : p.textDim });
    // A missing valueText, or one that returns an empty string, leaves out the value row entirely.
    const auto value = valueText ? valueText (getValue()) : juce::String();
    if (value.isNotEmpty())
        items.push_back ({ value.toUpperCase(), fonts.get (false, 10.0f, 0.1f),
                           { c.x - 40.0f, c.y + kitDiameter / 2.0f + 3.0f, 80.0f, 13.0f },
                           juce::Justification::centred, p.textDim });
    return items;
}

sparkkit::Layout KitKnob::layout() const
{
    return kitSize == KnobSize::small ? kitLayout() : sparkkit::Knob::layout();
}

void KitKnob::valueChanged()
{
    repaint();
}

void KitKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const double t = clock ? clock() : juce::Time::getMillisecondCounterHiRes();
    // An event joins a burst only if both callbacks are wired and it comes less than burstGapMs
    // after the previous event. Because lastWheel starts at −1e9, the first event never joins.
    const bool joinsBurst = raiseUndoSuppression && lowerUndoSuppression && t - lastWheel < burstGapMs;
    // This runs whether or not the event joined, so the gap is measured from the last event and
    // not from the burst's start. Events 600 ms apart therefore extend one burst for as long as
    // they keep coming.
    lastWheel = t;

    if (! joinsBurst)
    {
        sparkkit::Knob::mouseWheelMove (e, wheel);
        return;
    }

    raiseUndoSuppression();
    // If the base handler throws, the catch still lowers the suppression before rethrowing, so
    // raises and lowers always stay paired.
    try
    {
        sparkkit::Knob::mouseWheelMove (e, wheel);
    }
    catch (...)
    {
        lowerUndoSuppression();
        throw;
    }
    lowerUndoSuppression();
}
} // namespace drvlkit
