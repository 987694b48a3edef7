#pragma once

#include "KitTypes.h"

namespace sparkkit
{
/** Paints a knob: the body (track, shadow, disc and sheen) comes from an image
    cached at the physical pixel scale; the value arc, pointer and rings are drawn
    live on top. */
struct KnobPainter
{
    KnobPainter (Finish f, KnobSize s, juce::Colour a) : finish (f), size (s), accent (a) {}

    static constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
    static constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;
    /** Ink of the number inside a pearl knob. */
    static juce::Colour insideInk() { return juce::Colour (0xFF1D1F24); }

    /** `proportion` is the value's position along the arc, clamped to [0, 1]. */
    void draw (juce::Graphics&, juce::Point<float> centre, float diameter, float proportion, State);

    /** Rebuilds the body image unless it was made for this scale, diameter and finish. */
    void ensureCache (const KnobGeometry&, float scale);

    /** The centre the knob is drawn at: moved so that the body image's corner falls
        on a whole physical pixel. */
    static juce::Point<float> snappedCentre (juce::Point<float> centre, float baseSide, float scale);

    static float angleFor (float proportion);

    Finish finish;
    KnobSize size;
    juce::Colour accent;

    juce::Image baseImage;
    float cacheScale = -1.0f, cacheDiameter = -1.0f;
    Finish cacheFinish = Finish::pearl;
    float baseSide = 0.0f; // logical pixels
    int renderCount = 0;

private:
    void paintBase (juce::Graphics&, juce::Point<float> c, const KnobGeometry&) const;
    void paintSheen (juce::Graphics&, juce::Point<float> c, const KnobGeometry&) const;
    void drawArc (juce::Graphics&, juce::Point<float> c, const KnobGeometry&, float angle, State) const;
    void drawPointer (juce::Graphics&, juce::Point<float> c, const KnobGeometry&, float angle, State) const;
    void drawRim (juce::Graphics&, juce::Point<float> c, const KnobGeometry&, State) const;
};

/** Pearl disc: the lit face of a knob body. */
void pearlDisc (juce::Graphics&, juce::Point<float> c, float r);
} // namespace sparkkit
