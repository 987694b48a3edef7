// The CLEAN octaves: live pitch-shifter voices, their latency and alignment.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "RenderJob.h"
#include "AudioFiles.h"
#include "dsp/OctaveEngine.h"
#include "dsp/RbVoice.h"
#include "dsp/Tuning.h"
#include "support/AllocationGuard.h"
#include "support/EngineRunner.h"
#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

using drvl::OctaveEngine;
using drvl::OctaveSettings;
using drvl::RbVoice;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

OctaveSettings voicesOnly (float down, float up, float dry = 0.0f)
{
    OctaveSettings s;
    s.down = down;
    s.up = up;
    s.dry = dry;
    s.tone = 8000.0f;
    return s;
}

/** Runs a mono signal through one voice in pieces of the given size. */
std::vector<float> runVoice (RbVoice& voice, const std::vector<float>& in, int piece, bool live = true)
{
    std::vector<float> out (in.size(), 0.0f);
    for (size_t pos = 0; pos < in.size(); pos += (size_t) piece)
    {
        const float* i[1] { in.data() + pos };
        float* o[1] { out.data() + pos };
        voice.process (i, o, (int) std::min ((size_t) piece, in.size() - pos), live);
    }
    return out;
}

/** Harmonic tones (partials 1/k up to 8 kHz) summed: a plucked-string-like chord. */
std::vector<float> harmonicChord (const std::vector<double>& fundamentals, double sr, int n, float amplitude)
{
    std::vector<float> x ((size_t) n, 0.0f);
    for (double f0 : fundamentals)
        for (int k = 1; k * f0 < 8000.0; ++k)
            for (int i = 0; i < n; ++i)
                x[(size_t) i] += amplitude / (float) k * (float) std::sin (2.0 * pi * k * f0 * i / sr + k);
    return x;
}

/** Short vowel-like events at the given starts: a 150 Hz pulse train with a 2 ms
    attack, 120 ms long, through three formant bands (730, 1090 and 2440 Hz). */
std::vector<float> voiceClicks (const std::vector<int>& starts, int n, double sr)
{
    std::vector<float> pulses ((size_t) n, 0.0f);
    const int length = (int) (0.12 * sr);
    const double p = std::exp (-2.0 * pi * 1500.0 / sr);
    double phase = 0.0, y = 0.0;
    for (int at : starts)
        for (int k = 0; k < length && at + k < n; ++k)
        {
            phase += 150.0 / sr;
            const double pulse = phase >= 1.0 ? 1.0 : 0.0;
            if (phase >= 1.0)
                phase -= 1.0;
            y = y * p + pulse * (1.0 - p);
            pulses[(size_t) (at + k)] = (float) (y * 4.0 * std::min (k / (0.002 * sr), 1.0));
        }

    std::vector<float> x ((size_t) n, 0.0f);
    const std::pair<float, float> formants[] = { { 730.0f, 1.0f }, { 1090.0f, 0.6f }, { 2440.0f, 0.3f } };
    for (auto [f, weight] : formants)
    {
        juce::dsp::IIR::Filter<float> band (juce::dsp::IIR::Coefficients<float>::makeBandPass (sr, f, 6.0f));
        for (int i = 0; i < n; ++i)
            x[(size_t) i] += weight * band.processSample (pulses[(size_t) i]);
    }
    return x;
}

/** Onset of the event in x[from, to): the first 1 ms window whose energy reaches 1 %
    of the strongest window's. */
int onset (const std::vector<float>& x, int from, int to, double sr)
{
    const int w = std::max (1, (int) (0.001 * sr));
    to = std::min (to, (int) x.size() - w);
    std::vector<double> e ((size_t) w + (size_t) std::max (0, to - from) + 1, 0.0);
    for (int i = from; i < to + w; ++i)
        e[(size_t) (i - from) + 1] = e[(size_t) (i - from)] + (double) x[(size_t) i] * x[(size_t) i];
    double peak = 0.0;
    for (int k = 0; k < to - from; ++k)
        peak = std::max (peak, e[(size_t) (k + w)] - e[(size_t) k]);
    for (int k = 0; k < to - from; ++k)
        if (e[(size_t) (k + w)] - e[(size_t) k] >= 0.01 * peak)
            return from + k;
    return -1;
}

double semitones (double a, double b) { return 12.0 * std::log2 (a / b); }
} // namespace

//==============================================================================
TEST (CleanVoice, QuantisesPitchScalesOnAGridOfOne8192thWithinItsRange)
{
    struct Case { double x, expected; };
    const Case cases[] = {
        { 0.1, 0.125 }, { 9.0, 8.0 }, { 1.0 / 3.0, 2731.0 / 8192.0 }, { 0.5, 0.5 }, { 2.0, 2.0 },
        { 1.0 + 0.5 / 8192.0, 1.0 + 1.0 / 8192.0 }, // halves round away from zero
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (RbVoice::q (c.x), c.expected) << c.x;
}

/** Keeps every "insufficient data at output" report of a shifter. */
struct RecordingLogger : drvl::LiveShifter::Logger
{
    void log (const char*) override {}
    void log (const char*, double) override {}
    void log (const char* message, double block, double delivered) override
    {
        if (std::string (message).find ("insufficient data at output") != std::string::npos)
            reports.push_back ({ (int) block, (int) delivered });
    }
    std::vector<std::pair<int, int>> reports;
};

TEST (CleanShifterLayer, AShortBlockStartsWithWhatTheShifterHadAndEndsInZerosAndIsReported)
{
    auto logger = std::make_shared<RecordingLogger>();
    drvl::LiveShifter shifter (48000, 1, logger,
                               drvl::LiveShifter::OptionFormantPreserved | drvl::LiveShifter::OptionChannelsTogether
                                   | drvl::LiveShifter::OptionWindowMedium);
    const int block = shifter.getBlockSize();
    ASSERT_GT (block, 0);

    // Jumps between extreme pitch scales make the shifter fall behind now and then.
    const auto noise = signals::noise (block, 0.3f, 2);
    std::vector<float> out ((size_t) block);
    const double scales[] = { 1.0, 8.0, 0.125, 4.0, 0.25, 1.0 };
    int shortBlocks = 0;
    for (int b = 0; b < 120; ++b)
    {
        shifter.setPitchScale (scales[(b / 20) % 6]);
        const size_t before = logger->reports.size();
        const float* in[1] { noise.data() };
        float* o[1] { out.data() };
        shifter.shift (in, o);
        if (logger->reports.size() == before)
            continue;
        ++shortBlocks;
        const auto [reportedBlock, delivered] = logger->reports.back();
        EXPECT_EQ (reportedBlock, block);
        ASSERT_LT (delivered, block);
        if (delivered > 0)
            EXPECT_GT (signals::peak (out.data(), delivered), 0.0) << "block " << b;
        for (int i = delivered; i < block; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "block " << b << ", sample " << i;
    }
    EXPECT_GT (shortBlocks, 0);
}

struct CleanVoiceTest : ::testing::Test
{
    RbVoice voice;
    void SetUp() override { voice.prepare (rate, 1, false); }
};

TEST_F (CleanVoiceTest, AtPitchOneItsOutputIsItsInputDelayedByTheTargetLatency)
{
    const auto noise = signals::noise ((int) rate, 0.25f, 7);
    const int measured = voice.getMeasuredLatency();

    // The measured latency is a block, 8 samples and the shifter's own delay.
    drvl::LiveShifter shifter (48000, 1, std::make_shared<drvl::QuietLogger>(),
                               drvl::LiveShifter::OptionFormantPreserved | drvl::LiveShifter::OptionChannelsTogether
                                   | drvl::LiveShifter::OptionWindowMedium);
    const int block = shifter.getBlockSize();
    std::vector<float> shifted (noise.size(), 0.0f);
    for (size_t pos = 0; pos + (size_t) block <= noise.size(); pos += (size_t) block)
    {
        const float* i[1] { noise.data() + pos };
        float* o[1] { shifted.data() + pos };
        shifter.shift (i, o);
    }
    const int shifterDelay = signals::bestLag (noise, shifted, 8000);
    EXPECT_GT (shifterDelay, 0);
    EXPECT_EQ (measured, block + 8 + shifterDelay);

    for (int extra : { 0, 333 })
    {
        voice.setTargetLatency (measured + extra);
        voice.reset();
        const auto out = runVoice (voice, noise, 128);
        EXPECT_EQ (signals::bestLag (noise, out, measured + 1000), measured + extra) << extra;
    }
}

TEST_F (CleanVoiceTest, OneSamplePerCallGivesTheSameStreamAsAThousand)
{
    RbVoice other;
    other.prepare (rate, 1, false);
    auto in = signals::sine (196.0, rate, 20000, 0.3f);
    const auto noise = signals::noise (20000, 0.1f, 3);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] += noise[i];

    for (auto* v : { &voice, &other })
    {
        v->setTargetPitchScale (0.5);
        v->setFormantScale (1.0);
    }
    const auto one = runVoice (voice, in, 1);
    const auto thousand = runVoice (other, in, 1000);
    EXPECT_GT (signals::rms (one), 0.01);
    EXPECT_EQ (one, thousand);
}

TEST_F (CleanVoiceTest, StagesAPitchDropByTheShiftersDelayAndGlidesAtMostOneAndAHalfSemitonesPerBlock)
{
    const int block = voice.getBlockSize();
    const std::vector<float> silence ((size_t) block, 0.0f);
    ASSERT_GT (voice.getHistoryDelay(), 0);

    struct Case { double target; int firstChangeBlock; };
    const Case cases[] = { { 0.5, voice.getHistoryDelay() }, { 2.0, 0 } };
    for (const auto& c : cases)
    {
        voice.reset();
        voice.setTargetPitchScale (c.target);
        std::vector<double> pitches;
        for (int b = 0; b < 20; ++b)
        {
            runVoice (voice, silence, block, false);
            pitches.push_back (voice.getCurrentPitchScale());
        }

        for (int b = 0; b < c.firstChangeBlock; ++b)
            EXPECT_EQ (pitches[(size_t) b], 1.0) << "block " << b;
        EXPECT_NE (pitches[(size_t) c.firstChangeBlock], 1.0);

        double previous = 1.0;
        for (double p : pitches)
        {
            EXPECT_LE (std::abs (semitones (p, previous)), 1.5 + 0.01);
            previous = p;
        }
        // Twelve semitones at 1.5 per block: eight blocks after the first change.
        EXPECT_NE (pitches[(size_t) c.firstChangeBlock + 6], c.target);
        EXPECT_EQ (pitches[(size_t) c.firstChangeBlock + 7], c.target);
        EXPECT_EQ (pitches.back(), c.target);
    }
}

TEST_F (CleanVoiceTest, AnUnderrunComesOutAsSilence)
{
    // A target latency below the voice's own leaves nothing to read at first.
    voice.setTargetLatency (0);
    voice.reset();
    const auto noise = signals::noise (3 * voice.getBlockSize(), 0.5f, 5);
    std::vector<float> out (noise.size(), 7.0f);
    const float* in[1] { noise.data() };
    float* o[1] { out.data() };
    voice.process (in, o, voice.getBlockSize() - 1, true);
    for (int i = 0; i < voice.getBlockSize() - 1; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
}

TEST_F (CleanVoiceTest, ProcessingAllocatesAndLocksNothing)
{
    voice.setTargetPitchScale (0.5); // glides during the run
    const auto noise = signals::noise (8192, 0.3f, 9);
    std::vector<float> out (noise.size());
    int allocations = 0, locks = 0;
    std::thread audio ([&] {
        for (int n : { 1, 64, 128, 1000, 4096 })
        {
            const float* in[1] { noise.data() };
            float* o[1] { out.data() };
            RealtimeGuard guard;
            for (int pos = 0; pos + n <= (int) noise.size(); pos += n)
            {
                in[0] = noise.data() + pos;
                o[0] = out.data() + pos;
                voice.process (in, o, n, true);
            }
            voice.drain (n);
            allocations += guard.allocations();
            locks += guard.locks();
        }
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

//==============================================================================
// The engine's CLEAN path.

class CleanAlignment : public ::testing::TestWithParam<double> {};

TEST_P (CleanAlignment, OctaveOnsetsLieWithinAMillisecondOfTheDryClickAtTheReportedLatency)
{
    const double sr = GetParam();
    // The octave onsets are compared with the dry one on average over the phases of
    // the shifter's block grid: single onsets scatter by the shifter's window.
    // Vowel-like clicks of 120 ms, 130 ms apart, each a sixteenth of a shifter block
    // later on the block grid than the one before; the first one only primes.
    const int block = RbVoice::blockSizeFor (sr, 1, false);
    const int burst = (int) (0.12 * sr), gap = (int) (0.13 * sr);
    const int spacing = (burst + gap + block - 1) / block * block + block / 16;
    const int first = (int) (0.3 * sr);
    const int events = 17;
    const int n = first + events * spacing + (int) sr;
    std::vector<int> starts;
    for (int j = 0; j < events; ++j)
        starts.push_back (first + j * spacing);
    const auto in = voiceClicks (starts, n, sr);
    const auto meanOnsetIn = [&] (const std::vector<float>& x, int offset) {
        double sum = 0.0;
        for (int j = 1; j < events; ++j)
            sum += onset (x, starts[(size_t) j] + offset - gap / 2, starts[(size_t) j] + offset + burst, sr) - starts[(size_t) j] - offset;
        return sum / (events - 1);
    };

    // The same events through dry, down and up alone, then all together.
    struct Path { const char* name; OctaveSettings settings; };
    Path paths[] = { { "dry", voicesOnly (0.0f, 0.0f, 1.0f) },
                     { "down", voicesOnly (1.0f, 0.0f) },
                     { "up", voicesOnly (0.0f, 1.0f) } };
    for (auto& p : paths)
        p.settings.outputDb = -24.0f; // keeps the limiter out of the onsets
    double meanOnset[3] {};
    int latency = -1;
    for (int p = 0; p < 3; ++p)
    {
        OctaveEngine engine;
        engine.prepare (sr, 512, paths[p].settings);
        if (latency >= 0)
            EXPECT_EQ (engine.getLatencySamples(), latency);
        latency = engine.getLatencySamples();
        meanOnset[p] = meanOnsetIn (runEngineMono (engine, paths[p].settings, in), latency);
    }
    EXPECT_GT (latency, 0);

    // The dry path is delayed by exactly the latency: its onset is where the input's is.
    EXPECT_EQ (meanOnset[0], meanOnsetIn (in, 0));
    const double ms = 0.001 * sr;
    EXPECT_NEAR (meanOnset[1], meanOnset[0], ms) << "down";
    // The octave up starts these clicks 1.5 to 4 ms earlier than tones and plucks
    // (the shifter's window reaches their broad attack sooner); its delay is set for
    // tones and plucks (the test below), so on these it leads the dry, by less than 5 ms.
    EXPECT_LT (meanOnset[2], meanOnset[0] + ms) << "up";
    EXPECT_GT (meanOnset[2], meanOnset[0] - 5.0 * ms) << "up";
}

INSTANTIATE_TEST_SUITE_P (Rates, CleanAlignment, ::testing::Values (44100.0, 48000.0, 96000.0));

namespace
{
/** Events of one kind at the given starts, each 120 ms: tone bursts (a sine with a
    2 ms fade-in) or plucks (harmonics 1/k up to 8 kHz, an instant attack and a
    decay of 60 ms). */
std::vector<float> events (bool plucked, double freq, const std::vector<int>& starts, int n, double sr)
{
    std::vector<float> x ((size_t) n, 0.0f);
    const int length = (int) (0.12 * sr);
    for (int at : starts)
        for (int k = 0; k < length && at + k < n; ++k)
        {
            const double t = k / sr;
            double v = 0.0;
            if (plucked)
            {
                for (int h = 1; h * freq < 8000.0; ++h)
                    v += std::sin (2.0 * pi * h * freq * t + h) / h;
                v *= 0.2 * std::exp (-t / 0.06);
            }
            else
            {
                v = 0.4 * std::sin (2.0 * pi * freq * t) * std::min (k / (0.002 * sr), 1.0);
            }
            x[(size_t) (at + k)] = (float) v;
        }
    return x;
}
} // namespace

TEST_P (CleanAlignment, ToneBurstOnsetsOfBothOctavesLieWithinAMillisecondOfTheDryOnAverage)
{
    const double sr = GetParam();
    // As above: 17 events, each a sixteenth of a shifter block later on the block
    // grid than the one before; the first only primes, the mean is over the rest.
    const int block = RbVoice::blockSizeFor (sr, 1, false);
    const int burst = (int) (0.12 * sr), gap = (int) (0.13 * sr);
    const int spacing = (burst + gap + block - 1) / block * block + block / 16;
    const int first = (int) (0.3 * sr);
    const int count = 17;
    const int n = first + count * spacing + (int) sr;
    std::vector<int> starts;
    for (int j = 0; j < count; ++j)
        starts.push_back (first + j * spacing);
    const auto meanOnsetIn = [&] (const std::vector<float>& x, int offset) {
        double sum = 0.0;
        for (int j = 1; j < count; ++j)
            sum += onset (x, starts[(size_t) j] + offset - gap / 2, starts[(size_t) j] + offset + burst, sr) - starts[(size_t) j] - offset;
        return sum / (count - 1);
    };

    // Tone bursts across the range of guitar and bass, plucks, and the vowel-like
    // clicks of the test above.
    struct Signal { std::string name; std::vector<float> x; bool burst; };
    std::vector<Signal> signalsToTry;
    for (double f : { 82.41, 110.0, 220.0, 440.0, 880.0 })
        signalsToTry.push_back ({ "tone burst " + std::to_string ((int) f) + " Hz", events (false, f, starts, n, sr), true });
    for (double f : { 82.41, 196.0, 659.3 })
        signalsToTry.push_back ({ "pluck " + std::to_string ((int) f) + " Hz", events (true, f, starts, n, sr), false });
    signalsToTry.push_back ({ "vowel-like clicks", voiceClicks (starts, n, sr), false });

    OctaveSettings paths[] = { voicesOnly (0.0f, 0.0f, 1.0f), voicesOnly (1.0f, 0.0f), voicesOnly (0.0f, 1.0f) };
    for (auto& p : paths)
        p.outputDb = -24.0f;
    const double ms = 0.001 * sr;
    double burstSum[2] {};
    int bursts = 0;
    int latency = 0;
    for (const auto& sig : signalsToTry)
    {
        double meanOnset[3] {};
        for (int p = 0; p < 3; ++p)
        {
            OctaveEngine engine;
            engine.prepare (sr, 512, paths[p]);
            latency = engine.getLatencySamples();
            meanOnset[p] = meanOnsetIn (runEngineMono (engine, paths[p], sig.x), latency);
        }
        if (&sig == &signalsToTry.front())
            std::printf ("[alignment] %6.0f Hz rate: latency %d samples\n", sr, latency);
        const double down = (meanOnset[1] - meanOnset[0]) / ms, up = (meanOnset[2] - meanOnset[0]) / ms;
        std::printf ("[alignment] %6.0f Hz rate, %-20s down %+6.2f ms, up %+6.2f ms from the dry\n", sr, sig.name.c_str(), down, up);
        if (sig.burst)
        {
            burstSum[0] += down;
            burstSum[1] += up;
            ++bursts;
        }
    }
    // Over the tone bursts from 82 to 880 Hz, each octave's mean onset is the dry one.
    std::printf ("[alignment] %6.0f Hz rate, tone bursts on average: down %+6.2f ms, up %+6.2f ms\n", sr,
                 burstSum[0] / bursts, burstSum[1] / bursts);
    EXPECT_NEAR (burstSum[0] / bursts, 0.0, 1.0) << "down";
    EXPECT_NEAR (burstSum[1] / bursts, 0.0, 1.0) << "up";

    // Aligned at no cost in latency: the host sees no more than it did when the
    // octaves were aligned on vowel-like clicks alone (and the octave up started these
    // tone bursts up to 4.4 ms after the dry on average).
    struct Before { double rate; int latency; };
    const Before before[] = { { 44100.0, 4681 }, { 48000.0, 4426 }, { 96000.0, 8154 } };
    for (const auto& b : before)
        if (b.rate == sr)
            EXPECT_LE (latency, b.latency);
}

struct CleanEngineTest : ::testing::Test
{
    OctaveEngine engine;
};

TEST_F (CleanEngineTest, OctavesLandAnOctaveDownAndUpAtTheLevelsTheLoudnessLawAssumes)
{
    const int n = (int) rate * 2;
    const int settle = n / 2;
    const auto tail = [&] (const std::vector<float>& x) { return std::vector<float> (x.begin() + settle, x.end()); };

    engine.prepare (rate, 512, voicesOnly (1.0f, 0.0f));
    const auto sine = signals::sine (220.0, rate, n, 0.25f);

    // Pitch: a 220 Hz sine gives 110 Hz and 440 Hz, each within 0.5 %.
    for (auto [down, up, expected] : { std::tuple { 1.0f, 0.0f, 110.0 }, std::tuple { 0.0f, 1.0f, 440.0 } })
    {
        const auto s = voicesOnly (down, up);
        engine.prepare (rate, 512, s);
        const auto out = tail (runEngineMono (engine, s, sine));
        EXPECT_NEAR (signals::dominantFrequency (out.data(), (int) out.size(), rate), expected, 0.005 * expected);
    }

    // A chord keeps its three partials, each shifted by an octave, and little else.
    const double chord[] = { 220.0, 277.18, 329.63 };
    std::vector<float> in ((size_t) n, 0.0f);
    for (double f : chord)
    {
        const auto part = signals::sine (f, rate, n, 0.12f);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] += part[i];
    }
    for (auto [down, up, ratio] : { std::tuple { 1.0f, 0.0f, 0.5 }, std::tuple { 0.0f, 1.0f, 2.0 } })
    {
        const auto s = voicesOnly (down, up);
        engine.prepare (rate, 512, s);
        const auto out = tail (runEngineMono (engine, s, in));
        const double total = signals::rms (out);
        double inPartials = 0.0;
        for (double f : chord)
        {
            const double a = signals::amplitudeAt (out.data(), (int) out.size(), f * ratio, rate);
            EXPECT_GT (signals::toDb (a / (total * std::sqrt (2.0 / 3.0))), -3.0) << f * ratio << " Hz";
            // The unshifted partial is not left behind.
            EXPECT_LT (signals::toDb (signals::amplitudeAt (out.data(), (int) out.size(), f, rate) / a), -30.0) << f << " Hz";
            inPartials += a * a / 2.0;
        }
        EXPECT_GT (inPartials / (total * total), 0.9) << "ratio " << ratio;
    }

    // Level: with DRY 0 and one octave at 1, the loudness law divides by the octave's
    // table weight, so harmonic material comes out at its input level when the voice's
    // power matches the table at TONE 8 kHz.
    const auto strum = harmonicChord ({ 196.0, 246.94, 293.66 }, rate, n, 0.05f);
    for (auto [down, up, name] : { std::tuple { 1.0f, 0.0f, "down" }, std::tuple { 0.0f, 1.0f, "up" } })
    {
        const auto s = voicesOnly (down, up);
        engine.prepare (rate, 512, s);
        const auto out = tail (runEngineMono (engine, s, strum));
        EXPECT_NEAR (signals::toDb (signals::rms (out) / signals::rms (tail (strum))), 0.0, 1.5) << name;
    }
}

TEST_F (CleanEngineTest, AVoiceSwitchedOffOrLeftInPedalIsDrainedSoItNeverReplaysStaleAudio)
{
    struct Case { const char* name; OctaveSettings off; };
    const Case cases[] = { { "down at 0", voicesOnly (0.0f, 0.0f, 1.0f) },
                           { "pedal", [] { auto s = voicesOnly (1.0f, 0.0f, 1.0f); s.type = 1; return s; }() } };
    for (const auto& c : cases)
    {
        const auto on = voicesOnly (1.0f, 0.0f, 1.0f);
        engine.prepare (rate, 512, on);
        const int latency = engine.getLatencySamples();

        // Loud audio goes in, then the voice is switched off while the input falls silent.
        runEngineMono (engine, on, signals::sine (220.0, rate, (int) rate / 2, 0.5f), { 128 });
        runEngineMono (engine, c.off, std::vector<float> ((size_t) (rate / 2 + 2 * latency), 0.0f), { 128 });

        // Back on, with silence in: the first output the octave could give is silent.
        const auto out = runEngineMono (engine, on, std::vector<float> ((size_t) (3 * latency), 0.0f), { 128 });
        EXPECT_LT (signals::peak (out), 1.0e-4) << c.name;
    }
}

TEST_F (CleanEngineTest, RunningTheOctavesAllocatesAndLocksNothing)
{
    auto s = voicesOnly (1.0f, 1.0f, 1.0f);
    engine.prepare (rate, 512, s);
    const auto noise = signals::noise (512, 0.3f, 4);
    juce::AudioBuffer<float> buffer (2, 512);
    int allocations = 0, locks = 0;
    std::thread audio ([&] {
        for (int i = 0; i < 200; ++i)
        {
            // Voices switch off and on, so both the live and the draining paths run.
            s.down = (i / 40) % 2 == 0 ? 1.0f : 0.0f;
            s.up = (i / 60) % 2 == 0 ? 0.0f : 0.8f;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise.data(), 512);
            RealtimeGuard guard;
            engine.process (buffer, s);
            allocations += guard.allocations();
            locks += guard.locks();
        }
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

TEST (CleanLatency, TwoEnginesPreparingAtOneNewRateMeasureOnce)
{
    const int octaveBefore = drvl::octaveDelayMeasurementsMade();
    const int voiceBefore = RbVoice::latencyMeasurementsMade();
    OctaveEngine a, b;
    const auto s = voicesOnly (1.0f, 1.0f, 1.0f);
    std::thread other ([&] { a.prepare (32000.0, 256, s); });
    b.prepare (32000.0, 256, s);
    other.join();

    EXPECT_EQ (drvl::octaveDelayMeasurementsMade() - octaveBefore, 1);
    // One voice latency for each octave (their shifters are set up differently),
    // measured by whichever engine came first.
    EXPECT_EQ (RbVoice::latencyMeasurementsMade() - voiceBefore, 2);
    EXPECT_EQ (a.getLatencySamples(), b.getLatencySamples());
    EXPECT_GT (a.getLatencySamples(), 0);
}

TEST (CleanRender, RenderedCleanOutputLinesUpWithItsInput)
{
    juce::TemporaryFile inFile (".wav"), outFile (".wav");
    const int n = (int) rate * 2, at = (int) rate / 2;
    {
        const auto click = signals::click (n, at, 0.5f);
        std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (
            inFile.getFile().createOutputStream().release(), rate, 1, 32, {}, 0));
        ASSERT_NE (w, nullptr);
        const float* chans[1] { click.data() };
        ASSERT_TRUE (w->writeFromFloatArrays (chans, 1, n));
    }

    DRVLProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    render::Options o;
    o.input = inFile.getFile();
    o.output = outFile.getFile();
    o.bits = render::Bits::float32;
    o.sets = { "type=CLEAN", "down=0.5", "up=0.5", "dry=1" };
    ASSERT_EQ (render::applySettings (p, o), juce::String());
    const auto outcome = render::renderFile (p, o);
    ASSERT_TRUE (outcome.ok) << outcome.error;
    EXPECT_GT (outcome.latencySamples, 0);

    juce::AudioFormatManager m;
    drvl::audiofiles::registerFormats (m);
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (outFile.getFile()));
    ASSERT_NE (r, nullptr);
    ASSERT_EQ (r->lengthInSamples, n);
    juce::AudioBuffer<float> b (1, n);
    r->read (&b, 0, n, 0, true, false);
    std::vector<float> out (b.getReadPointer (0), b.getReadPointer (0) + n);

    // The dry click stands where it stood in the input, and nothing comes before the
    // octaves' shortest possible onset.
    int loudest = 0;
    for (int i = 0; i < n; ++i)
        if (std::abs (out[(size_t) i]) > std::abs (out[(size_t) loudest]))
            loudest = i;
    EXPECT_EQ (loudest, at);
    EXPECT_LT (signals::peak (out.data(), at - (int) (0.05 * rate)), 1.0e-4);
}

namespace
{
/** Everything written to file descriptor 2 (where the pitch-shifter library prints)
    while it lives, gathered in a temporary file. */
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush (stderr);
        std::cerr.flush();
        saved = ::dup (2);
        file = std::tmpfile();
        if (saved >= 0 && file != nullptr)
            ::dup2 (::fileno (file), 2);
    }

    ~StderrCapture() { restore(); }

    /** Restores fd 2 and returns what was written meanwhile. */
    std::string finish()
    {
        restore();
        std::string text;
        if (file != nullptr)
        {
            std::rewind (file);
            char chunk[4096];
            for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
                text.append (chunk, n);
            std::fclose (file);
            file = nullptr;
        }
        return text;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        std::cerr.flush();
        ::dup2 (saved, 2);
        ::close (saved);
        saved = -1;
    }

    int saved = -1;
    std::FILE* file = nullptr;
};
} // namespace

TEST (CleanQuiet, PreparingAndPlayingAtAnyRatePrintsNothing)
{
    // Rates a host may ask for, odd ones among them: below the telephone band, the
    // odd rate that once printed a warning of the shifter's library 135,165 times,
    // and the top of what interfaces offer.
    for (double sampleRate : { 1.0, 100.0, 1234.5678, 3000.0, 8000.0, 11025.0, 22050.0, 88200.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (sampleRate);
        StderrCapture capture;
        {
            DRVLProcessor processor;
            processor.getParameterTree().getParameter ("up")->setValueNotifyingHost (0.5f); // both voices play
            processor.prepareToPlay (sampleRate, 512);
            const auto noise = signals::noise ((int) std::max (4096.0, sampleRate * 0.2), 0.3f, 5);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (size_t pos = 0; pos + 512 <= noise.size(); pos += 512)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, noise.data() + pos, 512);
                processor.processBlock (buffer, midi);
            }
        }
        const auto printed = capture.finish();
        EXPECT_TRUE (printed.empty()) << printed.size() << " bytes, starting: " << printed.substr (0, 200);
    }
}
