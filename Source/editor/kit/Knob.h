#pragma once

#include "KnobPainter.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sparkkit
{
/** A rotary knob drawn by KnobPainter. Values reach the owner through the slider's
    attachment; a popup-menu click calls onMenu and never moves the knob. Only the
    circle around the knob (radius diameter/2 + 4) takes the mouse. */
class Knob : public juce::Slider
{
public:
    Knob (const KitFonts&, Finish, KnobSize, const juce::String& name, juce::Colour accent);

    /** Integer bounds for a knob of this size centred at `centre` (parent coordinates). */
    static juce::Rectangle<int> boundsFor (KnobSize, juce::Point<float> centre, float diameter);

    /** Places the knob's circle in its own coordinates. */
    void setKnobCircle (juce::Point<float> centreInKnob, float knobDiameter);

    State state() const;
    virtual Layout layout() const;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    KnobPainter painter;
    KnobTexts texts;
    std::function<juce::String (double)> valueText, captionText;
    std::function<void()> onMenu;
    const KitFonts& fonts;
    KnobSize size;
    float diameter = 160.0f;
    juce::Point<float> centre;
    bool menuClick = false;
    bool learning = false;

protected:
    /** The texts with the value and caption functions applied. */
    KnobTexts currentTexts() const;
    float proportion() const;
    virtual juce::Point<float> knobCentre() const { return centre; }
    virtual float knobDiameter() const { return diameter; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace sparkkit
