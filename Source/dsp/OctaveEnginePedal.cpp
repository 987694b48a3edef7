// The PEDAL engine: divider octaves down, harmonic octave up, zero latency.
#include "OctaveEngine.h"

#include "Tuning.h"

#include <cmath>

namespace drvl
{
namespace
{
    constexpr float secondDividerLevel = 0.5f;   // two octaves down, in the down mix
    constexpr float downMakeUp = 0.764f;         // gain of the enveloped divider mix
    constexpr float driveRangeDb = 30.0f;        // GRIT 0..1 drives the harmonics by 0..30 dB
    constexpr float baseLevel = 0.15f;           // level before and after the drive
    constexpr float upMakeUp = 13.27f;           // octave up after the feed level is undone
    constexpr float silentInput = 1.0e-6f;
    constexpr float silentOutput = 1.0e-9f;
    constexpr float peakBound = 0.25f * 2.0f * 1.41421356f; // feed RMS 0.25 for a sine, +6 dB

    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
}

float OctaveEngine::dividerTune (double rate) noexcept
{
    const float t = 0.78f + 0.5f * std::log10 (44100.0f / (float) std::max (rate, 1.0));
    return tuning::clamp01 (t);
}

void OctaveEngine::resetPedal()
{
    const std::array<double, 6> dividerSettings { 0.3433333333333333, 1.0, (double) dividerTune (sampleRate),
                                                  0.0, 0.15000000596046448, 0.65 };
    divider1.prepare (sampleRate, dividerSettings);
    divider2.prepare (sampleRate, dividerSettings);
    dividerFeed.reset();

    // Pafnuty2: the second harmonic at full strength, the others off, fully wet.
    pafnuty.prepare (sampleRate);
    pafnuty.setParameter (0, 1.0f);
    for (int i = 1; i <= 8; ++i)
        pafnuty.setParameter (i, 0.5f);
    pafnuty.setParameter (9, 1.0f);

    // Drive: amount from GRIT, no high-pass, full level, fully wet.
    drive.prepare (sampleRate);
    drive.setParameter (0, 0.0f);
    drive.setParameter (1, 0.0f);
    drive.setParameter (2, 1.0f);
    drive.setParameter (3, 1.0f);
}

void OctaveEngine::setDriveAmount (float grit) noexcept
{
    drive.setParameter (0, grit);
}

void OctaveEngine::runPedal (int n) noexcept
{
    const bool downActive = isActive (down);
    const bool upActive = isActive (up);

    const float* feed = work (wMonoFeed);
    float* norm = work (wNormFeed);
    float* env = work (wEnvelope);
    float* feedGain = work (wFeedGain);
    float* harmonics = work (wHarmonics);
    float* silence = work (wSilence);
    float* saved = work (wSavedSilence);
    float* wet = work (wWet);

    // Feed normalisation: the gain glides across each grid cell from the last cell's
    // measurement to this one's, so the divider and harmonics see a steady level.
    // Within a cell the feed's peak (instant attack, 100 ms release) bounds the gain
    // to what a sine of that peak would get, with 6 dB to spare for the crest of real
    // notes: the first samples of a note after a rest are not driven by the rest's gain.
    const int pos = (int) (sampleCounter % gridSize);
    for (int m = 0; m < n; ++m)
    {
        feedPeak = std::max (std::abs (feed[m]), feedPeak * feedPeakRelease);
        const float glide = feedGainPrevious + (feedGainNew - feedGainPrevious) * (float) (pos + m + 1) / (float) gridSize;
        const float g = feedPeak > 0.0f ? std::min (glide, std::max (peakBound / feedPeak, (float) minFeedGain)) : glide;
        feedGainCurrent = g;
        feedGain[m] = g;
        norm[m] = feed[m] * g;
        env[m] = envelope.processSample (0, feed[m]);
    }

    // Octave down: two dividers in series, enveloped by the player's dynamics. The
    // first divider does not take the feed as it is but its fundamental, band-passed
    // around a running pitch estimate and brought to a steady level (DividerFeed):
    // partials and quiet high notes no longer make it flip out of turn. The band-pass
    // is retuned at the end of each grid cell, so the host's block size changes
    // nothing.
    if (downActive || ! downGate.closed)
    {
        for (int m = 0; m < n; ++m)
        {
            const float in = (downActive || downGate.gain > 0.0f) ? norm[m] : 0.0f;
            const float s1 = divider1.processSample (dividerFeed.processSample (in));
            const float s2 = divider2.processSample (s1);
            const float x = (s1 + secondDividerLevel * s2) * env[m] * downMakeUp;
            const float c = downTone.processSample (0, x);
            const float level = down.getNextValue();
            const float gate = downGate.step (downActive);
            const float y = c * level * gate;
            wet[m] += y;
            downPeak = std::max (downPeak, std::abs (y));
        }
        if (pos + n == gridSize)
            dividerFeed.update();
    }
    else
    {
        down.skip (n);
    }

    // Octave up: the second harmonic of the normalised feed.
    const bool upFeeding = upActive || (! upGate.closed && upGate.gain > 0.0f);
    if (upFeeding)
    {
        for (int m = 0; m < n; ++m)
        {
            harmonics[m] = norm[m];
            silence[m] = 0.0f;
        }
    }
    else if (! upGate.closed)
    {
        std::fill (harmonics, harmonics + n, 0.0f);
        std::fill (silence, silence + n, 0.0f);
    }
    else
    {
        up.skip (n);
        return;
    }

    if (auto* generator = pafnuty.get())
    {
        float* channels[2] = { harmonics, silence };
        generator->process (channels, channels, n);
    }

    // Keep only what the generator added, drive it as GRIT rises.
    const float grit = tuning::clamp01 (smoothedGrit);
    const float preGain = baseLevel * std::pow (10.0f, grit * driveRangeDb / 20.0f);
    for (int m = 0; m < n; ++m)
    {
        const float dryPart = upFeeding ? norm[m] : 0.0f;
        const bool silentIn = std::abs (dryPart) < silentInput;
        const float h = silentIn ? 0.0f : finiteOrZero (harmonics[m] - dryPart);
        const float y = harmonicsDc.processSample (0, h);
        harmonics[m] = y * preGain;
        silence[m] = (silentIn && std::abs (harmonics[m]) < silentOutput) ? 1.0f : 0.0f;
    }

    if (smoothedGrit > 0.0f)
    {
        std::copy (silence, silence + n, saved);
        std::fill (silence, silence + n, 0.0f);
        if (auto* saturation = drive.get())
        {
            float* channels[2] = { harmonics, silence };
            saturation->process (channels, channels, n);
        }
        // Where the input was silent the drive adds nothing, not even its dither.
        for (int m = 0; m < n; ++m)
            if (saved[m] > 0.5f)
                harmonics[m] = 0.0f;
    }

    // Take back what the drive added (with a tuned trim per GRIT eighth) and restore
    // the player's level by undoing the feed normalisation.
    const float trimDb = tuning::gritLookup (tuning::gritTrimDb, grit);
    const float postGain = baseLevel * std::pow (10.0f, trimDb / 20.0f);
    const float ratio = postGain / preGain;
    // The subsonic cascade runs sample by sample: IIR::Filter::process() snaps its
    // state to zero at the end of every call, which would make the output depend on
    // where the host's blocks happen to end. The snapping is done once per grid cell.
    for (int m = 0; m < n; ++m)
        harmonics[m] = finiteOrZero (harmonics[m]) * ratio / std::max (feedGain[m], 1.0e-6f) * upMakeUp;
    for (auto& section : subsonic)
        for (int m = 0; m < n; ++m)
            harmonics[m] = section.processSample (harmonics[m]);
    for (int m = 0; m < n; ++m)
    {
        const float c = upTone.processSample (0, harmonics[m]);
        const float level = up.getNextValue();
        const float gate = upGate.step (upActive);
        const float y = c * level * gate;
        wet[m] += y;
        upPeak = std::max (upPeak, std::abs (y));
    }
}
} // namespace drvl
