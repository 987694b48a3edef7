/*
 * Implements the kit's shared value types. It builds the ink set once, on first use; looks up
 * fonts with a minimum height and falls back to the platform font; derives a knob's radii and
 * widths from its diameter and size; and paints a text item with an optional halo.
 */
#include "KitTypes.h"
#include "JuceCompat.h"

namespace sparkkit
{
const Inks& inks()
{
    static const Inks instance;
    return instance;
}

juce::Font KitFonts::get (bool bold, float height, float kerning) const
{
    // For example, a minHeight of 9 turns a request for height 7 into 9, while a minHeight of 0
    // changes nothing.
    height = juce::jmax (height, minHeight);
    auto& face = typefaces[bold ? 1 : 0];
    juce::Font font = face != nullptr ? jucecompat::font (face, height) : jucecompat::font (height, bold);
    // A kerning of 0 leaves the font's own spacing untouched.
    if (kerning != 0.0f)
        font.setExtraKerningFactor (kerning);
    return font;
}

KnobGeometry KnobGeometry::make (Finish, float diameter, KnobSize size)
{
    // Only the pearl finish exists; its proportions scale with the diameter and
    // grow relative to it on the smaller sizes so that strokes stay legible.
    const float s = diameter / 160.0f;
    // s scales everything from a 160-pixel reference, and k thickens strokes on smaller sizes. For
    // example, large at 160 gives h = 4, trackRadius 75 and bodyRadius 65. Small at 40 gives s =
    // 0.25 and h = max(1.55, 2) = 2, then trackRadius 18.5 and bodyRadius 18.5 − 1 − 3.1 = 14.4.
    const float k = size == KnobSize::large ? 1.0f : (size == KnobSize::medium ? 1.18f : 1.55f);
    const bool small = size == KnobSize::small;

    KnobGeometry g;
    g.diameter = diameter;
    const float h = juce::jmax (4.0f * s * k, 2.0f);
    g.valueWidth = h;
    g.trackWidth = h;
    // Small knobs get no glow; drawArc skips the glow stroke when glowWidth is 0.
    g.glowWidth = small ? 0.0f : 2.0f * h;
    g.trackRadius = diameter / 2.0f - h / 2.0f - (small ? 0.5f : 3.0f * s);
    g.bodyRadius = g.trackRadius - h / 2.0f - juce::jmax (8.0f * s * k, 2.0f);
    g.pointerFrom = 0.72f;
    g.pointerTo = 0.91f;
    g.pointerWidth = juce::jmax (3.0f * s * k, 1.5f);
    g.dotRadius = 0.0f;
    g.shadowSize = juce::jmax (16.0f * s, 3.0f);
    g.windowRadius = 0.0f;
    return g;
}

void TextItem::draw (juce::Graphics& g) const
{
    if (text.isEmpty())
        return;
    g.setFont (font);
    if (halo)
    {
        g.setColour (haloInk);
        // The halo is the text drawn five times, shifted one pixel in each direction plus 1.6
        // downwards. It comes before the main ink, so the ink lies on top.
        for (auto offset : { juce::Point<float> (0.0f, 1.0f), { 1.0f, 0.0f }, { -1.0f, 0.0f },
                             { 0.0f, -1.0f }, { 0.0f, 1.6f } })
            g.drawText (text, area + offset, justification, false);
    }
    g.setColour (ink);
    g.drawText (text, area, justification, false);
}
} // namespace sparkkit
