/*
 * Turns a knob's texts into a list of positioned, inked text items, and draws segmented switches
 * and their key labels. knobLayout only computes boxes, fonts and colours and leaves painting to
 * its caller. Draw::segmented paints the frame, the selected key and the dividers, and then labels
 * each segment through Draw::text. Draw::text splits a label at a line break and shrinks text that
 * is too wide. keyInk picks the label colour from the selection state and the accent's brightness.
 */
#include "Draw.h"
#include "JuceCompat.h"

namespace sparkkit
{
float perceivedBrightness (juce::Colour c)
{
    return c.getPerceivedBrightness();
}

namespace
{
struct SizeConstants
{
    float labelHeight, labelGap, valueGap, captionHeight, captionBox, numberHeight, numberWidth,
        boxWithUnit, boxWithoutUnit, unitHeight, captionGap, endHeight;
};

// The medium and large knobs share one layout routine and differ only in these spacings and height
// factors. numberHeight and numberWidth are multiplied by the body radius, not used as pixels.
constexpr SizeConstants mediumConstants { 11.0f, 21.0f, 2.0f, 9.5f, 12.0f, 0.56f, 1.4f, 0.75f, 0.6f, 8.0f, 3.0f, 8.5f };
constexpr SizeConstants largeConstants { 12.5f, 26.0f, 3.0f, 10.5f, 14.0f, 0.40f, 1.3f, 0.75f, 0.6f, 10.0f, 6.0f, 9.5f };

const juce::Colour generalHalo = juce::Colours::black.withAlpha (0.42f);
} // namespace

Layout knobLayout (const KitFonts& fonts, Finish finish, KnobSize size, juce::Point<float> c, float diameter,
                   const KnobTexts& texts, State state, juce::Colour accent, juce::Colour insideInk)
{
    const auto& ink = inks();
    const float R = diameter / 2.0f;
    Layout items;
    // Empty texts are dropped here, so a knob with no caption, unit or end labels simply yields
    // fewer items.
    auto add = [&items] (TextItem item)
    {
        if (item.text.isNotEmpty())
            items.push_back (std::move (item));
    };

    const auto valueInk = state.disabled ? ink.dim
                                         : (state.pressed ? accent.interpolatedWith (juce::Colours::white, 0.35f) : ink.light);

    // Small knobs carry only a label to the left and a value to the right, both vertically centred
    // on the knob. They have no caption, unit or end labels.
    if (size == KnobSize::small)
    {
        add ({ texts.label.toUpperCase(), fonts.get (true, 10.5f, 0.16f), { c.x - R - 52.0f, c.y - 7.0f, 46.0f, 14.0f },
               juce::Justification::centredRight, ink.soft });
        add ({ texts.value.toUpperCase(), fonts.get (false, 10.5f, 0.06f), { c.x + R + 6.0f, c.y - 7.0f, 52.0f, 14.0f },
               juce::Justification::centredLeft, valueInk });
        return items;
    }

    const auto& k = size == KnobSize::large ? largeConstants : mediumConstants;
    const auto labelInk = state.disabled ? ink.dim : ink.light;

    add ({ texts.label.toUpperCase(), fonts.get (true, k.labelHeight, 0.18f),
           { c.x - R - 40.0f, c.y - R - k.labelGap, diameter + 80.0f, k.labelHeight + 4.0f },
           juce::Justification::centred, labelInk, true, generalHalo });

    // The value sits on the knob face: a number, and a unit under it when the value
    // text has one ("50 %").
    const auto value = texts.value.toUpperCase();
    // The value is split at its first space. "50 %" gives number "50" and unit "%". "12.5" has no
    // space, so the unit is empty and add drops it.
    const int space = value.indexOfChar (' ');
    const auto number = space < 0 ? value : value.substring (0, space);
    const auto unit = space < 0 ? juce::String() : value.substring (space + 1);

    const float L = KnobGeometry::make (finish, diameter, size).bodyRadius;
    // The number's height follows the knob body. When the number is wider than its limit, the
    // height is scaled down by limit/w, but never below 55 %. For a medium knob with L = 40: K =
    // 22.4 and the limit is 56. A width of 80 gives K = 15.68, while a width of 200 is clamped to
    // 0.55, giving K = 12.32.
    float K = k.numberHeight * L;
    const float w = jucecompat::stringWidth (fonts.get (true, K), number);
    const float limit = k.numberWidth * L;
    if (w > limit)
        K *= juce::jmax (limit / w, 0.55f);

    // Dark inside ink means the face is light. A pressed knob then uses a darkened accent and a
    // white halo instead of a lightened accent and a black halo.
    const bool lightFace = perceivedBrightness (insideInk) < 0.5f;
    juce::Colour numberInk = insideInk;
    if (state.disabled)
        numberInk = ink.dim;
    else if (state.pressed)
        numberInk = lightFace ? accent.darker (0.45f) : accent.interpolatedWith (juce::Colours::white, 0.35f);
    const auto faceHalo = lightFace ? juce::Colours::white.withAlpha (0.35f) : juce::Colours::black.withAlpha (0.42f);
    // With a unit, the number box is lifted higher above the centre so that the unit, placed at
    // 0.45 K below the centre, fits underneath.
    const float f = unit.isNotEmpty() ? k.boxWithUnit : k.boxWithoutUnit;

    add ({ number, fonts.get (true, K), { c.x - 0.9f * L, c.y - f * K, 1.8f * L, 1.2f * K },
           juce::Justification::centred, numberInk, true, faceHalo });
    add ({ unit, fonts.get (true, k.unitHeight, 0.16f), { c.x - 0.8f * L, c.y + 0.45f * K, 1.6f * L, 12.0f },
           juce::Justification::centred, numberInk.withMultipliedAlpha (lightFace ? 0.75f : 0.7f), true, faceHalo });

    add ({ texts.caption.toUpperCase(), fonts.get (false, k.captionHeight, 0.14f),
           { c.x - R - 40.0f, c.y + R + k.captionGap, diameter + 80.0f, k.captionBox },
           juce::Justification::centred, ink.soft, true, generalHalo });

    // The low and high end labels sit just below the knob's centre, pushed out left and right past
    // 0.7 R by six pixels.
    const float M = 0.7f * R + 6.0f, y = c.y + 0.86f * R - 6.0f;
    const auto endFont = fonts.get (false, k.endHeight, 0.1f);
    add ({ texts.low.toUpperCase(), endFont, { c.x - M - 56.0f, y, 56.0f, 12.0f },
           juce::Justification::centredRight, ink.soft, true, generalHalo });
    add ({ texts.high.toUpperCase(), endFont, { c.x + M, y, 56.0f, 12.0f },
           juce::Justification::centredLeft, ink.soft, true, generalHalo });
    return items;
}

// The finish argument is ignored. An unselected key gets the same ink whether or not it is
// disabled. A selected key on a bright accent (above 0.62) gets near-black ink, otherwise white.
juce::Colour Draw::keyInk (Finish, bool selected, State state, juce::Colour accent)
{
    if (! selected)
        return juce::Colour (0xFF3A3D45);
    if (state.disabled)
        return juce::Colour (0xFF24262C).withAlpha (0.45f);
    return perceivedBrightness (accent) > 0.62f ? juce::Colour (0xFF15171B) : juce::Colours::white;
}

void Draw::text (juce::Graphics& g, const KitFonts& fonts, const juce::String& label, juce::Rectangle<float> area,
                 juce::Colour ink, float height)
{
    // A label with a line break is drawn as two lines, each 0.92 of the height. The first line
    // sits in a box just above the area's centre and the second just below it.
    const int brk = label.indexOfChar ('\n');
    if (brk >= 0)
    {
        const float h = 0.92f * height, box = 2.0f + h;
        Draw::text (g, fonts, label.substring (0, brk), { area.getX(), area.getCentreY() - box, area.getWidth(), box }, ink, h);
        Draw::text (g, fonts, label.substring (brk + 1), { area.getX(), area.getCentreY(), area.getWidth(), box }, ink, h);
        return;
    }

    const auto upper = label.toUpperCase();
    auto font = fonts.get (true, height, 0.14f);
    const float width = jucecompat::stringWidth (font, upper);
    // Text wider than the area minus 8 px of padding shrinks in proportion, but to no less than 72
    // % of the height, with tighter tracking. Text 100 px wide in an 80 px area gives 72/100 =
    // 0.72.
    if (width > area.getWidth() - 8.0f)
        font = fonts.get (true, height * juce::jmax ((area.getWidth() - 8.0f) / width, 0.72f), 0.1f);

    g.setFont (font);
    g.setColour (ink);
    g.drawText (upper, area, juce::Justification::centred, false);
}

void Draw::segmented (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> rect,
                      const juce::StringArray& labels, int selected, int hovered, juce::Colour accent, State state)
{
    // A disabled switch fades every fill and ink to 45 % alpha through fade.
    const float a = state.disabled ? 0.45f : 1.0f;
    auto fade = [a] (juce::Colour c) { return c.withMultipliedAlpha (a); };
    // With no labels, n stays 1, so the segment width is never divided by zero.
    const int n = juce::jmax (1, labels.size());

    // The corner radius is 30 % of the height, capped at 7 px. Keys use a radius 2.5 px smaller,
    // but at least 2 px, so they nest inside the inset frame.
    const float q = juce::jmin (0.3f * rect.getHeight(), 7.0f);
    g.setGradientFill (juce::ColourGradient (fade (juce::Colour (0xFFE6E8EC)), rect.getX(), rect.getY(),
                                             fade (juce::Colour (0xFFF6F7F9)), rect.getX(), rect.getBottom(), false));
    g.fillRoundedRectangle (rect, q);
    g.setColour (fade (juce::Colour (0xFFAEB2BB)));
    g.drawRoundedRectangle (rect.getX() + 0.5f, rect.getY() + 0.5f, juce::jmax (rect.getWidth() - 1.0f, 0.0f),
                            juce::jmax (rect.getHeight() - 1.0f, 0.0f), q, 1.0f);

    const juce::Rectangle<float> inner (rect.getX() + 2.5f, rect.getY() + 2.5f,
                                        juce::jmax (rect.getWidth() - 5.0f, 0.0f), juce::jmax (rect.getHeight() - 5.0f, 0.0f));
    const float sw = inner.getWidth() / (float) n;
    const float keyRadius = juce::jmax (q - 2.5f, 2.0f);
    const float labelHeight = juce::jlimit (9.0f, 11.5f, 0.4f * rect.getHeight());

    for (int i = 0; i < labels.size(); ++i)
    {
        const juce::Rectangle<float> S (inner.getX() + (float) i * sw, inner.getY(), sw, inner.getHeight());
        State segmentState = state;
        segmentState.hover = i == hovered;
        juce::Colour ink;

        if (i == selected)
        {
            g.setColour (fade (juce::Colours::black.withAlpha (0.25f)));
            g.fillRoundedRectangle (S.translated (0.0f, 1.0f), keyRadius);
            g.setGradientFill (juce::ColourGradient (fade (accent.brighter (0.15f)), S.getX(), S.getY(),
                                                     fade (accent.darker (0.1f)), S.getX(), S.getBottom(), false));
            g.fillRoundedRectangle (S, keyRadius);
            ink = keyInk (finish, true, segmentState, accent);
        }
        else
        {
            if (segmentState.hover)
            {
                g.setColour (fade (juce::Colours::white.withAlpha (0.06f)));
                g.fillRoundedRectangle (S, keyRadius);
            }
            else if (i > 0 && i != selected + 1)
            {
                g.setColour (fade (juce::Colours::black.withAlpha (0.12f)));
                g.fillRect (S.getX() - 0.5f, inner.getY() + 0.25f * inner.getHeight(), 1.0f, 0.5f * inner.getHeight());
            }
            ink = keyInk (finish, false, segmentState, accent);
        }

        // A selected, disabled key's ink already carries its own alpha from keyInk, so it is not
        // faded a second time.
        Draw::text (g, fonts, labels[i], S, i == selected && state.disabled ? ink : fade (ink), labelHeight);
    }
}
} // namespace sparkkit
