/*
 * Paints the preset button as a key with the upper-case preset name on the left and its upper-case
 * tag on the right; layout() computes both text boxes from the current size, and paintButton()
 * draws the key body, then those boxes.
 */
#include "PresetField.h"
#include "DarkKey.h"
#include "Palette.h"
#include "JuceCompat.h"

namespace spark
{
PresetField::PresetField (const Fonts& f) : juce::Button ("Preset"), fonts (f)
{
    setTitle ("Preset");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Clicks only; the button never takes keyboard focus.
    setWantsKeyboardFocus (false);
}

Layout PresetField::layout() const
{
    const auto& p = palette();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto tagText = tag.toUpperCase();
    const auto tagFont = fonts.get (true, 9.0f, 0.18f);
    // The tag box is its measured width plus 4; e.g. in a 300-wide field a 50-wide tag spans
    // 238..288 and the name 12..220, leaving 18 between them.
    const float t = jucecompat::stringWidth (tagFont, tagText) + 4.0f;

    Layout result;
    result.add ({ name.toUpperCase(), fonts.get (true, 13.0f, 0.06f),
                  { 12.0f, 0.0f, juce::jmax (0.0f, w - 12.0f - 30.0f - t), h },
                  juce::Justification::centredLeft, p.text });
    result.add ({ tagText, tagFont, { w - 12.0f - t, 0.0f, t, h },
                  juce::Justification::centredRight, p.textDim });
    return result;
}

void PresetField::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    auto body = keyBody (getLocalBounds());
    auto fill = down ? p.keyFill.darker (0.15f) : (highlighted ? p.keyFillHover : p.keyFill);
    g.setColour (fill);
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (p.keyEdge);
    g.drawRoundedRectangle (body, 6.0f, 1.0f);

    // Long names are squeezed to 80 % width and then cut, never under the tag.
    for (auto& item : layout().items)
    {
        g.setColour (item.colour);
        g.setFont (item.font);
        g.drawFittedText (item.text, item.area.toNearestInt(), item.justification, 1, 0.8f);
    }
}
} // namespace spark
