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
    // A loud note after a long quiet passage. This used to reach the harmonic
    // generator far above 1 (the feed gain was still the quiet passage's +36 dB), and
    // the octave up with GRIT 0 (no drive, which clips at 1) peaked more than 20 times
    // higher than with the slightest GRIT. Now the note meets its own gain at once:
    // the octave up peaks at the note's own level with or without the drive stage, and
    // far below what the quiet passage's gain would give (0.8^2 x 3.98 x 63).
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
    std::printf ("[drive] octave up peak %.3f at GRIT 0, %.3f at GRIT 0.001\n", peaks[0], peaks[1]);
    EXPECT_NEAR (signals::toDb (peaks[0] / peaks[1]), 0.0, 1.0);
    // A steady sine of 0.8 gives an octave up of about 0.7 x 0.8 = 0.56; in the note's
    // first cell the feed's peak bound allows up to twice that gain (2.24 before the
    // tone filter), against about 160 at the quiet passage's gain.
    EXPECT_LT (peaks[0], 2.5f);
}

TEST (Pedal, TheFactorySettingsKeepTheDemoRiffNearItsOwnLoudness)
{
    // The bundled demo riff (plucked strings, 44.1 kHz) through the PEDAL factory
    // settings, in integrated loudness (BS.1770). Plain RMS, printed alongside,
    // counts the sub-octaves below 40 Hz that the K-weighting (and the ear) hardly
    // hears: since the divider follows every note of the riff (28 % of its frames
    // before, 79 % now) the two heaviest octave-down settings measure over 3 dB above
    // the riff in RMS. The loudness law's weights are the medians of a corpus of
    // instruments, speech and noise; this riff's octave down comes out quieter than
    // that median, so the two heaviest settings land about 2 LU below the riff, and
    // the driven octave up (GRIT 0.7) 1.6 LU below it.
    const auto file = juce::File (DRVL_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("Resources/demo/riff.flac");
    juce::AudioFormatManager formats;
    drvl::audiofiles::registerFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr) << file.getFullPathName();
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    const std::vector<float> in (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    const double sr = reader->sampleRate;

    struct Setting { const char* name; float down, up, dry, grit, toleranceLu; };
    const std::vector<Setting> factory {
        { "Fake Bass Riff", 0.8f, 0.0f, 0.6f, 0.0f, 2.5f },
        { "Sixties Fuzz Up", 0.0f, 0.7f, 1.0f, 0.7f, 2.0f },
        { "Octave Lead", 0.0f, 0.5f, 1.0f, 0.0f, 2.0f }, // since attacks no longer overshoot
        { "Analog Sub Bass", 0.7f, 0.0f, 1.0f, 0.0f, 1.5f },
        { "Two Octaves Down", 1.0f, 0.0f, 0.7f, 0.0f, 2.5f },
    };
    const double end = (double) in.size() / sr;
    for (const auto& f : factory)
    {
        const auto out = renderPedal (pedal (f.down, f.up, f.dry, f.grit), in, sr);
        const double db = signals::toDb (rmsOf (out, 0.3, end, sr) / rmsOf (in, 0.3, end, sr));
        const double lu = signals::integratedLoudness (out, sr) - signals::integratedLoudness (in, sr);
        std::printf ("[demo riff] %-17s %+5.2f LU (%+5.2f dB RMS)\n", f.name, lu, db);
        EXPECT_NEAR (lu, 0.0, f.toleranceLu) << f.name;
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

//==============================================================================
// Attacks: the octave up follows the played note, whatever came before it.
namespace
{
struct NoteLevels
{
    double attackDb;  // out/in over the note's first 50 ms
    double bodyDb;    // out/in from 100 to 200 ms
};

NoteLevels levelsAt (const std::vector<float>& in, const std::vector<float>& out, int start)
{
    const auto ratioDb = [&] (double from, double to)
    {
        const int a = start + (int) (from * rate), b = start + (int) (to * rate);
        return signals::toDb (signals::rms (out.data() + a, b - a) / signals::rms (in.data() + a, b - a));
    };
    return { ratioDb (0.0, 0.05), ratioDb (0.1, 0.2) };
}

/** The same decaying note, after different things: what the feed normalisation has
    seen before the note must not change how loud its octave up starts. */
struct AttackCase
{
    const char* name;
    double restSeconds;    // between the first and the measured note
    float noiseFloorDb;    // white noise under everything (-200: none)
    bool legatoAfterDecay; // the measured note follows a long decayed note at once
};
} // namespace

TEST (PedalAttack, TheOctaveUpStartsAtTheNotesOwnLevelWhateverCameBefore)
{
    const std::vector<AttackCase> cases {
        { "after silence", 1.0, -200.0f, false },
        { "after a -70 dBFS noise floor", 1.0, -70.0f, false },
        { "after a decayed note", 0.0, -200.0f, true },
        { "after a decayed note over a noise floor", 0.0, -70.0f, true },
    };
    for (double freq : { 55.0, 110.0, 196.0 })
        for (float grit : { 0.0f, 0.5f })
        {
            const auto s = pedal (0.0f, 1.0f, 0.0f, grit);
            const auto note = pluck (freq, rate, (int) (0.8 * rate), 0.6f, 0.3, 0.995f);

            // The same note played first, on a fresh engine.
            const auto firstOut = renderPedal (s, note);
            const auto first = levelsAt (note, firstOut, 0);
            EXPECT_NEAR (first.attackDb, first.bodyDb, 3.0) << freq << " Hz, GRIT " << grit << ", played first";

            for (const auto& c : cases)
            {
                std::vector<float> in;
                if (c.legatoAfterDecay)
                {
                    // The same note ringing down by 40 dB over 3 s.
                    in = pluck (freq, rate, (int) (3.0 * rate), 0.6f, 0.3, 0.9999f);
                    for (size_t i = 0; i < in.size(); ++i)
                        in[i] *= std::pow (10.0f, -40.0f / 20.0f * (float) i / (float) in.size());
                }
                else
                    in = note;
                in.resize (in.size() + (size_t) (c.restSeconds * rate), 0.0f);
                const int start = (int) in.size();
                in.insert (in.end(), note.begin(), note.end());
                if (c.noiseFloorDb > -150.0f)
                {
                    // White noise at the given RMS level (uniform: RMS = amplitude / sqrt 3).
                    const float a = std::pow (10.0f, c.noiseFloorDb / 20.0f) * std::sqrt (3.0f);
                    const auto floor = signals::noise ((int) in.size(), a, 5);
                    for (size_t i = 0; i < in.size(); ++i)
                        in[i] += floor[i];
                }
                const auto out = renderPedal (s, in);
                const auto got = levelsAt (in, out, start);
                std::printf ("[attack] %5.0f Hz GRIT %.1f %-42s first 50 ms %+6.2f dB, 100-200 ms %+6.2f dB, "
                             "first note %+6.2f dB\n", freq, grit, c.name, got.attackDb, got.bodyDb, first.attackDb);
                EXPECT_NEAR (got.attackDb, got.bodyDb, 3.0) << freq << " Hz, GRIT " << grit << ", " << c.name;
                EXPECT_NEAR (got.attackDb, first.attackDb, 1.0) << freq << " Hz, GRIT " << grit << ", " << c.name;
            }
        }
}

//==============================================================================
// Tracking: the octave down sits one or two octaves below the played note.
namespace
{
/** Share of the input's pitched frames in which the output has a clear pitch one or
    two octaves below the input's (within a quarter tone). Both are analysed at
    12 kHz, in frames of 85 ms every 21 ms; a frame of the input is pitched when YIN
    finds a clear pitch and its level is above -50 dBFS. An output frame without a
    clear pitch counts as a miss. */
double octaveDownShare (const std::vector<float>& in, const std::vector<float>& out, double sr,
                        double lowestNote, int* pitchedFrames = nullptr)
{
    constexpr int factor = 4;
    const double r = sr / factor;
    const auto x = signals::decimate (in, sr, factor);
    const auto y = signals::decimate (out, sr, factor);
    const int window = 1024, hop = 256;
    const double lowestOut = lowestNote / 4.0 * 0.9;
    const int span = window + (int) std::ceil (r / lowestOut) + 4;
    int pitched = 0, right = 0;
    for (int at = 0; at + span <= (int) std::min (x.size(), y.size()); at += hop)
    {
        if (signals::rms (x.data() + at, window) < 0.00316)
            continue;
        const auto p = signals::yin (x.data() + at, window, r, lowestNote * 0.9, 1500.0, 0.1);
        if (p.frequency <= 0.0)
            continue;
        ++pitched;
        const auto q = signals::yin (y.data() + at, window, r, lowestOut, 1000.0, 0.2);
        if (q.frequency <= 0.0)
            continue;
        for (double below : { 2.0, 4.0 })
            if (std::abs (std::log2 (q.frequency * below / p.frequency)) < 1.0 / 24.0)
            {
                ++right;
                break;
            }
    }
    if (pitchedFrames != nullptr)
        *pitchedFrames = pitched;
    return pitched > 0 ? (double) right / pitched : 0.0;
}

std::vector<float> readMono (const juce::File& file, double& sr)
{
    auto reader = drvl::audiofiles::openReader (file);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    sr = reader->sampleRate;
    std::vector<float> mono ((size_t) buffer.getNumSamples(), 0.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            mono[(size_t) i] += buffer.getSample (ch, i) / (float) buffer.getNumChannels();
    return mono;
}

/** The sampled-instrument material, rendered by scripts/make-test-material into the
    build tree on first use. */
juce::File testMaterial (const char* name)
{
    const auto dir = juce::File (DRVL_TEST_OUTPUT_DIR).getChildFile ("material");
    const auto script = juce::File (DRVL_TEST_DATA_DIR).getParentDirectory().getParentDirectory()
                            .getChildFile ("scripts/make-test-material");
    static const bool rendered = [&]
    {
        juce::ChildProcess p;
        return p.start (juce::StringArray { "python3", script.getFullPathName(), dir.getFullPathName() })
            && p.waitForProcessToFinish (120000) && p.getExitCode() == 0;
    }();
    juce::ignoreUnused (rendered);
    return dir.getChildFile (juce::String (name) + ".wav");
}

/** Plucked notes with rests and legato changes over a noise floor: the synthetic
    counterpart of the sampled material. */
std::vector<float> pluckedLine (const std::vector<double>& freqs, double sr, float noiseFloorDb, unsigned seed)
{
    std::vector<float> out;
    juce::Random r ((juce::int64) seed);
    for (size_t i = 0; i < freqs.size(); ++i)
    {
        const int length = (int) ((0.35 + 0.5 * r.nextDouble()) * sr);
        const auto note = pluck (freqs[i], sr, length, 0.2f + 0.4f * r.nextFloat(), 0.1 + 0.3 * r.nextDouble(), 0.996f);
        out.insert (out.end(), note.begin(), note.end());
        if (i % 3 == 2)
            out.resize (out.size() + (size_t) (0.4 * sr), 0.0f); // a rest
    }
    const float a = std::pow (10.0f, noiseFloorDb / 20.0f) * std::sqrt (3.0f);
    const auto floor = signals::noise ((int) out.size(), a, seed);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += floor[i];
    return out;
}
} // namespace

TEST (PedalTracking, YinFindsThePitchOfPlucksAndNothingInNoise)
{
    for (double f : { 41.2, 110.0, 329.6, 880.0 })
    {
        // A note whose second harmonic is stronger than its fundamental.
        std::vector<float> x (6000);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double ph = 2.0 * juce::MathConstants<double>::pi * f * (double) i / 12000.0;
            x[i] = (float) (0.2 * std::sin (ph) + 0.3 * std::sin (2.0 * ph + 0.5) + 0.1 * std::sin (3.0 * ph + 1.0));
        }
        const auto p = signals::yin (x.data() + 1000, 1024, 12000.0, 30.0, 1500.0, 0.1);
        EXPECT_NEAR (std::log2 (p.frequency / f), 0.0, 1.0 / 48.0) << f;
    }
    const auto n = signals::noise (4000, 0.3f, 3);
    EXPECT_EQ (signals::yin (n.data(), 1024, 12000.0, 30.0, 1500.0, 0.1).frequency, 0.0);
}

// The divider used to take the normalised feed as it is and sat in the right octave
// on about 85 % (fingered bass), 74 % (picked bass) and 65 % (clean guitar) of the
// pitched frames, 94 to 95 % of the plucked lines: partials added crossings, and high
// notes and decays fell into its dead zone. Fed the tracked fundamental at a steady
// level it reaches about 92, 89, 98, 92 and 96 %.
TEST (PedalTracking, TheOctaveDownFollowsRealBassAndGuitarLines)
{
    struct Material { const char* name; double lowest; std::vector<float> in; double sr; };
    std::vector<Material> materials;
    for (auto [name, lowest] : { std::pair { "bass-finger", 38.0 }, std::pair { "bass-pick", 38.0 },
                                 std::pair { "guitar-clean", 75.0 } })
    {
        double sr = rate;
        auto in = readMono (testMaterial (name), sr);
        ASSERT_GT (in.size(), (size_t) (20.0 * sr)) << name << ": run scripts/make-test-material (needs fluidsynth, fluid-soundfont-gm)";
        materials.push_back ({ name, lowest, std::move (in), sr });
    }
    materials.push_back ({ "plucked bass line, -70 dBFS floor", 38.0,
                           pluckedLine ({ 41.2, 55.0, 61.7, 82.4, 73.4, 55.0, 98.0, 110.0, 41.2, 65.4, 49.0, 146.8,
                                          82.4, 55.0, 73.4, 61.7, 41.2, 98.0, 55.0, 82.4, 110.0, 65.4, 43.7, 58.3 },
                                        rate, -70.0f, 21), rate });
    materials.push_back ({ "plucked guitar line, -60 dBFS floor", 75.0,
                           pluckedLine ({ 329.6, 392.0, 440.0, 493.9, 587.3, 659.3, 587.3, 493.9, 440.0, 392.0, 329.6,
                                          293.7, 246.9, 196.0, 164.8, 146.8, 196.0, 246.9, 329.6, 440.0, 659.3, 880.0 },
                                        rate, -60.0f, 22), rate });

    for (const auto& m : materials)
    {
        const auto out = renderPedal (pedal (1.0f, 0.0f, 0.0f), m.in, m.sr);
        int frames = 0;
        const double share = octaveDownShare (m.in, out, m.sr, m.lowest, &frames);
        std::printf ("[tracking] %-36s %5.1f %% of %d pitched frames one or two octaves down\n",
                     m.name, 100.0 * share, frames);
        EXPECT_GT (frames, 300) << m.name;
        EXPECT_GE (share, 0.8) << m.name;
    }
}

TEST (PedalTracking, EveryNoteFromLowBToHighBKeepsItsOctaveDownLoudOrQuietRoundOrBright)
{
    // Single notes over the range of a five-string bass and a guitar, plucked at the
    // middle (round, mostly fundamental) and near the bridge (bright, with strong
    // upper partials), loud and 20 dB down. The old feed lost the pitch of high and
    // quiet notes (its low-pass left them near the divider's threshold) and of bright
    // ones (partials added crossings).
    struct Case { double freq; double at; float amplitude; };
    std::vector<Case> cases;
    for (double f : { 30.87, 41.2, 61.74, 98.0, 146.8, 220.0, 329.6, 493.9, 659.3, 880.0, 987.8 })
        for (double at : { 0.5, 0.08 })
            for (float a : { 0.6f, 0.06f })
                cases.push_back ({ f, at, a });

    int failing = 0;
    for (const auto& c : cases)
    {
        auto in = pluck (c.freq, rate, (int) (1.5 * rate), c.amplitude, c.at, 0.9995f);
        in.resize (in.size() + (size_t) (0.3 * rate), 0.0f);
        const auto out = renderPedal (pedal (1.0f, 0.0f, 0.0f), in);
        int frames = 0;
        const double share = octaveDownShare (in, out, rate, std::min (38.0, c.freq * 0.9), &frames);
        if (share < 0.8)
            ++failing;
        std::printf ("[note] %7.2f Hz, plucked at %.2f, %5.1f dBFS: %5.1f %% of %d frames\n", c.freq, c.at,
                     signals::toDb (c.amplitude), 100.0 * share, frames);
        EXPECT_GT (frames, 20) << c.freq;
        EXPECT_GE (share, 0.8) << c.freq << " Hz, plucked at " << c.at << ", amplitude " << c.amplitude;
    }
    std::printf ("[note] %d of %zu notes below 80 %%\n", failing, cases.size());
}

//==============================================================================
TEST (PedalLoudness, TheLoudnessMeterReadsTheReferenceTones)
{
    // BS.1770: a 997 Hz sine at 0 dBFS in one channel reads -3.01 LUFS, in both 0.
    const auto tone = signals::sine (997.0, rate, (int) (5.0 * rate), 1.0f);
    EXPECT_NEAR (signals::integratedLoudness (tone, rate), -3.01, 0.05);
    EXPECT_NEAR (signals::integratedLoudness (tone, tone, rate), 0.0, 0.05);
    // The gates: silence before the tone (absolute gate) and a passage 20 dB down
    // after it (relative gate) change nothing.
    auto gated = std::vector<float> ((size_t) (3.0 * rate), 0.0f);
    const auto quiet = signals::sine (997.0, rate, (int) (3.0 * rate), 0.1f);
    gated.insert (gated.end(), tone.begin(), tone.end());
    gated.insert (gated.end(), quiet.begin(), quiet.end());
    // (Blocks that straddle the end of the tone are partly the quiet passage.)
    EXPECT_NEAR (signals::integratedLoudness (gated, rate), -3.01, 0.3);
    // At 100 Hz the high-pass stage takes 1.19 dB (38 Hz, Q 0.5) and the shelf's
    // +0.69 dB at 1 kHz is missing: -4.89 LUFS.
    EXPECT_NEAR (signals::integratedLoudness (signals::sine (100.0, rate, (int) (5.0 * rate), 1.0f), rate), -4.89, 0.1);
    EXPECT_EQ (signals::integratedLoudness (std::vector<float> (48000, 0.0f), rate), -1000.0);
}

TEST (PedalLoudness, ThePedalProgramsKeepRealMaterialNearItsOwnLoudness)
{
    // The five PEDAL factory programs on the sampled bass and guitar: the loudness law
    // keeps each within 2.5 LU of the dry material. (Octave Lead on bass is the
    // quietest, about 2.2 LU down: its octave up of low notes is partly below the
    // K-weighting's high-pass, and the law's weights are medians over material of
    // every range.)
    struct Setting { const char* name; float down, up, dry, grit; };
    const std::vector<Setting> factory {
        { "Fake Bass Riff", 0.8f, 0.0f, 0.6f, 0.0f },
        { "Sixties Fuzz Up", 0.0f, 0.7f, 1.0f, 0.7f },
        { "Octave Lead", 0.0f, 0.5f, 1.0f, 0.0f },
        { "Analog Sub Bass", 0.7f, 0.0f, 1.0f, 0.0f },
        { "Two Octaves Down", 1.0f, 0.0f, 0.7f, 0.0f },
    };
    for (const char* material : { "bass-finger", "guitar-clean" })
    {
        double sr = rate;
        const auto in = readMono (testMaterial (material), sr);
        ASSERT_GT (in.size(), (size_t) (20.0 * sr)) << material;
        const double dry = signals::integratedLoudness (in, sr);
        for (const auto& f : factory)
        {
            const auto out = renderPedal (pedal (f.down, f.up, f.dry, f.grit), in, sr);
            const double lufs = signals::integratedLoudness (out, sr);
            std::printf ("[loudness] %-13s %-17s %6.2f LUFS (dry %6.2f, %+5.2f LU)\n", material, f.name, lufs, dry, lufs - dry);
            EXPECT_NEAR (lufs, dry, 2.5) << material << ", " << f.name;
        }
    }
}
