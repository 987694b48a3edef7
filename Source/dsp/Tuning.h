#pragma once

#include <array>

namespace drvl::tuning
{
/** TONE breakpoints of the weight tables, in Hz. */
inline constexpr std::array<float, 7> toneGrid { 200.0f, 400.0f, 800.0f, 1200.0f, 2400.0f, 4800.0f, 8000.0f };

// Power of an octave voice at level 1 relative to the dry signal, per engine and TONE,
// as BS.1770 integrated loudness: for each breakpoint the median, over a corpus of
// instruments, speech and pink noise, of the weight that puts the voice alone at the
// input's loudness. The calibration test in tests/loudness_test.cpp measures and
// prints these tables; measure again after any change to a voice's sound.
inline constexpr std::array<float, 7> wDownClean { 0.279f, 0.486f, 0.598f, 0.653f, 0.704f, 0.714f, 0.714f };
inline constexpr std::array<float, 7> wDownPedal { 0.696f, 0.748f, 0.757f, 0.759f, 0.757f, 0.757f, 0.757f };
inline constexpr std::array<float, 7> wUpClean   { 0.421f, 0.706f, 0.942f, 1.032f, 1.112f, 1.152f, 1.153f };
inline constexpr std::array<float, 7> wUpPedal   { 0.624f, 0.882f, 1.129f, 1.193f, 1.257f, 1.277f, 1.305f };

// Indexed by GRIT in eighths. wGrit: the PEDAL octave up's weight at each GRIT
// relative to GRIT 0 (at TONE 1200), measured the same way.
inline constexpr std::array<float, 9> wGrit      { 1.0f, 1.187f, 1.352f, 1.788f, 2.368f, 3.376f, 5.506f, 8.584f, 8.674f };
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
