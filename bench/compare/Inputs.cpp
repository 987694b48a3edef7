/*
 * Generates the stereo test signals: seeded pink noise scaled per channel to an RMS target, and a
 * sine and a three-note chord built on the left and copied to the right. pink() feeds uniform
 * white noise through a bank of leaky one-pole sums; the others write closed-form sines sample by
 * sample.
 */
#include "Inputs.h"

#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace compare
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Decibels to linear gain: -12 dB gives about 0.251, -18 dB about 0.126.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

void scale (std::vector<float>& x, double gain)
{
    for (auto& s : x)
        s = (float) (s * gain);
}

/** White noise through Paul Kellet's pink filter (within 0.05 dB of -3 dB per
    octave above 10 Hz at 44.1 kHz and up). */
std::vector<float> pink (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<float> out ((size_t) n);
    for (auto& s : out)
    {
        const double w = white (random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        s = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        // b6 is set after the output sum, so it enters the next sample as a one-sample-delayed
        // copy of the white value.
        b6 = w * 0.115926;
    }
    return out;
}
} // namespace

Input pinkNoise (double, int numSamples)
{
    // The fixed, different seeds repeat the same noise on every run and keep the two channels
    // uncorrelated; the rate argument is not used.
    Input in { "pink noise", pink (numSamples, 1234u), pink (numSamples, 5678u) };
    const double target = dbToGain (-18.0);
    scale (in.left, target / std::max (1.0e-12, signals::rms (in.left)));
    scale (in.right, target / std::max (1.0e-12, signals::rms (in.right)));
    return in;
}

Input bassSine (double rate, int numSamples)
{
    Input in;
    in.name = "110 Hz sine";
    in.left.resize ((size_t) numSamples);
    const double amplitude = dbToGain (-12.0);
    for (int i = 0; i < numSamples; ++i)
        in.left[(size_t) i] = (float) (amplitude * std::sin (twoPi * 110.0 * i / rate));
    in.right = in.left;
    return in;
}

Input chord (double rate, int numSamples)
{
    Input in;
    in.name = "chord";
    in.left.resize ((size_t) numSamples);
    const double notes[] = { 110.0, 138.59, 164.81 };
    const double overtones[] = { 1.0, 0.5, 0.3, 0.2 };
    for (int i = 0; i < numSamples; ++i)
    {
        double s = 0.0;
        for (double f : notes)
            for (int h = 0; h < 4; ++h)
                s += overtones[h] * std::sin (twoPi * f * (h + 1) * i / rate + 0.7 * h);
        in.left[(size_t) i] = (float) s;
    }
    // Scaling by the measured peak after summing sets -12 dBFS however the twelve sines happen to
    // add up.
    scale (in.left, dbToGain (-12.0) / std::max (1.0e-12, signals::peak (in.left)));
    in.right = in.left;
    return in;
}
} // namespace compare
