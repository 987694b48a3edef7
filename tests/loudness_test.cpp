// Loudness as listeners hear it: the BS.1770 meter against the standard's own test
// signals, and the loudness law of both engines on a corpus of real material
// (sampled instruments, speech, pink noise) rendered by scripts/make-test-material.
#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "Presets.h"
#include "dsp/OctaveEngine.h"
#include "dsp/Tuning.h"
#include "support/EngineRunner.h"
#include "support/Signals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using drvl::OctaveEngine;
using drvl::OctaveSettings;

namespace
{
//==============================================================================
// The meter against EBU Tech 3341's integrated-loudness cases: 1 kHz sines in both
// channels, levels in dBFS (peak), durations in seconds.
struct Segment
{
    double dbfs, seconds;
};

double stereoSineLoudness (const std::vector<Segment>& segments, double sr, double freq = 1000.0)
{
    std::vector<float> x;
    double phase = 0.0;
    for (const auto& s : segments)
    {
        const float a = (float) std::pow (10.0, s.dbfs / 20.0);
        const int n = (int) std::lround (s.seconds * sr);
        for (int i = 0; i < n; ++i)
        {
            x.push_back (a * (float) std::sin (phase));
            phase = std::fmod (phase + 2.0 * juce::MathConstants<double>::pi * freq / sr, 2.0 * juce::MathConstants<double>::pi);
        }
    }
    return signals::integratedLoudness (x, x, sr);
}

//==============================================================================
// The corpus.

/** The corpus, rendered into the build tree by scripts/make-test-material on first use. */
juce::File material (const std::string& name)
{
    const auto dir = juce::File (DRVL_TEST_OUTPUT_DIR).getChildFile ("material");
    const auto script = juce::File (DRVL_TEST_DATA_DIR).getParentDirectory().getParentDirectory()
                            .getChildFile ("scripts/make-test-material");
    static const bool rendered = [&]
    {
        juce::ChildProcess p;
        return p.start (juce::StringArray { "python3", script.getFullPathName(), dir.getFullPathName() })
            && p.waitForProcessToFinish (300000) && p.getExitCode() == 0;
    }();
    juce::ignoreUnused (rendered);
    return dir.getChildFile (juce::String (name) + ".wav");
}

struct Clip
{
    std::string name;
    std::vector<float> samples; // mono, with half a second of silence after it
    double rate = 48000.0;
    double lufs = 0.0;
};

const std::vector<Clip>& corpus()
{
    static const std::vector<Clip> clips = []
    {
        std::vector<Clip> result;
        for (const char* name : { "guitar-chords", "guitar-clean", "bass-finger", "piano-chords",
                                  "organ", "strings", "speech", "pink-noise" })
        {
            Clip c;
            c.name = name;
            if (auto reader = drvl::audiofiles::openReader (material (name)))
            {
                const int n = (int) reader->lengthInSamples;
                juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
                reader->read (&buffer, 0, n, 0, true, true);
                c.rate = reader->sampleRate;
                c.samples.assign ((size_t) n + (size_t) (0.5 * c.rate), 0.0f);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < n; ++i)
                        c.samples[(size_t) i] += buffer.getSample (ch, i) / (float) buffer.getNumChannels();
                c.lufs = signals::integratedLoudness (c.samples, c.rate);
            }
            result.push_back (std::move (c));
        }
        return result;
    }();
    return clips;
}

/** Loudness of the engine's output for one clip, relative to the clip's (LU). The
    output gain keeps the limiter out: it measures the law, not the safety stage. */
double renderedLoudness (const Clip& clip, OctaveSettings s, float outputDb = 0.0f)
{
    s.outputDb = outputDb;
    OctaveEngine engine;
    engine.prepare (clip.rate, 512, s);
    const auto out = runEngineMono (engine, s, clip.samples);
    return signals::integratedLoudness (out, clip.rate) - outputDb - clip.lufs;
}

/** Runs f(i) for i in [0, n) on two threads (the machine's share). */
template <typename F>
void forEachOnTwoThreads (int n, F&& f)
{
    std::atomic<int> next { 0 };
    auto worker = [&] { for (int i; (i = next++) < n;) f (i); };
    std::thread other (worker);
    worker();
    other.join();
}

//==============================================================================
// One octave voice alone (DRY 0, its level 1). With one voice at 1 the law divides by
// the square root of that voice's weight, so its loudness without the law is the
// measured loudness plus 10 log10 (weight): the weight that would put it exactly at
// the input's loudness.

struct Voice
{
    const char* name;
    int mode;
    bool up;
};

constexpr Voice voices[] { { "CLEAN down", 0, false }, { "CLEAN up", 0, true },
                           { "PEDAL down", 1, false }, { "PEDAL up", 1, true } };

OctaveSettings alone (const Voice& v, float tone, float grit = 0.0f)
{
    OctaveSettings s;
    s.type = v.mode;
    s.down = v.up ? 0.0f : 1.0f;
    s.up = v.up ? 1.0f : 0.0f;
    s.dry = 0.0f;
    s.tone = tone;
    s.grit = grit;
    return s;
}

float weightOf (const Voice& v, float tone, float grit = 0.0f)
{
    return v.up ? drvl::tuning::upWeight (v.mode, tone, grit) : drvl::tuning::downWeight (v.mode, tone);
}

/** Per clip, in dB: the voice's own loudness at level 1 relative to the clip's, as the
    power weight it asks for (10 log10 w). Cached, since several tests ask. */
const std::vector<double>& neededWeightDb (const Voice& v, float tone, float grit = 0.0f)
{
    static std::mutex lock;
    static std::map<std::tuple<std::string, float, float>, std::vector<double>> cache;
    const auto key = std::tuple { std::string (v.name), tone, grit };
    {
        const std::lock_guard<std::mutex> l (lock);
        if (auto found = cache.find (key); found != cache.end())
            return found->second;
    }
    const auto& clips = corpus();
    std::vector<double> db (clips.size(), 0.0);
    forEachOnTwoThreads ((int) clips.size(), [&] (int i) {
        const double measured = renderedLoudness (clips[(size_t) i], alone (v, tone, grit), -12.0f);
        db[(size_t) i] = measured + 10.0 * std::log10 (weightOf (v, tone, grit));
    });
    const std::lock_guard<std::mutex> l (lock);
    return cache.emplace (key, std::move (db)).first->second;
}

double median (std::vector<double> x)
{
    std::sort (x.begin(), x.end());
    const size_t n = x.size();
    return n % 2 == 1 ? x[n / 2] : 0.5 * (x[n / 2 - 1] + x[n / 2]);
}

std::pair<double, double> range (const std::vector<double>& x)
{
    const auto [lo, hi] = std::minmax_element (x.begin(), x.end());
    return { *lo, *hi };
}

void expectCorpus()
{
    for (const auto& c : corpus())
        ASSERT_GT (c.samples.size(), (size_t) (10.0 * c.rate))
            << c.name << ": run scripts/make-test-material (needs fluidsynth, fluid-soundfont-gm, espeak-ng)";
}

/** How far from the input's loudness a voice or program may land on a corpus file:
    1.5 LU, and more where a fixed law cannot hold it. Pink noise has as much power in
    every octave, so the TONE filter takes far more of it than of an instrument (the
    CLEAN octave down alone at TONE 1200 is 5 LU down). The guitar lead is bright and
    high, so the same holds to a lesser degree, and the PEDAL divider, which follows
    its fundamental, gives its octave down 4.3 LU below the input. The PEDAL engine is
    monophonic: on chords, strings and speech its octaves follow whatever pitch its
    pitch tracker and harmonic generator lock to; over the corpus its octave down
    alone spreads from -0.9 (organ chords) to +1.8 LU, its octave up from -0.4 to
    +1.5 LU (a voice alone within 3 LU, a PEDAL program, with the dry, within 2.5 LU). */
double boundFor (const std::string& material, int mode, bool voiceAlone)
{
    if (material == "pink-noise" || material == "guitar-clean")
        return 7.0;
    return mode == 1 ? (voiceAlone ? 3.0 : 2.5) : 1.5;
}

/** The factory program as the engine's settings: every value the program does not
    list at its default. */
OctaveSettings settingsOf (const DRVLPresets::Preset& p)
{
    OctaveSettings s;
    for (const auto& [id, value] : p.values)
    {
        const juce::String key (id);
        if (key == "type") s.type = (int) value;
        else if (key == "down") s.down = value;
        else if (key == "up") s.up = value;
        else if (key == "dry") s.dry = value;
        else if (key == "tone") s.tone = value;
        else if (key == "grit") s.grit = value;
        else if (key == "mix") s.mix = value;
        else if (key == "input") s.inputDb = value;
        else if (key == "output") s.outputDb = value;
    }
    return s;
}
} // namespace

//==============================================================================
TEST (LoudnessMeter, ReadsTheEbuTestSignalsOfIntegratedLoudness)
{
    // EBU Tech 3341, cases 1 to 5: stereo 1 kHz sines, expected -23 or -33 LUFS within
    // 0.1 LU. Cases 3 and 4 need the relative gate, case 4 the absolute one too.
    struct Case { const char* name; std::vector<Segment> segments; double expected; };
    const Case cases[] = {
        { "1: -23 dBFS, 20 s", { { -23.0, 20.0 } }, -23.0 },
        { "2: -33 dBFS, 20 s", { { -33.0, 20.0 } }, -33.0 },
        { "3: -36, -23, -36 dBFS", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0 },
        { "4: -72, -36, -23, -36, -72 dBFS", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0 },
        { "5: -26, -20, -26 dBFS", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (stereoSineLoudness (c.segments, 48000.0), c.expected, 0.1) << c.name;

    // The K-weighting is designed for the rate: the same reading at 44.1 and 96 kHz.
    for (double sr : { 44100.0, 96000.0 })
        EXPECT_NEAR (stereoSineLoudness ({ { -23.0, 20.0 } }, sr), -23.0, 0.1) << sr;

    // Without the gates case 4 would read far lower: the gates are what hold it.
    EXPECT_LT (stereoSineLoudness ({ { -72.0, 10.0 } }, 48000.0), -70.0);
}

TEST (LoudnessCorpus, IsRenderedWithEveryKindOfMaterialAtAPlayingLevel)
{
    expectCorpus();
    for (const auto& c : corpus())
    {
        std::printf ("[corpus] %-14s %6.2f LUFS, %5.1f s, peak %6.2f dBFS\n", c.name.c_str(), c.lufs,
                     (double) c.samples.size() / c.rate, signals::toDb (signals::peak (c.samples)));
        EXPECT_GT (c.lufs, -36.0) << c.name;
        EXPECT_LT (c.lufs, -10.0) << c.name;
    }
}

TEST (Loudness, EachOctaveVoiceAloneAtTone1200KeepsTheInputsLoudness)
{
    expectCorpus();
    for (const auto& v : voices)
    {
        const auto& need = neededWeightDb (v, 1200.0f);
        const double w = 10.0 * std::log10 (weightOf (v, 1200.0f));
        std::vector<double> lu;
        for (size_t i = 0; i < need.size(); ++i)
        {
            lu.push_back (need[i] - w);
            std::printf ("[voice 1200] %-10s %-14s %+5.2f LU\n", v.name, corpus()[i].name.c_str(), lu.back());
            EXPECT_NEAR (lu.back(), 0.0, boundFor (corpus()[i].name, v.mode, true)) << v.name << " on " << corpus()[i].name;
        }
        // The weight is the corpus median: half the files lie above the input, half below.
        EXPECT_NEAR (median (lu), 0.0, 0.5) << v.name;
    }
}

TEST (Loudness, AtTone200TheVoicesLandTwiceAsCloseToTheInputAsWithTheFormerTables)
{
    // The tables as they were before they were measured on this corpus, at TONE 200.
    struct Former { const char* name; double weight; };
    const Former former[] = { { "CLEAN down", 0.147 }, { "CLEAN up", 0.199 }, { "PEDAL down", 0.479 }, { "PEDAL up", 1.396 } };

    // At TONE 200 what the filter takes depends on the material more than anything a
    // fixed law can follow: a bass keeps most of its octave down, a guitar lead almost
    // none (the CLEAN octaves alone span 18 LU across the corpus). The law can centre
    // each voice on the corpus and bring the typical file close, not the extremes.
    expectCorpus();
    std::vector<double> before, after;
    for (size_t k = 0; k < std::size (voices); ++k)
    {
        const auto& v = voices[k];
        const auto& need = neededWeightDb (v, 200.0f);
        const double w = 10.0 * std::log10 (weightOf (v, 200.0f));
        const double w0 = 10.0 * std::log10 (former[k].weight);
        std::vector<double> lu;
        for (size_t i = 0; i < need.size(); ++i)
        {
            std::printf ("[voice 200] %-10s %-14s %+6.2f LU (former tables %+6.2f)\n", v.name,
                         corpus()[i].name.c_str(), need[i] - w, need[i] - w0);
            lu.push_back (need[i] - w);
            after.push_back (std::abs (need[i] - w));
            before.push_back (std::abs (need[i] - w0));
        }
        EXPECT_NEAR (median (lu), 0.0, 0.5) << v.name;
    }
    const double medianBefore = median (before), medianAfter = median (after);
    std::printf ("[voice 200] all voices: median distance from the input %.2f LU, at most %.2f LU "
                 "(former tables %.2f, %.2f)\n", medianAfter, *std::max_element (after.begin(), after.end()),
                 medianBefore, *std::max_element (before.begin(), before.end()));
    EXPECT_LE (medianAfter, 0.5 * medianBefore);
}

TEST (Loudness, EveryFactoryProgramKeepsTheCorpusNearItsOwnLoudness)
{
    expectCorpus();
    const auto& presets = DRVLPresets::all();
    const auto& clips = corpus();
    std::vector<double> lu (presets.size() * clips.size(), 0.0);
    forEachOnTwoThreads ((int) lu.size(), [&] (int k) {
        lu[(size_t) k] = renderedLoudness (clips[(size_t) k % clips.size()], settingsOf (presets[(size_t) k / clips.size()]));
    });
    for (size_t p = 0; p < presets.size(); ++p)
    {
        std::printf ("[program] %-34s", presets[p].name);
        for (size_t i = 0; i < clips.size(); ++i)
            std::printf (" %+5.2f", lu[p * clips.size() + i]);
        std::printf ("\n");
        for (size_t i = 0; i < clips.size(); ++i)
            EXPECT_NEAR (lu[p * clips.size() + i], 0.0, boundFor (clips[i].name, settingsOf (presets[p]).type, false)) << presets[p].name << " on " << clips[i].name;
    }
}

// The tuning tables measured on the corpus: for each engine, voice and TONE breakpoint
// the median over the corpus of the weight that puts the voice alone at the input's
// loudness, and the GRIT factor of the PEDAL octave up at TONE 1200 (median of its
// ratio to the weight at GRIT 0). Run with --gtest_also_run_disabled_tests
// --gtest_filter='*PrintsTheTuningTables' after a change to a voice's sound, and copy
// the tables into Source/dsp/Tuning.h.
TEST (LoudnessCalibration, DISABLED_PrintsTheTuningTables)
{
    expectCorpus();
    const char* tables[] = { "wDownClean", "wUpClean", "wDownPedal", "wUpPedal" };
    for (size_t k = 0; k < std::size (voices); ++k)
    {
        std::printf ("inline constexpr std::array<float, 7> %-10s {", tables[k]);
        for (size_t t = 0; t < drvl::tuning::toneGrid.size(); ++t)
        {
            const auto& need = neededWeightDb (voices[k], drvl::tuning::toneGrid[t]);
            const double w = std::pow (10.0, median (need) / 10.0);
            EXPECT_TRUE (std::isfinite (w) && w > 0.0) << voices[k].name << " at " << drvl::tuning::toneGrid[t];
            std::printf ("%s %.3ff", t == 0 ? "" : ",", w);
        }
        std::printf (" };\n");
        for (size_t t = 0; t < drvl::tuning::toneGrid.size(); ++t)
        {
            const auto& need = neededWeightDb (voices[k], drvl::tuning::toneGrid[t]);
            const double m = median (need);
            const auto [lo, hi] = range (need);
            std::printf ("//   TONE %5.0f: corpus %+6.2f to %+6.2f LU around the median\n",
                         (double) drvl::tuning::toneGrid[t], lo - m, hi - m);
        }
    }

    const auto& plain = neededWeightDb (voices[3], 1200.0f);
    std::printf ("inline constexpr std::array<float, 9> wGrit      {");
    for (int g = 0; g <= 8; ++g)
    {
        const auto& need = neededWeightDb (voices[3], 1200.0f, (float) g / 8.0f);
        std::vector<double> ratio;
        for (size_t i = 0; i < need.size(); ++i)
            ratio.push_back (need[i] - plain[i]);
        const double factor = std::pow (10.0, median (ratio) / 10.0);
        EXPECT_TRUE (std::isfinite (factor) && factor > 0.0) << "GRIT " << g << "/8";
        std::printf ("%s %.3ff", g == 0 ? "" : ",", factor);
    }
    std::printf (" };\n");
}
