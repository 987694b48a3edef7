// dravel-compare: our engine against other octave plug-ins, in one run. Every
// configuration plays the same three inputs (pink noise, a bass sine, a chord) at
// 48 kHz in blocks of 256; only the DSP call of each block is timed.
//
//   dravel-compare [--seconds N] [--runs N] [--only TEXT] [--csv FILE] [--editor FILE]
//
// --only keeps the configurations whose name contains TEXT (repeatable); --editor
// reads the output of dravel-editor-cpu for the editor lines of the checklist.
// scripts/compare installs the peers, builds, and runs both.
#include "Inputs.h"
#include "support/Signals.h"
#include "Subjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Every figure below, including the 5.33 ms block budget (256 / 48000) and sample counts such as
// the 2880-sample 60 ms latency limit, is derived from this rate.
constexpr double rate = 48000.0;
constexpr int hostBlock = 256;

// Defaults give five runs of 60 s per input; parseOptions overwrites a field only when its option
// appears, and the last --csv or --editor given wins.
struct Options
{
    double seconds = 60.0;
    int runs = 5;
    std::vector<std::string> only;
    std::string csv, editor;
};

const char* usage = "usage: dravel-compare [--seconds N] [--runs N] [--only TEXT]... [--csv FILE] [--editor FILE]\n";

// Accepts text only when strtod consumes all of it and yields a finite value, so "12abc", "inf"
// and "nan" are refused, while "2.0" passes and is later judged as a whole number.
bool parseNumber (const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite (value);
}

/** Reads the command line; an error message when it is not usable. */
std::string parseOptions (int argc, char* argv[], Options& o)
{
    // Every option takes the following argument as its value, even when that argument itself
    // starts with "--".
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // "help" is a sentinel that main checks before treating any non-empty return as an error.
        if (arg == "--help" || arg == "-h")
            return "help";
        const bool known = arg == "--seconds" || arg == "--runs" || arg == "--only" || arg == "--csv" || arg == "--editor";
        if (! known)
            return "unknown option \"" + arg + "\"";
        // A trailing option with no value fails here, before argv[++i] could read past the end.
        if (i + 1 >= argc)
            return arg + " needs a value";
        const std::string value = argv[++i];
        double number = 0.0;
        if (arg == "--seconds")
        {
            if (! parseNumber (value, number) || number < 0.1 || number > 3600.0)
                return "--seconds takes a number of seconds from 0.1 to 3600, not \"" + value + "\"";
            o.seconds = number;
        }
        else if (arg == "--runs")
        {
            // The floor test rejects fractions, so "2.5" fails and "2.0" is accepted as 2 runs.
            if (! parseNumber (value, number) || number != std::floor (number) || number < 1 || number > 100)
                return "--runs takes a whole number from 1 to 100, not \"" + value + "\"";
            o.runs = (int) number;
        }
        else if (arg == "--only")
        {
            if (value.empty())
                return "--only needs a non-empty name fragment";
            o.only.push_back (value);
        }
        else if (arg == "--csv")
            o.csv = value;
        else
            o.editor = value;
    }
    // An empty string signals success.
    return {};
}

//==============================================================================
struct Result
{
    // unavailable holds the reason prepare gave; an empty string means the configuration can run.
    std::string name, unavailable;
    // runRtf and runCpuRtf hold one value per run; the block vectors gather every timed block of
    // every run and input, and are sorted in place before percentiles are taken.
    std::vector<double> runRtf, runCpuRtf, blockSeconds, blockCpuSeconds;
    // block starts at the host block and is replaced by the subject's own block size after
    // prepare; latency stays -1 until it is read after warm-up, and -1 marks it as unreported.
    int block = hostBlock, latency = -1;
    // -200 dB is the floor used for silence or no measurement, matching what toneDb returns for an
    // empty capture.
    double levelDb = -200.0;
    double sineDb[3] { -200.0, -200.0, -200.0 }; // 55, 110 and 220 Hz in the output for the 110 Hz sine
    // These summaries are filled only for available configurations, after all runs; unavailable
    // ones keep the zeros.
    double medianRtf = 0, p99 = 0, p999 = 0, max = 0;
    double medianCpuRtf = 0, p999Cpu = 0;

    bool available() const { return unavailable.empty(); }
    // Seconds of audio in one block, e.g. 256 / 48000 = 5.33 ms; block times are shown as a share
    // of this.
    double budget() const { return block / rate; }
};

// Takes its argument by value so sorting leaves the caller's vector intact; e.g. {3, 1, 2, 4}
// sorts to 1, 2, 3, 4 and gives 2.5.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

/** The smallest value that at least the share q of the sorted values do not exceed. */
double percentile (const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0.0;
    // Nearest-rank method: for q = 0.5 over 10 values, rank is 5 and index 4 is returned; rank 0
    // maps to the first value and the min keeps q above 1 inside the vector.
    const auto rank = (size_t) std::ceil (q * (double) sorted.size());
    return sorted[std::min (sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

/** Plays an input through a subject in its block size; with record set, adds each
    block's DSP time to the result and returns the summed times. */
compare::Timing play (compare::Subject& s, const compare::Input& in, int numSamples, Result* record)
{
    // Each subject runs in its own block size rather than the host's, so block timings are per
    // subject block.
    const int block = s.getBlockSize();
    compare::Timing total;
    for (int pos = 0; pos < numSamples; pos += block)
    {
        // The last block is shortened to what remains, e.g. 1000 samples in blocks of 256 end with
        // a block of 232.
        const int n = std::min (block, numSamples - pos);
        const auto t = s.process (in.left.data() + pos, in.right.data() + pos, n);
        // Warm-up passes nullptr, so their blocks are neither kept nor summed and the returned
        // Timing stays zero.
        if (record != nullptr)
        {
            record->blockSeconds.push_back (t.wall);
            record->blockCpuSeconds.push_back (t.cpu);
            total.wall += t.wall;
            total.cpu += t.cpu;
        }
    }
    return total;
}

/** Level in dBFS of a sine at freq in x. */
double toneDb (const std::vector<float>& x, double freq)
{
    // An empty capture gives -200 dB without calling the analysis.
    return x.empty() ? -200.0 : signals::toDb (signals::amplitudeAt (x.data(), (int) x.size(), freq, rate));
}

/** The machine's 1-minute load average, or "" where there is none to read. */
std::string loadAverage()
{
    // Where the file cannot be opened, the extraction fails, first stays empty, and main leaves
    // out the load line.
    std::ifstream in ("/proc/loadavg");
    std::string first;
    in >> first;
    return first;
}

std::string fixed (double v, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, v);
    return text;
}

// Right-aligns by default and left-aligns with left set; text already as wide as width is returned
// whole, so a long name pushes the rest of its row to the right.
std::string pad (const std::string& s, size_t width, bool left = false)
{
    if (s.size() >= width)
        return s;
    return left ? s + std::string (width - s.size(), ' ') : std::string (width - s.size(), ' ') + s;
}

//==============================================================================
/** Figures from dravel-editor-cpu's table: % of a core by scale and state. */
struct EditorFigures
{
    std::map<std::pair<int, std::string>, double> percentOfCore;
    std::string error;

    // A missing (scale, state) pair gives nullopt, which the editor checks turn into SKIP.
    std::optional<double> get (int scale, const std::string& state) const
    {
        const auto it = percentOfCore.find ({ scale, state });
        return it == percentOfCore.end() ? std::nullopt : std::optional<double> (it->second);
    }
};

// On an unreadable file or one without matching rows, error is set and the map is left empty.
EditorFigures readEditorFigures (const std::string& path)
{
    EditorFigures f;
    std::ifstream in (path);
    if (! in)
    {
        f.error = "cannot read " + path;
        return f;
    }
    // "scale  state    ms per s   % of a core   ticks per s" rows, e.g. " 100 %  idle  0.05  0.005  0.0"
    // and one "bare" row: an empty JUCE window, the framework's own share.
    const std::regex row (R"(^\s*(\d+) %\s+(idle|playing|bare)\s+([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\s*(\(.*\))?$)");
    std::string line;
    while (std::getline (in, line))
    {
        // Only rows matching the pattern count: scale, state and three numbers, optionally
        // followed by a parenthesised remark; the fourth group, the "% of a core" column, is kept,
        // and a repeated scale and state overwrites the earlier figure.
        std::smatch m;
        if (std::regex_match (line, m, row))
            f.percentOfCore[{ std::stoi (m[1]), m[2] }] = std::stod (m[4]);
    }
    if (f.percentOfCore.empty())
        f.error = path + " has no figures from dravel-editor-cpu";
    return f;
}

//==============================================================================
class Checklist
{
public:
    // An empty pass means the check could not be judged and is printed as SKIP; false is MISS, not
    // a failure of the program.
    void check (const std::string& what, std::optional<bool> pass, const std::string& detail)
    {
        const char* mark = ! pass.has_value() ? "SKIP" : (*pass ? "PASS" : "MISS");
        std::cout << "  " << mark << "  " << what << (detail.empty() ? "" : "  (" + detail + ")") << "\n";
        // Exactly one of the three counters grows per check.
        passes += pass.has_value() && *pass;
        misses += pass.has_value() && ! *pass;
        skips += ! pass.has_value();
    }

    void summary() const
    {
        std::cout << "  " << passes << " pass, " << misses << " miss, " << skips << " skipped\n";
    }

private:
    int passes = 0, misses = 0, skips = 0;
};
} // namespace

int main (int argc, char* argv[])
{
    Options options;
    const auto problem = parseOptions (argc, argv, options);
    if (problem == "help")
    {
        std::cout << usage;
        return 0;
    }
    if (! problem.empty())
    {
        std::cerr << "dravel-compare: " << problem << "\n" << usage;
        return 2;
    }

    // 60 s gives 2,880,000 samples per input.
    const int numSamples = (int) std::lround (options.seconds * rate);
    // At most one second of untimed warm-up per input, and never more than the input itself.
    const int warmUpSamples = std::min (numSamples, (int) rate);
    const std::vector<compare::Input> inputs { compare::pinkNoise (rate, numSamples), compare::bassSine (rate, numSamples),
                                               compare::chord (rate, numSamples) };

    auto configurations = compare::makeConfigurations (DRVL_COMPARE_WORK_DIR);
    std::vector<Result> results;
    std::vector<compare::Subject*> subjects;
    for (auto& c : configurations)
    {
        // With no --only every configuration runs; otherwise a name is kept when any fragment is a
        // substring of it.
        const bool picked = options.only.empty()
                         || std::any_of (options.only.begin(), options.only.end(),
                                         [&] (const std::string& s) { return c.name.find (s) != std::string::npos; });
        if (! picked)
            continue;
        Result r;
        r.name = c.name;
        std::cerr << "preparing " << c.name << "\n";
        // A configuration that fails to prepare is still kept, so the table lists it as not
        // available with the reason.
        r.unavailable = c.subject->prepare (rate, hostBlock);
        if (r.available())
        {
            r.block = c.subject->getBlockSize();
            // Reserved up front so that growing the vectors does not fall inside the timed loop;
            // e.g. 5 runs × 3 inputs × (2880000 / 256 + 1) = 168,765 entries.
            r.blockSeconds.reserve ((size_t) options.runs * inputs.size() * (size_t) (numSamples / r.block + 1));
            r.blockCpuSeconds.reserve (r.blockSeconds.capacity());
        }
        results.push_back (std::move (r));
        // subjects is indexed alongside results by k; the pointers come from configurations, which
        // lives until main returns.
        subjects.push_back (c.subject.get());
    }
    if (results.empty())
    {
        std::cerr << "dravel-compare: no configuration matches --only\n";
        return 2;
    }

    // Read before the runs and again when the table prints, to show whether the machine's load
    // changed during the measurement.
    const auto loadBefore = loadAverage();

    // The runs go round all configurations in turn, so a change in the machine's
    // load falls on all of them alike rather than on one.
    std::vector<bool> warmedUp (results.size(), false);
    for (int run = 0; run < options.runs; ++run)
    {
        std::cerr << "run " << run + 1 << " of " << options.runs << "\n";
        for (size_t k = 0; k < results.size(); ++k)
        {
            auto& r = results[k];
            if (! r.available())
                continue;
            compare::Timing dsp;
            double audio = 0.0;
            for (const auto& in : inputs)
            {
                // Each input is preceded by untimed warm-up on every run, so the timed blocks
                // start from a settled subject.
                play (*subjects[k], in, warmUpSamples, nullptr);
                // One second of the sine's output (from its middle, or 1 s in) shows
                // what each configuration makes of it.
                const bool sine = &in == &inputs[1] && run == 0;
                // For 60 s this skips 48000 samples; for 0.1 s (4800 samples) it skips 2400.
                const int skip = std::min (numSamples / 2, (int) rate);
                if (sine)
                    subjects[k]->startCapture (skip, std::min ((int) rate, numSamples - skip) / 1000 * 1000);
                // Done once per subject, after the first warm-up of the first run, so latency is
                // read and the level meter is reset before any timed audio.
                if (! warmedUp[k])
                {
                    subjects[k]->afterWarmUp();
                    r.latency = subjects[k]->getLatencySamples();
                    subjects[k]->resetLevel();
                    warmedUp[k] = true;
                }
                // Only this pass is recorded in r's block times and summed into the run's DSP
                // time.
                const auto t = play (*subjects[k], in, numSamples, &r);
                dsp.wall += t.wall;
                dsp.cpu += t.cpu;
                if (sine)
                {
                    const auto& captured = subjects[k]->getCapture();
                    r.sineDb[0] = toneDb (captured, 55.0);
                    r.sineDb[1] = toneDb (captured, 110.0);
                    r.sineDb[2] = toneDb (captured, 220.0);
                    // A zero-length capture stops capturing, so the later inputs and runs are not
                    // collected.
                    subjects[k]->startCapture (0, 0);
                }
                // Audio seconds across the three inputs, e.g. 180 s per run at 60 s each.
                audio += numSamples / rate;
            }
            // RTF is audio seconds per second of DSP time; 180 s played in 2 s gives 90. A zero
            // time yields 0 rather than a division by zero.
            r.runRtf.push_back (dsp.wall > 0.0 ? audio / dsp.wall : 0.0);
            r.runCpuRtf.push_back (dsp.cpu > 0.0 ? audio / dsp.cpu : 0.0);
            // Overwritten every run, so the figure kept is the one read after the last run.
            r.levelDb = subjects[k]->getOutputLevelDb();
        }
    }

    for (auto& r : results)
    {
        if (! r.available())
            continue;
        r.medianRtf = median (r.runRtf);
        std::sort (r.blockSeconds.begin(), r.blockSeconds.end());
        // Both percentiles and the maximum pool the blocks of all runs and inputs, not the blocks
        // of one run.
        r.p99 = percentile (r.blockSeconds, 0.99);
        r.p999 = percentile (r.blockSeconds, 0.999);
        r.max = r.blockSeconds.empty() ? 0.0 : r.blockSeconds.back();
        r.medianCpuRtf = median (r.runCpuRtf);
        std::sort (r.blockCpuSeconds.begin(), r.blockCpuSeconds.end());
        r.p999Cpu = percentile (r.blockCpuSeconds, 0.999);
    }

    // The table.
    std::cout << "\nOctave plug-ins compared: " << options.seconds << " s each of " << inputs[0].name << " (-18 dBFS RMS), "
              << inputs[1].name << " and " << inputs[2].name << " (-12 dBFS peak), " << (int) rate << " Hz, blocks of "
              << hostBlock << " (budget " << fixed (1000.0 * hostBlock / rate, 2) << " ms); " << options.runs
              << " runs, median RTF; block times over all blocks of all runs.\n"
              << "Mono peers play the left channel; the shifters run in their own block size.\n";
    // Omitted where /proc/loadavg could not be read.
    if (! loadBefore.empty())
        std::cout << "Load average (1 min) before / after the runs: " << loadBefore << " / " << loadAverage() << " on "
                  << std::thread::hardware_concurrency() << " cores.\n";
    std::cout << "\n";
    std::cout << pad ("configuration", 30, true) << pad ("RTF", 8) << pad ("block", 7) << pad ("p99 ms", 9) << pad ("%", 6)
              << pad ("p99.9 ms", 10) << pad ("%", 6) << pad ("max ms", 9) << pad ("%", 7) << pad ("latency", 16) << pad ("cpu p99.9", 10) << pad ("out dB", 8) << "  sine in: 55/110/220 Hz out dB\n";
    for (const auto& r : results)
    {
        std::cout << pad (r.name, 30, true);
        if (! r.available())
        {
            std::cout << "not available: " << r.unavailable << "\n";
            continue;
        }
        const double b = r.budget();
        // Each % column divides a block time by the subject's own block budget, which differs from
        // the host's when the subject's block size differs.
        std::cout << pad (fixed (r.medianRtf, 1), 8) << pad (std::to_string (r.block), 7) << pad (fixed (r.p99 * 1000, 3), 9)
                  << pad (fixed (100 * r.p99 / b, 1), 6) << pad (fixed (r.p999 * 1000, 3), 10) << pad (fixed (100 * r.p999 / b, 1), 6)
                  << pad (fixed (r.max * 1000, 3), 9) << pad (fixed (100 * r.max / b, 1), 7)
                  << pad (r.latency < 0 ? std::string ("-") : std::to_string (r.latency) + " / " + fixed (1000.0 * r.latency / rate, 1) + " ms", 16)
                  << pad (fixed (r.p999Cpu * 1000, 3), 10) << pad (fixed (r.levelDb, 1), 8) << "  " << fixed (r.sineDb[0], 0) << " / " << fixed (r.sineDb[1], 0) << " / "
                  << fixed (r.sineDb[2], 0) << "\n";
    }
    std::cout << "(% = share of the block's budget; latency in samples / ms as each reports it; cpu p99.9 =\n"
                 " the same percentile of the thread's CPU time per block, in ms, which leaves out preemption;\n"
                 " out dB = RMS of the first output channel over the timed audio, dBFS; the last column: levels\n"
                 " at the octave down, the input and the octave up for the 110 Hz sine (-12 dBFS) in)\n";

    if (! options.csv.empty())
    {
        // The file is replaced, not appended to.
        std::ofstream csv (options.csv);
        csv << "configuration,available,median_rtf,run_rtfs,block,p99_ms,p999_ms,max_ms,budget_ms,latency_samples,cpu_median_rtf,cpu_p999_ms,output_db,sine_55_db,sine_110_db,sine_220_db,note\n";
        for (const auto& r : results)
        {
            std::string runs;
            // The per-run RTFs are joined with ';' so they stay in a single CSV field.
            for (double v : r.runRtf)
                runs += (runs.empty() ? "" : ";") + fixed (v, 3);
            std::string note = r.unavailable;
            // Double quotes in the reason become single quotes, so the quoted note field cannot be
            // ended early.
            std::replace (note.begin(), note.end(), '"', '\'');
            csv << "\"" << r.name << "\"," << (r.available() ? 1 : 0) << "," << fixed (r.medianRtf, 3) << "," << runs << ","
                << r.block << "," << fixed (r.p99 * 1000, 4) << "," << fixed (r.p999 * 1000, 4) << "," << fixed (r.max * 1000, 4)
                << "," << fixed (1000.0 * r.budget(), 4) << "," << r.latency << "," << fixed (r.medianCpuRtf, 3) << "," << fixed (r.p999Cpu * 1000, 4) << "," << fixed (r.levelDb, 2) << "," << fixed (r.sineDb[0], 1) << ","
                << fixed (r.sineDb[1], 1) << "," << fixed (r.sineDb[2], 1) << ",\"" << note << "\"\n";
        }
        // Checked after all writes, so a failure to open or to write is reported the same way.
        if (! csv)
            std::cerr << "dravel-compare: could not write " << options.csv << "\n";
    }

    // Returns only available results, so a null pointer means either not run or not available; why
    // tells the two apart.
    auto find = [&] (const std::string& name) -> const Result* {
        for (const auto& r : results)
            if (r.name == name && r.available())
                return &r;
        return nullptr;
    };
    auto why = [&] (const std::string& name) -> std::string {
        for (const auto& r : results)
            if (r.name == name)
                return r.available() ? std::string() : name + " not available";
        return name + " not run";
    };

    const auto* clean = find ("ours CLEAN");
    const auto* cleanLv2 = find ("ours CLEAN (LV2)");
    const auto* pedal = find ("ours PEDAL");
    const auto* pedalLv2 = find ("ours PEDAL (LV2)");
    const auto* idle = find ("ours CLEAN idle voices");
    const auto* shifters = find ("ours CLEAN shifters alone");
    const auto* r3down = find ("rubberband R3 mono -1 oct");
    const auto* r2down = find ("rubberband R2 mono -1 oct");
    const auto* oc2 = find ("guitarix gx_oc_2");

    // Ratios. A configuration's cost per audio second is 1 / RTF. Each ratio is the
    // median of the ratios within each run, so that a slow drift in the machine's
    // speed between runs cancels out.
    auto paired = [] (const Result& a, const Result& b) {
        // Without one ratio per run on each side, this falls back to dividing the medians.
        if (a.runRtf.size() != b.runRtf.size() || a.runRtf.empty())
            return a.medianRtf / b.medianRtf;
        std::vector<double> r;
        for (size_t i = 0; i < a.runRtf.size(); ++i)
            r.push_back (b.runRtf[i] > 0.0 ? a.runRtf[i] / b.runRtf[i] : 0.0);
        return median (r);
    };
    std::cout << "\nRatios (median over the runs of each run's ratio)\n";
    auto ratio = [&] (const std::string& what, const Result* a, const Result* b, const std::string& bName) {
        if (a != nullptr && b != nullptr)
            std::cout << "  " << what << ": " << fixed (paired (*a, *b), 2) << " x\n";
        else
            std::cout << "  " << what << ": -  (" << (a == nullptr ? why ("ours CLEAN") : why (bName)) << ")\n";
    };
    ratio ("CLEAN RTF / rubberband R3 mono -1 oct RTF", clean, r3down, "rubberband R3 mono -1 oct");
    ratio ("CLEAN RTF / rubberband R2 mono -1 oct RTF", clean, r2down, "rubberband R2 mono -1 oct");
    // Printed only when both are present; unlike the ratio lines it prints nothing when either is
    // missing.
    if (pedal != nullptr && oc2 != nullptr)
        std::cout << "  PEDAL RTF / gx_oc_2 RTF: " << fixed (paired (*pedal, *oc2), 2) << " x\n";
    ratio ("CLEAN (LV2) RTF / CLEAN in-process RTF", cleanLv2, clean, "ours CLEAN");
    ratio ("PEDAL (LV2) RTF / PEDAL in-process RTF", pedalLv2, pedal, "ours PEDAL");

    std::optional<double> share, idleCost;
    if (clean != nullptr && shifters != nullptr)
    {
        // Cost is 1 / RTF, so CLEAN's RTF over the shifters' RTF is the shifters' cost over
        // CLEAN's: RTFs 90 and 100 give 0.9, a 90 % share and 10 % overhead.
        share = paired (*clean, *shifters);
        std::cout << "  shifters' share of CLEAN's time: " << fixed (100 * *share, 1) << " %, frame overhead "
                  << fixed (100 * (1 - *share), 1) << " %\n";
    }
    if (clean != nullptr && idle != nullptr)
    {
        // In the same way, this is the idle-voices configuration's cost as a fraction of CLEAN's.
        idleCost = paired (*clean, *idle);
        std::cout << "  idle voices' cost / CLEAN's cost: " << fixed (100 * *idleCost, 1) << " %\n";
    }

    // Goals.
    std::cout << "\nGoals\n";
    Checklist goals;
    // Collects the reason for each missing result, joined by "; ", so an empty string means every
    // named result is available.
    auto need = [&] (std::initializer_list<std::pair<const Result*, const char*>> rows) {
        std::string missing;
        for (const auto& [r, name] : rows)
            if (r == nullptr)
                missing += (missing.empty() ? "" : "; ") + why (name);
        return missing;
    };
    {
        const auto m = need ({ { clean, "ours CLEAN" }, { r3down, "rubberband R3 mono -1 oct" } });
        // The dereferences are only evaluated when m is empty, that is when both results exist.
        goals.check ("CLEAN RTF >= rubberband R3 mono octave down RTF",
                     m.empty() ? std::optional<bool> (paired (*clean, *r3down) >= 1.0) : std::nullopt,
                     m.empty() ? fixed (clean->medianRtf, 1) + " vs " + fixed (r3down->medianRtf, 1) + ", "
                                     + fixed (paired (*clean, *r3down), 2) + " x"
                               : m);
    }
    {
        const auto m = need ({ { clean, "ours CLEAN" }, { shifters, "ours CLEAN shifters alone" } });
        // share exists exactly when both results do, so m is used only when it holds the reason.
        goals.check ("frame overhead (1 - shifters' share of CLEAN) < 5 %",
                     share ? std::optional<bool> (1 - *share < 0.05) : std::nullopt,
                     share ? fixed (100 * (1 - *share), 1) + " %" : m);
    }
    {
        // Half the 5.33 ms budget, shown as 2.67 ms.
        const double limit = 0.5 * hostBlock / rate;
        const auto m = need ({ { clean, "ours CLEAN" } });
        goals.check ("CLEAN p99.9 block time < half the budget (" + fixed (1000 * limit, 2) + " ms)",
                     clean ? std::optional<bool> (clean->p999 < limit) : std::nullopt,
                     clean ? fixed (1000 * clean->p999, 3) + " ms; on the thread's CPU clock " + fixed (1000 * clean->p999Cpu, 3) + " ms" : m);
    }
    {
        const auto m = need ({ { clean, "ours CLEAN" } });
        goals.check ("CLEAN latency <= 60 ms",
                     clean ? std::optional<bool> (clean->latency >= 0 && clean->latency <= 0.060 * rate) : std::nullopt,
                     clean ? std::to_string (clean->latency) + " samples, " + fixed (1000.0 * clean->latency / rate, 1) + " ms" : m);
    }
    {
        auto m = need ({ { clean, "ours CLEAN" }, { r3down, "rubberband R3 mono -1 oct" } });
        // Without a reported rubberband latency there is nothing to compare against, so the check
        // is skipped with this reason.
        if (m.empty() && r3down->latency < 0)
            m = "rubberband R3 reports no latency";
        goals.check ("CLEAN latency < rubberband R3 mono octave down's reported latency",
                     m.empty() ? std::optional<bool> (clean->latency < r3down->latency) : std::nullopt,
                     m.empty() ? std::to_string (clean->latency) + " vs " + std::to_string (r3down->latency) + " samples" : m);
    }
    {
        const auto m = need ({ { pedal, "ours PEDAL" }, { oc2, "guitarix gx_oc_2" } });
        goals.check ("PEDAL RTF >= 2 x gx_oc_2 RTF",
                     m.empty() ? std::optional<bool> (paired (*pedal, *oc2) >= 2.0) : std::nullopt,
                     m.empty() ? fixed (pedal->medianRtf, 1) + " vs " + fixed (oc2->medianRtf, 1) + ", "
                                     + fixed (paired (*pedal, *oc2), 2) + " x"
                               : m);
    }
    {
        const auto m = need ({ { clean, "ours CLEAN" }, { idle, "ours CLEAN idle voices" } });
        goals.check ("idle voices < 5 % of CLEAN's cost", idleCost ? std::optional<bool> (*idleCost < 0.05) : std::nullopt,
                     idleCost ? fixed (100 * *idleCost, 1) + " %" : m);
    }

    // Without --editor the error text alone is set, so every editor check below is skipped with
    // that text as its detail.
    const EditorFigures editor = options.editor.empty() ? EditorFigures { {}, "no --editor figures" }
                                                        : readEditorFigures (options.editor);
    // All cells must be under the limit to pass; the first missing figure makes the whole check a
    // SKIP.
    auto editorCheck = [&] (const std::string& what, std::initializer_list<std::pair<int, const char*>> cells, double limit) {
        std::optional<bool> pass;
        std::string detail;
        for (const auto& [scale, state] : cells)
        {
            const auto v = editor.get (scale, state);
            if (! v)
            {
                pass.reset();
                // The file-level error, when there is one, takes precedence over the missing cell
                // as the reason.
                detail = editor.error.empty() ? "no figure for " + std::to_string (scale) + " % " + state : editor.error;
                break;
            }
            // value_or(true) lets the first cell start the conjunction; later cells can only turn
            // a pass into a miss.
            pass = pass.value_or (true) && *v < limit;
            detail += (detail.empty() ? "" : ", ") + std::to_string (scale) + " % " + state + " " + fixed (*v, 3) + " %";
        }
        goals.check (what, pass, detail);
    };
    editorCheck ("editor < 2 % of a core at 100 % (playing)", { { 100, "playing" } }, 2.0);
    editorCheck ("editor < 4 % of a core at 200 % (playing)", { { 200, "playing" } }, 4.0);
    editorCheck ("editor idle < 0.2 % of a core", { { 100, "idle" }, { 200, "idle" } }, 0.2);
    goals.summary();
    // Printed only when the file held a "bare" row at 100 %.
    if (const auto bare = editor.get (100, "bare"))
        std::cout << "  (an empty JUCE window with a tooltip window, idle, costs " << fixed (*bare, 3)
                  << " % of a core here: the framework's own timers, which every JUCE editor pays)\n";

    std::cout << "\nPeers' p99.9 block time against the budget\n";
    for (const auto& r : results)
    {
        // A starts-with test: configurations whose names begin with "ours" are left out of the
        // peers' list.
        if (r.name.rfind ("ours", 0) == 0)
            continue;
        if (! r.available())
            std::cout << "  " << pad (r.name, 30, true) << "not available\n";
        else
            std::cout << "  " << pad (r.name, 30, true) << fixed (1000 * r.p999, 3) << " ms = " << fixed (100 * r.p999 / r.budget(), 1)
                      << " % of " << fixed (1000 * r.budget(), 2) << " ms" << (r.p999 < r.budget() ? "" : "  (over budget)") << "\n";
    }
    return 0;
}
