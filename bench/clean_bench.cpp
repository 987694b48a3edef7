// CPU cost and latency of the CLEAN engine.
#include <benchmark/benchmark.h>

#include "dsp/OctaveEngine.h"

static void CleanEngine (benchmark::State& state)
{
    drvl::OctaveEngine engine;
    drvl::OctaveSettings s;
    s.down = 0.8f;
    s.up = 0.6f;
    engine.prepare (48000.0, 256, s);
    juce::AudioBuffer<float> buffer (2, 256);
    for (auto _ : state)
    {
        engine.process (buffer, s);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (CleanEngine);
