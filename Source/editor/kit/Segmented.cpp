/*
 * A horizontal switch of equal-width segments. The mouse position maps to a segment through
 * indexAt; the hovered and selected indices are plain int fields that paint hands to
 * Draw::segmented. Clicks and arrow keys both go through select, which ignores a repeat of the
 * current index and otherwise repaints and calls onChange.
 */
#include "Segmented.h"
#include "Draw.h"

namespace sparkkit
{
Segmented::Segmented (const KitFonts& f, Finish fin, juce::StringArray l, juce::Colour a)
    : fonts (f), finish (fin), labels (std::move (l)), accent (a)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

int Segmented::indexAt (float x) const
{
    // An empty label list counts as one segment. For example, with width 300 and three labels each
    // segment is 100 wide: x = 250 gives 2, x = −5 truncates to 0, and x = 310 gives 3, which is
    // clamped to 2.
    const int n = juce::jmax (1, labels.size());
    const float segment = (float) getWidth() / (float) n;
    const int i = segment > 0.0f ? (int) (x / segment) : 0;
    return juce::jlimit (0, n - 1, i);
}

void Segmented::select (int index)
{
    if (index == selected)
        return;
    selected = index;
    repaint();
    if (onChange)
        onChange (index);
}

void Segmented::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    // The frame is inset half a pixel at the sides and one pixel at the top and bottom, and never
    // takes a negative size.
    const juce::Rectangle<float> rect (b.getX() + 0.5f, b.getY() + 1.0f,
                                       juce::jmax (b.getWidth() - 1.0f, 0.0f), juce::jmax (b.getHeight() - 2.0f, 0.0f));
    State state;
    state.disabled = ! isEnabled();
    Draw::segmented (g, fonts, finish, rect, labels, selected, hovered, accent, state);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    const int i = indexAt (e.position.x);
    if (i != hovered)
    {
        hovered = i;
        repaint();
    }
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void Segmented::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the component cancels the click.
    if (isEnabled() && getLocalBounds().contains (e.getPosition()))
        select (indexAt (e.position.x));
}

bool Segmented::keyPressed (const juce::KeyPress& key)
{
    // The arrows stop at the ends. A key pressed at an end still returns true and so is consumed,
    // but select reports nothing because the index did not change.
    const int last = juce::jmax (1, labels.size()) - 1;
    if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        select (juce::jlimit (0, last, selected + 1));
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::leftKey))
    {
        select (juce::jlimit (0, last, selected - 1));
        return true;
    }
    return false;
}
} // namespace sparkkit
