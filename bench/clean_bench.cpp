// CPU cost, latency and octave onset delays of the CLEAN octaves, and the figures behind the choice of
// stretcher settings under the live-shifter layer.
#include <benchmark/benchmark.h>

#include "dsp/LiveShifter.h"
#include "dsp/OctaveEngine.h"
#include "dsp/RbVoice.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

std::vector<float> sines (std::initializer_list<double> freqs, int n, float amplitude)
{
    std::vector<float> x ((size_t) n, 0.0f);
    for (double f : freqs)
        for (int i = 0; i < n; ++i)
            x[(size_t) i] += amplitude * (float) std::sin (2.0 * pi * f * i / rate);
    return x;
}

double amplitudeAt (const std::vector<float>& x, int from, double freq)
{
    double re = 0.0, im = 0.0;
    const int n = (int) x.size() - from;
    for (int i = 0; i < n; ++i)
    {
        const double ph = 2.0 * pi * freq * i / rate;
        re += x[(size_t) (from + i)] * std::cos (ph);
        im -= x[(size_t) (from + i)] * std::sin (ph);
    }
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

double power (const std::vector<float>& x, int from)
{
    double s = 0.0;
    for (size_t i = (size_t) from; i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return s / (double) (x.size() - (size_t) from);
}

/** Frequency of the strongest component near f, by a fine scan of single-bin DFTs. */
double peakNear (const std::vector<float>& x, int from, double f)
{
    double best = f, bestA = 0.0;
    for (double g = f * 0.98; g <= f * 1.02; g += f * 0.0005)
    {
        const double a = amplitudeAt (x, from, g);
        if (a > bestA)
        {
            bestA = a;
            best = g;
        }
    }
    return best;
}

/** Runs a signal through a shifter at a fixed pitch scale, block by block. */
std::vector<float> shiftAll (drvl::LiveShifter& shifter, const std::vector<float>& in, double scale)
{
    shifter.reset();
    shifter.setPitchScale (scale);
    shifter.setFormantScale (1.0);
    const int b = shifter.getBlockSize();
    std::vector<float> out (in.size(), 0.0f);
    for (size_t pos = 0; pos + (size_t) b <= in.size(); pos += (size_t) b)
    {
        const float* i[1] { in.data() + pos };
        float* o[1] { out.data() + pos };
        shifter.shift (i, o);
    }
    return out;
}

/** Delay of the shifter at pitch 1.0: the lag of the largest cross-correlation. */
int delayAtUnity (drvl::LiveShifter& shifter)
{
    std::vector<float> noise (24000);
    juce::Random r (5);
    for (auto& v : noise)
        v = r.nextFloat() - 0.5f;
    const auto out = shiftAll (shifter, noise, 1.0);
    int best = 0;
    double bestSum = -1.0;
    for (int lag = 0; lag < 12000; ++lag)
    {
        double s = 0.0;
        for (int k = 12000; k < 24000; k += 2)
            s += (double) noise[(size_t) (k - lag)] * out[(size_t) k];
        if (s > bestSum)
        {
            bestSum = s;
            best = lag;
        }
    }
    return best;
}

struct Candidate
{
    const char* name;
    drvl::LiveShifter::StretcherSettings down, up;

    Candidate (const char* n, drvl::LiveShifter::StretcherSettings both) : name (n), down (both), up (both) {}
    Candidate (const char* n, drvl::LiveShifter::StretcherSettings d, drvl::LiveShifter::StretcherSettings u)
        : name (n), down (d), up (u) {}
};

std::vector<Candidate> candidates()
{
    using S = RubberBand::RubberBandStretcher;
    const int base = S::OptionProcessRealTime | S::OptionThreadingNever | S::OptionFormantPreserved | S::OptionChannelsTogether;
    const int r3Short = base | S::OptionEngineFiner | S::OptionWindowShort;
    return {
        { "R3 short, block 512, up resampled after the stretch (chosen)",
          drvl::LiveShifter::StretcherSettings::forOptions (0x11100000, 48000, 0.5),
          drvl::LiveShifter::StretcherSettings::forOptions (0x11100000, 48000, 2.0) },
        { "R3 short, block 512, both resampled as the library defaults", { r3Short, 512, 512 } },
        { "R3 short, block 256", { r3Short, 256, 256 } },
        { "R3 short, high quality, block 512", { r3Short | S::OptionPitchHighQuality, 512, 512 } },
        { "R3 short, high quality, block 256", { r3Short | S::OptionPitchHighQuality, 256, 256 } },
        { "R3 short, high consistency, block 256", { r3Short | S::OptionPitchHighConsistency, 256, 256 } },
        { "R3 standard, block 512", { base | S::OptionEngineFiner, 512, 512 } },
        { "R2 short, block 512", { base | S::OptionWindowShort, 512, 512 } },
        { "R2 standard, block 512", { base, 512, 512 } },
        { "R2 standard, high consistency, block 512", { base | S::OptionPitchHighConsistency, 512, 512 } },
    };
}
} // namespace

/** The whole CLEAN engine on stereo 48 kHz audio in blocks of 256, DOWN and UP on. */
static void CleanEngineStereo48kBlock256 (benchmark::State& state)
{
    drvl::OctaveEngine engine;
    drvl::OctaveSettings s;
    s.type = 0;
    s.down = 0.8f;
    s.up = 0.6f;
    s.dry = 1.0f;
    engine.prepare (rate, 256, s);

    const int block = 256;
    const auto music = sines ({ 196.0, 246.94, 293.66, 392.0 }, block * 64, 0.1f);
    juce::AudioBuffer<float> buffer (2, block);
    int pos = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, music.data() + pos, block);
        pos = (pos + block) % (int) music.size();
        engine.process (buffer, s);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Seconds of stereo audio per CPU second.
    state.counters["realtimeFactor"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                           benchmark::Counter::kIsRate);
    state.counters["latencySamples"] = engine.getLatencySamples();
    state.counters["latencyMs"] = 1000.0 * engine.getLatencySamples() / rate;
    // How much later than the voice latency an onset leaves each octave voice (the
    // engine aligns the octaves by these; cached, so this measures nothing again).
    const auto delays = drvl::measureOctaveDelaysAt (rate);
    state.counters["downOnsetDelaySamples"] = delays.down;
    state.counters["upOnsetDelaySamples"] = delays.up;
}
BENCHMARK (CleanEngineStereo48kBlock256)->Unit (benchmark::kMicrosecond)->MinTime (3.0);

/** One candidate stretcher setting: CPU of an octave-down and an octave-up shifter on
    mono 48 kHz audio, the delay at pitch 1.0, the pitch error of a 220 Hz sine's
    octaves, and how much of a chord's octave lands on its three shifted partials. */
static void CleanShifterCandidate (benchmark::State& state)
{
    const auto candidate = candidates()[(size_t) state.range (0)];
    state.SetLabel (candidate.name);
    auto logger = std::make_shared<drvl::QuietLogger>();
    drvl::LiveShifter downShifter (48000, 1, logger, candidate.down);
    drvl::LiveShifter upShifter (48000, 1, logger, candidate.up);

    // Quality, outside the timed loop.
    const int n = 96000, from = 48000;
    const auto sine = sines ({ 220.0 }, n, 0.25f);
    const double downHz = peakNear (shiftAll (downShifter, sine, 0.5), from, 110.0);
    const double upHz = peakNear (shiftAll (upShifter, sine, 2.0), from, 440.0);
    const auto chord = sines ({ 220.0, 277.18, 329.63 }, n, 0.12f);
    double partialShare = 0.0, shareByDirection[2] {};
    for (double ratio : { 0.5, 2.0 })
    {
        const auto out = shiftAll (ratio < 1.0 ? downShifter : upShifter, chord, ratio);
        double inPartials = 0.0;
        for (double f : { 220.0, 277.18, 329.63 })
            inPartials += std::pow (amplitudeAt (out, from, f * ratio), 2.0) / 2.0;
        const double share = inPartials / std::max (1.0e-12, power (out, from));
        shareByDirection[ratio < 1.0 ? 0 : 1] = share;
        partialShare += 0.5 * share;
    }
    const int delay = delayAtUnity (downShifter);

    downShifter.reset();
    upShifter.reset();
    downShifter.setPitchScale (0.5);
    upShifter.setPitchScale (2.0);
    const int b = downShifter.getBlockSize();
    const auto music = sines ({ 196.0, 246.94, 293.66 }, b * 64, 0.1f);
    std::vector<float> out ((size_t) b);
    int pos = 0;
    for (auto _ : state)
    {
        const float* i[1] { music.data() + pos };
        float* o[1] { out.data() };
        downShifter.shift (i, o);
        upShifter.shift (i, o);
        pos = (pos + b) % (int) music.size();
        benchmark::DoNotOptimize (out.data());
    }

    state.counters["monoRealtimeFactor"] = benchmark::Counter ((double) state.iterations() * b / rate,
                                                               benchmark::Counter::kIsRate);
    state.counters["delayAtUnity"] = delay;
    // Pitch errors in hundredths of a percent, rounded (the scan's step is 5).
    state.counters["downErrorCentiPercent"] = std::round (10000.0 * (downHz / 110.0 - 1.0));
    state.counters["upErrorCentiPercent"] = std::round (10000.0 * (upHz / 440.0 - 1.0));
    state.counters["chordPartialShare"] = partialShare;
    state.counters["downChordShare"] = shareByDirection[0];
    state.counters["upChordShare"] = shareByDirection[1];
}
BENCHMARK (CleanShifterCandidate)->DenseRange (0, 9)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
