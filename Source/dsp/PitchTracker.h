#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace drvl
{
/** A running estimate of the fundamental of a one-note-at-a-time signal, from its past
    samples only, so it delays nothing. YIN (de Cheveigne and Kawahara): the squared
    difference between the signal and itself a lag earlier, here kept up to date
    sample by sample under a 20 ms exponential window, normalised by its cumulative
    mean; the first lag whose value dips below a threshold is the period. It runs at
    about 6 kHz behind a 1.5 kHz low-pass, which leaves the fundamentals of bass and
    guitar and keeps the upper partials of bright notes from passing for the pitch. */
class PitchTracker
{
public:
    /** Allocates for fundamentals from lowestHz to highestHz and clears. Not real-time
        safe. */
    void prepare (double sampleRate, float lowestHz, float highestHz);

    /** Forgets the past. */
    void reset() noexcept;

    /** Takes the next input sample. */
    void push (float x) noexcept;

    /** The fundamental of the last few tens of milliseconds in Hz, or 0 when they have
        no clear pitch (silence, noise). Also flushes tiny state values to zero; call it
        every few milliseconds at most (the engine does so once per control cell). */
    float estimate() noexcept;

    int getDecimation() const noexcept { return factor; }

private:
    std::array<juce::dsp::StateVariableTPTFilter<float>, 2> antiAlias;
    double analysisRate = 6000.0;
    int factor = 1, phase = 0;
    int minLag = 2, maxLag = 4, length = 6, writePos = 0;
    float decay = 0.0f;
    std::vector<float> history;     // the decimated signal, twice, so lags read straight
    std::vector<float> difference;  // per lag, under the exponential window
    std::vector<float> cumulative;  // running sum of the difference over the lags
};
} // namespace drvl
