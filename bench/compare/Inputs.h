#pragma once

#include <string>
#include <vector>

/** The test material every configuration of the comparison plays: stereo, at the
    comparison's sample rate. Mono plug-ins take the left channel. */
namespace compare
{
struct Input
{
    std::string name;
    std::vector<float> left, right;
};

/** Pink noise at -18 dBFS RMS (seeded, a different seed per channel). */
Input pinkNoise (double rate, int numSamples);

/** A 110 Hz sine at -12 dBFS peak on both channels. */
Input bassSine (double rate, int numSamples);

/** A, C# and E (110, 138.59, 164.81 Hz), each with three overtones, at -12 dBFS peak. */
Input chord (double rate, int numSamples);
} // namespace compare
