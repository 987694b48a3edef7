/*
 * Measures and draws single TextItems; ink() lays the glyphs out the same way draw() paints them,
 * so callers can read the painted extent without drawing.
 */
#include "Layout.h"

namespace spark
{
juce::Rectangle<float> TextItem::ink() const
{
    if (text.isEmpty())
        return {};

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, area.getX(), area.getY(), area.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(),
                          area.getWidth(), area.getHeight(), justification);
    // A start of 0 with a count of -1 spans every glyph, whitespace included.
    return glyphs.getBoundingBox (0, -1, true);
}

void TextItem::draw (juce::Graphics& g) const
{
    if (text.isEmpty())
        return;
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}
} // namespace spark
