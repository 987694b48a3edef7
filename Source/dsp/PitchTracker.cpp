#include "PitchTracker.h"

#include <cmath>

namespace drvl
{
namespace
{
    constexpr double targetRate = 6000.0;       // analysis rate, about
    constexpr float antiAliasHz = 1500.0f;      // above the highest guitar fundamentals
    constexpr double windowSeconds = 0.02;      // exponential window of the difference
    constexpr float threshold = 0.25f;          // of the normalised difference: a clear period
    constexpr float silent = 1.0e-12f;          // summed difference below this: no signal
}

void PitchTracker::prepare (double sampleRate, float lowestHz, float highestHz)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    factor = std::max (1, (int) std::lround (rate / targetRate));
    analysisRate = rate / factor;
    minLag = std::max (2, (int) std::floor (analysisRate / std::max (highestHz, 1.0f)));
    maxLag = std::max (minLag + 2, (int) std::ceil (analysisRate / std::max (lowestHz, 1.0f)) + 1);
    length = maxLag + 2;
    history.assign ((size_t) (2 * length), 0.0f);
    difference.assign ((size_t) (maxLag + 2), 0.0f);
    cumulative.assign ((size_t) (maxLag + 2), 0.0f);
    decay = (float) std::exp (-1.0 / (windowSeconds * analysisRate));

    const juce::dsp::ProcessSpec mono { rate, 128, 1 };
    for (auto& f : antiAlias)
    {
        f.prepare (mono);
        f.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        f.setCutoffFrequency (std::min (antiAliasHz, (float) (0.45 * rate)));
    }
    reset();
}

void PitchTracker::reset() noexcept
{
    for (auto& f : antiAlias)
        f.reset();
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (difference.begin(), difference.end(), 0.0f);
    phase = 0;
    writePos = 0;
}

void PitchTracker::push (float x) noexcept
{
    for (auto& f : antiAlias)
        x = f.processSample (0, x);
    if (++phase < factor)
        return;
    phase = 0;

    // The ring runs backwards, so the past reads forwards: past[lag] is the sample
    // lag steps ago, and the loop below vectorises.
    writePos = writePos == 0 ? length - 1 : writePos - 1;
    history[(size_t) writePos] = x;
    history[(size_t) (writePos + length)] = x;
    const float* __restrict past = history.data() + writePos;
    float* __restrict d = difference.data();
    const float k = decay;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        const float delta = x - past[lag];
        d[lag] = k * d[lag] + delta * delta;
    }
}

float PitchTracker::estimate() noexcept
{
    for (auto& f : antiAlias)
        f.snapToZero();

    // Running sums of the difference; the normalised value d(lag) * lag / sum(lag) is
    // worked out only where it is needed (divisions are what this would cost).
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        float& d = difference[(size_t) lag];
        if (d < 1.0e-20f)
            d = 0.0f;
        running += d;
        cumulative[(size_t) lag] = (float) running;
    }
    if (running < silent)
        return 0.0f;

    const auto normalised = [this] (int lag)
    {
        const float sum = cumulative[(size_t) lag];
        return sum > 0.0f ? difference[(size_t) lag] * (float) lag / sum : 1.0f;
    };
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (difference[(size_t) lag] * (float) lag >= threshold * cumulative[(size_t) lag])
            continue;
        while (lag + 1 <= maxLag && normalised (lag + 1) < normalised (lag))
            ++lag;
        // Parabolic interpolation around the dip.
        const float a = normalised (lag - 1), b = normalised (lag), c = normalised (lag + 1);
        const float curvature = a - 2.0f * b + c;
        const float offset = curvature > 0.0f ? juce::jlimit (-0.5f, 0.5f, 0.5f * (a - c) / curvature) : 0.0f;
        return (float) (analysisRate / ((float) lag + offset));
    }
    return 0.0f;
}
} // namespace drvl
