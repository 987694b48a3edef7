// The engine frame: gains, loudness law, mix, ceiling, bypass, TYPE fade, grid and meters.
#include <gtest/gtest.h>

#include "dsp/OctaveEngine.h"
#include "dsp/Tuning.h"
#include "support/EngineRunner.h"
#include "support/Signals.h"

#include <cmath>

using drvl::OctaveEngine;
using drvl::OctaveSettings;

namespace
{
// Sample rate used by every test here unless a case passes its own.
constexpr double rate = 48000.0;
// The output ceiling the limit tests check against: 10^(-1/20) ≈ 0.8913, the -1 dBFS named in the
// ceiling test.
constexpr float ceiling = 0.8912509f;

// Settings with both octave levels at zero, so only the dry path (and the other defaults) shapes
// the output.
OctaveSettings dryOnly()
{
    OctaveSettings s;
    s.down = 0.0f;
    s.up = 0.0f;
    return s;
}

// Fixture holding one engine; prepare() always uses a maximum block of 512 and latency() reads
// whatever the current settings give.
struct EngineTest : ::testing::Test
{
    OctaveEngine engine;
    void prepare (const OctaveSettings& s, double sr = rate) { engine.prepare (sr, 512, s); }
    int latency() const { return engine.getLatencySamples(); }
};
} // namespace

// At each toneGrid frequency the lookup must return that table's own entry, not a blend with its
// neighbour.
TEST (Tuning, TablesReadExactlyAtTheirBreakpoints)
{
    for (size_t i = 0; i < drvl::tuning::toneGrid.size(); ++i)
    {
        const float f = drvl::tuning::toneGrid[i];
        EXPECT_NEAR (drvl::tuning::lookup (drvl::tuning::wDownClean, f), drvl::tuning::wDownClean[i], 1e-5) << f;
        EXPECT_NEAR (drvl::tuning::lookup (drvl::tuning::wUpPedal, f), drvl::tuning::wUpPedal[i], 1e-5) << f;
    }
    // Outside the TONE range the ends hold.
    EXPECT_NEAR (drvl::tuning::lookup (drvl::tuning::wUpClean, 50.0f), drvl::tuning::wUpClean.front(), 1e-6);
    // Above the last breakpoint the lookup holds the last entry instead of extrapolating, as it
    // holds the first below the range.
    EXPECT_NEAR (drvl::tuning::lookup (drvl::tuning::wUpClean, 20000.0f), drvl::tuning::wUpClean.back(), 1e-6);
}

// 565.685 Hz is sqrt(400 · 800), so a lookup linear in log frequency lands exactly on the mean of
// the two neighbouring entries.
TEST (Tuning, TablesInterpolateInLogFrequency)
{
    // 565.7 Hz is halfway between 400 and 800 Hz in octaves.
    const float mid = drvl::tuning::lookup (drvl::tuning::wDownClean, 565.685f);
    // Expected value is the plain average of the two table values on either side of the geometric
    // midpoint.
    EXPECT_NEAR (mid, 0.5f * (0.486f + 0.593f), 1e-4);
    // GRIT eighths interpolate linearly.
    EXPECT_NEAR (drvl::tuning::gritLookup (drvl::tuning::wGrit, 0.0625f), 0.5f * (1.0f + 1.187f), 1e-6);
    // 0.0625 is half of the first eighth step, so the expected value is the mean of the first two
    // GRIT entries; at GRIT 1 the last trim entry comes back.
    EXPECT_NEAR (drvl::tuning::gritLookup (drvl::tuning::gritTrimDb, 1.0f), 2.6f, 1e-6);
}

TEST (Tuning, LoudnessGainKeepsTheSummedPowerOfTheDrySignal)
{
    // Each case gives mode, TONE, GRIT, octave levels and dry level, and the gain that brings the
    // summed power back to the dry power.
    struct Case { int mode; float tone, grit, down, up, dry, expected; };
    // With dry 1 the expected gain is 1 / sqrt(1 + w · level²); e.g. 0.630 · 0.6² = 0.2268, so 1 /
    // sqrt(1.2268) ≈ 0.903. With nothing on, the gain stays at 1 rather than dividing by zero
    // power, and out-of-range levels are clamped before use.
    const Case cases[] = {
        { 0, 1200.0f, 0.0f, 0.6f, 0.0f, 1.0f, 1.0f / std::sqrt (1.0f + 0.630f * 0.36f) }, // about 0.903
        { 1, 1200.0f, 0.0f, 0.6f, 0.0f, 1.0f, 1.0f / std::sqrt (1.0f + 0.759f * 0.36f) }, // about 0.886
        { 0, 1200.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f },
        { 1, 3000.0f, 0.7f, 0.0f, 0.0f, 0.0f, 1.0f }, // nothing on: no boosted noise floor
        { 1, 8000.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f / std::sqrt (1.278f * 9.617f) },
        { 0, 200.0f, 0.9f, 2.0f, -1.0f, 1.0f, 1.0f / std::sqrt (1.0f + 0.319f) }, // levels clamp to [0, 1]
    };
    for (const auto& c : cases)
        EXPECT_NEAR (drvl::tuning::loudnessGain (c.mode, c.tone, c.grit, c.down, c.up, c.dry), c.expected, 1e-4);

    // Checks the rounded figures quoted in the case comments against the same calls, at a looser
    // tolerance.
    EXPECT_NEAR (drvl::tuning::loudnessGain (0, 1200.0f, 0.0f, 0.6f, 0.0f, 1.0f), 0.903f, 5e-4);
    EXPECT_NEAR (drvl::tuning::loudnessGain (1, 1200.0f, 0.0f, 0.6f, 0.0f, 1.0f), 0.886f, 5e-4);
}

// Without prepare() the engine must leave the samples exactly as they were and report itself
// unprepared.
TEST_F (EngineTest, AnUnpreparedEngineLeavesTheBufferUntouched)
{
    auto in = signals::noise (300);
    auto out = runEngineMono (engine, OctaveSettings(), in);
    EXPECT_EQ (in, out);
    EXPECT_FALSE (engine.isPrepared());
}

// A zero rate and a zero block size must not leave the engine unprepared; they fall back to 48 kHz
// and a one-sample block.
TEST_F (EngineTest, PrepareWithNoRateOrBlockFallsBackTo48kAndBlocksOfOne)
{
    engine.prepare (0.0, 0, OctaveSettings());
    EXPECT_TRUE (engine.isPrepared());
    EXPECT_EQ (engine.getSampleRate(), 48000.0);
    EXPECT_EQ (engine.getMaximumBlockSize(), 1);
}

// Output sample k + L must equal input sample k, where L is the reported latency; the check starts
// at 2000 to leave the opening samples out.
TEST_F (EngineTest, DryAloneAtUnityPassesTheSignalUnchanged)
{
    prepare (dryOnly());
    const auto in = signals::sine (440.0, rate, 9600, 0.5f);
    const auto out = runEngineMono (engine, dryOnly(), in);
    const int L = latency();
    for (int k = 2000; k + L < (int) in.size(); ++k)
        ASSERT_NEAR (out[(size_t) (k + L)], in[(size_t) k], 1e-5) << k;
}

TEST_F (EngineTest, InputAndOutputGainScaleTheDrySignal)
{
    struct Case { float inputDb, outputDb, dry; double expectedDb; };
    const Case cases[] = { { 6.0f, 0.0f, 1.0f, 6.0 }, { 0.0f, -12.0f, 1.0f, -12.0 }, { -6.0f, -6.0f, 1.0f, -12.0 },
                           { 0.0f, 0.0f, 0.5f, 0.0 } }; // dry alone at any level: the loudness law restores it
    for (const auto& c : cases)
    {
        OctaveEngine e;
        auto s = dryOnly();
        s.inputDb = c.inputDb;
        s.outputDb = c.outputDb;
        s.dry = c.dry;
        e.prepare (rate, 512, s);
        const auto in = signals::sine (440.0, rate, 24000, 0.2f);
        const auto out = runEngineMono (e, s, in);
        // Compares RMS over the second half (samples 12000 to 23999) of input and output; a steady
        // sine has the same RMS whatever the latency shift.
        const double gainDb = signals::toDb (signals::rms (out.data() + 12000, 12000) / signals::rms (in.data() + 12000, 12000));
        EXPECT_NEAR (gainDb, c.expectedDb, 0.05) << c.inputDb << " " << c.outputDb << " " << c.dry;
    }
}

// The target is the loudness gain for the current settings, so it moves with TYPE: 0.903 for
// CLEAN, 0.886 for PEDAL.
TEST_F (EngineTest, LoudnessTargetFollowsTheEngineAndBlend)
{
    OctaveSettings s; // defaults: CLEAN, down 0.6, dry 1, tone 1200
    prepare (s);
    EXPECT_NEAR (engine.getLoudnessTarget(), 0.903f, 5e-4);

    s.type = 1;
    prepare (s);
    EXPECT_NEAR (engine.getLoudnessTarget(), 0.886f, 5e-4);

    s.type = 2; // anything above 0 asks for PEDAL
    prepare (s);
    EXPECT_EQ (engine.getCurrentMode(), 1);
    EXPECT_NEAR (engine.getLoudnessTarget(), 0.886f, 5e-4);
}

// MIX 0 must give only the dry path, scaled by input plus output gain (+6 - 3 = +3 dB, g ≈
// 1.4125), with no octave leaking even at up = 1.
TEST_F (EngineTest, MixZeroOutputsTheGainedAlignedDrySignal)
{
    auto s = OctaveSettings();
    s.mix = 0.0f;
    s.up = 1.0f;
    s.inputDb = 6.0f;
    s.outputDb = -3.0f;
    prepare (s);
    const auto in = signals::sine (330.0, rate, 9600, 0.2f);
    const auto out = runEngineMono (engine, s, in);
    const float g = std::pow (10.0f, 3.0f / 20.0f);
    const int L = latency();
    for (int k = 2000; k + L < (int) in.size(); ++k)
        ASSERT_NEAR (out[(size_t) (k + L)], in[(size_t) k] * g, 1e-5) << k;
}

// 0.9 raised by 12 dB peaks near 3.58, so the ceiling must still act when MIX is 0.
TEST_F (EngineTest, MixZeroStillPassesTheCeiling)
{
    auto s = dryOnly();
    s.mix = 0.0f;
    s.inputDb = 12.0f;
    prepare (s);
    const auto out = runEngineMono (engine, s, signals::sine (220.0, rate, 9600, 0.9f));
    EXPECT_LE (signals::peak (out), ceiling);
}

// Each input gain is run on a fresh engine, with a 40.0 spike at sample 5000 on top of a
// full-scale sine; no output sample may exceed the ceiling.
TEST_F (EngineTest, NothingAboveMinusOneDbfsLeavesWhileBypassIsOff)
{
    for (float inputDb : { 0.0f, 12.0f, 24.0f })
    {
        OctaveEngine e;
        auto s = OctaveSettings();
        s.inputDb = inputDb;
        s.up = 1.0f;
        e.prepare (rate, 512, s);
        auto in = signals::sine (110.0, rate, 24000, 1.0f);
        in[5000] = 40.0f; // a wild spike
        const auto out = runEngineMono (e, s, in);
        EXPECT_LE (signals::peak (out), ceiling) << inputDb;
    }
}

// Bypass ignores the input and output gains and the ceiling: a 1.2 peak sine must come out
// unchanged, only delayed by the latency.
TEST_F (EngineTest, BypassOutputsTheRawInputDelayedByTheLatency)
{
    auto s = OctaveSettings();
    s.inputDb = 12.0f;
    s.outputDb = -20.0f;
    s.up = 1.0f;
    prepare (s);
    s.bypass = true;
    auto in = signals::sine (200.0, rate, 24000, 1.2f); // louder than the ceiling: bypass leaves it
    const auto out = runEngineMono (engine, s, in, { 64 });
    const int L = latency();
    // 20 ms at 48 kHz is 960 samples, plus one 64-sample block, so comparison starts at sample
    // 1024 once the fade is over.
    const int afterFade = (int) (0.02 * rate) + 64;
    for (int k = afterFade; k + L < (int) in.size(); ++k)
        ASSERT_FLOAT_EQ (out[(size_t) (k + L)], in[(size_t) k]) << k;
}

// The dry and bypass paths are fed first so their delay lines hold 0.25 rather than zeros before
// bypass is switched on.
TEST_F (EngineTest, BypassCrossFadesOverTwentyMilliseconds)
{
    auto s = dryOnly();
    s.outputDb = -6.0f;
    prepare (s);
    // The dry and bypass paths carry the CLEAN latency: fill them first.
    runEngineMono (engine, s, std::vector<float> ((size_t) latency() + 1000, 0.25f), { 4800 });
    s.bypass = true;
    const std::vector<float> in (4800, 0.25f);
    // Bypass starts at out[0]: the processed level is 0.25 · 10^(-6/20) ≈ 0.125, the midpoint at
    // 480 samples is 0.1875, and at 960 the raw 0.25 is reached.
    const auto out = runEngineMono (engine, s, in, { 4800 });
    // From 0.125 (processed, -6 dB) to 0.25 (raw), linearly over 960 samples, after the DC blocker's
    // nothing: the dry path has no filter, so the ramp is clean.
    EXPECT_NEAR (out[0], 0.125f, 1e-3);
    EXPECT_NEAR (out[480], 0.1875f, 2e-3);
    EXPECT_NEAR (out[960], 0.25f, 1e-4);
    // The fade must never step downward between those ends; 1e-6 allows float rounding.
    for (size_t k = 1; k < 960; ++k)
        ASSERT_GE (out[k], out[k - 1] - 1e-6f);
}

// The same noise fed once as mono and once to both stereo channels must give identical samples,
// and stereo left must equal stereo right.
TEST_F (EngineTest, AMonoBufferSoundsLikeIdenticalStereo)
{
    auto s = OctaveSettings();
    s.up = 0.7f;
    s.inputDb = 3.0f;
    OctaveEngine stereoEngine;
    prepare (s);
    stereoEngine.prepare (rate, 512, s);
    const auto in = signals::noise (20000, 0.3f);
    const auto mono = runEngineMono (engine, s, in);
    const auto stereo = runEngine (stereoEngine, s, in, in);
    for (size_t k = 0; k < in.size(); ++k)
    {
        ASSERT_FLOAT_EQ (mono[k], stereo.left[k]) << k;
        ASSERT_FLOAT_EQ (stereo.left[k], stereo.right[k]) << k;
    }
}

// Output must not depend on how the host cuts the stream: each block pattern is compared sample
// for sample with a run in blocks of 128.
TEST_F (EngineTest, HostBlockSizesDoNotChangeTheOutput)
{
    auto s = OctaveSettings();
    s.up = 0.5f;
    s.type = 0;
    const auto left = signals::noise (12800, 0.3f, 7);
    const auto right = signals::sine (150.0, rate, 12800, 0.3f);

    prepare (s);
    const auto reference = runEngine (engine, s, left, right, { 128 });

    for (const std::vector<int>& pattern : std::vector<std::vector<int>> { { 100, 28 }, { 1 }, { 1000 }, { 37, 500, 3 } })
    {
        OctaveEngine e;
        // The maximum block is 1000 here so the largest pattern entry fits.
        e.prepare (rate, 1000, s);
        const auto out = runEngine (e, s, left, right, pattern);
        for (size_t k = 0; k < left.size(); ++k)
        {
            ASSERT_EQ (out.left[k], reference.left[k]) << "pattern " << pattern[0] << " at " << k;
            ASSERT_EQ (out.right[k], reference.right[k]) << "pattern " << pattern[0] << " at " << k;
        }
    }
}

// A NaN at 3000 and an infinity at 3129 must act exactly like zeros there: every output sample
// must be finite and equal to the clean run. This is checked with bypass both off and on.
TEST_F (EngineTest, ANaNInTheInputBecomesSilenceForThatSampleOnly)
{
    for (bool bypass : { false, true })
    {
        auto s = OctaveSettings();
        s.bypass = bypass;
        s.up = 0.5f;
        OctaveEngine a, b;
        a.prepare (rate, 512, s);
        b.prepare (rate, 512, s);
        auto clean = signals::sine (300.0, rate, 9600, 0.4f);
        auto poisoned = clean;
        // The reference signal has zeros where the poisoned one has NaN and infinity.
        clean[3000] = 0.0f;
        poisoned[3000] = std::numeric_limits<float>::quiet_NaN();
        poisoned[3001 + 128] = std::numeric_limits<float>::infinity();
        clean[3001 + 128] = 0.0f;
        const auto expected = runEngineMono (a, s, clean);
        const auto got = runEngineMono (b, s, poisoned);
        for (size_t k = 0; k < got.size(); ++k)
        {
            ASSERT_TRUE (std::isfinite (got[k])) << k;
            ASSERT_EQ (got[k], expected[k]) << k;
        }
    }
}

// Constant input means any change in the dry delay between modes cannot show, so only the fade's
// gain shapes the output.
TEST_F (EngineTest, ATypeSwitchDipsToSilenceForTenMillisecondsAndComesBack)
{
    auto s = dryOnly();
    prepare (s);
    const std::vector<float> dc (24000, 0.3f);
    runEngineMono (engine, s, std::vector<float> (4800, 0.3f)); // settle
    s.type = 1;
    const auto out = runEngineMono (engine, s, dc, { 256 });

    // 10 ms is 480 samples: out[240] is halfway down (0.15), out[479] is silent, out[720] is
    // halfway back, and by out[1440] the full 0.3 returns.
    const int fade = (int) (0.01 * rate);
    EXPECT_EQ (engine.getCurrentMode(), 1);
    EXPECT_NEAR (out[(size_t) fade / 2], 0.15f, 0.01f);          // halfway down
    EXPECT_NEAR (out[(size_t) fade - 1], 0.0f, 0.001f);          // silent at the switch
    EXPECT_NEAR (out[(size_t) (fade + fade / 2)], 0.15f, 0.01f); // halfway back
    EXPECT_NEAR (out[(size_t) (3 * fade)], 0.3f, 1e-4);          // fully back
}

// Meters hold the largest absolute sample since the last read. With dry alone at unity, output
// peaks equal input peaks per channel.
TEST_F (EngineTest, MetersHoldThePeakUntilRead)
{
    prepare (dryOnly());
    const auto left = signals::sine (100.0, rate, 4800, 0.5f);
    const auto right = signals::sine (100.0, rate, 4800, 0.25f);
    runEngine (engine, dryOnly(), left, right);
    EXPECT_NEAR (engine.takeMeter (OctaveEngine::inputLeft), 0.5f, 1e-3);
    EXPECT_NEAR (engine.takeMeter (OctaveEngine::inputRight), 0.25f, 1e-3);
    EXPECT_NEAR (engine.takeMeter (OctaveEngine::outputLeft), 0.5f, 1e-3);
    EXPECT_NEAR (engine.takeMeter (OctaveEngine::outputRight), 0.25f, 1e-3);
    // A read leaves zero behind.
    EXPECT_EQ (engine.takeMeter (OctaveEngine::inputLeft), 0.0f);
    EXPECT_EQ (engine.takeMeter (OctaveEngine::outputRight), 0.0f);
}

// Zero input must give exactly zero output in both modes, even with both octaves full and GRIT on.
TEST_F (EngineTest, SilenceInGivesExactSilenceOut)
{
    for (int type : { 0, 1 })
    {
        auto s = OctaveSettings();
        s.type = type;
        s.up = 1.0f;
        s.down = 1.0f;
        s.grit = 0.5f;
        OctaveEngine e;
        e.prepare (rate, 512, s);
        const auto out = runEngineMono (e, s, std::vector<float> (48000, 0.0f));
        EXPECT_EQ (signals::peak (out), 0.0) << type;
    }
}

//==============================================================================
// The whole-sample delay line under the dry, bypass and alignment paths.
TEST (WholeSampleDelay, MatchesASampleBySampleDelayForAnyDelayAndBlockPattern)
{
    // The cases cover zero delay, delay equal to the maximum, delays just under and over one block
    // of 128, and a delay of 200 above a maximum of 64, which is clamped.
    struct Case
    {
        int maxDelay, delay, maxBlock;
    };
    const Case cases[] = { { 0, 0, 128 }, { 4426, 4426, 128 }, { 100, 37, 128 }, { 100, 1, 128 },
                           { 3, 3, 128 }, { 130, 127, 128 }, { 130, 128, 128 }, { 64, 200, 16 } };
    const auto left = signals::noise (20000, 0.5f, 11);
    const auto right = signals::noise (20000, 0.5f, 12);

    for (const auto& c : cases)
    {
        drvl::WholeSampleDelay d;
        d.prepare (2, c.maxDelay, c.maxBlock);
        d.setDelay (c.delay);
        // setDelay() clamps to the maximum prepared in prepare(), so the expected delay is the
        // smaller of the two.
        const int delay = std::min (c.delay, c.maxDelay);
        ASSERT_EQ (d.getDelay(), delay);

        std::vector<float> l = left, r = right;
        unsigned seed = 7;
        for (int pos = 0; pos < (int) l.size();)
        {
            // A linear congruential step gives each block a length from 1 to maxBlock, cut to the
            // samples left.
            seed = seed * 1103515245u + 12345u;
            const int n = std::min (1 + (int) ((seed >> 16) % (unsigned) c.maxBlock), (int) l.size() - pos);
            d.process (l.data() + pos, r.data() + pos, n);
            pos += n;
        }
        for (size_t i = 0; i < l.size(); ++i)
        {
            // Sample i must equal the input delayed by the clamped delay, with zeros before the
            // first delayed sample arrives.
            const float wantL = (int) i >= delay ? left[i - (size_t) delay] : 0.0f;
            const float wantR = (int) i >= delay ? right[i - (size_t) delay] : 0.0f;
            ASSERT_EQ (l[i], wantL) << "delay " << c.delay << " at " << i;
            ASSERT_EQ (r[i], wantR) << "delay " << c.delay << " at " << i;
        }
    }
}

// Shows the line stores samples even at delay 0, so a later longer delay reads real history;
// reset() clears that history but keeps the delay.
TEST (WholeSampleDelay, KeepsItsHistoryAcrossADelayChangeAndForgetsItOnReset)
{
    drvl::WholeSampleDelay d;
    d.prepare (1, 500, 128);
    const auto x = signals::noise (1000, 0.5f, 3);
    std::vector<float> y = x;

    // Played at delay 0 (as in PEDAL), then read back at 300: the samples pushed
    // while undelayed come out 300 samples later.
    for (int pos = 0; pos < 500; pos += 100)
        d.process (y.data() + pos, 100);
    // Before setDelay() the line passes its input straight through.
    EXPECT_EQ (std::vector<float> (y.begin(), y.begin() + 500), std::vector<float> (x.begin(), x.begin() + 500));
    d.setDelay (300);
    d.process (y.data() + 500, 100);
    for (int i = 500; i < 600; ++i)
        ASSERT_EQ (y[(size_t) i], x[(size_t) i - 300]) << i;

    // After reset() the delay is still 300, so 100 new samples only read the cleared history: all
    // zeros.
    d.reset();
    std::vector<float> z (100, 0.25f);
    d.process (z.data(), 100);
    for (float v : z)
        ASSERT_EQ (v, 0.0f);
}

// The input is 1000 samples of tiny DC, 3000 samples of quiet noise, four 9000-sample sines each
// decaying as exp(-3t), then 4000 zeros: 44000 samples in all.
TEST (EngineBlocks, EveryHostBlockSizeSoundsLikeBlocksOf512InBothEngines)
{
    // A tiny DC offset first (-89 dBFS, as an interface's converter may leave) puts
    // very small values into every filter; a block that ends inside a grid cell must
    // not change what they do with them. Then a plucked riff with both octaves.
    std::vector<float> in (1000, std::pow (10.0f, -89.0f / 20.0f));
    const auto body = signals::noise (3000, 0.02f, 12);
    in.insert (in.end(), body.begin(), body.end());
    for (double f : { 82.41, 110.0, 55.0, 146.83 })
    {
        auto tone = signals::sine (f, rate, 9000, 0.4f);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] *= std::exp (-3.0f * (float) i / (float) rate);
        in.insert (in.end(), tone.begin(), tone.end());
    }
    in.resize (in.size() + 4000, 0.0f);

    for (int type : { 1, 0 })
    {
        OctaveSettings s;
        s.type = type;
        s.down = 0.8f;
        s.up = 0.7f;
        s.dry = 0.5f;
        s.grit = 0.3f;
        const auto render = [&] (int block)
        {
            OctaveEngine e;
            // The maximum block is at least 512 so the reference and the larger block sizes fit in
            // one call.
            e.prepare (rate, std::max (block, 512), s);
            return runEngineMono (e, s, in, { block });
        };
        const auto reference = render (512);
        const double level = signals::rms (reference);
        // Guards against a silent reference, which would make any residue meaningless.
        ASSERT_GT (level, 0.01);
        for (int block : { 1, 2, 3, 16, 64, 100, 127, 129, 333, 1024, 4096 })
        {
            const auto out = render (block);
            double diff = 0.0;
            for (size_t k = 0; k < in.size(); ++k)
                diff += ((double) out[k] - reference[k]) * ((double) out[k] - reference[k]);
            // Mean squared difference in dB, relative to the reference level; the 1e-40 floor
            // keeps the log finite when the two runs match exactly.
            const double residueDb = 10.0 * std::log10 (std::max (diff / (double) in.size(), 1.0e-40)) - signals::toDb (level);
            EXPECT_LT (residueDb, -120.0) << (type == 1 ? "PEDAL" : "CLEAN") << ", blocks of " << block;
        }
    }
}
