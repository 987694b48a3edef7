/*
 * Generates test signals (sines, seeded noise, single clicks) and measures results: level, delay
 * by cross-correlation, amplitude at one frequency, dominant FFT frequency, onset, decimation, YIN
 * pitch and BS.1770 integrated loudness. The functions keep no state between calls. The noise seed
 * makes each run repeatable.
 */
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
    // The same seed always yields the same sequence, so a failing test reproduces exactly.
    juce::Random r ((juce::int64) seed);
    for (auto& v : x)
        v = amplitude * (2.0f * r.nextFloat() - 1.0f);
    return x;
}

std::vector<float> click (int n, int at, float amplitude)
{
    std::vector<float> x ((size_t) n, 0.0f);
    // A position outside the buffer gives silence rather than a write past the end.
    if (at >= 0 && at < n)
        x[(size_t) at] = amplitude;
    return x;
}

double rms (const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    // An empty span reports 0 instead of dividing by zero.
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

double peak (const float* x, int n)
{
    double p = 0.0;
    for (int i = 0; i < n; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

// The 1e-12 floor turns silence into -240 dB instead of minus infinity.
double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestSum = -1.0e300;
    const int n = (int) std::min (x.size(), y.size());
    // Each lag sums x[k - lag] * y[k] over the overlap only, so larger lags sum fewer terms.
    // Because the comparison is strict, ties keep the smaller lag.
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
    // Scaling by 2 / n makes a sine of amplitude A read as A when the span holds whole cycles; a
    // 0.5 sine reads 0.5.
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

double dominantFrequency (const float* x, int n, double rate, double lo, double hi)
{
    // Finds the largest power of two not above n, capped at order 20. For n = 3000 the loop stops
    // at 4096, which is too big, so it steps back to 2048; samples past size are ignored.
    int order = 1;
    while ((1 << order) < n && order < 20)
        ++order;
    if ((1 << order) > n)
        --order;
    const int size = 1 << order;

    juce::dsp::FFT fft (order);
    // The transform works in place on twice size floats. After the frequency-only transform, the
    // first half holds the magnitude of each bin.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (size - 1)); // Hann
        data[(size_t) i] = (float) (x[i] * w);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    // Bin k sits at k * rate / size Hz. The search starts at bin 1 to skip DC and ends two bins
    // short of Nyquist, so best + 1 is always readable.
    const int first = std::max (1, (int) (lo * size / rate));
    const int last = std::min (size / 2 - 2, (int) (hi * size / rate));
    int best = first;
    for (int k = first; k <= last; ++k)
        if (data[(size_t) k] > data[(size_t) best])
            best = k;

    // The 1e-20 floor keeps the log finite when a neighbouring bin is empty.
    const double a = std::log (std::max (1e-20f, data[(size_t) best - 1]));
    const double b = std::log (std::max (1e-20f, data[(size_t) best]));
    const double c = std::log (std::max (1e-20f, data[(size_t) best + 1]));
    const double denom = a - 2.0 * b + c;
    // A zero curvature around the peak leaves the peak bin unrefined.
    const double offset = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return (best + offset) * rate / size;
}

int firstAbove (const std::vector<float>& x, float threshold, int from)
{
    // A negative start is treated as 0.
    for (size_t i = (size_t) std::max (0, from); i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (int) i;
    return -1;
}

std::vector<float> decimate (const std::vector<float>& x, double rate, int factor)
{
    // The cutoff is 0.4 of the new sample rate: 48 kHz decimated by 4 cuts at 4.8 kHz against a 12
    // kHz result.
    const auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
        (float) (0.4 * rate / factor), rate, 4);
    // The design returns cascaded second-order sections; each gets its own filter with its own
    // state, and the filters run in series.
    std::vector<juce::dsp::IIR::Filter<float>> filters;
    for (auto& c : sections)
        filters.emplace_back (c);
    std::vector<float> out;
    out.reserve (x.size() / (size_t) factor + 1);
    for (size_t i = 0; i < x.size(); ++i)
    {
        float v = x[i];
        for (auto& f : filters)
            v = f.processSample (v);
        // Every sample passes through the filters so their state stays continuous. Only indices
        // divisible by factor are kept, starting with sample 0.
        if (i % (size_t) factor == 0)
            out.push_back (v);
    }
    return out;
}

Pitch yin (const float* x, int window, double rate, double lowest, double highest, double threshold)
{
    // Lags run from floor(rate / highest), but at least 2, to ceil(rate / lowest) + 1; at 48 kHz
    // with 50 to 1000 Hz that is 48 to 961.
    const int maxLag = (int) std::ceil (rate / lowest) + 1;
    const int minLag = std::max (2, (int) std::floor (rate / highest));
    std::vector<double> d ((size_t) maxLag + 2, 0.0);
    // The difference is computed one lag past maxLag so that chosen + 1 has a value. Reads reach
    // x[window + maxLag], so x needs window + maxLag + 1 samples.
    for (int tau = 1; tau <= maxLag + 1; ++tau)
    {
        double s = 0.0;
        for (int j = 0; j < window; ++j)
        {
            const double diff = (double) x[j] - (double) x[j + tau];
            s += diff * diff;
        }
        d[(size_t) tau] = s;
    }
    // Cumulative mean normalised difference.
    std::vector<double> dn (d.size(), 1.0);
    double running = 0.0;
    for (int tau = 1; tau <= maxLag + 1; ++tau)
    {
        running += d[(size_t) tau];
        // Each difference is divided by the mean of the differences up to its lag, so values start
        // near 1 and dip only where the signal repeats. Lag 0 is never computed and stays 1.
        dn[(size_t) tau] = running > 0.0 ? d[(size_t) tau] * tau / running : 1.0;
    }

    int chosen = -1;
    for (int tau = minLag; tau <= maxLag; ++tau)
    {
        if (dn[(size_t) tau] < threshold)
        {
            // After the first dip below the threshold, the loop walks down to that dip's local
            // minimum. This keeps the estimate off the dip's falling edge.
            while (tau + 1 <= maxLag && dn[(size_t) tau + 1] < dn[(size_t) tau])
                ++tau;
            chosen = tau;
            break;
        }
    }
    Pitch p;
    if (chosen < 0)
    {
        // With no dip below the threshold, the lowest value becomes the aperiodicity and frequency
        // stays 0.
        int best = minLag;
        for (int tau = minLag; tau <= maxLag; ++tau)
            if (dn[(size_t) tau] < dn[(size_t) best])
                best = tau;
        p.aperiodicity = dn[(size_t) best];
        return p; // no clear pitch
    }
    const double a = dn[(size_t) chosen - 1], b = dn[(size_t) chosen], c = dn[(size_t) chosen + 1];
    const double denom = a - 2.0 * b + c;
    // Only a convex neighbourhood is refined, and the offset is held within half a lag either way.
    const double offset = denom > 0.0 ? juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / denom) : 0.0;
    // At 48 kHz, a refined lag of 109.1 gives about 440 Hz.
    p.frequency = rate / (chosen + offset);
    p.aperiodicity = b;
    return p;
}

namespace
{
    /** A biquad in direct form I with double state, for the K-weighting. */
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double operator() (double x)
        {
            // The feedback terms are subtracted, so a1 and a2 carry the sign of a normalised
            // denominator whose a0 is 1.
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }
    };

    /** The two K-weighting stages of BS.1770 (high shelf, then the RLB high-pass),
        designed for any rate from their analogue prototypes. */
    std::vector<double> kWeightedSquares (const std::vector<float>& x, double rate)
    {
        const double pi = juce::MathConstants<double>::pi;
        // Stage 1: high shelf, +4 dB above about 1.5 kHz.
        const double f0 = 1681.974450955533, G = 3.999843853973347, Q = 0.7071752369554196;
        // K = tan(pi f0 / rate) prewarps for the bilinear transform, so the shelf corner lands at
        // f0 at any sample rate.
        const double K = std::tan (pi * f0 / rate);
        const double Vh = std::pow (10.0, G / 20.0), Vb = std::pow (Vh, 0.4996667741545416);
        const double a0 = 1.0 + K / Q + K * K;
        Biquad shelf { (Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                       2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
        // Stage 2: high-pass at about 38 Hz.
        const double f1 = 38.13547087602444, Q1 = 0.5003270373238773;
        const double K1 = std::tan (pi * f1 / rate);
        const double a01 = 1.0 + K1 / Q1 + K1 * K1;
        // The numerator 1, -2, 1 puts a double zero at DC.
        Biquad highpass { 1.0, -2.0, 1.0, 2.0 * (K1 * K1 - 1.0) / a01, (1.0 - K1 / Q1 + K1 * K1) / a01 };
        std::vector<double> out (x.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double y = highpass (shelf ((double) x[i]));
            // Squares are returned so that blocks can average power directly.
            out[i] = y * y;
        }
        return out;
    }
}

double integratedLoudness (const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    // Without a right channel only one channel is measured. Channels are summed unweighted below.
    std::vector<std::vector<double>> channels { kWeightedSquares (left, rate) };
    if (! right.empty())
        channels.push_back (kWeightedSquares (right, rate));

    // Blocks of 400 ms advance by a quarter block, giving 75 % overlap; at 48 kHz that is 19200
    // samples per block with a step of 4800. Only whole blocks inside left are measured.
    const size_t block = (size_t) std::lround (0.4 * rate), step = block / 4;
    std::vector<double> blockPowers; // the channel sum of mean squares, per block
    for (size_t start = 0; start + block <= left.size(); start += step)
    {
        double z = 0.0;
        for (const auto& ch : channels)
        {
            double s = 0.0;
            for (size_t i = start; i < start + block; ++i)
                s += ch[i];
            z += s / (double) block;
        }
        blockPowers.push_back (z);
    }

    // Converts a mean power to LUFS; the 1e-30 floor keeps silence finite and far below any gate.
    const auto loudnessOf = [] (double z) { return -0.691 + 10.0 * std::log10 (std::max (z, 1.0e-30)); };
    const auto gatedMean = [&] (double gateLufs)
    {
        double sum = 0.0;
        int count = 0;
        for (double z : blockPowers)
            if (loudnessOf (z) > gateLufs)
            {
                sum += z;
                ++count;
            }
        // Blocks that pass a gate always have positive power, so -1 can never be a real mean and
        // marks "none passed".
        return count > 0 ? sum / count : -1.0;
    };

    const double absolute = gatedMean (-70.0);
    if (absolute < 0.0)
        return -1000.0;
    // The relative gate sits 10 LU below the loudness of the blocks that passed the absolute gate.
    // If those blocks average -20 LUFS, blocks at or below -30 LUFS are dropped.
    const double relative = gatedMean (loudnessOf (absolute) - 10.0);
    return relative < 0.0 ? -1000.0 : loudnessOf (relative);
}
} // namespace signals
