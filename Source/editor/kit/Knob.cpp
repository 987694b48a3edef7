/*
 * Implements the kit knob as a juce::Slider that paints its body through KnobPainter and then the
 * text items from layout(). State is rebuilt on each call from the slider's mouse, focus and
 * enabled flags and the learning field. knobCentre and knobDiameter are virtual, and painting,
 * layout and hit testing all read them, so a subclass can move the circle. A popup-menu click is
 * caught in mouseDown and flagged in menuClick, which keeps the following drag and release away
 * from the slider.
 */
#include "Knob.h"
#include "Draw.h"
#include "../spark/PopupClick.h"

#include <cmath>

namespace sparkkit
{
Knob::Knob (const KitFonts& f, Finish finish, KnobSize s, const juce::String& name, juce::Colour accent)
    : juce::Slider (name), painter (finish, s, accent), fonts (f), size (s)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRotaryParameters (KnobPainter::startAngle, KnobPainter::endAngle, true);
    // A full sweep takes 260, 220 or 160 pixels of drag, so smaller knobs need less travel.
    setMouseDragSensitivity (s == KnobSize::large ? 260 : (s == KnobSize::medium ? 220 : 160));
    setVelocityModeParameters (1.0, 1, 0.0, false);
    setPopupDisplayEnabled (false, false, nullptr, 2000);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (name);
    texts.label = name;
    setWantsKeyboardFocus (true);
}

juce::Rectangle<int> Knob::boundsFor (KnobSize s, juce::Point<float> c, float d)
{
    const float r = d / 2.0f;
    juce::Rectangle<float> b;
    switch (s)
    {
        // For example, a large knob with d = 100 at (200, 150) gets (110, 72, 180, 174), which
        // leaves room for the texts above and below the circle.
        case KnobSize::large:  b = { c.x - r - 40.0f, c.y - r - 28.0f, d + 80.0f, d + 74.0f }; break;
        case KnobSize::medium: b = { c.x - r - 40.0f, c.y - r - 23.0f, d + 80.0f, d + 45.0f }; break;
        case KnobSize::small:  b = { c.x - r - 54.0f, c.y - r - 1.0f, d + 116.0f, d + 2.0f }; break;
    }
    return b.getSmallestIntegerContainer();
}

void Knob::setKnobCircle (juce::Point<float> c, float d)
{
    centre = c;
    diameter = d;
    repaint();
}

State Knob::state() const
{
    State s;
    // While a menu click is in progress the knob shows neither hover nor pressed.
    s.hover = isMouseOverOrDragging() && ! menuClick;
    s.pressed = isMouseButtonDown() && ! menuClick;
    s.disabled = ! isEnabled();
    // The focus ring shows only when the mouse is not over the knob, so it appears for keyboard
    // focus and not while hovering.
    s.focus = hasKeyboardFocus (false) && ! isMouseOver();
    s.learn = learning;
    return s;
}

float Knob::proportion() const
{
    // Slider's conversion is not declared const, though it changes nothing.
    return juce::jlimit (0.0f, 1.0f, (float) const_cast<Knob*> (this)->valueToProportionOfLength (getValue()));
}

KnobTexts Knob::currentTexts() const
{
    auto t = texts;
    if (valueText)
        t.value = valueText (getValue());
    if (captionText)
        t.caption = captionText (getValue());
    return t;
}

Layout Knob::layout() const
{
    return knobLayout (fonts, painter.finish, size, knobCentre(), knobDiameter(), currentTexts(), state(),
                       painter.accent, KnobPainter::insideInk());
}

bool Knob::hitTest (int x, int y)
{
    // Gives four pixels of slack outside the circle; a 60-pixel knob accepts points up to 34 from
    // its centre.
    return knobCentre().getDistanceFrom ({ (float) x, (float) y }) <= knobDiameter() / 2.0f + 4.0f;
}

void Knob::paint (juce::Graphics& g)
{
    painter.draw (g, knobCentre(), knobDiameter(), proportion(), state());
    for (auto& item : layout())
        item.draw (g);
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // A menu click calls onMenu if one is set and never reaches the slider, so the value cannot
    // move.
    menuClick = spark::isPopupClick (e.mods);
    if (menuClick)
    {
        if (onMenu)
            onMenu();
        repaint();
        return;
    }
    juce::Slider::mouseDown (e);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! menuClick)
        juce::Slider::mouseDrag (e);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (! menuClick)
        juce::Slider::mouseUp (e);
    // Cleared only after the release, so mouseDrag keeps ignoring events for the whole menu
    // gesture.
    menuClick = false;
    repaint();
}

void Knob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    repaint();
}

void Knob::focusGained (FocusChangeType) { repaint(); }
void Knob::focusLost (FocusChangeType) { repaint(); }
} // namespace sparkkit
