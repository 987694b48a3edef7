/*
 * Paints a knob in two layers. The body (track groove, drop shadow, pearl disc and sheen) is
 * rendered into an image that is reused until the physical scale, diameter or finish changes. The
 * value arc, pointer and rings are stroked on top at every paint. draw derives the geometry,
 * refreshes the cache, snaps the centre so the image lands on whole physical pixels, and gives the
 * live layers that same centre so they line up with the body. Angles run clockwise from twelve
 * o'clock, and the sweep from 1.25π to 2.75π covers 270°.
 */
#include "KnobPainter.h"

#include <cmath>

namespace sparkkit
{
namespace
{
const juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

juce::Path centredArc (juce::Point<float> c, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Point<float> along (juce::Point<float> c, float radius, float angle)
{
    // Angle 0 points straight up, and since y grows downwards, increasing angles turn clockwise.
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

juce::Rectangle<float> circleBox (juce::Point<float> c, float radius)
{
    return { c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius };
}

// std::round rounds halves away from zero, which matches the helper's name.
float roundHalfAway (float v) { return std::round (v); }
} // namespace

float KnobPainter::angleFor (float proportion)
{
    // For example, proportion 0.5 gives 1.25π + 0.75π = 2π, pointing straight up; out-of-range
    // proportions stop at the ends.
    return startAngle + juce::jlimit (0.0f, 1.0f, proportion) * (endAngle - startAngle);
}

juce::Point<float> KnobPainter::snappedCentre (juce::Point<float> centre, float side, float scale)
{
    // Snaps the image's corner, not the centre. For example, centre 50.3, side 100 and scale 2
    // give a corner of 0.3 × 2 = 0.6, which rounds to 1 physical pixel and so 0.5 logical; the
    // centre moves to 50.5.
    const float ox = roundHalfAway ((centre.x - side / 2.0f) * scale) / scale;
    const float oy = roundHalfAway ((centre.y - side / 2.0f) * scale) / scale;
    return { ox + side / 2.0f, oy + side / 2.0f };
}

void KnobPainter::ensureCache (const KnobGeometry& geo, float scale)
{
    // The floats are compared exactly, so any change of scale or diameter rebuilds the image.
    if (baseImage.isValid() && cacheScale == scale && cacheDiameter == geo.diameter && cacheFinish == finish)
        return;

    cacheScale = scale;
    cacheDiameter = geo.diameter;
    cacheFinish = finish;
    // Counts rebuilds; nothing in this class reads it.
    ++renderCount;

    // The side leaves a margin of shadowSize + 4 around the knob on each side. Large at 160 gives
    // (16 + 4) × 2 + 160 = 200 logical pixels, or a 400-pixel image at scale 2; the image is never
    // smaller than 4 pixels.
    baseSide = std::ceil ((geo.shadowSize + 4.0f) * 2.0f + geo.diameter);
    const int n = juce::jmax (4, (int) std::ceil (baseSide * scale));
    baseImage = juce::Image (juce::Image::ARGB, n, n, true);

    juce::Graphics g (baseImage);
    // The image is painted in logical units, and draw undoes this scale when it blits.
    g.addTransform (juce::AffineTransform::scale (scale));
    const juce::Point<float> c (baseSide / 2.0f, baseSide / 2.0f);
    paintBase (g, c, geo);
    paintSheen (g, c, geo);
}

void KnobPainter::draw (juce::Graphics& g, juce::Point<float> centre, float diameter, float proportion, State state)
{
    // Scales below 0.25 are raised to 0.25, which keeps the cached image from collapsing.
    const float scale = juce::jmax (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto geo = KnobGeometry::make (finish, diameter, size);
    ensureCache (geo, scale);

    const auto c = snappedCentre (centre, baseSide, scale);
    const auto origin = c - juce::Point<float> (baseSide / 2.0f, baseSide / 2.0f);

    // The renderer blits without resampling only when the translation is a whole
    // pixel; float rounding can leave it just below one, so the blit is nudged a
    // thousandth of a physical pixel forwards.
    const auto blitOrigin = origin + juce::Point<float> (0.001f, 0.001f) / scale;
    // A disabled knob's body is drawn at 45 % opacity. Opacity is reset so the live layers draw at
    // full strength; they show the disabled state through their dim ink instead.
    g.setOpacity (state.disabled ? 0.45f : 1.0f);
    g.drawImageTransformed (baseImage, juce::AffineTransform::scale (1.0f / scale).translated (blitOrigin));
    g.setOpacity (1.0f);

    const float angle = angleFor (proportion);
    drawArc (g, c, geo, angle, state);
    drawPointer (g, c, geo, angle, state);
    drawRim (g, c, geo, state);
}

void pearlDisc (juce::Graphics& g, juce::Point<float> c, float r)
{
    juce::ColourGradient face (juce::Colour (0xFFFFFFFF), c.x - 0.35f * r, c.y - 0.45f * r,
                               juce::Colour (0xFFD9DCE2), c.x + 0.55f * r, c.y + 0.85f * r, true);
    face.addColour (0.55, juce::Colour (0xFFF3F4F6));
    g.setGradientFill (face);
    g.fillEllipse (circleBox (c, r));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x0AFFE9D2), c.x - r, c.y,
                                             juce::Colour (0x0AD2E4FF), c.x + r, c.y, false));
    g.fillEllipse (circleBox (c, r));

    // The outline is inset by half a pixel so its 1-pixel stroke stays inside the disc.
    const float side = juce::jmax (2.0f * r - 1.0f, 0.0f);
    g.setColour (juce::Colour (0xFFB9BDC6));
    g.drawEllipse (c.x - r + 0.5f, c.y - r + 0.5f, side, side, 1.0f);
}

void KnobPainter::paintBase (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo) const
{
    const float r = geo.bodyRadius, m = geo.shadowSize;

    // The groove is two strokes along the same path: a dark one slightly wider than the track,
    // then a thinner light one on top.
    auto track = centredArc (c, geo.trackRadius, startAngle, endAngle);
    g.setColour (juce::Colours::black.withAlpha (0.26f));
    g.strokePath (track, roundStroke (geo.trackWidth + 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.strokePath (track, roundStroke (juce::jmax (0.45f * geo.trackWidth, 1.0f)));

    // The shadow is a radial fill from a centre pushed 0.45 × shadowSize downwards out to r + m.
    const juce::Point<float> sc (c.x, c.y + 0.45f * m);
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.5f), sc.x, sc.y,
                                 juce::Colours::transparentBlack, sc.x + r + m, sc.y, true);
    // Holds full shadow alpha out to (r − 0.35m)/(r + m) before fading. With r = 65 and m = 16
    // that is 0.733. The clamp to 0.99 keeps this stop before the gradient's end.
    shadow.addColour (juce::jlimit (0.0f, 0.99f, (r - 0.35f * m) / (r + m)), juce::Colours::black.withAlpha (0.5f));
    g.setGradientFill (shadow);
    g.fillEllipse (circleBox (sc, r + m));

    pearlDisc (g, c, r);
}

void KnobPainter::paintSheen (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo) const
{
    const float r = geo.bodyRadius;
    const juce::Point<float> hc (c.x - 0.4f * r, c.y - 0.55f * r);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.85f), hc.x, hc.y,
                                             juce::Colours::white.withAlpha (0.0f), hc.x + 0.55f * r, hc.y, true));
    const float side = juce::jmax (2.0f * r - 2.0f, 0.0f);
    g.fillEllipse (c.x - r + 1.0f, c.y - r + 1.0f, side, side);

    // A linear fade from the disc's top down to 0.2r above the centre, so only the upper part of
    // the inner rim line is lit.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x, c.y - r,
                                             juce::Colours::white.withAlpha (0.0f), c.x, c.y - 0.2f * r, false));
    g.drawEllipse (circleBox (c, r - 1.0f), 1.0f);
}

void KnobPainter::drawArc (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo, float angle, State state) const
{
    // The 0.002-radian tolerance absorbs float error at the minimum.
    if (std::abs (angle - startAngle) < 0.002f)
        return; // a knob at its minimum shows no arc

    // Orders the endpoints so the arc always runs from the smaller angle to the larger.
    auto arc = centredArc (c, geo.trackRadius, juce::jmin (startAngle, angle), juce::jmax (startAngle, angle));
    const auto colour = state.disabled ? inks().dim : (state.pressed ? accent.brighter (0.18f) : accent);

    if (! state.disabled)
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.strokePath (arc, roundStroke (geo.valueWidth + 1.6f));
        if (geo.glowWidth > 0.0f)
        {
            // The glow gets stronger from rest (0.16) to hover (0.2) to pressed (0.256).
            g.setColour (colour.withAlpha (state.pressed ? 0.256f : (state.hover ? 0.2f : 0.16f)));
            g.strokePath (arc, roundStroke (geo.glowWidth));
        }
    }
    g.setColour (colour);
    g.strokePath (arc, roundStroke (geo.valueWidth));
}

void KnobPainter::drawPointer (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo, float angle, State state) const
{
    juce::Path pointer;
    pointer.startNewSubPath (along (c, geo.pointerFrom * geo.bodyRadius, angle));
    pointer.lineTo (along (c, geo.pointerTo * geo.bodyRadius, angle));
    g.setColour (state.disabled ? inks().dim : juce::Colour (0xFF23252B));
    g.strokePath (pointer, roundStroke (geo.pointerWidth));
}

void KnobPainter::drawRim (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo, State state) const
{
    if (state.hover && ! state.disabled)
    {
        g.setColour (juce::Colours::white.withAlpha (state.pressed ? 0.18f : 0.1f));
        g.drawEllipse (circleBox (c, geo.bodyRadius), 1.0f);
    }

    // The rings sit 2.5 outside the outer edge of the track stroke. Large at 160 gives 2 + 75 +
    // 2.5 = 79.5.
    const float ring = juce::jmax (geo.valueWidth, geo.trackWidth) / 2.0f + geo.trackRadius + 2.5f;
    if (state.focus)
    {
        g.setColour (accent.withAlpha (0.7f));
        g.drawEllipse (circleBox (c, ring), 1.0f);
    }
    if (state.learn)
    {
        // The learn ring is drawn after the focus ring and twice as thick, so it covers it when
        // both are on.
        g.setColour (juce::Colour (0xFFFFB020));
        g.drawEllipse (circleBox (c, ring), 2.0f);
    }
}
} // namespace sparkkit
