// dravel-render: the plug-in's main job without a DAW.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "RenderJob.h"
#include "AudioFiles.h"
#include "support/Signals.h"

namespace
{
// Decoded audio as one vector of samples per channel; length() is taken from channel 0 and is 0
// when there are no channels.
struct Audio
{
    double rate = 48000.0;
    std::vector<std::vector<float>> channels;
    int length() const { return channels.empty() ? 0 : (int) channels[0].size(); }
};

// Writes the channels with the writer for the file's extension, falling back to WAV when no format
// matches.
void writeAudio (const juce::File& f, const Audio& a, int bits = 24)
{
    // The old file is deleted first because JUCE's file output stream appends to an existing file.
    f.deleteFile();
    auto format = drvl::audiofiles::formatFor (f);
    if (format == nullptr) format = std::make_unique<juce::WavAudioFormat>();
    auto stream = f.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> w (format->createWriterFor (stream.get(), a.rate, (unsigned) a.channels.size(),
                                                                        bits, {}, 0));
    ASSERT_NE (w, nullptr);
    // Once createWriterFor succeeds the writer owns the stream, so the unique_ptr gives it up to
    // avoid a double delete.
    stream.release();
    std::vector<const float*> ptrs;
    for (auto& c : a.channels)
        ptrs.push_back (c.data());
    ASSERT_TRUE (w->writeFromFloatArrays (ptrs.data(), (int) ptrs.size(), a.length()));
}

// Reads any registered format into an Audio; a file no reader accepts comes back with zero
// channels and the default 48000 rate, which the tests catch through their length and
// channel-count checks.
Audio readAudio (const juce::File& f)
{
    juce::AudioFormatManager m;
    drvl::audiofiles::registerFormats (m);
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f));
    Audio a;
    if (r == nullptr)
        return a;
    a.rate = r->sampleRate;
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    // Reads the whole file from sample 0 into the start of the buffer; the two true flags take
    // both the left and right channels.
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        a.channels.emplace_back (b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples());
    return a;
}

/** A stand-in plug-in that delays its input by a fixed latency and reports it. */
class DelayingProcessor : public juce::AudioProcessor
{
public:
    // A processor of known behaviour for the render job: it outputs its input exactly
    // latencySamples later and reports that latency.
    explicit DelayingProcessor (int latencySamples)
        : AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                           .withOutput ("Out", juce::AudioChannelSet::stereo())),
          delay (latencySamples)
    {
    }
    const juce::String getName() const override { return "Delaying"; }
    void prepareToPlay (double, int) override
    {
        // Each of two channels gets a cleared ring of delay + 1 samples, and the latency is set
        // again each time the processor is prepared.
        line.assign (2, std::vector<float> ((size_t) delay + 1, 0.0f));
        pos = 0;
        setLatencySamples (delay);
    }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
            {
                auto& l = line[(size_t) ch];
                l[(size_t) pos] = b.getSample (ch, i);
                // The sample written at pos is read back delay + 1 writes later: with delay 2 the
                // ring has 3 slots, inputs go to slots 0, 1, 2 and the third output reads slot 0,
                // so x0 comes out at sample 2.
                b.setSample (ch, i, l[(size_t) ((pos + 1) % (int) l.size())]);
            }
            // pos is shared by both channels and advances once per sample frame, after every
            // channel has been handled.
            pos = (pos + 1) % (delay + 1);
        }
    }
    bool isBusesLayoutSupported (const BusesLayout& l) const override { return l.getMainInputChannelSet() == l.getMainOutputChannelSet(); }
    // The tail is the delay at 48 kHz plus 0.1 s; the uncompensated-render test recomputes this
    // same figure.
    double getTailLengthSeconds() const override { return delay / 48000.0 + 0.1; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    int delay;
    std::vector<std::vector<float>> line;
    int pos = 0;
};

// Each test gets a fresh folder: the temporary file only supplies an unused path, SetUp makes it a
// directory and TearDown removes it with everything inside.
struct RenderTest : ::testing::Test
{
    juce::TemporaryFile dirHolder;
    juce::File dir;

    void SetUp() override
    {
        dir = dirHolder.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Channel 0 is a 220 Hz sine, channel 1 noise, and any further channel a quieter sine at 100
    // Hz times its index; n defaults to one second at 48 kHz.
    Audio testAudio (int channels, int n = 48000)
    {
        Audio a;
        a.channels.push_back (signals::sine (220.0, a.rate, n, 0.4f));
        if (channels > 1)
            a.channels.push_back (signals::noise (n, 0.2f, 3));
        for (int c = 2; c < channels; ++c)
            a.channels.push_back (signals::sine (100.0 * c, a.rate, n, 0.1f));
        return a;
    }

    struct Run { int status; juce::String output; };
    // Runs the render executable with the given arguments, with stdout and stderr merged into
    // output; status -1 means the process never started.
    Run runCommand (const juce::StringArray& args)
    {
        juce::ChildProcess child;
        juce::StringArray command { DRVL_RENDER_EXE };
        command.addArray (args);
        if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "could not start" };
        const auto text = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        return { (int) child.getExitCode(), text };
    }
};
} // namespace

// With down and up both at 0 the file should pass unchanged for mono and stereo; the tolerance of
// 2 / 2^23 allows two steps of 24-bit rounding.
TEST_F (RenderTest, AFileRoundTripsThroughTheDryPathSampleForSample)
{
    for (int channels : { 1, 2 })
    {
        const auto in = file ("in" + juce::String (channels) + ".wav");
        const auto out = file ("out" + juce::String (channels) + ".wav");
        const auto source = testAudio (channels);
        writeAudio (in, source, 24);

        const auto r = runCommand ({ "--set", "down=0", "--set", "up=0", in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (r.status, 0) << r.output;

        const auto got = readAudio (out);
        const auto ref = readAudio (in);
        ASSERT_EQ (got.channels.size(), (size_t) channels);
        ASSERT_EQ (got.length(), ref.length());
        EXPECT_EQ (got.rate, ref.rate);
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < ref.length(); ++k)
                ASSERT_NEAR (got.channels[(size_t) ch][(size_t) k], ref.channels[(size_t) ch][(size_t) k], 2.0f / (1 << 23))
                    << "channel " << ch << " sample " << k;
    }
}

// The render job must shift the output back by the reported 1234 samples at every block size,
// one-sample blocks included, and keep the input's length.
TEST_F (RenderTest, LatencyIsCompensatedSoOutputLinesUpWithInput)
{
    const auto in = file ("in.wav");
    const auto source = testAudio (2, 30000);
    writeAudio (in, source, 24);
    const auto ref = readAudio (in);

    for (int block : { 512, 100, 1 })
    {
        DelayingProcessor plugin (1234);
        render::Options o;
        o.input = in;
        o.output = file ("aligned.wav");
        o.blockSize = block;
        o.bits = render::Bits::float32;
        const auto r = render::renderFile (plugin, o);
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.latencySamples, 1234);

        const auto got = readAudio (o.output);
        ASSERT_EQ (got.length(), ref.length()) << block;
        // bestLag runs on the noise channel, whose correlation has one sharp peak, and must find
        // no shift; channel 0 is then compared exactly, since float32 output keeps a pure delay
        // lossless.
        const auto lag = signals::bestLag (ref.channels[1], got.channels[1], 2000);
        EXPECT_EQ (lag, 0) << block;
        for (int k = 0; k < ref.length(); ++k)
            ASSERT_EQ (got.channels[0][(size_t) k], ref.channels[0][(size_t) k]) << "block " << block << " sample " << k;
    }
}

// With compensate off, the output keeps the 700-sample delay at its start and grows by the tail.
TEST_F (RenderTest, WithoutCompensationTheOutputKeepsLatencyAndTail)
{
    const auto in = file ("in.wav");
    writeAudio (in, testAudio (2, 20000), 24);
    const auto ref = readAudio (in);

    DelayingProcessor plugin (700);
    render::Options o;
    o.input = in;
    o.output = file ("raw.wav");
    o.compensate = false;
    o.bits = render::Bits::float32;
    ASSERT_TRUE (render::renderFile (plugin, o).ok);

    const auto got = readAudio (o.output);
    // The same figure as getTailLengthSeconds, in samples: 700 for the delay plus 4800 for 0.1 s
    // at 48 kHz.
    const int tail = (int) std::ceil ((700 / 48000.0 + 0.1) * 48000.0);
    EXPECT_EQ (got.length(), ref.length() + tail);
    EXPECT_EQ (signals::bestLag (ref.channels[1], got.channels[1], 2000), 700);
}

// Each value is given in the text its parameter displays and parses: 2k becomes 2000 Hz, 80 %
// becomes 0.8, Pedal selects type 1 and a bare 25 for mix becomes 0.25.
TEST_F (RenderTest, SettingsUseEachParametersOwnText)
{
    DRVLProcessor p;
    render::Options o;
    o.sets = { "tone=2k", "input=-3 dB", "type=Pedal", "down=80 %", "bypass=on", "mix=25" };
    ASSERT_EQ (render::applySettings (p, o), "");
    const auto s = p.readSettings();
    EXPECT_NEAR (s.tone, 2000.0f, 0.5f);
    EXPECT_NEAR (s.inputDb, -3.0f, 1e-4f);
    EXPECT_EQ (s.type, 1);
    EXPECT_NEAR (s.down, 0.8f, 1e-5f);
    EXPECT_TRUE (s.bypass);
    EXPECT_NEAR (s.mix, 0.25f, 1e-5f);
}

// Settings are checked together: because up=loud fails, down=0.1 is not applied either and down
// keeps 0.6.
TEST_F (RenderTest, NothingIsAppliedWhenOneSettingIsWrong)
{
    DRVLProcessor p;
    render::Options o;
    o.sets = { "down=0.1", "up=loud" };
    EXPECT_NE (render::applySettings (p, o), "");
    EXPECT_NEAR (p.readSettings().down, 0.6f, 1e-6f);
}

// A program is found by index or by name regardless of case; an index equal to getNumPrograms is
// one past the end and gives -1.
TEST_F (RenderTest, PresetsAreFoundByNameOrIndex)
{
    DRVLProcessor p;
    EXPECT_EQ (render::findProgram (p, "0"), 0);
    EXPECT_EQ (render::findProgram (p, "init"), 0);
    EXPECT_EQ (render::findProgram (p, juce::String (p.getNumPrograms())), -1);
    EXPECT_EQ (render::findProgram (p, "No Such Sound"), -1);
}

// A title matches with or without its category prefix and in any case; the listing shows it as
// Pedal / Octave Lead at index 3.
TEST_F (RenderTest, PresetsAreFoundByTheirTitleToo)
{
    DRVLProcessor p;
    EXPECT_EQ (render::findProgram (p, "Octave Lead"), 3);
    EXPECT_EQ (render::findProgram (p, "pedal / octave lead"), 3);
    EXPECT_EQ (render::findProgram (p, "Low Lead Swap"), 12);
    EXPECT_EQ (render::findProgram (p, "12"), 12);
}

// The order is program, then preset file, then --set: up comes from the file, grit is set after it
// and wins, and the user preset name is the file name without its extension.
TEST_F (RenderTest, APresetFileAppliesBetweenTheProgramAndTheSettings)
{
    const auto preset = file ("Mine.dravelpreset");
    preset.replaceWithText ("<Dravel program=\"1\"><PARAM id=\"type\" value=\"1\"/><PARAM id=\"up\" value=\"0.4\"/>"
                            "<PARAM id=\"grit\" value=\"0.5\"/></Dravel>");
    DRVLProcessor p;
    render::Options o;
    o.preset = "Octave Down Only";
    o.presetFile = preset;
    o.sets = { "grit=20 %" };
    ASSERT_EQ (render::applySettings (p, o), "");
    EXPECT_NEAR (p.readSettings().up, 0.4f, 1e-6f);
    EXPECT_NEAR (p.readSettings().down, 0.6f, 1e-6f); // the file does not list it: default
    EXPECT_NEAR (p.readSettings().grit, 0.2f, 1e-6f);
    EXPECT_EQ (p.getUserPresetName(), "Mine");

    const auto in = file ("in.wav"), out = file ("out.wav");
    writeAudio (in, testAudio (1, 4800));
    // The same file also works through the command-line --preset-file option.
    const auto r = runCommand ({ "--preset-file", preset.getFullPathName(), in.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (r.status, 0) << r.output;
    EXPECT_TRUE (out.existsAsFile());
}

// A preset whose XML is cut off stops the command with status 2, one exact message and no output
// file.
TEST_F (RenderTest, ARefusedPresetFileSaysWhyAndRendersNothing)
{
    const auto preset = file ("Cut.dravelpreset");
    preset.replaceWithText ("<Dravel><PARAM id=\"up\" value=\"0.4\"/>");
    const auto in = file ("in.wav"), out = file ("out.wav");
    writeAudio (in, testAudio (1, 4800));
    const auto r = runCommand ({ "--preset-file", preset.getFullPathName(), in.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (r.status, 2);
    EXPECT_EQ (r.output.trim(), "dravel-render: \"Cut.dravelpreset\" is damaged or incomplete, so it was not loaded.");
    EXPECT_FALSE (out.exists());

    DRVLProcessor p;
    render::Options o;
    o.preset = "Organ Stack";
    o.presetFile = file ("Missing.dravelpreset");
    // A missing preset file fails the whole call before anything is applied, so even the named
    // program is not selected and up stays 0.
    EXPECT_EQ (render::applySettings (p, o), "\"Missing.dravelpreset\" could not be found.");
    EXPECT_EQ (p.getCurrentProgram(), 0); // nothing applied
    EXPECT_NEAR (p.readSettings().up, 0.0f, 1e-6f);
}

// The presets listing has one line per program, index then full title, 13 in all; the parameters
// listing names every parameter ID and includes the text 200 HZ.
TEST_F (RenderTest, ListingsNameThePresetsAndParameters)
{
    const auto presets = runCommand ({ "--list-presets" });
    EXPECT_EQ (presets.status, 0);
    const auto lines = juce::StringArray::fromLines (presets.output.trim());
    ASSERT_EQ (lines.size(), 13);
    EXPECT_EQ (lines[0].trim(), "0  Init");
    EXPECT_EQ (lines[3].trim(), "3  Pedal / Octave Lead");
    EXPECT_EQ (lines[12].trim(), "12  Vocal / Low Lead Swap");
    const auto params = runCommand ({ "--list-params" });
    EXPECT_EQ (params.status, 0);
    for (const char* id : { "type", "down", "up", "dry", "tone", "grit", "mix", "input", "output", "bypass" })
        EXPECT_TRUE (params.output.contains (id)) << id;
    EXPECT_TRUE (params.output.contains ("200 HZ"));
}

// Every bad command line must exit with status 2 and a single line starting with dravel-render:,
// create no output and leave no half-written file.
TEST_F (RenderTest, BadInputGetsOneClearLineStatusTwoAndNoOutputFile)
{
    const auto good = file ("good.wav");
    writeAudio (good, testAudio (2, 4800));
    const auto three = file ("three.wav");
    writeAudio (three, testAudio (3, 4800));
    const auto text = file ("text.wav");
    text.replaceWithText ("this is not audio at all");
    const auto ogg = file ("noise.ogg");
    ogg.replaceWithText ("OggS but not really");
    const auto out = file ("out.wav").getFullPathName();
    const auto g = good.getFullPathName();

    // args are the arguments, says is a phrase the message must contain, and output is the path
    // that must not appear.
    struct Case { juce::StringArray args; const char* says; juce::String output; };
    const std::vector<Case> cases {
        { { file ("missing.wav").getFullPathName(), out }, "no such file", out },
        { { text.getFullPathName(), out }, "not a WAV, AIFF or FLAC file", out },
        { { ogg.getFullPathName(), out }, "not a WAV, AIFF or FLAC file", out },
        { { three.getFullPathName(), out }, "has 3 channels", out },
        { { "--preset", "Nope", g, out }, "unknown preset \"Nope\"", out },
        { { "--preset", "99", g, out }, "unknown preset \"99\"", out },
        { { "--set", "wobble=3", g, out }, "unknown parameter \"wobble\"", out },
        { { "--set", "down=lots", g, out }, "is not a number for down", out },
        { { "--set", "type=Loud", g, out }, "is not a value of type", out },
        { { "--set", "down", g, out }, "--set needs ID=VALUE", out },
        { { g, g }, "must not be the INPUT", g + ".nothing" },
        { { g, file ("no/such/folder/out.wav").getFullPathName() }, "the folder does not exist",
          file ("no/such/folder/out.wav").getFullPathName() },
        { { g, file ("out.mp3").getFullPathName() }, "must end in .wav, .aiff or .flac", file ("out.mp3").getFullPathName() },
        { { "--bits", "32f", g, file ("out.flac").getFullPathName() }, "needs a .wav", file ("out.flac").getFullPathName() },
        { { "--bits", "12", g, out }, "--bits takes 16, 24 or 32f", out },
        { { "--block", "0", g, out }, "--block takes a whole number", out },
        { { "--block", "12x", g, out }, "--block takes a whole number", out },
        { { "--frobnicate", g, out }, "unknown option", out },
        { { g }, "expected INPUT and OUTPUT", out },
        // Longer than any path: JUCE's tidying of "." steps costs the square of the length.
        { { "--preset-file", "a/" + juce::String::repeatedString ("./", 20000) + "x.dravelpreset", g, out },
          "argument 2 is longer than 4096 bytes", out },
        { { g, juce::String::repeatedString ("a/", 2049) }, "argument 2 is longer than 4096 bytes", out },
    };

    for (const auto& c : cases)
    {
        const auto r = runCommand (c.args);
        const auto description = c.args.joinIntoString (" ");
        EXPECT_EQ (r.status, 2) << description << "\n" << r.output;
        EXPECT_TRUE (r.output.contains (c.says)) << description << "\n" << r.output;
        // trim drops the final newline, so any newline that remains means the message spans more
        // than one line.
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << "one line: " << r.output;
        EXPECT_TRUE (r.output.startsWith ("dravel-render: ")) << r.output;
        // When the output equals the input, the case names g + .nothing instead, so the check
        // never expects the input itself to be gone.
        if (c.output != g)
            EXPECT_FALSE (juce::File (c.output).exists()) << description;
        // Nothing half-written is left in the folder either.
        EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << description;
    }
    // None of the failures, including the one naming good.wav as output, may touch the input.
    EXPECT_TRUE (good.existsAsFile());
}

// Both the setting and the input are bad, and the existing output must keep its exact bytes.
TEST_F (RenderTest, AFailedRenderLeavesAnExistingOutputAsItWas)
{
    const auto out = file ("keep.wav");
    out.replaceWithText ("precious");
    const auto r = runCommand ({ "--set", "up=nope", file ("missing.wav").getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (r.status, 2);
    EXPECT_EQ (out.loadFileAsString(), "precious");
}

// Each format and depth is rendered with down=0 and read back; every seventh sample of channel 0
// must match within its tolerance.
TEST_F (RenderTest, EveryOutputFormatAndDepthReadsBack)
{
    const auto in = file ("in.wav");
    writeAudio (in, testAudio (2, 9600), 24);
    const auto ref = readAudio (in);
    struct Case { const char* name; const char* bits; float tolerance; };
    // 2 / 32768 is two 16-bit steps and 2 / (1 << 23) two 24-bit steps; 32f is refused for .flac,
    // so FLAC is tested at 16 and 24 bits only.
    const Case cases[] = { { "a.wav", "16", 2.0f / 32768 }, { "b.aiff", "24", 2.0f / (1 << 23) },
                           { "c.flac", "24", 2.0f / (1 << 23) }, { "d.flac", "16", 2.0f / 32768 }, { "e.wav", "32f", 1e-6f } };
    for (const auto& c : cases)
    {
        const auto out = file (c.name);
        const auto r = runCommand ({ "--set", "down=0", "--bits", c.bits, in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (r.status, 0) << r.output;
        const auto got = readAudio (out);
        ASSERT_EQ (got.length(), ref.length()) << c.name;
        for (int k = 0; k < ref.length(); k += 7)
            ASSERT_NEAR (got.channels[0][(size_t) k], ref.channels[0][(size_t) k], c.tolerance) << c.name << " " << k;
    }
}

// The file name is built by the shell's printf so the raw bytes reach the executable unchanged;
// the message and status 2 are checked, and no output may be written.
TEST_F (RenderTest, AnArgumentThatIsNotUtf8IsRefusedWithStatusTwo)
{
    // An overlong zero (E0 80 80) inside a file name, as a shell could pass it.
    const auto out = file ("out.wav");
    // stderr is joined to stdout and the exit status is echoed, because the shell's own exit code
    // would be that of echo.
    const auto command = juce::String ("\"") + DRVL_RENDER_EXE + "\" \"$(printf 'in\\340\\200\\200.wav')\" \""
                       + out.getFullPathName() + "\" 2>&1; echo \"status $?\"";
    juce::ChildProcess shell;
    ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c", command }));
    const auto text = shell.readAllProcessOutput();
    EXPECT_TRUE (text.contains ("argument 1 is not valid UTF-8")) << text;
    EXPECT_TRUE (text.contains ("status 2")) << text;
    EXPECT_FALSE (out.exists());
}
