// The PEDAL engine: divider octaves down, harmonic octave up, zero latency, heard
// through the whole engine.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "RenderJob.h"
#include "AudioFiles.h"
#include "dsp/OctaveEngine.h"
#include "dsp/Tuning.h"
#include "support/AllocationGuard.h"
#include "support/EngineRunner.h"
#include "support/Signals.h"

#include <cmath>
#include <limits>

using drvl::OctaveEngine;
using drvl::OctaveSettings;

namespace
{
constexpr double rate = 48000.0;

OctaveSettings pedal (float down, float up, float dry, float grit = 0.0f)
{
    OctaveSettings s;
    s.type = 1;
    s.down = down;
    s.up = up;
    s.dry = dry;
    s.grit = grit;
    return s;
}

/** A plucked string (Karplus-Strong): the string's initial displacement, a triangle
    peaking at the plucking point, circulates in a delay line of one period and loses
    a little (more in the highs) on every round. Plucked at the middle it sounds
    round, like a neck pickup; plucked near the bridge, bright. */
std::vector<float> pluck (double freq, double sr, int length, float amplitude = 0.5f,
                          double at = 0.5, float loss = 0.996f)
{
    const int period = std::max (2, (int) std::lround (sr / freq - 0.5));
    std::vector<float> line ((size_t) period);
    for (int i = 0; i < period; ++i)
    {
        const double x = (double) i / period;
        line[(size_t) i] = (float) (amplitude * (x < at ? x / at : (1.0 - x) / (1.0 - at)) - amplitude * 0.5);
    }

    std::vector<float> out ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        const size_t i = (size_t) (n % period), j = (size_t) ((n + 1) % period);
        out[(size_t) n] = line[i];
        line[i] = loss * 0.5f * (line[i] + line[j]);
    }
    return out;
}

/** A short riff of plucked notes: a stand-in for a guitar or bass part. */
std::vector<float> riff (double sr)
{
    std::vector<float> out;
    double at = 0.15;
    for (double f : { 82.41, 110.0, 146.83, 196.0, 110.0, 246.94, 164.81, 98.0 })
    {
        const auto note = pluck (f, sr, (int) (0.6 * sr), 0.5f, at, 0.99f);
        at = at > 0.4 ? 0.15 : at + 0.1; // vary the plucking point from note to note
        out.insert (out.end(), note.begin(), note.end());
    }
    return out;
}

double rmsOf (const std::vector<float>& x, double fromSeconds, double toSeconds, double sr = rate)
{
    const int a = (int) (fromSeconds * sr), b = std::min ((int) x.size(), (int) (toSeconds * sr));
    return signals::rms (x.data() + a, b - a);
}

double dominant (const std::vector<float>& x, double fromSeconds, double sr = rate)
{
    const int a = (int) (fromSeconds * sr);
    return signals::dominantFrequency (x.data() + a, (int) x.size() - a, sr, 15.0, 2000.0);
}

double amplitude (const std::vector<float>& x, double fromSeconds, double freq, double sr = rate)
{
    const int a = (int) (fromSeconds * sr);
    return signals::amplitudeAt (x.data() + a, (int) x.size() - a, freq, sr);
}

std::vector<float> renderPedal (const OctaveSettings& s, const std::vector<float>& in, double sr = rate,
                           std::vector<int> blocks = { 512 })
{
    OctaveEngine e;
    e.prepare (sr, 512, s);
    return runEngineMono (e, s, in, std::move (blocks));
}
} // namespace

//==============================================================================
TEST (PedalTune, KeepsTheDividerCornersWhereverTheRate)
{
    EXPECT_NEAR (OctaveEngine::dividerTune (44100.0), 0.78f, 1e-6);
    EXPECT_NEAR (OctaveEngine::dividerTune (48000.0), 0.7616, 1e-3);
    EXPECT_NEAR (OctaveEngine::dividerTune (96000.0), 0.611, 1e-3);
    EXPECT_EQ (OctaveEngine::dividerTune (1.0), 1.0f);     // limited to the range
    EXPECT_EQ (OctaveEngine::dividerTune (1.0e9), 0.0f);
}

class PedalAtRate : public ::testing::TestWithParam<double> {};

TEST_P (PedalAtRate, ASineComesOutAnOctaveDownWithTheSecondDividerAtHalfLevel)
{
    const double sr = GetParam();
    const auto in = signals::sine (110.0, sr, (int) (2.0 * sr), 0.5f);
    const auto out = renderPedal (pedal (1.0f, 0.0f, 0.0f), in, sr);

    EXPECT_NEAR (dominant (out, 1.0, sr), 55.0, 0.5);
    const double octave = amplitude (out, 1.0, 55.0, sr);
    const double twoOctaves = amplitude (out, 1.0, 27.5, sr);
    EXPECT_NEAR (twoOctaves / octave, 0.5, 0.08);
    // Nothing left at the input's own pitch.
    EXPECT_LT (amplitude (out, 1.0, 110.0, sr), 0.02 * octave);

    // The envelope lays the player's dynamics onto the divider: half the input
    // level gives half the octave.
    const auto quiet = renderPedal (pedal (1.0f, 0.0f, 0.0f), signals::sine (110.0, sr, (int) (2.0 * sr), 0.25f), sr);
    EXPECT_NEAR (signals::toDb (amplitude (quiet, 1.0, 55.0, sr) / octave), -6.02, 0.5);
}

TEST_P (PedalAtRate, ASineComesOutAnOctaveUp)
{
    const double sr = GetParam();
    const auto in = signals::sine (110.0, sr, (int) (2.0 * sr), 0.5f);
    const auto out = renderPedal (pedal (0.0f, 1.0f, 0.0f), in, sr);

    EXPECT_NEAR (dominant (out, 1.0, sr), 220.0, 1.0);
    EXPECT_LT (amplitude (out, 1.0, 110.0, sr), 0.01 * amplitude (out, 1.0, 220.0, sr));

    // The level, worked out through the chain: the feed is normalised to an RMS of
    // 0.25 (gain g), squared (2x^2 of a sine of amplitude A has A^2 at twice its
    // pitch), scaled by 0.15 x 13.27 and divided by g again; then the loudness law.
    for (float a : { 0.5f, 0.1f })
    {
        const auto tone = renderPedal (pedal (0.0f, 1.0f, 0.0f), signals::sine (110.0, sr, (int) (2.0 * sr), a), sr);
        const double g = 0.25 / (a / std::sqrt (2.0));
        const double normalised = a * g;
        const double expected = normalised * normalised * 0.15 * 13.27 / g
                              * drvl::tuning::loudnessGain (1, 1200.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        EXPECT_NEAR (signals::toDb (amplitude (tone, 1.0, 220.0, sr) / expected), 0.0, 0.3) << a;
    }
}

TEST_P (PedalAtRate, TheOctaveDownSoundsTheSameAtEveryRate)
{
    // The tune value compensates for the divider's per-sample corners: the sub
    // octave keeps its level and colour at 44.1, 48 and 96 kHz alike.
    const double sr = GetParam();
    const auto in = signals::sine (220.0, sr, (int) (2.0 * sr), 0.5f);
    const auto reference = renderPedal (pedal (1.0f, 0.0f, 0.0f), signals::sine (220.0, 44100.0, 88200, 0.5f), 44100.0);
    const auto out = renderPedal (pedal (1.0f, 0.0f, 0.0f), in, sr);
    const double third = amplitude (out, 1.0, 330.0, sr) / amplitude (out, 1.0, 110.0, sr);
    const double thirdAt441 = amplitude (reference, 1.0, 330.0, 44100.0) / amplitude (reference, 1.0, 110.0, 44100.0);
    EXPECT_NEAR (signals::toDb (third / thirdAt441), 0.0, 1.0);
    EXPECT_NEAR (signals::toDb (amplitude (out, 1.0, 110.0, sr) / amplitude (reference, 1.0, 110.0, 44100.0)), 0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Rates, PedalAtRate, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
TEST (Pedal, APluckedNoteKeepsItsOctavesAndTheOctaveDownFollowsTheDecay)
{
    auto in = pluck (110.0, rate, (int) (2.5 * rate), 1.2f, 0.5, 0.99f);
    in.resize ((size_t) (4.0 * rate), 0.0f);

    const auto down = renderPedal (pedal (1.0f, 0.0f, 0.0f), in);
    const auto up = renderPedal (pedal (0.0f, 1.0f, 0.0f), in);
    EXPECT_NEAR (signals::dominantFrequency (down.data() + 12000, 48000, rate, 15.0, 2000.0), 55.0, 1.0);
    EXPECT_NEAR (signals::dominantFrequency (up.data() + 12000, 48000, rate, 15.0, 2000.0), 220.0, 2.0);

    // Window by window the octave down keeps its distance to the decaying input.
    const double startDb = signals::toDb (rmsOf (down, 0.25, 0.5) / rmsOf (in, 0.25, 0.5));
    double lastInput = 1.0;
    for (double t = 0.5; t < 2.25; t += 0.25)
    {
        const double input = rmsOf (in, t, t + 0.25);
        EXPECT_LT (input, lastInput);
        lastInput = input;
        EXPECT_NEAR (signals::toDb (rmsOf (down, t, t + 0.25) / input) - startDb, 0.0, 3.0) << t;
    }
    EXPECT_LT (signals::toDb (rmsOf (in, 2.0, 2.5) / rmsOf (in, 0.0, 0.5)), -10.0);

    // Once the input is silent the octaves die away and leave exact zeros.
    for (const auto* out : { &down, &up })
    {
        EXPECT_LT (rmsOf (*out, 2.9, 3.1), 1e-3 * rmsOf (*out, 0.25, 0.5));
        EXPECT_EQ (signals::peak (out->data() + (int) (3.5 * rate), (int) (0.5 * rate)), 0.0);
    }
}

TEST (Pedal, SilenceInGivesExactZerosOnEveryVoice)
{
    for (float grit : { 0.0f, 0.5f, 1.0f })
    {
        const auto out = renderPedal (pedal (1.0f, 1.0f, 0.0f, grit), std::vector<float> (48000, 0.0f));
        EXPECT_EQ (signals::peak (out), 0.0) << grit;
    }
}

TEST (Pedal, AfterANoteTheDriveAddsNothingToTheSilence)
{
    // The silence marks keep the drive's dither and offset out of silent passages.
    auto in = signals::sine (196.0, rate, 24000, 0.4f);
    in.resize (4 * 48000, 0.0f);
    const auto out = renderPedal (pedal (0.0f, 1.0f, 0.0f, 0.8f), in);
    EXPECT_GT (rmsOf (out, 0.2, 0.5), 0.05);
    EXPECT_EQ (signals::peak (out.data() + 3 * 48000, 48000), 0.0);
}

TEST (Pedal, RisingGritSaturatesTheOctaveUp)
{
    // Saturation spreads the octave into its own harmonics: less of it stays at 2f.
    double previous = 1.0;
    for (float grit : { 0.0f, 0.75f, 1.0f })
    {
        const auto tone = renderPedal (pedal (0.0f, 1.0f, 0.0f, grit), signals::sine (110.0, rate, 96000, 0.5f));
        EXPECT_NEAR (dominant (tone, 1.0), 220.0, 1.0) << grit;
        const double share = amplitude (tone, 1.0, 220.0) / (std::sqrt (2.0) * rmsOf (tone, 1.0, 2.0));
        if (grit == 0.0f)
            EXPECT_GT (share, 0.99); // a clean second harmonic
        else
            EXPECT_LT (share, previous) << grit;
        previous = share;
    }
}

TEST (Pedal, AtGritZeroTheDriveStageIsBypassedAndDoesNotClip)
{
    // After a long quiet passage the feed normalisation has its largest gain, so a
    // sudden loud note reaches the harmonic generator far above 1. With GRIT at 0
    // the drive (which clips at 1) is not in the path, and the octave up peaks far
    // higher than with the slightest GRIT.
    auto in = signals::sine (110.0, rate, 48000, 0.0005f);
    const auto loud = signals::sine (110.0, rate, 2048, 0.8f);
    in.insert (in.end(), loud.begin(), loud.end());

    float peaks[2] {};
    for (int i = 0; i < 2; ++i)
    {
        const auto s = pedal (0.0f, 1.0f, 0.0f, i == 0 ? 0.0f : 0.001f);
        OctaveEngine e;
        e.prepare (rate, 512, s);
        runEngineMono (e, s, std::vector<float> (in.begin(), in.begin() + 48000));
        e.takeMeter (OctaveEngine::upLevel);
        runEngineMono (e, s, std::vector<float> (in.begin() + 48000, in.end()));
        peaks[i] = e.takeMeter (OctaveEngine::upLevel);
    }
    EXPECT_GT (peaks[0], 20.0f * peaks[1]);
}

TEST (Pedal, TheFactorySettingsKeepTheDemoRiffNearItsOwnLoudness)
{
    // The bundled demo riff (plucked strings, 44.1 kHz) through the PEDAL factory
    // settings. The loudness law holds the octave-up settings and the lighter sub
    // within 1.5 dB; the two heaviest octave-down settings run 1 to 1.2 dB hotter
    // than that, because the divider voice is louder against the dry signal than
    // its weight in the law assumes.
    const auto file = juce::File (DRVL_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("Resources/demo/riff.flac");
    juce::AudioFormatManager formats;
    drvl::audiofiles::registerFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr) << file.getFullPathName();
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    const std::vector<float> in (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    const double sr = reader->sampleRate;

    struct Setting { const char* name; float down, up, dry, grit, toleranceDb; };
    const std::vector<Setting> factory {
        { "Fake Bass Riff", 0.8f, 0.0f, 0.6f, 0.0f, 3.0f },
        { "Sixties Fuzz Up", 0.0f, 0.7f, 1.0f, 0.7f, 1.5f },
        { "Octave Lead", 0.0f, 0.5f, 1.0f, 0.0f, 1.5f },
        { "Analog Sub Bass", 0.7f, 0.0f, 1.0f, 0.0f, 1.5f },
        { "Two Octaves Down", 1.0f, 0.0f, 0.7f, 0.0f, 3.0f },
    };
    const double end = (double) in.size() / sr;
    for (const auto& f : factory)
    {
        const auto out = renderPedal (pedal (f.down, f.up, f.dry, f.grit), in, sr);
        const double db = signals::toDb (rmsOf (out, 0.3, end, sr) / rmsOf (in, 0.3, end, sr));
        EXPECT_NEAR (db, 0.0, f.toleranceDb) << f.name;
    }
}

TEST (Pedal, HostBlockSizesDoNotChangeTheOutput)
{
    // Chunks that start inside a grid cell continue the feed gain's glide.
    const auto s = pedal (0.8f, 0.6f, 0.5f, 0.4f);
    const auto in = riff (rate);
    const std::vector<float> part (in.begin(), in.begin() + 30000);
    const auto reference = renderPedal (s, part, rate, { 128 });
    for (const auto& blocks : std::vector<std::vector<int>> { { 100, 28 }, { 1 }, { 333 }, { 512 } })
        EXPECT_EQ (renderPedal (s, part, rate, blocks), reference) << blocks.front();
}

TEST (Pedal, ANaNInTheInputSoundsLikeASilentSample)
{
    const auto s = pedal (1.0f, 1.0f, 0.5f, 0.6f);
    auto withZero = riff (rate);
    withZero.resize (30000);
    auto withNaN = withZero;
    withZero[10000] = 0.0f;
    withNaN[10000] = std::numeric_limits<float>::quiet_NaN();
    withNaN[20000] = std::numeric_limits<float>::infinity();
    withZero[20000] = 0.0f;
    EXPECT_EQ (renderPedal (s, withNaN), renderPedal (s, withZero));
}

TEST (Pedal, AMonoBufferSoundsLikeIdenticalStereo)
{
    const auto s = pedal (0.9f, 0.7f, 0.6f, 0.3f);
    auto in = riff (rate);
    in.resize (30000);
    OctaveEngine stereoEngine;
    stereoEngine.prepare (rate, 512, s);
    const auto stereo = runEngine (stereoEngine, s, in, in);
    EXPECT_EQ (stereo.left, stereo.right);
    EXPECT_EQ (renderPedal (s, in), stereo.left);
}

TEST (Pedal, PreparingAgainSoundsLikeAFreshEngine)
{
    const auto s = pedal (1.0f, 0.8f, 0.3f, 0.6f);
    const auto in = riff (rate);
    const std::vector<float> part (in.begin(), in.begin() + 40000);
    OctaveEngine used;
    used.prepare (rate, 512, s);
    runEngineMono (used, s, signals::noise (20000, 0.4f, 2));
    used.prepare (rate, 512, s);
    EXPECT_EQ (runEngineMono (used, s, part), renderPedal (s, part));
}

TEST (Pedal, ADownVoiceSwitchedOnLaterStartsAtOnceAndFadesIn)
{
    // DOWN at 0 leaves the dividers idle; raising it opens the gate with no hold.
    auto s = pedal (0.0f, 0.5f, 0.0f);
    OctaveEngine e;
    e.prepare (rate, 512, s);
    runEngineMono (e, s, signals::sine (110.0, rate, 48000, 0.5f));
    e.takeMeter (OctaveEngine::downLevel);
    EXPECT_EQ (e.takeMeter (OctaveEngine::downLevel), 0.0f);

    s.down = 1.0f;
    const auto tone = signals::sine (110.0, rate, 4800, 0.5f);
    runEngineMono (e, s, std::vector<float> (tone.begin(), tone.begin() + 128), { 128 });
    EXPECT_GT (e.takeMeter (OctaveEngine::downLevel), 0.0f); // sounding within the first cell
    runEngineMono (e, s, std::vector<float> (tone.begin() + 128, tone.end()));
    EXPECT_GT (e.takeMeter (OctaveEngine::downLevel), 0.1f);
}

//==============================================================================
TEST (PedalLatency, TheDryPathIsNotDelayed)
{
    const auto in = signals::noise (20000, 0.3f, 8);
    const auto out = renderPedal (pedal (0.0f, 0.0f, 1.0f), in);
    EXPECT_EQ (signals::bestLag (in, out, 2000), 0);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i], 1e-6) << i;
}

TEST (PedalLatency, TheProcessorReportsNoLatencyAfterASwitchToPedal)
{
    DRVLProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto* type = p.getParameterTree().getParameter ("type");
    type->setValueNotifyingHost (1.0f);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // The engine's own switch fades over and lands in PEDAL, dry signal undelayed.
    juce::AudioBuffer<float> buffer (2, 4800);
    juce::MidiBuffer midi;
    for (int i = 0; i < 3; ++i)
        p.processBlock (buffer, midi);
    EXPECT_EQ (p.getEngine().getCurrentMode(), 1);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (PedalLatency, TheRendererReportsNoLatencyAndKeepsTheDryAligned)
{
    juce::TemporaryFile inFile (".wav"), outFile (".wav");
    const auto source = signals::noise (30000, 0.3f, 4);
    {
        juce::WavAudioFormat wav;
        auto stream = inFile.getFile().createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
        ASSERT_NE (w, nullptr);
        stream.release();
        const float* chans[1] = { source.data() };
        ASSERT_TRUE (w->writeFromFloatArrays (chans, 1, (int) source.size()));
    }

    DRVLProcessor p;
    p.prepareToPlay (48000.0, 512); // CLEAN first, then the switch
    render::Options o;
    o.input = inFile.getFile();
    o.output = outFile.getFile();
    o.bits = render::Bits::float32;
    o.sets = { "type=Pedal", "down=0", "up=0" };
    ASSERT_EQ (render::applySettings (p, o), juce::String());
    const auto r = render::renderFile (p, o);
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.latencySamples, 0);

    juce::AudioFormatManager m;
    drvl::audiofiles::registerFormats (m);
    std::unique_ptr<juce::AudioFormatReader> reader (m.createReaderFor (o.output));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> got ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    ASSERT_EQ (got.getNumSamples(), (int) source.size());
    const std::vector<float> left (got.getReadPointer (0), got.getReadPointer (0) + got.getNumSamples());
    EXPECT_EQ (signals::bestLag (source, left, 2000), 0);
    EXPECT_NEAR (rmsOf (left, 0.1, 0.6), rmsOf (source, 0.1, 0.6), 1e-4);
}

//==============================================================================
TEST (PedalRealtime, NeitherVoiceAllocatesOrLocksWhileLevelsAndGritMove)
{
    auto s = pedal (0.8f, 0.6f, 0.5f, 0.5f);
    OctaveEngine e;
    e.prepare (rate, 512, s);
    const auto in = riff (rate);
    juce::AudioBuffer<float> buffer (2, 300);
    int allocations = 0, locks = 0;
    for (int i = 0; i < 200; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, in.data() + i * 300, 300);
        s.down = (i / 20) % 2 == 0 ? 0.8f : 0.0f; // voices open, ring out and close
        s.up = (i / 30) % 2 == 0 ? 0.6f : 0.0f;
        s.grit = (float) (i % 11) / 10.0f;
        RealtimeGuard guard;
        e.process (buffer, s);
        allocations += guard.allocations();
        locks += guard.locks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
