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
} // namespace signals
