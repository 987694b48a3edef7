// Real-time factor of the octave engines: audio seconds processed per CPU second,
// stereo 48 kHz in blocks of 256, DOWN and UP active, GRIT 0.5; and of the PEDAL
// dividers' feed alone.
#include <benchmark/benchmark.h>

#include "dsp/DividerFeed.h"
#include "dsp/OctaveEngine.h"

#include <cmath>
#include <vector>

namespace
{
void engineRealTimeFactor (benchmark::State& state, int type)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    drvl::OctaveSettings s;
    s.type = type;
    s.down = 0.8f;
    s.up = 0.6f;
    s.grit = 0.5f;

    drvl::OctaveEngine engine;
    engine.prepare (rate, block, s);

    // A decaying 110 Hz pluck with some overtones, repeated: a guitar-like load.
    std::vector<float> source ((size_t) rate);
    for (size_t i = 0; i < source.size(); ++i)
    {
        const double t = (double) i / rate;
        const double ph = 2.0 * M_PI * 110.0 * t;
        source[i] = (float) (0.4 * std::exp (-2.0 * t) * (std::sin (ph) + 0.3 * std::sin (2 * ph) + 0.1 * std::sin (3 * ph)));
    }

    juce::AudioBuffer<float> buffer (2, block);
    size_t pos = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source.data() + pos, block);
        pos = (pos + block) % (source.size() - block);
        engine.process (buffer, s);
        float first = buffer.getReadPointer (0)[0];
        benchmark::DoNotOptimize (first);
    }

    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                            benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE (engineRealTimeFactor, pedal, 1)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (engineRealTimeFactor, clean, 0)->Unit (benchmark::kMicrosecond);

namespace
{
/** Real-time factor of the dividers' feed alone (pitch tracker, tracking band-pass,
    level), mono 48 kHz, on the same pluck-like load, one control update per 128
    samples as in the engine. */
void dividerFeedRealTimeFactor (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    std::vector<float> source ((size_t) rate);
    for (size_t i = 0; i < source.size(); ++i)
    {
        const double t = (double) i / rate;
        const double ph = 2.0 * M_PI * 110.0 * t;
        source[i] = (float) (0.4 * std::exp (-2.0 * t) * (std::sin (ph) + 0.3 * std::sin (2 * ph) + 0.1 * std::sin (3 * ph)));
    }
    drvl::DividerFeed feed;
    feed.prepare (rate);
    size_t pos = 0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < 128; ++i)
            sum += feed.processSample (source[pos + (size_t) i]);
        feed.update();
        pos = (pos + 128) % (source.size() - 128);
        benchmark::DoNotOptimize (sum);
    }
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * 128 / rate,
                                                            benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (dividerFeedRealTimeFactor)->Unit (benchmark::kMicrosecond);
