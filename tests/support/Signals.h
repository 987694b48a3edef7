#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Test signals and measurements for the sound-based tests. */
namespace signals
{
std::vector<float> sine (double freq, double rate, int n, float amplitude = 0.5f);
std::vector<float> noise (int n, float amplitude = 0.25f, unsigned seed = 1);
std::vector<float> click (int n, int at, float amplitude = 0.5f);

double rms (const float* x, int n);
inline double rms (const std::vector<float>& x) { return rms (x.data(), (int) x.size()); }
double peak (const float* x, int n);
inline double peak (const std::vector<float>& x) { return peak (x.data(), (int) x.size()); }
double toDb (double gain);

/** Lag (0..maxLag) at which y best matches x delayed. */
int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag);

/** Amplitude of the component at freq (single-bin DFT over the whole span). */
double amplitudeAt (const float* x, int n, double freq, double rate);

/** The strongest frequency between lo and hi Hz, refined by parabolic interpolation. */
double dominantFrequency (const float* x, int n, double rate, double lo = 20.0, double hi = 20000.0);

/** Index of the first sample whose magnitude exceeds threshold, or -1. */
int firstAbove (const std::vector<float>& x, float threshold, int from = 0);

/** Every factor-th sample after a fourth-order Butterworth low-pass at 0.4 of the new
    Nyquist frequency. */
std::vector<float> decimate (const std::vector<float>& x, double rate, int factor);

/** A YIN pitch estimate of one frame. frequency is 0 when the frame has no clear pitch
    (its best cumulative-mean-normalised difference stays above the threshold). */
struct Pitch
{
    double frequency = 0.0;
    double aperiodicity = 1.0; // the normalised difference at the chosen lag
};

/** YIN (de Cheveigne and Kawahara): the difference function over lags up to
    rate / lowest, normalised by its cumulative mean; the first lag whose value dips
    below the threshold (else the best lag, marked unpitched when above it), refined
    by parabolic interpolation. x must hold window + rate / lowest + 2 samples. */
Pitch yin (const float* x, int window, double rate, double lowest, double highest, double threshold = 0.15);

/** ITU-R BS.1770-4 integrated loudness (LUFS) of one or two channels: K-weighting,
    400 ms blocks with 75 % overlap, -70 LUFS absolute and -10 LU relative gate.
    Returns -inf (as -1000) when every block is gated out. */
double integratedLoudness (const std::vector<float>& left, const std::vector<float>& right, double rate);
inline double integratedLoudness (const std::vector<float>& mono, double rate) { return integratedLoudness (mono, {}, rate); }
} // namespace signals
