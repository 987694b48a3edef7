// The sub-octave divider: a comparator with a dead zone and a flip-flop, fed and
// read one sample at a time.
#include <gtest/gtest.h>

#include "dsp/mda/MdaSubSynth.h"
#include "support/Signals.h"

#include <cmath>

using drvl::MdaSubSynth;

namespace
{
// The engine's settings: divided square, sub level 1, no dry, tune 0.78 (44.1 kHz).
constexpr std::array<double, 6> pedalSettings { 0.3433333333333333, 1.0, 0.78, 0.0, 0.15000000596046448, 0.65 };
// Sample rate for every prepare call and every frequency analysis in this file. The comment above
// ties the settings' tune value to it.
constexpr double rate = 44100.0;

// Feeds the input through processSample one sample at a time, so filter and flip-flop state
// carries from sample to sample as in a live stream. The divider keeps that state after the call
// returns.
std::vector<float> run (MdaSubSynth& d, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = d.processSample (in[i]);
    return out;
}

// Copies the engine settings and replaces only slot 0, the type value, so a test can change the
// waveform while every other setting stays as the engine has it.
std::array<double, 6> withType (double typeValue)
{
    auto p = pedalSettings;
    p[0] = typeValue;
    return p;
}

// Analyses only the second half, so the first toggles and the filters' settling do not bias the
// estimate. For example, 88200 samples give 44100 analysed, starting one second in.
double dominantOfSecondHalf (const std::vector<float>& x, double lo = 10.0, double hi = 2000.0)
{
    const int half = (int) x.size() / 2;
    return signals::dominantFrequency (x.data() + half, half, rate, lo, hi);
}
} // namespace

// Before prepare there is no state, and a nonzero input still yields exactly 0.
TEST (Divider, IsSilentAndUnpreparedUntilPrepared)
{
    MdaSubSynth d;
    EXPECT_FALSE (d.isPrepared());
    EXPECT_EQ (d.state(), nullptr);
    EXPECT_EQ (d.processSample (0.7f), 0.0f);
    d.prepare (rate, pedalSettings);
    EXPECT_TRUE (d.isPrepared());
}

// Silence never crosses the dead zone, so sw and dvd stay at the 1.0 that prepare leaves them at.
TEST (Divider, SilenceInGivesExactZerosAndLeavesTheFlipFlopAlone)
{
    MdaSubSynth d;
    d.prepare (rate, pedalSettings);
    const auto out = run (d, std::vector<float> (10000, 0.0f));
    EXPECT_EQ (signals::peak (out), 0.0);
    EXPECT_EQ (d.state()->sw, 1.0f);
    EXPECT_EQ (d.state()->dvd, 1.0f);
}

// Per these cases, the boundaries lie at 2/7, 4/7 and 6/7, and each boundary value maps to the
// higher type. For example, 0.28 is just under 2/7 and gives 0, while 2/7 itself gives 1.
TEST (Divider, TheTypeValueTruncatesIntoFourWaveforms)
{
    const std::vector<std::pair<double, int>> cases {
        { 0.0, 0 }, { 0.28, 0 }, { 2.0 / 7.0, 1 }, { 0.3433333333333333, 1 }, { 0.5, 1 },
        { 4.0 / 7.0, 2 }, { 0.8, 2 }, { 6.0 / 7.0, 3 }, { 1.0, 3 },
    };
    for (const auto& [value, type] : cases)
    {
        MdaSubSynth d;
        d.prepare (rate, withType (value));
        EXPECT_EQ (d.state()->type, type) << value;
    }
}

// For type 3, filti stays 0.018 across the whole tune range from 0 to 1.
TEST (Divider, TypeThreeKeepsItsFixedFilterWhateverTheTune)
{
    for (double tune : { 0.0, 0.5, 1.0 })
    {
        auto p = withType (1.0);
        p[2] = tune;
        MdaSubSynth d;
        d.prepare (rate, p);
        EXPECT_EQ (d.state()->filti, 0.018f) << tune;
    }
}

// Sub level 7 must act as 1, dry level -2 as 0, and NaN in slot 4 as 0. The wild and tame dividers
// must then match sample for sample.
TEST (Divider, ValuesOutsideTheRangeAreClamped)
{
    auto wild = pedalSettings;
    wild[1] = 7.0;          // sub level
    wild[3] = -2.0;         // dry level
    wild[4] = std::nan ("");
    auto tame = pedalSettings;
    tame[1] = 1.0;
    tame[3] = 0.0;
    tame[4] = 0.0;

    MdaSubSynth a, b;
    a.prepare (rate, wild);
    b.prepare (rate, tame);
    const auto in = signals::sine (220.0, rate, 8000, 0.5f);
    EXPECT_EQ (run (a, in), run (b, in));
}

// The second divider is fed the first one's output, so each stage halves the pitch. The tolerance
// scales with f, for example 1.1 Hz at 110 Hz.
TEST (Divider, ASteadySineComesOutAnOctaveDownAndTwoInSeriesGiveTwo)
{
    for (double f : { 110.0, 220.0, 330.0 })
    {
        MdaSubSynth first, second;
        first.prepare (rate, pedalSettings);
        second.prepare (rate, pedalSettings);
        const auto in = signals::sine (f, rate, 88200, 0.5f);
        const auto once = run (first, in);
        const auto twice = run (second, once);
        EXPECT_NEAR (dominantOfSecondHalf (once), f / 2.0, f * 0.01) << f;
        EXPECT_NEAR (dominantOfSecondHalf (twice), f / 4.0, f * 0.01) << f;
        // The divided square swings fully: the smoothing leaves most of its level.
        EXPECT_GT (signals::rms (once.data() + 44100, 44100), 0.5) << f;
    }
}

// Type 0 squares the input without dividing, so the dominant frequency stays near 110 Hz, within
// 1.5 Hz.
TEST (Divider, TypeZeroSquaresTheInputAtItsOwnPitch)
{
    MdaSubSynth d;
    d.prepare (rate, withType (0.0));
    const auto out = run (d, signals::sine (110.0, rate, 88200, 0.5f));
    EXPECT_NEAR (dominantOfSecondHalf (out), 110.0, 1.5);
}

// The output must stay exactly zero, and dvd must never leave its starting value, whether the type
// divides or not.
TEST (Divider, AnInputInsideTheThresholdNeverTogglesTheDivider)
{
    // After the input filters a 0.002 sine stays below the threshold of about 0.0028.
    for (double typeValue : { 0.0, 0.3433333333333333 })
    {
        MdaSubSynth d;
        d.prepare (rate, withType (typeValue));
        const auto out = run (d, signals::sine (110.0, rate, 44100, 0.002f));
        EXPECT_EQ (signals::peak (out), 0.0) << typeValue;
        EXPECT_EQ (d.state()->dvd, 1.0f);
    }
}

// These values place the flush threshold between 5e-11 and 4e-10. One silent sample must zero f1
// and f3 while f2 stays above 1e-10.
TEST (Divider, TinyFilterStatesAreFlushedToZeroAfterEachSample)
{
    MdaSubSynth d;
    d.prepare (rate, pedalSettings);
    auto* s = d.state();
    s->f1 = 5.0e-11f;
    s->f3 = 5.0e-11f;
    s->f2 = 4.0e-10f; // large enough to stay
    d.processSample (0.0f);
    EXPECT_EQ (s->f1, 0.0f);
    EXPECT_EQ (s->f3, 0.0f);
    EXPECT_GT (s->f2, 1.0e-10f);
}

// The used divider first runs a different sine so that its filters and flip-flop hold nonzero
// state. A second prepare must then make it indistinguishable from a fresh one.
TEST (Divider, PreparingAgainRestartsFromClearedState)
{
    const auto in = signals::sine (147.0, rate, 20000, 0.4f);
    MdaSubSynth used, fresh;
    used.prepare (rate, pedalSettings);
    run (used, signals::sine (93.0, rate, 7777, 0.8f));
    used.prepare (rate, pedalSettings);
    fresh.prepare (rate, pedalSettings);
    EXPECT_EQ (run (used, in), run (fresh, in));
}

TEST (Divider, TheSineVoiceFollowsTheInputEnvelope)
{
    // Type 3: a sine at a pitch fixed by tune, retriggered while the input is above
    // the threshold and decaying by the release otherwise.
    MdaSubSynth d;
    // One second of 110 Hz sine followed by one second of silence. The level during is measured
    // from 0.5 s to 1 s and the level after from 1.5 s to 2 s, so the release has had half a
    // second to act.
    d.prepare (rate, withType (1.0));
    auto in = signals::sine (110.0, rate, 44100, 0.5f);
    in.resize (88200, 0.0f);
    const auto out = run (d, in);
    const double during = signals::rms (out.data() + 22050, 22050);
    const double after = signals::rms (out.data() + 66150, 22050);
    EXPECT_GT (during, 0.01);
    EXPECT_LT (after, during * 0.5);
}
