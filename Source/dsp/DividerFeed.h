#pragma once

#include "PitchTracker.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace drvl
{
/** What the PEDAL dividers listen to: the fundamental of the played note, picked out
    by a band-pass that follows a running pitch estimate, at a steady level.

    A divider flips on every second crossing of its threshold. Partials that add
    crossings (a strong second or third harmonic, a bright attack) and notes that its
    own fixed low-pass leaves near its threshold (high notes, decays) make it flip out
    of turn, and its output loses its pitch. Here two band-pass sections (Q 3 each,
    about 20 dB down an octave either side) centred on the estimated fundamental
    leave one sinusoid, and a peak follower whose release lasts two periods brings
    it to a peak of 0.25 (at most +60 dB, so the noise of a rest stays small). An
    estimate an octave low still leaves the fundamental as the strongest component;
    until the first estimate the band-pass sits at 200 Hz. Nothing is delayed: the
    estimate looks only at past samples and the filters are plain IIR sections. */
class DividerFeed
{
public:
    /** Allocates and clears. Not real-time safe. */
    void prepare (double sampleRate);

    /** Forgets the past and the estimate. */
    void reset() noexcept;

    /** One sample of the (level-normalised) octave feed in, one sample for the
        divider out. */
    float processSample (float x) noexcept
    {
        tracker.push (x);
        float y = x;
        for (auto& f : bandPass)
            y = f.processSample (0, y);
        peak = std::max (std::abs (y), peak * release);
        return outputPeak * y / std::max (peak, minimumPeak);
    }

    /** Retunes the band-pass to the latest estimate (kept when there is none) and
        flushes tiny state values to zero. Called once per control cell. */
    void update() noexcept;

    /** The band-pass centre in Hz: for tests and diagnostics. */
    float getCentre() const noexcept { return centre; }

    static constexpr float outputPeak = 0.25f;

private:
    void tune (float hz) noexcept;

    static constexpr float minimumPeak = outputPeak * 0.001f;

    double rate = 48000.0;
    PitchTracker tracker;
    std::array<juce::dsp::StateVariableTPTFilter<float>, 2> bandPass;
    float peak = 0.0f, release = 0.0f, centre = 0.0f;
};
} // namespace drvl
