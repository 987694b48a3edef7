// The CLEAN engine: two live pitch-shifter voices, an octave down and an octave up.
#include "OctaveEngine.h"

#include <algorithm>

namespace drvl
{
namespace
{
    constexpr int warmUpBlocks = 16;
    constexpr int warmUpBlockSize = 512;
}

void OctaveEngine::prepareClean()
{
    // Each shifter is set up for its own octave, so the two voices' own delays may
    // differ (at high rates the octave down holds back one block less). Each voice
    // keeps its own delay; the engine's alignment delays put the octaves in step.
    downVoice.prepare (sampleRate, 1, false, 0.5);
    upVoice.prepare (sampleRate, 1, false, 2.0);
    voiceLatency = std::max (downVoice.getMeasuredLatency(), upVoice.getMeasuredLatency());

    // How much later than the voice latency (the larger of the two) an onset leaves
    // each octave: the measured delays count from each voice's own delay.
    const auto delays = measureOctaveDelaysAt (sampleRate);
    downOnsetDelay = delays.down + (float) (downVoice.getMeasuredLatency() - voiceLatency);
    upOnsetDelay = delays.up + (float) (upVoice.getMeasuredLatency() - voiceLatency);
}

void OctaveEngine::resetClean()
{
    downVoice.reset();
    upVoice.reset();
    downVoice.setTargetPitchScale (0.5);
    upVoice.setTargetPitchScale (2.0);
    downVoice.setFormantScale (1.0);
    upVoice.setFormantScale (1.0);

    // The voices glide to their octaves on silence, before any audio arrives.
    downVoice.feedSilence (warmUpBlocks * warmUpBlockSize);
    upVoice.feedSilence (warmUpBlocks * warmUpBlockSize);
}

void OctaveEngine::runClean (int n) noexcept
{
    float* voiceIn = work (wVoiceIn);
    float* voiceOut = work (wVoiceOut);
    float* wet = work (wWet);
    std::copy (work (wMonoFeed), work (wMonoFeed) + n, voiceIn);

    struct Lane
    {
        RbVoice& voice;
        Delay& align;
        juce::dsp::StateVariableTPTFilter<float>& tone;
        Smoother& level;
        VoiceGate& gate;
        float& peak;
    };
    Lane lanes[] = { { downVoice, downAlign, downTone, down, downGate, downPeak },
                     { upVoice, upAlign, upTone, up, upGate, upPeak } };

    for (auto& lane : lanes)
    {
        const bool active = isActive (lane.level);
        if (! active && lane.gate.closed)
        {
            // Idle: keep emptying the shifter for a while, then cost nothing.
            lane.voice.drain (n);
            lane.level.skip (n);
            continue;
        }

        const float* in[1] { voiceIn };
        float* out[1] { voiceOut };
        lane.voice.process (in, out, n, true);
        lane.align.process (voiceOut, n);

        float peak = lane.peak;
        for (int k = 0; k < n; ++k)
        {
            const float c = lane.tone.processSample (0, voiceOut[k]);
            const float level = lane.level.getNextValue();
            const float gate = lane.gate.step (active);
            const float y = c * level * gate;
            wet[k] += y;
            peak = std::max (peak, std::abs (y));
        }
        lane.peak = peak;
    }
}

void OctaveEngine::drainClean (int n) noexcept
{
    downVoice.drain (n);
    upVoice.drain (n);
}
} // namespace drvl
