#pragma once

#include "dsp/OctaveEngine.h"

#include <vector>

/** Runs an engine over whole signals, in host blocks of a given size (or a
    repeating pattern of sizes), the way a host would call it. */
struct StereoSignal
{
    std::vector<float> left, right;
};

inline StereoSignal runEngine (drvl::OctaveEngine& engine, const drvl::OctaveSettings& s,
                               const std::vector<float>& left, const std::vector<float>& right,
                               std::vector<int> blockPattern = { 512 })
{
    const bool stereo = ! right.empty();
    StereoSignal out { left, stereo ? right : std::vector<float>() };
    const int total = (int) left.size();
    size_t which = 0;
    for (int pos = 0; pos < total;)
    {
        const int n = std::min (blockPattern[which++ % blockPattern.size()], total - pos);
        float* chans[2] = { out.left.data() + pos, stereo ? out.right.data() + pos : nullptr };
        juce::AudioBuffer<float> buffer (chans, stereo ? 2 : 1, n);
        engine.process (buffer, s);
        pos += n;
    }
    return out;
}

inline std::vector<float> runEngineMono (drvl::OctaveEngine& engine, const drvl::OctaveSettings& s,
                                         const std::vector<float>& in, std::vector<int> blockPattern = { 512 })
{
    return runEngine (engine, s, in, {}, std::move (blockPattern)).left;
}
