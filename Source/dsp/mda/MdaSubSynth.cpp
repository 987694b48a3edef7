/*
    Sub-octave divider, after the mda SubSynth design by Paul Kellett (MIT licence).
    Written for Pennock Dravel by Quarlin.
*/
#include "MdaSubSynth.h"

#include <algorithm>
#include <cmath>

namespace drvl
{
namespace mda
{
namespace
{
    // The default parameter values a freshly created divider starts from.
    constexpr SubSynthCore::Parameters defaults { 0.0f, 0.3f, 0.6f, 1.0f, 0.6f, 0.65f };

    inline float flushed (float x) noexcept { return std::fabs ((double) x) < 1.0e-10 ? 0.0f : x; }
}

void SubSynthCore::activate (const Parameters& params) noexcept
{
    s.f1 = s.f2 = s.f3 = s.f4 = 0.0f;
    s.env = 0.0f;
    s.phi = 0.0f;
    s.filti = s.filto = 0.0f;
    recalculate (params);
}

void SubSynthCore::recalculate (const Parameters& p) noexcept
{
    s.sw = 1.0f;
    s.dvd = 1.0f;
    s.type = (int) (p[0] * 3.5);
    s.filti = s.type == 3 ? 0.018f : (float) std::pow (10.0, 2.0 * p[2] - 3.0);
    s.filto = 1.0f - s.filti;
    s.thr = (float) std::pow (10.0, 3.0 * p[4] - 3.0);
    s.rls = (float) (1.0 - std::pow (10.0, -3.0 * p[5] - 2.0));
    s.dry = (float) p[3];
    s.wet = (float) p[1];
    s.dphi = (float) (std::pow (10.0, 1.5 * p[2] - 2.5) * 0.456159);
}

void SubSynthCore::process (float inL, float inR, float& outL, float& outR) noexcept
{
    s.f1 = (inL + inR) * s.filti + s.f1 * s.filto;
    s.f2 = s.filti * s.f1 + s.f2 * s.filto;

    const float sub = s.f2 > s.thr ? 1.0f : (s.f2 < -s.thr ? -1.0f : 0.0f);

    // Flip-flop: sw follows the last crossing, dvd turns once per full input cycle.
    if (sub * s.sw < 0.0f)
    {
        if (s.sw > 0.0f)
            s.dvd = -s.dvd;
        s.sw = -s.sw;
    }

    float g = 0.0f;
    switch (s.type)
    {
        case 0:  g = sub; break;
        case 1:  g = sub * s.dvd; break;
        case 2:  g = 2.0f * s.f2 * s.dvd; break;
        default:
            s.env = s.f2 > s.thr ? 1.0f : s.env * s.rls;
            g = std::sin (s.phi) * s.env;
            s.phi = std::fmod (s.phi + s.dphi, 6.283185f);
            break;
    }

    s.f3 = s.filti * g + s.filto * s.f3;
    s.f4 = s.filti * s.f3 + s.filto * s.f4;

    outL = inL * s.dry + s.wet * s.f4;
    outR = inR * s.dry + s.wet * s.f4;

    // Keep the filters out of subnormal numbers.
    s.f1 = flushed (s.f1);
    s.f2 = flushed (s.f2);
    s.f3 = flushed (s.f3);
    s.f4 = flushed (s.f4);
}
} // namespace mda

void MdaSubSynth::prepare (double sampleRate, const std::array<double, 6>& params)
{
    rate = sampleRate;

    mda::SubSynthCore::Parameters clamped {};
    for (size_t i = 0; i < clamped.size(); ++i)
        clamped[i] = params[i] >= 0.0 ? std::min (params[i], 1.0) : 0.0; // NaN becomes 0

    // A fresh divider starts at its defaults with cleared state; the given values
    // then take over before the first sample, which also restarts the flip-flop.
    core.emplace();
    core->activate (mda::defaults);
    core->recalculate (clamped);
}

float MdaSubSynth::processSample (float x) noexcept
{
    if (! core)
        return 0.0f;
    float outL = 0.0f, outR = 0.0f;
    core->process (x, 0.0f, outL, outR);
    return outL;
}
} // namespace drvl
