/*
 * Draws the header icons as stroked and filled paths on an 18-unit grid centred in the target
 * area, so each icon scales with the area's smaller side. Grid maps icon coordinates, with (0, 0)
 * at the centre, to graphics coordinates. polyline, arc and circle build shapes in those units,
 * and stroke draws them with rounded joins and caps. Lines are 1.6 units thick except in the power
 * symbol.
 */
#include "Icon.h"

namespace spark
{
namespace
{
struct Grid
{
    // c is the area's centre in graphics coordinates; u is pixels per grid unit.
    juce::Point<float> c;
    float u;

    juce::Point<float> at (float x, float y) const { return { c.x + x * u, c.y + y * u }; }
};

void stroke (juce::Graphics& g, const juce::Path& p, float thickness)
{
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded));
}

juce::Path polyline (const Grid& grid, std::initializer_list<juce::Point<float>> points, bool closed = false)
{
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        auto q = grid.at (pt.x, pt.y);
        // The first point starts the sub-path and later ones extend it; an empty list gives an
        // empty path.
        if (first)
            p.startNewSubPath (q);
        else
            p.lineTo (q);
        first = false;
    }
    if (closed)
        p.closeSubPath();
    return p;
}

juce::Path arc (const Grid& grid, float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    auto centre = grid.at (cx, cy);
    // Angles are in radians, measured clockwise from 12 o'clock as addCentredArc expects; only the
    // radius is scaled by u.
    p.addCentredArc (centre.x, centre.y, radius * grid.u, radius * grid.u, 0.0f, from, to, true);
    return p;
}

void circle (juce::Graphics& g, const Grid& grid, float diameter, float thickness)
{
    juce::Path p;
    p.addEllipse (juce::Rectangle<float> (diameter * grid.u, diameter * grid.u).withCentre (grid.c));
    stroke (g, p, thickness);
}
} // namespace

void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> area, juce::Colour ink)
{
    // Icon::none draws nothing and sets no colour.
    if (icon == Icon::none)
        return;

    // The smaller side sets the unit, e.g. a 36 × 24 area gives u = 24 / 18 ≈ 1.33, keeping the
    // icon square.
    const Grid grid { area.getCentre(), juce::jmin (area.getWidth(), area.getHeight()) / 18.0f };
    const float line = 1.6f * grid.u;
    g.setColour (ink);

    switch (icon)
    {
        case Icon::menu:
            for (float y : { -5.0f, 0.0f, 5.0f })
                stroke (g, polyline (grid, { { -7.0f, y }, { 7.0f, y } }), line);
            break;

        case Icon::save:
            stroke (g, polyline (grid, { { -7, -7 }, { 4, -7 }, { 7, -4 }, { 7, 7 }, { -7, 7 } }, true), line);
            stroke (g, polyline (grid, { { -4, -7 }, { -4, -3 }, { 3, -3 }, { 3, -7 } }), line);
            stroke (g, polyline (grid, { { -4, 7 }, { -4, 2 }, { 4, 2 }, { 4, 7 } }), line);
            break;

        case Icon::previous:
        case Icon::next:
        {
            // s mirrors the chevron: next has its tip at +3 pointing right, previous at -3
            // pointing left.
            const float s = icon == Icon::previous ? -1.0f : 1.0f;
            stroke (g, polyline (grid, { { -2.5f * s, -6.0f }, { 3.0f * s, 0.0f }, { -2.5f * s, 6.0f } }), line);
            break;
        }

        case Icon::undo:
        case Icon::redo:
        {
            // s mirrors undo into redo. The jmin and jmax keep the arc's start below its end after
            // the sign flip, e.g. redo's 1.95 and -2.67 become -2.67 to 1.95.
            const float s = icon == Icon::undo ? 1.0f : -1.0f;
            const float a = -1.9477875f * s, b = 2.6703539f * s;
            stroke (g, arc (grid, 0.0f, 0.5f, 6.5f, juce::jmin (a, b), juce::jmax (a, b)), line);
            const juce::Point<float> p { -6.0f * s, -3.6f };
            stroke (g, polyline (grid, { { p.x, p.y - 4.0f }, p, { p.x + 4.0f * s, p.y + 0.6f } }), line);
            break;
        }

        case Icon::settings:
        {
            // Eight teeth: each starts as a rounded rectangle above the centre, spanning x -1.6 to
            // 1.6 and y -8.2 to -4.8, then is rotated k × 45° about the centre.
            for (int k = 0; k < 8; ++k)
            {
                juce::Path tooth;
                auto corner = grid.at (-1.6f, -8.2f);
                tooth.addRoundedRectangle (corner.x, corner.y, 3.2f * grid.u, 3.4f * grid.u, 0.8f * grid.u);
                tooth.applyTransform (juce::AffineTransform::rotation ((float) k * juce::MathConstants<float>::pi / 4.0f,
                                                                       grid.c.x, grid.c.y));
                g.fillPath (tooth);
            }
            circle (g, grid, 11.0f, line);
            circle (g, grid, 4.4f, line);
            break;
        }

        case Icon::help:
        {
            circle (g, grid, 16.0f, line);
            // The hook's arc ends where the line continues down to (0, 2); the dot at (0, 5)
            // finishes the question mark.
            auto hook = arc (grid, 0.0f, -2.0f, 2.8f, -juce::MathConstants<float>::halfPi,
                             0.75f * juce::MathConstants<float>::pi);
            hook.lineTo (grid.at (0.0f, 2.0f));
            stroke (g, hook, line);
            g.fillEllipse (juce::Rectangle<float> (2.2f * grid.u, 2.2f * grid.u).withCentre (grid.at (0.0f, 5.0f)));
            break;
        }

        case Icon::power:
            // Heavier 1.9-unit stroke. The arc leaves a gap around 12 o'clock that the vertical
            // bar fills.
            stroke (g, arc (grid, 0.0f, 0.8f, 6.5f, 0.6911504f, 5.5920353f), 1.9f * grid.u);
            stroke (g, polyline (grid, { { 0.0f, -7.5f }, { 0.0f, -0.5f } }), 1.9f * grid.u);
            break;

        case Icon::none:
            break;
    }
}
} // namespace spark
