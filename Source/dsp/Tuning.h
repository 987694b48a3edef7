#pragma once

#include <array>

namespace drvl::tuning
{
/** TONE breakpoints of the weight tables, in Hz. */
inline constexpr std::array<float, 7> toneGrid { 200.0f, 400.0f, 800.0f, 1200.0f, 2400.0f, 4800.0f, 8000.0f };

// Power of an octave voice at level 1 relative to the dry signal, per engine and TONE.
inline constexpr std::array<float, 7> wDownClean { 0.147f, 0.398f, 0.609f, 0.647f, 0.654f, 0.655f, 0.657f };
inline constexpr std::array<float, 7> wDownPedal { 0.479f, 0.572f, 0.603f, 0.607f, 0.608f, 0.608f, 0.608f };
inline constexpr std::array<float, 7> wUpClean   { 0.199f, 0.608f, 1.003f, 1.049f, 1.104f, 1.128f, 1.129f };
inline constexpr std::array<float, 7> wUpPedal   { 1.396f, 1.979f, 2.837f, 3.405f, 4.009f, 4.198f, 4.199f };

// Indexed by GRIT in eighths.
inline constexpr std::array<float, 9> wGrit      { 1.0f, 0.993f, 0.991f, 1.053f, 1.149f, 1.209f, 1.094f, 1.078f, 1.019f };
inline constexpr std::array<float, 9> gritTrimDb { 0.0f, 0.22f, -0.62f, -1.21f, -2.62f, -3.39f, -2.61f, 0.21f, 2.6f };

/** A tone table read at a frequency, linear in log2 frequency between breakpoints. */
float lookup (const std::array<float, 7>& table, float toneHz);

/** A GRIT table read at grit in [0, 1], linear between eighths. */
float gritLookup (const std::array<float, 9>& table, float grit);

float downWeight (int mode, float tone);
float upWeight (int mode, float tone, float grit);

/** The loudness gain: keeps the summed power of dry and octaves at that of the dry signal. */
float loudnessGain (int mode, float tone, float grit, float down, float up, float dry);

inline float clamp01 (float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
} // namespace drvl::tuning
