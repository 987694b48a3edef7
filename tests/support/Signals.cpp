#include "Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace signals
{
std::vector<float> sine (double freq, double rate, int n, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / rate);
    return x;
}

std::vector<float> noise (int n, float amplitude, unsigned seed)
{
    std::vector<float> x ((size_t) n);
    juce::Random r ((juce::int64) seed);
    for (auto& v : x)
        v = amplitude * (2.0f * r.nextFloat() - 1.0f);
    return x;
}

std::vector<float> click (int n, int at, float amplitude)
{
    std::vector<float> x ((size_t) n, 0.0f);
    if (at >= 0 && at < n)
        x[(size_t) at] = amplitude;
    return x;
}

double rms (const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

double peak (const float* x, int n)
{
    double p = 0.0;
    for (int i = 0; i < n; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestSum = -1.0e300;
    const int n = (int) std::min (x.size(), y.size());
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double s = 0.0;
        for (int k = lag; k < n; ++k)
            s += (double) x[(size_t) (k - lag)] * y[(size_t) k];
        if (s > bestSum)
        {
            bestSum = s;
            best = lag;
        }
    }
    return best;
}

double amplitudeAt (const float* x, int n, double freq, double rate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * freq * i / rate;
        re += x[i] * std::cos (ph);
        im -= x[i] * std::sin (ph);
    }
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

double dominantFrequency (const float* x, int n, double rate, double lo, double hi)
{
    int order = 1;
    while ((1 << order) < n && order < 20)
        ++order;
    if ((1 << order) > n)
        --order;
    const int size = 1 << order;

    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (size - 1)); // Hann
        data[(size_t) i] = (float) (x[i] * w);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    const int first = std::max (1, (int) (lo * size / rate));
    const int last = std::min (size / 2 - 2, (int) (hi * size / rate));
    int best = first;
    for (int k = first; k <= last; ++k)
        if (data[(size_t) k] > data[(size_t) best])
            best = k;

    const double a = std::log (std::max (1e-20f, data[(size_t) best - 1]));
    const double b = std::log (std::max (1e-20f, data[(size_t) best]));
    const double c = std::log (std::max (1e-20f, data[(size_t) best + 1]));
    const double denom = a - 2.0 * b + c;
    const double offset = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return (best + offset) * rate / size;
}

int firstAbove (const std::vector<float>& x, float threshold, int from)
{
    for (size_t i = (size_t) std::max (0, from); i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (int) i;
    return -1;
}
} // namespace signals
