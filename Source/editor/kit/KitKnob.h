#pragma once

#include "Knob.h"

namespace drvlkit
{
/** The plug-in's knob. Wheel events less than 650 ms apart form one burst, which
    makes one undo step: every event after the first runs between the two undo
    suppression callbacks, so the history takes no new checkpoint for it. The small
    size has a compact layout with the name above and the value below. */
class KitKnob : public sparkkit::Knob
{
public:
    /** `centre` is in the parent's coordinates; the constructor sets the bounds. */
    KitKnob (const sparkkit::KitFonts&, sparkkit::Finish, sparkkit::KnobSize, const juce::String& name,
             juce::Colour accent, juce::Point<float> centre, float diameter);

    static constexpr double burstGapMs = 650.0;

    sparkkit::Layout layout() const override;
    sparkkit::Layout kitLayout() const;

    void valueChanged() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    juce::String name;
    sparkkit::KnobSize kitSize;
    float kitDiameter;
    juce::Point<float> kitCentre;
    double lastWheel = -1.0e9;

    /** Raise and lower the undo history's suppression depth; the owner wires both or
        neither. */
    std::function<void()> raiseUndoSuppression, lowerUndoSuppression;
    /** Milliseconds; the high-resolution counter unless a test supplies a clock. */
    std::function<double()> clock;

protected:
    juce::Point<float> knobCentre() const override { return kitCentre; }
    float knobDiameter() const override { return kitDiameter; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitKnob)
};
} // namespace drvlkit
