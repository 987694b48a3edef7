// The effect host (registry, seeds, random source, adapter, engine handle) and the
// two hosted effects, Pafnuty2 and Drive.
#include <gtest/gtest.h>

#include "dsp/airwindows/AwEffect.h"
#include "dsp/airwindows/Drive.h"
#include "dsp/airwindows/Pafnuty2.h"
#include "dsp/airwindows/Registry.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace aw = quarlin::airwindows;

namespace
{
// Most tests create their effects under this slot key. Any two effects made with the same name and
// key get the same seed, as the registry test below checks.
const aw::SeedKey upSlot { "Dravel", "pedal.up" };

/** Runs two channels through an effect's single-precision path, in place. */
struct Stereo
{
    // Both channels should have the same length, because runFloat takes the sample count from the
    // left channel alone.
    std::vector<float> left, right;
};

// The Stereo is taken by value, so the caller's vectors stay untouched. The same two pointers
// serve as input and output, so the effect writes over the copy in place, and that copy is
// returned.
Stereo runFloat (aw::Effect& e, Stereo s)
{
    float* ch[2] = { s.left.data(), s.right.data() };
    e.process (ch, ch, (int) s.left.size());
    return s;
}

// The right channel is a constant 0.25 of the same length, so the effect has a second channel to
// work on. Only the processed left channel is returned.
std::vector<double> runDouble (aw::Effect& e, std::vector<double> x)
{
    std::vector<double> right (x.size(), 0.25);
    double* in[2] = { x.data(), right.data() };
    e.process (in, in, (int) x.size());
    return x;
}

// Parameter 0 goes to full, parameters 1 to 8 to 0.5, and parameter 9 (Inv/Wet) to 1. The
// double-path tests below show the output is then exactly x + 2x², so 0.5 becomes 1.0.
std::unique_ptr<aw::Effect> pafnutySecondHarmonic (const aw::SeedKey& key = upSlot)
{
    auto e = aw::create ("Pafnuty2", key);
    e->setParameter (0, 1.0f);
    for (int i = 1; i <= 8; ++i)
        e->setParameter (i, 0.5f);
    e->setParameter (9, 1.0f);
    return e;
}

// Two seeds and two levels keep the channels different from each other, so a mix-up between left
// and right would show.
Stereo noiseStereo (int n)
{
    return { signals::noise (n, 0.3f, 5), signals::noise (n, 0.2f, 6) };
}
} // namespace

//==============================================================================
TEST (EffectRegistry, ListsDriveThenPafnuty2OnEveryCall)
{
    // The same order on a second call shows the list is stable rather than built anew in some
    // other order.
    const std::vector<std::string> expected { "Drive", "Pafnuty2" };
    EXPECT_EQ (aw::available(), expected);
    EXPECT_EQ (aw::available(), expected);
}

TEST (EffectRegistry, AnUnknownNameCreatesNothingAndRegistersNothing)
{
    // Names must match exactly, case included, so "drive" fails. The count still being 2
    // afterwards shows a failed create adds no entry.
    EXPECT_EQ (aw::create ("Fuzz", upSlot), nullptr);
    EXPECT_EQ (aw::create ("", upSlot), nullptr);
    EXPECT_EQ (aw::create ("drive", upSlot), nullptr);
    EXPECT_EQ (aw::available().size(), 2u);
}

TEST (EffectRegistry, CreatesEachEffectWithItsNameParametersAndSeed)
{
    // Each effect is paired with the parameter count it must report.
    const std::vector<std::tuple<std::string, int>> cases { { "Pafnuty2", 10 }, { "Drive", 4 } };
    for (const auto& [name, count] : cases)
    {
        auto e = aw::create (name, upSlot);
        ASSERT_NE (e, nullptr) << name;
        EXPECT_EQ (std::string (e->name()), name);
        EXPECT_EQ (e->numParameters(), count);
        EXPECT_EQ (e->seed(), aw::seedFor (name, upSlot));
    }
}

TEST (EffectRegistry, SeedsDependOnEveryFieldAndItsBoundaries)
{
    // The seed depends on the effect name and on both fields of the key. Changing any one of them
    // must change the seed, while equal inputs must give equal seeds.
    const auto base = aw::seedFor ("Drive", { "Dravel", "pedal.grit" });
    EXPECT_EQ (base, aw::seedFor ("Drive", { "Dravel", "pedal.grit" }));
    EXPECT_NE (base, aw::seedFor ("Pafnuty2", { "Dravel", "pedal.grit" }));
    EXPECT_NE (base, aw::seedFor ("Drive", { "Dravel", "pedal.up" }));
    EXPECT_NE (base, aw::seedFor ("Drive", { "Other", "pedal.grit" }));
    // The zero separators keep a byte from moving between fields unnoticed.
    EXPECT_NE (aw::seedFor ("c", { "ab", "" }), aw::seedFor ("c", { "a", "b" }));
    // This pair moves a byte between the key's second field and the effect name instead of between
    // the two key fields.
    EXPECT_NE (aw::seedFor ("c", { "a", "b" }), aw::seedFor ("bc", { "a", "" }));
}

TEST (EffectRegistry, AnEmptyKeyAndNameHashToTheFnvOffsetOfTwoZeroBytes)
{
    // FNV-1a of the two separator bytes alone, worked out from the published offset
    // basis and prime.
    unsigned long long h = 0xcbf29ce484222325ull;
    // With every string empty, only the two zero separators are hashed. The seed is therefore two
    // xor-then-multiply rounds over a zero byte, starting from the offset basis.
    h = (h ^ 0u) * 0x100000001b3ull;
    h = (h ^ 0u) * 0x100000001b3ull;
    EXPECT_EQ (aw::seedFor ("", { "", "" }), h);
}

//==============================================================================
TEST (EffectRandom, OutsideAnyScopeDrawsTheSeedZeroMersenneTwister)
{
    // The draws run on a new thread, whose stream has never been used, so they must be the first
    // 1000 outputs of a generator seeded with 0.
    std::vector<int> drawn, expected;
    std::thread t ([&] {
        for (int i = 0; i < 1000; ++i)
            drawn.push_back (aw::detail::rand());
    });
    t.join();
    std::mt19937 reference (0u);
    for (int i = 0; i < 1000; ++i)
        expected.push_back ((int) (reference() & 0x7fffu));
    EXPECT_EQ (drawn, expected);
}

TEST (EffectRandom, ScopesNestAndNeverAdvanceTheFallbackStream)
{
    std::vector<int> outside;
    int inner = -1, outerAfter = -1;
    std::thread t ([&] {
        outside.push_back (aw::detail::rand());
        // While a RandomScope lives, rand() draws from the Random it was given, and an inner scope
        // takes over from an outer one. Leaving the inner scope hands the draws back to the outer
        // one. The fallback stream moves only for the two draws made outside both scopes.
        aw::detail::Random a (1), b (2);
        {
            aw::detail::RandomScope sa (a);
            {
                aw::detail::RandomScope sb (b);
                inner = aw::detail::rand();
            }
            outerAfter = aw::detail::rand();
        }
        outside.push_back (aw::detail::rand());
    });
    t.join();

    aw::detail::Random a (1), b (2);
    // Each seeded stream was drawn from once inside its scope. New Randoms with the same seeds
    // must therefore give the same first values.
    EXPECT_EQ (inner, b.next());
    EXPECT_EQ (outerAfter, a.next());
    std::mt19937 reference (0u);
    const int first = (int) (reference() & 0x7fffu), second = (int) (reference() & 0x7fffu);
    EXPECT_EQ (outside, (std::vector<int> { first, second }));
}

TEST (EffectRandom, ASixtyFourBitSeedFoldsItsHalvesTogether)
{
    const unsigned long long seed = 0x0123456789abcdefull;
    aw::detail::Random r (seed);
    // The high 32 bits are xored into the low 32 before seeding. For 0x0123456789abcdef that is
    // 0x89abcdef ^ 0x01234567 = 0x88888888.
    std::mt19937 reference ((std::uint32_t) ((seed ^ (seed >> 32)) & 0xffffffffu));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (r.next(), (int) (reference() & 0x7fffu));
}

//==============================================================================
TEST (HostedEffect, TheSameSeedGivesTheSameNoiseAndAnotherSlotOther)
{
    auto a = pafnutySecondHarmonic();
    auto b = pafnutySecondHarmonic();
    // Another slot gives another seed, so this effect's dither noise differs from a and b.
    auto c = pafnutySecondHarmonic ({ "Dravel", "pedal.other" });
    const auto in = noiseStereo (4096);
    const auto outA = runFloat (*a, in), outB = runFloat (*b, in), outC = runFloat (*c, in);
    EXPECT_EQ (outA.left, outB.left);
    EXPECT_EQ (outA.right, outB.right);
    EXPECT_NE (outA.left, outC.left);
    // The difference is dither: a few units in the last place.
    for (size_t i = 0; i < in.left.size(); ++i)
        ASSERT_NEAR (outA.left[i], outC.left[i], 4.0 * std::abs (outA.left[i]) * 1.2e-7 + 1e-30);
}

TEST (HostedEffect, CreatingAnEffectDoesNotDisturbThisThreadsRandomStream)
{
    std::vector<int> drawn;
    std::thread t ([&] {
        drawn.push_back (aw::detail::rand());
        // Creating an effect and setting its parameter happen between the two draws. The draws
        // must still be the first two of the seed-0 stream, so creation takes nothing from this
        // thread's stream.
        auto e = aw::create ("Drive", upSlot);
        e->setParameter (0, 0.3f);
        drawn.push_back (aw::detail::rand());
    });
    t.join();
    std::mt19937 reference (0u);
    const int first = (int) (reference() & 0x7fffu), second = (int) (reference() & 0x7fffu);
    EXPECT_EQ (drawn, (std::vector<int> { first, second }));
}

TEST (HostedEffect, ResetSoundsLikeAFreshInstance)
{
    for (const char* name : { "Pafnuty2", "Drive" })
    {
        auto used = aw::create (name, upSlot);
        auto fresh = aw::create (name, upSlot);
        for (auto* e : { used.get(), fresh.get() })
        {
            // Both instances get identical settings before `used` runs 3000 samples. reset() must
            // then clear all processing state, dither included, while keeping parameter values, as
            // the check on parameter 1 shows.
            e->setSampleRate (96000.0);
            e->setParameter (0, 0.8f);
            e->setParameter (1, 0.3f);
        }
        runFloat (*used, noiseStereo (3000));
        used->reset();

        const auto in = noiseStereo (2048);
        const auto outUsed = runFloat (*used, in), outFresh = runFloat (*fresh, in);
        EXPECT_EQ (outUsed.left, outFresh.left) << name;
        EXPECT_EQ (outUsed.right, outFresh.right) << name;
        EXPECT_EQ (used->getParameter (1), 0.3f) << name;
    }
}

TEST (HostedEffect, NamesAndDisplaysReadAsTheEffectsShowThem)
{
    auto p = aw::create ("Pafnuty2", upSlot);
    auto d = aw::create ("Drive", upSlot);
    p->setParameter (9, 1.0f);
    d->setParameter (0, 0.5f);
    d->setParameter (2, 0.25f);

    // Names and displays come back as the effect formats them. "Out Leve" is cut to eight
    // characters, and Drive's value of 0.5 reads as 50.00.
    EXPECT_EQ (p->parameterName (0), "Second");
    EXPECT_EQ (p->parameterName (9), "Inv/Wet");
    EXPECT_EQ (p->parameterDisplay (1), "0.00");
    EXPECT_EQ (p->parameterDisplay (9), "1.00");
    // An index past the last parameter gives an empty name and an empty display, and reads as 0.
    EXPECT_EQ (p->parameterName (10), "");
    EXPECT_EQ (d->parameterName (2), "Out Leve");
    EXPECT_EQ (d->parameterDisplay (0), "50.00");
    EXPECT_EQ (d->parameterDisplay (2), "0.25");
    EXPECT_EQ (d->parameterDisplay (4), "");
    EXPECT_EQ (d->getParameter (4), 0.0f);
}

TEST (HostedEffect, ProcessingAndParameterChangesNeitherAllocateNorLock)
{
    auto p = pafnutySecondHarmonic();
    auto d = aw::create ("Drive", upSlot);
    auto in = noiseStereo (256);
    // The guard counts allocations and lock uses while it lives. Parameter changes on Drive are
    // therefore made inside it, between blocks, and counted too.
    RealtimeGuard guard;
    float* ch[2] = { in.left.data(), in.right.data() };
    for (int i = 0; i < 10; ++i)
    {
        d->setParameter (0, 0.1f * (float) i);
        p->process (ch, ch, 256);
        d->process (ch, ch, 256);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}

//==============================================================================
TEST (Pafnuty2, AtTheSecondHarmonicSettingTurnsAHalfIntoOne)
{
    auto e = pafnutySecondHarmonic();
    // The double path is exact: 0.5 + 2 · 0.25 = 1.0. The float path adds dither, so it is only
    // compared as near.
    EXPECT_EQ (runDouble (*e, { 0.5 })[0], 1.0);
    const auto f = runFloat (*e, { { 0.5f }, { 0.5f } });
    EXPECT_NEAR (f.left[0], 1.0f, 2.5e-7f); // within the dither of about one unit in the last place
}

TEST (Pafnuty2, WithNoHarmonicsPassesTheInputWhateverTheWetAmount)
{
    const auto in = signals::noise (1000, 0.8f, 9);
    for (float wet : { 0.0f, 0.3f, 1.0f })
    {
        auto e = aw::create ("Pafnuty2", upSlot);
        e->setParameter (9, wet);
        const std::vector<double> x (in.begin(), in.end());
        // With the harmonic controls at their defaults, the double path returns the input bit for
        // bit, whatever the wet amount.
        EXPECT_EQ (runDouble (*e, x), x) << wet;
    }
}

TEST (Pafnuty2, AnInvertedWetAmountSubtractsTheHarmonics)
{
    auto e = pafnutySecondHarmonic();
    e->setParameter (9, 0.0f);
    // At wet 0 the harmonic term is subtracted: 0.5 − 2 · 0.25 = 0, and −0.25 − 2 · 0.0625 =
    // −0.375.
    EXPECT_EQ (runDouble (*e, { 0.5, -0.25 }), (std::vector<double> { 0.0, -0.25 - 0.125 }));
}

TEST (Pafnuty2, TheSecondHarmonicDoublesASinesFrequency)
{
    constexpr double rate = 48000.0;
    const float amplitude = 0.4f;
    auto e = pafnutySecondHarmonic();
    const auto in = signals::sine (250.0, rate, 48000, amplitude);
    // Subtracting the input from the output leaves only what the effect added. At amplitude 0.4
    // the term 2x² puts 0.16 at 500 Hz.
    const auto out = runFloat (*e, { in, in });
    std::vector<float> added (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        added[i] = out.left[i] - in[i];
    // 2x^2 of a sine of amplitude A is A^2 (1 - cos 2wt): only DC and twice the pitch.
    EXPECT_NEAR (signals::amplitudeAt (added.data(), 48000, 500.0, rate), amplitude * amplitude, 1e-4);
    EXPECT_LT (signals::amplitudeAt (added.data(), 48000, 250.0, rate), 1e-5);
    EXPECT_LT (signals::amplitudeAt (added.data(), 48000, 750.0, rate), 1e-5);
}

TEST (Pafnuty2, EachHarmonicControlAddsItsOwnHarmonic)
{
    constexpr double rate = 48000.0;
    const auto in = signals::sine (200.0, rate, 48000, 0.5f);
    for (int index = 0; index <= 8; ++index)
    {
        auto e = aw::create ("Pafnuty2", upSlot);
        e->setParameter (index, 1.0f);
        e->setParameter (9, 1.0f);
        const auto out = runFloat (*e, { in, in });
        std::vector<float> added (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            added[i] = out.left[i] - in[i];
        // Control index k adds harmonic k + 2, from the second at index 0 to the tenth at index 8.
        // The next harmonic up must be absent, so each control adds nothing above its own
        // harmonic.
        const int harmonic = index + 2;
        // T_n(cos) = cos(n .): at amplitude 0.5 the top harmonic gets 2^(n-1) 0.5^n of the weight.
        const double top = signals::amplitudeAt (added.data(), 48000, 200.0 * harmonic, rate);
        const double above = signals::amplitudeAt (added.data(), 48000, 200.0 * (harmonic + 1), rate);
        EXPECT_GT (top, 1e-4) << harmonic;
        EXPECT_LT (above, 1e-6) << harmonic;
    }
}

TEST (Pafnuty2, ATinyInputIsReplacedByTheDitherGuard)
{
    auto e = aw::create ("Pafnuty2", upSlot);
    // An input this small does not come back unchanged. The guard's replacement value must lie
    // within the two bounds checked.
    const double out = runDouble (*e, { 1e-30 })[0];
    EXPECT_NE (out, 1e-30);
    EXPECT_GE (out, 16386.0 * 1.18e-17);
    EXPECT_LE (out, 4294967296.0 * 1.18e-17);
}

TEST (Pafnuty2, TheDoublePathIsDeterministicForTheSameSeed)
{
    const auto noise = signals::noise (2000, 0.9f, 4);
    const std::vector<double> x (noise.begin(), noise.end());
    auto a = pafnutySecondHarmonic(), b = pafnutySecondHarmonic();
    const auto outA = runDouble (*a, x);
    EXPECT_EQ (outA, runDouble (*b, x));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (outA[i], x[i] + 2.0 * x[i] * x[i]) << i;
}

/** Opens the output stage's noise scale to the tests. */
struct OutputStage : aw::VstStyleEffect
{
    using aw::VstStyleEffect::noiseScale;
};

TEST (OutputStage, ScalesItsNoiseByTheExponentFrexpGivesForEveryKindOfFloat)
{
    // The reference scale is 2^(e+62), where frexp's exponent is e. For 1.0, frexp gives 0.5 · 2¹,
    // so e = 1 and the scale is 2^63. For 0.5 the scale is 2^62, and zero also gives e = 0.
    // Denormals are normalised by frexp, so their exponent falls below that of the smallest normal
    // float.
    auto reference = [] (float x) {
        int e = 0;
        std::frexp (x, &e);
        return std::ldexp (1.0, e + 62);
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -3.0e-42f,
                            std::nextafter (std::numeric_limits<float>::min(), 0.0f),
                            std::numeric_limits<float>::min(), 0.5f, 1.0f, -1.5f, 0.7499f,
                            std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf };
    for (float x : cases)
        EXPECT_EQ (OutputStage::noiseScale (x), reference (x)) << x;

    // And across the whole range of bit patterns.
    std::uint32_t bits = 12345u;
    for (int i = 0; i < 200000; ++i)
    {
        // Each linear congruential step gives a new 32-bit pattern, which is read as a float. NaN
        // patterns are skipped and not compared.
        bits = bits * 1664525u + 1013904223u;
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        if (std::isnan (x))
            continue;
        ASSERT_EQ (OutputStage::noiseScale (x), reference (x)) << x;
    }
}

//==============================================================================
TEST (Drive, ItsDefaultsClipToTheUnitRange)
{
    auto e = aw::create ("Drive", upSlot);
    // With its defaults, Drive's double path clips to ±1 and passes values inside that range
    // unchanged.
    EXPECT_EQ (runDouble (*e, { 1.5, -2.0, 0.5, -0.25 }), (std::vector<double> { 1.0, -1.0, 0.5, -0.25 }));
    const auto f = runFloat (*e, { { 1.5f, -2.0f }, { 0.0f, 0.0f } });
    EXPECT_NEAR (f.left[0], 1.0f, 2.5e-7f);
    EXPECT_NEAR (f.left[1], -1.0f, 2.5e-7f);
}

TEST (Drive, HalfWetMixesHalfTheUntouchedInputBackIn)
{
    auto e = aw::create ("Drive", upSlot);
    e->setParameter (3, 0.5f);
    // Parameter 3 at 0.5 mixes half clipped and half dry: 0.5 · 1.0 + 0.5 · 1.5 = 1.25. 0.5 is
    // below the clip, so it passes through.
    EXPECT_EQ (runDouble (*e, { 1.5, 0.5 }), (std::vector<double> { 1.25, 0.5 }));
}

TEST (Drive, OutputLevelScalesTheClippedSignal)
{
    auto e = aw::create ("Drive", upSlot);
    e->setParameter (2, 0.5f);
    // The output level is applied after clipping. 3.0 clips to 1.0 and is halved to 0.5, and −0.5
    // is halved to −0.25.
    EXPECT_EQ (runDouble (*e, { 3.0, -0.5 }), (std::vector<double> { 0.5, -0.25 }));
}

TEST (Drive, MoreDriveSaturatesASineHarder)
{
    constexpr double rate = 48000.0;
    const auto in = signals::sine (300.0, rate, 48000, 0.3f);
    double previousThird = 0.0;
    for (float drive : { 0.0f, 0.3f, 0.6f, 1.0f })
    {
        auto e = aw::create ("Drive", upSlot);
        e->setSampleRate (rate);
        e->setParameter (0, drive);
        const auto out = runFloat (*e, { in, in });
        // The ratio of the third harmonic to the fundamental measures saturation. It may not fall
        // as drive rises, with 1e-9 slack, and at full drive it must exceed 2 %.
        const double third = signals::amplitudeAt (out.left.data(), 48000, 900.0, rate)
                           / signals::amplitudeAt (out.left.data(), 48000, 300.0, rate);
        EXPECT_GT (third, previousThird - 1e-9) << drive;
        previousThird = third;
    }
    EXPECT_GT (previousThird, 0.02);
}

TEST (Drive, TheHighpassRemovesAnOffset)
{
    constexpr double rate = 44100.0;
    auto e = aw::create ("Drive", upSlot);
    e->setSampleRate (rate);
    // Parameter 1 at 0.5 sets the highpass. A one-second step of 0.5 must start above 0.4 and
    // decay below 1e-3 by the end.
    e->setParameter (1, 0.5f);
    const std::vector<float> offset (44100, 0.5f);
    const auto out = runFloat (*e, { offset, offset });
    EXPECT_LT (std::abs (out.left.back()), 1e-3);
    EXPECT_GT (out.left.front(), 0.4f);
}

//==============================================================================
TEST (AwEffectHandle, AppliesCachedValuesToEveryNewInstance)
{
    // The handle caches parameter values, and get() stays null until prepare() creates an effect.
    // The handle supplies "Dravel" as the first field of the seed key.
    drvl::AwEffect handle ("Drive", "pedal.grit");
    EXPECT_EQ (handle.get(), nullptr);
    handle.setParameter (0, 0.4f); // cached before any effect exists
    handle.prepare (44100.0);
    ASSERT_NE (handle.get(), nullptr);
    EXPECT_EQ (handle.get()->getParameter (0), 0.4f);
    EXPECT_EQ (handle.get()->getParameter (2), 1.0f); // never set: the effect's default
    EXPECT_EQ (handle.get()->seed(), aw::seedFor ("Drive", { "Dravel", "pedal.grit" }));

    handle.setParameter (2, 0.7f);
    // After a second prepare at another rate, the effect carries both cached values, the earlier
    // one and the one set since.
    handle.prepare (48000.0);
    EXPECT_EQ (handle.get()->getParameter (0), 0.4f);
    EXPECT_EQ (handle.get()->getParameter (2), 0.7f);
}

TEST (AwEffectHandle, PassesOnOnlyValuesThatChanged)
{
    drvl::AwEffect handle ("Pafnuty2", "pedal.up");
    handle.prepare (48000.0);
    handle.setParameter (3, 0.25f);
    // Writing to the effect directly bypasses the cache. The handle compares new values with its
    // cache, not with the effect, so the repeated 0.25 is never forwarded.
    handle.get()->setParameter (3, 0.9f); // behind the handle's back
    handle.setParameter (3, 0.25f);      // unchanged: not passed on
    EXPECT_EQ (handle.get()->getParameter (3), 0.9f);
    handle.setParameter (3, 0.3f);
    EXPECT_EQ (handle.get()->getParameter (3), 0.3f);
}

TEST (AwEffectHandle, AnUnknownEffectStaysNullAndIgnoresValues)
{
    // For an unknown effect name, parameter values, an out-of-range index among them, are accepted
    // without effect, and prepare creates nothing.
    drvl::AwEffect handle ("Chorus", "pedal.up");
    handle.setParameter (0, 0.5f);
    handle.setParameter (99, 0.5f);
    handle.prepare (48000.0);
    EXPECT_EQ (handle.get(), nullptr);
}

TEST (HostedEffect, EffectsCreatedOnManyThreadsAtOnceMakeTheSameNoise)
{
    // Each effect draws its dither seeds from its own stream, whatever thread
    // creates it and whatever other threads draw meanwhile.
    const auto in = noiseStereo (1024);
    // The reference is made on the main thread. Each worker then draws 50 values from its own
    // stream before creating its effect, so matching output shows the dither seeds come from the
    // effect's stream alone.
    const auto reference = runFloat (*pafnutySecondHarmonic(), in);
    std::vector<Stereo> results (4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < 50; ++i)
                aw::detail::rand(); // this thread's own stream moves on
            results[t] = runFloat (*pafnutySecondHarmonic(), in);
        });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ (r.left, reference.left);
}
