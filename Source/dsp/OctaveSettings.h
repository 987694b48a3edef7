#pragma once

namespace drvl
{
/** One block's snapshot of the plug-in's parameters, in plain values. */
struct OctaveSettings
{
    int type = 0;          // 0 = CLEAN, 1 = PEDAL
    float down = 0.6f;
    float up = 0.0f;
    float dry = 1.0f;
    float tone = 1200.0f;  // Hz
    float grit = 0.0f;
    float mix = 1.0f;
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    bool bypass = false;
};
} // namespace drvl
