/*
 * Implements what the comparison times and the list of configurations to time. A caller prepares
 * each Subject with a rate and block size, then feeds it blocks through process, which times only
 * the DSP call with a Stopwatch holding wall and thread-CPU readings and then hands the first
 * output channel to addToLevel for the running level and optional capture. The subclasses call the
 * octave engine directly, run the two bare shifters, host a plug-in over LV2, or just report why a
 * configuration cannot run. makeConfigurations builds them in table order, preparing a corrected
 * rubberband bundle on the way.
 */
#include "Subjects.h"

#include "dsp/LiveShifter.h"
#include "dsp/OctaveEngine.h"
#include "dsp/RbVoice.h"
#include "support/Lv2Host.h"

#include <chrono>
#include <ctime>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace compare
{
namespace fs = std::filesystem;

double Subject::getOutputLevelDb() const
{
    // With no samples since resetLevel the level is -200 dB, and the 1e-20 floor gives the same
    // figure for pure silence. Mean square is power, hence 10·log10: a mean square of 0.01 reads
    // -20 dB.
    if (count == 0)
        return -200.0;
    return 10.0 * std::log10 (std::max (1.0e-20, squares / (double) count));
}

void Subject::startCapture (int skip, int length)
{
    capture.clear();
    // Negative arguments clamp to zero. Reserving the full length means push_back in addToLevel
    // never reallocates, because capture stops growing at captureLength.
    capture.reserve ((size_t) std::max (0, length));
    captureSkip = std::max (0, skip);
    captureLength = std::max (0, length);
}

void Subject::addToLevel (const float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        squares += (double) output[i] * output[i];
        // The skip counts down sample by sample across calls: with skip 300 and blocks of 256, the
        // first block is skipped whole and capture starts 44 samples into the second. The sum of
        // squares grows for every sample, skipped or not.
        if (captureSkip > 0)
            --captureSkip;
        else if ((int) capture.size() < captureLength)
            capture.push_back (output[i]);
    }
    count += numSamples;
}

namespace
{
using Clock = std::chrono::steady_clock;

double threadCpuSeconds() noexcept
{
    timespec t {};
    // Per-thread CPU time from POSIX, so time the thread spends descheduled is left out; the
    // return code is not checked.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Times one call; the CPU clock is read outside the steady clock's span. */
class Stopwatch
{
public:
    void start() noexcept
    {
        cpu0 = threadCpuSeconds();
        wall0 = Clock::now();
    }

    Timing stop() noexcept
    {
        const auto wall1 = Clock::now();
        const double cpu1 = threadCpuSeconds();
        return { std::chrono::duration<double> (wall1 - wall0).count(), cpu1 - cpu0 };
    }

private:
    Clock::time_point wall0;
    double cpu0 = 0.0;
};

//==============================================================================
/** Our engine, called directly as the processor calls it. */
class EngineSubject : public Subject
{
public:
    /** When drained is set, the engine plays at `settings` for the warm-up, then
        switches to `drained` and runs a few seconds more before the timed runs. */
    explicit EngineSubject (drvl::OctaveSettings s, const drvl::OctaveSettings* drained = nullptr)
        : settings (s), drainTo (drained != nullptr ? *drained : s), drain (drained != nullptr)
    {
    }

    // The engine is prepared with the starting settings; work holds one host block, so later calls
    // to process must pass at most that many samples.
    std::string prepare (double newRate, int hostBlock) override
    {
        rate = newRate;
        block = hostBlock;
        work.setSize (2, block);
        engine.prepare (rate, block, settings);
        return {};
    }

    int getBlockSize() const override { return block; }

    Timing process (const float* left, const float* right, int n) override
    {
        // The input is copied into work because the engine writes its result into the buffer it is
        // given and the caller's input is const; the wrapping buffer limits the engine to exactly
        // n samples.
        work.copyFrom (0, 0, left, n);
        work.copyFrom (1, 0, right, n);
        float* chans[2] = { work.getWritePointer (0), work.getWritePointer (1) };
        juce::AudioBuffer<float> buffer (chans, 2, n);
        Stopwatch watch;
        watch.start();
        engine.process (buffer, settings);
        const auto timing = watch.stop();
        // Level and capture read the left channel only, after the timing stops.
        addToLevel (work.getReadPointer (0), n);
        return timing;
    }

    void afterWarmUp() override
    {
        // Without a drain target nothing changes; the constructor has copied the start settings
        // into drainTo in that case.
        if (! drain)
            return;
        // Playing on at the new settings: the voices fade out, ring out and go quiet.
        settings = drainTo;
        // Four seconds of a 110 Hz sine at 0.25 in whole blocks, at 48 kHz 750 blocks of 256. They
        // run through process, so they add to the level and to any capture.
        const int total = (int) (4.0 * rate);
        std::vector<float> l ((size_t) block), r ((size_t) block);
        for (int pos = 0; pos < total; pos += block)
        {
            for (int i = 0; i < block; ++i)
                l[(size_t) i] = r[(size_t) i] = (float) (0.25 * std::sin (6.283185307179586 * 110.0 * (pos + i) / rate));
            process (l.data(), r.data(), block);
        }
    }

    /** What the processor reports: PEDAL has no latency; the engine's figure is
        CLEAN's. */
    int getLatencySamples() override { return settings.type == 0 ? engine.getLatencySamples() : 0; }

private:
    drvl::OctaveEngine engine;
    // settings goes to each engine call and picks the latency getLatencySamples reports;
    // afterWarmUp replaces it with drainTo.
    drvl::OctaveSettings settings, drainTo;
    bool drain = false;
    double rate = 48000.0;
    int block = 256;
    juce::AudioBuffer<float> work;
};

//==============================================================================
/** The two shifters under the CLEAN voices, as the voices build them, fed the mono
    sum in their own block size at fixed pitch: what the octaves themselves cost. */
class ShiftersSubject : public Subject
{
public:
    std::string prepare (double rate, int) override
    {
        // The shifters get their own options and fixed pitch scales and choose their own block
        // size, so the host block is ignored; a mismatch is an error because one mono buffer feeds
        // both.
        const int options = drvl::LiveShifter::OptionFormantPreserved | drvl::LiveShifter::OptionChannelsTogether
                          | drvl::LiveShifter::OptionWindowMedium;
        // LiveShifter takes an integral rate, so 44100.0 becomes 44100.
        const auto sr = (std::size_t) std::lround (rate);
        down = std::make_unique<drvl::LiveShifter> (sr, 1, std::make_shared<drvl::QuietLogger>(), options, 0.5);
        up = std::make_unique<drvl::LiveShifter> (sr, 1, std::make_shared<drvl::QuietLogger>(), options, 2.0);
        // As the engine's voices have them.
        for (auto* shifter : { down.get(), up.get() })
            shifter->setFormantScale (1.0);
        down->setPitchScale (0.5);
        up->setPitchScale (2.0);
        block = down->getBlockSize();
        if (up->getBlockSize() != block)
            return "the two shifters have different block sizes";
        mono.assign ((size_t) block, 0.0f);
        downOut.assign ((size_t) block, 0.0f);
        upOut.assign ((size_t) block, 0.0f);
        return {};
    }

    int getBlockSize() const override { return block; }

    Timing process (const float* left, const float* right, int n) override
    {
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] = 0.5f * (left[i] + right[i]);
        // The shifters always consume a full block, so a short final block is padded with zeros; n
        // must not exceed block.
        std::fill (mono.begin() + n, mono.end(), 0.0f);
        const float* in[1] = { mono.data() };
        float* outDown[1] = { downOut.data() };
        float* outUp[1] = { upOut.data() };
        Stopwatch watch;
        watch.start();
        down->shift (in, outDown);
        up->shift (in, outUp);
        const auto timing = watch.stop();
        // mono is reused for the summed octaves, which is what the level measures.
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] = downOut[(size_t) i] + upOut[(size_t) i];
        addToLevel (mono.data(), n);
        return timing;
    }

    int getLatencySamples() override { return -1; }

private:
    std::unique_ptr<drvl::LiveShifter> down, up;
    int block = 512;
    std::vector<float> mono, downOut, upOut;
};

//==============================================================================
/** A plug-in hosted over LV2: control ports set by symbol, parameters (for ours)
    by patch:Set. Only lilv_instance_run is timed. */
class Lv2Subject : public Subject
{
public:
    using Values = std::vector<std::pair<std::string, float>>;

    Lv2Subject (std::string bundleDir, std::string pluginUri, Values controlPorts, Values patchParameters = {})
        : bundle (std::move (bundleDir)), uri (std::move (pluginUri)), controls (std::move (controlPorts)),
          parameters (std::move (patchParameters))
    {
    }

    std::string prepare (double rate, int hostBlock) override
    {
        // A fresh host is built on every prepare, replacing any earlier one. Load, start and each
        // named control port must succeed, and the first failure's text is returned.
        block = hostBlock;
        host = std::make_unique<lv2host::Host> (juce::File (bundle), juce::String (uri));
        if (! host->isLoaded())
            return host->getError().toStdString();
        if (! host->start (rate, block))
            return host->getError().toStdString();
        for (const auto& [symbol, value] : controls)
            if (! host->setControl (symbol, value))
                return "no input control port \"" + symbol + "\"";
        // Parameters are addressed by the plug-in URI, a colon and the id, and a failed set is not
        // reported.
        for (const auto& [id, value] : parameters)
            host->setParameter (juce::String (uri) + ":" + juce::String (id), value);
        out.setSize (2, block);
        return {};
    }

    int getBlockSize() const override { return block; }

    Timing process (const float* left, const float* right, int n) override
    {
        // The const_cast only satisfies the buffer's pointer type; the buffer is const and only
        // read by writeInputs.
        float* chans[2] = { const_cast<float*> (left), const_cast<float*> (right) };
        const juce::AudioBuffer<float> in (chans, 2, n);
        host->writeInputs (in);
        Stopwatch watch;
        watch.start();
        host->runPlugin (n);
        const auto timing = watch.stop();
        // Worker replies are serviced after each run, outside the timed span.
        host->serviceWorker();
        float* outChans[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        juce::AudioBuffer<float> output (outChans, 2, n);
        host->readOutputs (output);
        addToLevel (out.getReadPointer (0), n);
        return timing;
    }

    int getLatencySamples() override
    {
        // Without any port flagged as reporting latency the plug-in reports none, and the host's
        // figure is not read.
        bool reports = false;
        for (const auto& port : host->getPorts())
            reports = reports || port.reportsLatency;
        if (! reports)
            return -1;

        // A plug-in may settle its latency on its own message thread a moment after a
        // parameter change (ours does when TYPE changes on the audio thread), so keep it
        // running on silence until the figure has held for 200 ms, for at most 2 s.
        using Clock = std::chrono::steady_clock;
        const std::vector<float> silence ((size_t) block, 0.0f);
        const auto start = Clock::now();
        auto heldSince = start;
        int value = (int) std::lround (host->getLatency());
        // If the figure changes 50 ms in, the hold restarts and the loop ends near 250 ms; if it
        // keeps changing, the 2 s cap returns the latest value.
        while (Clock::now() - heldSince < std::chrono::milliseconds (200)
               && Clock::now() - start < std::chrono::seconds (2))
        {
            // The silent blocks go through process, so they also count toward the level and any
            // capture.
            process (silence.data(), silence.data(), block);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            const int now = (int) std::lround (host->getLatency());
            if (now != value)
            {
                value = now;
                heldSince = Clock::now();
            }
        }
        return value;
    }

private:
    std::string bundle, uri;
    Values controls, parameters;
    std::unique_ptr<lv2host::Host> host;
    int block = 256;
    juce::AudioBuffer<float> out;
};

//==============================================================================
/** A configuration that cannot run here; prepare() says why. */
class Unavailable : public Subject
{
public:
    explicit Unavailable (std::string why) : reason (std::move (why)) {}
    std::string prepare (double, int) override { return reason; }
    // Only the reason matters; process returns zero times and adds no output, so the level stays
    // at -200 dB.
    int getBlockSize() const override { return 256; }
    Timing process (const float*, const float*, int) override { return {}; }
    int getLatencySamples() override { return -1; }

private:
    std::string reason;
};

/** The first of the usual LV2 directories that has the bundle, or "". */
std::string systemBundle (const std::string& name)
{
    // The directories are tried in this order and the first match wins.
    for (const char* dir : { "/usr/lib/lv2", "/usr/lib/x86_64-linux-gnu/lv2", "/usr/local/lib/lv2" })
        if (fs::is_directory (fs::path (dir) / name))
            return (fs::path (dir) / name).string();
    return {};
}

bool readFile (const fs::path& path, std::string& text)
{
    // Reads the whole file in binary, so line endings are kept as they are.
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool writeFile (const fs::path& path, const std::string& text)
{
    // Truncates any existing file; the result is the stream's state after the write.
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    return (bool) out;
}
} // namespace

//==============================================================================
std::string correctedRubberbandBundle (const std::string& dir, std::string& error)
{
    const auto source = systemBundle ("rubberband.lv2");
    if (source.empty())
    {
        error = "rubberband-lv2 is not installed (no rubberband.lv2 in the LV2 directories)";
        return {};
    }
    const fs::path target = fs::path (dir) / "rubberband.lv2";
    std::error_code ec;
    // An existing directory is fine: create_directories only sets an error when it cannot make the
    // path.
    fs::create_directories (target, ec);
    if (ec)
    {
        error = "cannot create " + target.string() + ": " + ec.message();
        return {};
    }

    // The library registers its R3 plug-ins under the -r3 namespace; the package's
    // turtle files name them r3mono / r3stereo in the R2 namespace.
    const std::regex r3mono ("rubberband:r3mono\\b"), r3stereo ("rubberband:r3stereo\\b");
    // Both turtle files are copied with the two names rewritten; the \b stops a longer name that
    // starts with r3mono or r3stereo from matching. Any read or write failure ends the call with
    // an empty path.
    for (const char* name : { "manifest.ttl", "lv2-rubberband.ttl" })
    {
        std::string text;
        if (! readFile (fs::path (source) / name, text))
        {
            error = "cannot read " + (fs::path (source) / name).string();
            return {};
        }
        text = std::regex_replace (text, r3mono, "<http://breakfastquay.com/rdf/lv2-rubberband-r3#mono>");
        text = std::regex_replace (text, r3stereo, "<http://breakfastquay.com/rdf/lv2-rubberband-r3#stereo>");
        if (! writeFile (target / name, text))
        {
            error = "cannot write " + (target / name).string();
            return {};
        }
    }

    const auto binary = target / "lv2-rubberband.so";
    // Any link left by an earlier call is removed first, since create_symlink fails when the path
    // exists; the error code is then reused for the link.
    fs::remove (binary, ec);
    fs::create_symlink (fs::path (source) / "lv2-rubberband.so", binary, ec);
    if (ec)
    {
        error = "cannot link " + binary.string() + ": " + ec.message();
        return {};
    }
    // The returned directory is what the rubberband rows load their plug-ins from.
    return target.string();
}

std::vector<Configuration> makeConfigurations (const std::string& peerWorkDir)
{
    // Each row takes ownership of its subject, and rows keep the order of the add calls.
    std::vector<Configuration> rows;
    auto add = [&rows] (std::string name, std::unique_ptr<Subject> s) {
        rows.push_back ({ std::move (name), std::move (s) });
    };

    drvl::OctaveSettings clean;
    clean.type = 0;
    clean.down = 0.8f;
    clean.up = 0.6f;
    drvl::OctaveSettings pedal = clean;
    pedal.type = 1;
    pedal.grit = 0.5f;
    // idle is CLEAN with both octave levels at zero, the drain target for the idle-voices row.
    drvl::OctaveSettings idle = clean;
    idle.down = 0.0f;
    idle.up = 0.0f;

    // Bundle and URI come from build-time macros.
    const std::string ours = DRVL_LV2_BUNDLE, ourUri = DRVL_LV2_URI;
    // Our own rows set no control ports; all their settings go as patch parameters.
    const Lv2Subject::Values cleanParams { { "type", 0.0f }, { "down", 0.8f }, { "up", 0.6f } };
    const Lv2Subject::Values pedalParams { { "type", 1.0f }, { "down", 0.8f }, { "up", 0.6f }, { "grit", 0.5f } };

    // CLEAN's shifters alone and its idle voices run right after CLEAN in each round,
    // since the frame-overhead and idle figures are ratios to it.
    add ("ours CLEAN", std::make_unique<EngineSubject> (clean));
    add ("ours CLEAN shifters alone", std::make_unique<ShiftersSubject>());
    add ("ours CLEAN idle voices", std::make_unique<EngineSubject> (clean, &idle));
    add ("ours CLEAN (LV2)", std::make_unique<Lv2Subject> (ours, ourUri, Lv2Subject::Values {}, cleanParams));
    add ("ours PEDAL", std::make_unique<EngineSubject> (pedal));
    add ("ours PEDAL (LV2)", std::make_unique<Lv2Subject> (ours, ourUri, Lv2Subject::Values {}, pedalParams));

    std::string error;
    // Built once; if it fails, each of the four rubberband rows becomes Unavailable with the same
    // reason, so the table keeps its rows.
    const auto rubberband = correctedRubberbandBundle (peerWorkDir, error);
    const std::pair<const char*, const char*> engines[] = {
        { "R2", "http://breakfastquay.com/rdf/lv2-rubberband#mono" },
        { "R3", "http://breakfastquay.com/rdf/lv2-rubberband-r3#mono" },
    };
    // "wetdry" 0 is the fully shifted signal (1 passes the input through unchanged).
    for (const auto& [engine, uri] : engines)
        for (float octaves : { -1.0f, 1.0f })
        {
            // Names such as "rubberband R3 mono -1 oct".
            const auto name = std::string ("rubberband ") + engine + " mono " + (octaves < 0 ? "-1" : "+1") + " oct";
            if (rubberband.empty())
                add (name, std::make_unique<Unavailable> (error));
            else
                add (name, std::make_unique<Lv2Subject> (rubberband, uri,
                                                         Lv2Subject::Values { { "octaves", octaves }, { "semitones", 0.0f },
                                                                              { "cents", 0.0f }, { "wetdry", 0.0f } }));
        }

    // Missing guitarix bundles also become placeholder rows rather than dropped rows.
    const auto oc2 = systemBundle ("gx_oc_2.lv2");
    if (oc2.empty())
        add ("guitarix gx_oc_2", std::make_unique<Unavailable> ("guitarix-lv2 is not installed (no gx_oc_2.lv2)"));
    else
        add ("guitarix gx_oc_2", std::make_unique<Lv2Subject> (oc2, "http://guitarix.sourceforge.net/plugins/gx_oc_2_#_oc_2_",
                                                              Lv2Subject::Values {}));

    // OCTAVE 2 = "octavedown", LATENCY 0 = "highquality"; fully wet.
    const auto detune = systemBundle ("gx_detune.lv2");
    if (detune.empty())
        add ("guitarix gx_detune -1 oct HQ", std::make_unique<Unavailable> ("guitarix-lv2 is not installed (no gx_detune.lv2)"));
    else
        add ("guitarix gx_detune -1 oct HQ",
             std::make_unique<Lv2Subject> (detune, "http://guitarix.sourceforge.net/plugins/gx_detune_#_detune_",
                                           Lv2Subject::Values { { "OCTAVE", 2.0f }, { "LATENCY", 0.0f },
                                                                { "WET", 100.0f }, { "DRY", 0.0f } }));
    // Twelve rows: six of ours, four rubberband and two guitarix.
    return rows;
}
} // namespace compare
