#include "DividerFeed.h"

#include <cmath>

namespace drvl
{
namespace
{
    constexpr float lowestHz = 30.0f;        // a five-string bass's low B is 30.9 Hz
    constexpr float highestHz = 1100.0f;     // a guitar's 1 kHz fundamentals, and some
    constexpr float bandQ = 3.0f;
    constexpr float startHz = 200.0f;        // until the first estimate
    constexpr float releasePeriods = 2.0f;   // the peak follower's release, in periods
}

void DividerFeed::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    tracker.prepare (rate, lowestHz, highestHz);
    const juce::dsp::ProcessSpec mono { rate, 128, 1 };
    for (auto& f : bandPass)
    {
        f.prepare (mono);
        f.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
        f.setResonance (bandQ);
    }
    reset();
}

void DividerFeed::reset() noexcept
{
    tracker.reset();
    for (auto& f : bandPass)
        f.reset();
    peak = 0.0f;
    tune (startHz);
}

void DividerFeed::update() noexcept
{
    const float f0 = tracker.estimate();
    if (f0 > 0.0f)
        tune (f0);
    for (auto& f : bandPass)
        f.snapToZero();
    if (peak < 1.0e-20f)
        peak = 0.0f;
}

void DividerFeed::tune (float hz) noexcept
{
    // The filters need a centre below half the rate, whatever the rate.
    centre = std::min (std::max (hz, 20.0f), (float) (0.45 * rate));
    for (auto& f : bandPass)
        f.setCutoffFrequency (centre);
    release = (float) std::exp (-centre / (releasePeriods * rate));
}
} // namespace drvl
