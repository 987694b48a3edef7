/*
 * Paints a stereo peak meter and keeps its displayed levels. push() converts linear peaks to dB,
 * applies instant-attack, linear-fall ballistics to levelL and levelR, and repaints only the LED
 * spans and readout whose look changed. paint() and layout() read those same fields, and
 * rowCentre() and ledCentre() give the geometry that painting and partial repaints share.
 */
#include "LedMeter.h"
#include "Palette.h"

#include <cmath>

namespace spark
{
namespace
{
constexpr int ledsPerRow = 16;
constexpr float firstLedX = 14.0f, ledPitch = 6.6f, ledDiameter = 4.0f;
} // namespace

LedMeter::LedMeter (const Fonts& f, juce::String t) : fonts (f), title (std::move (t))
{
    // Purely a display: clicks pass through to what lies behind, and because paint() fills the
    // whole background it can be marked opaque.
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
}

int LedMeter::litCount (float levelDb)
{
    // Maps -48..0 dB onto 0..1; e.g. -46.5 dB gives 0.03125, times 16 is 0.5, which rounds to 0
    // lit, while -24 dB gives exactly 8.
    const float fraction = juce::jlimit (0.0f, 1.0f, (levelDb + 48.0f) / 48.0f);
    return (int) std::nearbyint (fraction * (float) ledsPerRow); // halves to even
}

juce::String LedMeter::readoutText (float levelDb)
{
    if (levelDb <= -48.5f)
        return "-INF DB";
    return juce::String (levelDb, 1) + " DB";
}

float LedMeter::rowCentre (int row) const
{
    const float h = (float) getHeight();
    // Row 0 sits 5 above the middle and row 1 sits 4 below it, the centres of the L and R label
    // boxes in layout().
    return row == 0 ? h / 2.0f - 5.0f : h / 2.0f + 4.0f;
}

juce::Point<float> LedMeter::ledCentre (int row, int index) const
{
    return { firstLedX + ledPitch * (float) index, rowCentre (row) };
}

Layout LedMeter::layout() const
{
    const auto& p = palette();
    const float w = (float) getWidth(), h = (float) getHeight();
    Layout result;
    result.add ({ title, fonts.get (true, 11.0f, 0.16f), { 0.0f, 2.0f, w, 14.0f }, juce::Justification::centred, p.text });
    result.add ({ readoutText (readout), fonts.get (false, 10.0f, 0.1f), { 0.0f, h - 15.0f, w, 13.0f },
                  juce::Justification::centred, p.textDim });
    result.add ({ "L", fonts.get (true, 7.5f), { 0.0f, h / 2.0f - 10.0f, 8.0f, 10.0f }, juce::Justification::centredLeft, p.textDim });
    result.add ({ "R", fonts.get (true, 7.5f), { 0.0f, h / 2.0f - 1.0f, 8.0f, 10.0f }, juce::Justification::centredLeft, p.textDim });
    return result;
}

void LedMeter::paint (juce::Graphics& g)
{
    const auto& p = palette();
    g.fillAll (p.background);

    const auto clip = g.getClipBounds().toFloat();
    for (int row = 0; row < 2; ++row)
    {
        const float y = rowCentre (row);
        // Skips a row whose 6-unit LED band lies wholly outside the clip, as happens during the
        // partial repaints from repaintLeds().
        if (clip.getBottom() <= y - 3.0f || clip.getY() >= y + 3.0f)
            continue;

        const int lit = litCount (row == 0 ? levelL : levelR);
        for (int j = 0; j < ledsPerRow; ++j)
        {
            g.setColour (j < lit ? (j == ledsPerRow - 1 ? p.accent : p.text) : p.text.withAlpha (0.22f));
            g.fillEllipse (juce::Rectangle<float> (ledDiameter, ledDiameter).withCentre (ledCentre (row, j)));
        }
    }

    layout().draw (g);
}

void LedMeter::repaintLeds (int row, int oldCount, int newCount)
{
    if (oldCount == newCount)
        return;
    const float y = rowCentre (row);
    // Only LEDs from index min to max-1 change state; the span is padded by 3 on each side, beyond
    // the LED radius of 2.
    const int x0 = (int) std::floor (firstLedX + ledPitch * (float) juce::jmin (oldCount, newCount) - 3.0f);
    const int x1 = (int) std::ceil (firstLedX + ledPitch * (float) (juce::jmax (oldCount, newCount) - 1) + 3.0f);
    const int y0 = (int) std::floor (y - 3.0f);
    repaint (x0, y0, x1 - x0, (int) std::ceil (y - 3.0f + 6.0f) - y0);
}

void LedMeter::push (float left, float right, double seconds)
{
    // Captured before the update so the repaints below can compare old and new states.
    const int oldL = litCount (levelL), oldR = litCount (levelR);
    const auto oldText = readoutText (readout);
    // The dB the display may fall over this interval: a 0.05 s gap allows 1.3 dB.
    const float fall = 26.0f * (float) seconds;

    auto follow = [fall] (float& shown, float peak)
    {
        // A non-finite peak counts as silence, as a non-finite sample does on the
        // audio path; otherwise one infinite peak would hold the display forever.
        const float v = peak > 0.0f && std::isfinite (peak) ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
        // E.g. a peak of 0.5 is about -6 dB; if shown is -3 it drops to max(-3 - fall, -6), never
        // below the new level.
        shown = v >= shown ? v : juce::jmax (shown - fall, v);
    };
    follow (levelL, left);
    follow (levelR, right);
    readout = juce::jmax (levelL, levelR);

    repaintLeds (0, oldL, litCount (levelL));
    repaintLeds (1, oldR, litCount (levelR));
    // The same band as the readout's TextItem in layout().
    if (readoutText (readout) != oldText)
        repaint (0, getHeight() - 15, getWidth(), 13);
}
} // namespace spark
