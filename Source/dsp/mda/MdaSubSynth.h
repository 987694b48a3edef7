/*
    Sub-octave divider for the PEDAL engine.

    Follows the design of the mda SubSynth plug-in by Paul Kellett (MIT licence):
    two one-pole low-passes, a threshold comparator with a dead zone, a flip-flop
    that toggles on every second crossing, and two more one-pole low-passes that
    round off the divided square wave. Written for Pennock Dravel by Quarlin.
*/
#pragma once

#include <array>
#include <optional>

namespace drvl
{
namespace mda
{
/** The divider's per-sample state and coefficients, all single precision. */
struct SubSynthState
{
    float f1 = 0.0f, f2 = 0.0f;     // input low-pass stages
    float f3 = 0.0f, f4 = 0.0f;     // output low-pass stages
    float filti = 0.0f, filto = 0.0f, thr = 0.0f, rls = 0.0f, dry = 0.0f, wet = 0.0f;
    float sw = 1.0f;                // comparator memory, +1 or -1
    float dvd = 1.0f;               // flip-flop output, +1 or -1
    float env = 0.0f;               // type 3 envelope
    float phi = 0.0f;               // type 3 oscillator phase, radians
    float dphi = 0.0f;              // type 3 phase step per sample
    int type = 0;                   // 0 square, 1 divided square, 2 divided input, 3 sine
};

/** The divider itself: six normalised parameters in, a stereo pair per step out.
    No coefficient depends on the sample rate; callers pick the tune value. */
class SubSynthCore
{
public:
    static constexpr int numParameters = 6;
    using Parameters = std::array<double, numParameters>;

    /** Clears the filters and oscillator, then derives the coefficients. */
    void activate (const Parameters& params) noexcept;

    /** Derives the coefficients and restarts the divider (sw = dvd = 1). */
    void recalculate (const Parameters& params) noexcept;

    /** One sample of both channels; inputs are read before outputs are written. */
    void process (float inL, float inR, float& outL, float& outR) noexcept;

    SubSynthState& state() noexcept { return s; }
    const SubSynthState& state() const noexcept { return s; }

private:
    SubSynthState s;
};
} // namespace mda

/** The engine's handle to one divider, fed one mono sample at a time. */
class MdaSubSynth
{
public:
    MdaSubSynth() = default;

    bool isPrepared() const noexcept { return core.has_value(); }

    /** Restarts the divider from cleared state with the six values (type, sub level,
        tune, dry level, threshold, release), each clamped to [0, 1]. The sample rate
        is kept for the record only: the divider's corners are fixed per sample. */
    void prepare (double sampleRate, const std::array<double, 6>& params);

    /** One step with x on the left input and silence on the right; returns the left
        output, or 0 before prepare(). */
    float processSample (float x) noexcept;

    double getSampleRate() const noexcept { return rate; }

    /** Read access for tests and diagnostics; null before prepare(). */
    const mda::SubSynthState* state() const noexcept { return core ? &core->state() : nullptr; }
    mda::SubSynthState* state() noexcept { return core ? &core->state() : nullptr; }

private:
    std::optional<mda::SubSynthCore> core;
    double rate = 44100.0;
};
} // namespace drvl
