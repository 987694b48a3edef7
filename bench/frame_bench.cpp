// The engine frame alone: gains, dry alignment, tone, loudness, mix, limiter and
// meters with both octave voices idle. Prints a real-time factor: seconds of
// stereo audio processed per CPU second.
#include <benchmark/benchmark.h>

#include "dsp/OctaveEngine.h"

#include <juce_core/juce_core.h>

namespace
{
void frameOnly (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int block = (int) state.range (0);
    drvl::OctaveSettings s;
    s.type = (int) state.range (1);
    s.down = 0.0f;
    s.up = 0.0f;

    drvl::OctaveEngine engine;
    engine.prepare (rate, block, s);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

    // Let idle voices drain before measuring.
    for (int i = 0; i < (int) (rate / block); ++i)
        engine.process (buffer, s);

    for (auto _ : state)
    {
        engine.process (buffer, s);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime_factor"] = benchmark::Counter ((double) block / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel (s.type == 0 ? "CLEAN, voices idle" : "PEDAL, voices idle");
}
} // namespace

BENCHMARK (frameOnly)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
