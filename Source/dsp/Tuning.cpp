/*
 * Reads the weight tables of Tuning.h, linear in log2 frequency over TONE and linear between
 * eighths over GRIT, and turns the weights into a gain that holds dry plus octaves at the dry
 * signal's power; mode 1 picks the pedal tables, any other mode the clean ones.
 */
#include "Tuning.h"

#include <algorithm>
#include <cmath>

namespace drvl::tuning
{
namespace
{
    // log2 of 400, 800, 1200, 2400, 4800 and 8000 Hz.
    constexpr std::array<float, 6> upperBreakpoints { 8.643856f, 9.643856f, 10.228819f, 11.228819f, 12.228819f, 12.965784f };
}

float lookup (const std::array<float, 7>& table, float toneHz)
{
    const float f = std::fmin (std::fmax (toneHz, 200.0f), 8000.0f);
    const float x = std::log2 (f);

    // Takes the first segment whose upper breakpoint reaches x: at 600 Hz x is about 9.23, so the
    // 400 to 800 Hz segment is used with a fraction of about 0.58.
    for (size_t i = 1; i < table.size(); ++i)
    {
        const float b = upperBreakpoints[i - 1];
        if (b >= x)
        {
            const float a = std::log2 (toneGrid[i - 1]);
            return table[i - 1] + (table[i] - table[i - 1]) * clamp01 ((x - a) / (b - a));
        }
    }
    return table.back();
}

float gritLookup (const std::array<float, 9>& table, float grit)
{
    const float g = clamp01 (grit) * 8.0f;
    // Capped at 7 so that grit 1 (g = 8) reads table[8] at fraction 1.
    const int i = std::min ((int) g, 7);
    return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * (g - (float) i);
}

float downWeight (int mode, float tone)
{
    return lookup (mode == 1 ? wDownPedal : wDownClean, tone);
}

float upWeight (int mode, float tone, float grit)
{
    if (mode != 1)
        return lookup (wUpClean, tone);
    return lookup (wUpPedal, tone) * gritLookup (wGrit, grit);
}

float loudnessGain (int mode, float tone, float grit, float down, float up, float dry)
{
    const float dn = clamp01 (down), u = clamp01 (up), d = clamp01 (dry);
    const float p = d * d + downWeight (mode, tone) * dn * dn + upWeight (mode, tone, grit) * u * u;
    // With every level at zero the gain is 1 rather than a division by zero.
    return p > 1.0e-6f ? 1.0f / std::sqrt (p) : 1.0f;
}
} // namespace drvl::tuning
