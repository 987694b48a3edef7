/*
 * Draws the engage key as a 34-unit circle at the right edge holding a power icon, with a caption
 * right-aligned to its left. Mouse hits are limited to a square around the circle. Popup-menu
 * clicks are diverted to onMenu before the Button base sees them, so they never press or toggle
 * the key.
 */
#include "EngageKey.h"
#include "Icon.h"
#include "PopupClick.h"
#include "Palette.h"

namespace spark
{
EngageKey::EngageKey (const Fonts& f) : juce::Button ("Engage"), fonts (f)
{
    setTitle ("Engage");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

EngageKey::~EngageKey() = default;

juce::Rectangle<float> EngageKey::circleSquare() const
{
    // Two units in from the right edge and vertically centred, e.g. a 150 × 40 key gives (114, 3,
    // 34, 34).
    return { (float) getWidth() - 36.0f, (float) getHeight() / 2.0f - 17.0f, 34.0f, 34.0f };
}

bool EngageKey::hitTest (int x, int y)
{
    // The hit square is 42 units, reaching 4 units past the circle on the left and top, so clicks
    // on the caption return false.
    const float left = (float) getWidth() - 40.0f, top = (float) getHeight() / 2.0f - 21.0f;
    const float fx = (float) x, fy = (float) y;
    return left <= fx && fx < left + 42.0f && top <= fy && fy < top + 42.0f;
}

void EngageKey::mouseDown (const juce::MouseEvent& e)
{
    if (isPopupClick (e.mods))
    {
        if (onMenu)
            onMenu();
        return;
    }
    // Only non-popup clicks reach Button, which handles pressing and onClick.
    juce::Button::mouseDown (e);
}

Layout EngageKey::layout() const
{
    Layout result;
    // The caption box stops 50 units short of the right edge, clearing the circle.
    result.add ({ "ENGAGE", fonts.get (true, 11.0f, 0.16f),
                  { 0.0f, 0.0f, (float) getWidth() - 50.0f, (float) getHeight() },
                  juce::Justification::centredRight, palette().text });
    return result;
}

void EngageKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    const auto c = circleSquare();
    juce::Colour ink;

    if (lit)
    {
        g.setColour (down ? p.text.darker (0.15f) : p.text);
        g.fillEllipse (c);
        ink = p.textOnLight;
    }
    else
    {
        g.setColour (highlighted ? p.keyFillHover : p.keyFill);
        g.fillEllipse (c);
        g.setColour (p.keyEdge.brighter (0.3f));
        // Outline inset by half a pixel with a 33-unit diameter so the 1-pixel stroke stays inside
        // the circle's square.
        g.drawEllipse (c.getX() + 0.5f, c.getY() + 0.5f, 33.0f, 33.0f, 1.0f);
        ink = p.textDim;
    }

    drawIcon (g, Icon::power, { c.getX() + 8.0f, c.getY() + 8.0f, 18.0f, 18.0f }, ink);
    layout().draw (g);
}
} // namespace spark
