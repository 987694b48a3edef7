/*
 * Paints the header's rounded keys: a body inset by half a pixel, an edge only when not lit, a
 * centred 18-unit icon and an optional caption. Fill and ink are both chosen from the lit,
 * enabled, hover and pressed states.
 */
#include "DarkKey.h"
#include "Palette.h"

namespace spark
{
juce::Rectangle<float> keyBody (juce::Rectangle<int> b)
{
    // The half-pixel inset puts a 1-pixel outline on pixel centres. Size shrinks by 1 and clamps
    // at 0, e.g. 40 × 28 bounds give (0.5, 0.5, 39, 27).
    return { b.getX() + 0.5f, b.getY() + 0.5f,
             juce::jmax (0.0f, (float) b.getWidth() - 1.0f), juce::jmax (0.0f, (float) b.getHeight() - 1.0f) };
}

DarkKey::DarkKey (const Fonts& f, juce::String name, Icon i, juce::String l)
    : juce::Button (name), fonts (f), icon (i), label (std::move (l))
{
    setTitle (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

DarkKey::~DarkKey() = default;

juce::Colour DarkKey::ink() const
{
    const auto& p = palette();
    if (lit)
        return p.textOnLight;
    // Lit keys keep full ink regardless of enabled state; unlit disabled ones fade to 35%.
    return p.text.withAlpha (isEnabled() ? 1.0f : 0.35f);
}

Layout DarkKey::layout() const
{
    Layout result;
    if (label.isNotEmpty())
        result.add ({ label, fonts.get (true, 12.0f, 0.06f), getLocalBounds().toFloat(),
                      juce::Justification::centred, ink() });
    return result;
}

void DarkKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    auto body = keyBody (getLocalBounds());

    juce::Colour fill;
    if (! isEnabled())
        fill = p.keyFill.withAlpha (0.6f);
    else
    {
        // A lit key fills with the text colour, which is why ink switches to textOnLight. Pressing
        // darkens any enabled fill, lit or not.
        fill = lit ? p.text : (highlighted ? p.keyFillHover : p.keyFill);
        if (down)
            fill = fill.darker (0.15f);
    }

    g.setColour (fill);
    g.fillRoundedRectangle (body, 6.0f);
    if (! lit)
    {
        g.setColour (p.keyEdge);
        g.drawRoundedRectangle (body, 6.0f, 1.0f);
    }

    drawIcon (g, icon, juce::Rectangle<float> (18.0f, 18.0f).withCentre (body.getCentre()), ink());
    layout().draw (g);
}
} // namespace spark
