#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DividerFeed.h"
#include "OctaveSettings.h"
#include "RbVoice.h"
#include "WholeSampleDelay.h"
#include "airwindows/AwEffect.h"
#include "mda/MdaSubSynth.h"

#include <array>
#include <atomic>
#include <vector>

namespace drvl
{
/** Fade-in/fade-out gate of one octave voice. CLEAN voices hold silence for the
    latency before fading in and close at once; PEDAL voices open at once and ring
    out for 4096 samples of zero gain before they close. */
struct VoiceGate
{
    float gain = 0.0f;
    float rate = 0.0f;
    int hold = 0;
    int holdLength = 0;
    int zeroRun = 0;
    int closeAfter = 0;
    bool closed = true;

    float step (bool active) noexcept;
};

/** The real-time signal path: input and output gain, the mono octave feed, the
    latency-aligned dry path, the CLEAN or PEDAL octaves, TONE, the loudness law,
    mix, limiter, bypass and the TYPE fade, on a fixed 128-sample control grid. */
class OctaveEngine
{
public:
    static constexpr int gridSize = 128;

    enum Meter { inputLeft, inputRight, outputLeft, outputRight, downLevel, upLevel, numMeters };

    OctaveEngine();
    ~OctaveEngine();

    /** Allocates, measures (once per sample rate and process) and starts at the
        settings. Not real-time safe. */
    void prepare (double sampleRate, int maximumBlockSize, const OctaveSettings& settings);

    /** Processes the buffer's first one or two channels in place. Real-time safe. */
    void process (juce::AudioBuffer<float>& buffer, const OctaveSettings& settings) noexcept;

    /** Clears all signal state. Does nothing before prepare(). */
    void reset();

    bool isPrepared() const noexcept { return prepared; }
    int getLatencySamples() const noexcept { return latency; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

    /** Takes a meter's peak since the last read, leaving 0 behind. */
    float takeMeter (Meter m) noexcept { return meters[(size_t) m].exchange (0.0f); }

    /** The loudness gain the engine is heading for; for tests and read-outs. */
    float getLoudnessTarget() const noexcept { return loudness.getTargetValue(); }
    int getCurrentMode() const noexcept { return currentMode; }

    /** The PEDAL dividers' tune value: their corners are fixed per sample, so the tune
        is lowered at higher rates to keep them at the same frequencies. */
    static float dividerTune (double sampleRate) noexcept;

private:
    enum class Switch { none, fadingOut, fadingIn };

    enum Work
    {
        wInLeft, wInRight, wGainedLeft, wGainedRight, wMonoFeed, wNormFeed, wEnvelope,
        wVoiceIn, wVoiceOut, wWet, wHarmonics, wSilence, wFeedGain, wSavedSilence, numWork
    };

    static constexpr double minFeedGain = 0.0630957, maxFeedGain = 63.0957; // -24 to +36 dB

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Delay = WholeSampleDelay;

    void startAt (const OctaveSettings&);
    void setModeNow (int mode);
    void updateControl (const OctaveSettings&);
    void runChunk (float* left, float* right, int n, bool gridStart, const OctaveSettings&) noexcept;
    void endGridCell() noexcept;
    float* work (Work w) noexcept { return workBuffers[(size_t) w].data(); }
    void raise (Meter m, float v) noexcept;

    // The CLEAN engine (OctaveEngineClean.cpp).
    void prepareClean();
    void resetClean();
    void runClean (int n) noexcept;
    void drainClean (int n) noexcept;

    // The PEDAL engine (OctaveEnginePedal.cpp).
    void resetPedal();
    void setDriveAmount (float grit) noexcept;
    void runPedal (int n) noexcept;

    static bool isActive (const Smoother& level) noexcept
    {
        return level.getTargetValue() > 0.0f || level.isSmoothing();
    }

    // Set-up
    bool prepared = false;
    double sampleRate = 48000.0;
    int maximumBlockSize = 512;
    juce::int64 sampleCounter = 0;

    // Latency
    int voiceLatency = 0, extraDelay = 0, latency = 0;
    int downAlignment = 0, upAlignment = 0;
    float downOnsetDelay = 0.0f, upOnsetDelay = 0.0f;

    // Mode
    int currentMode = 0, targetMode = 0;
    Switch switchState = Switch::none;
    float switchGain = 1.0f, switchStep = 0.0f;

    // Filters
    juce::dsp::BallisticsFilter<float> envelope;
    juce::dsp::FirstOrderTPTFilter<float> harmonicsDc;
    std::vector<juce::dsp::IIR::Filter<float>> subsonic;
    juce::dsp::StateVariableTPTFilter<float> downTone, upTone;
    juce::dsp::FirstOrderTPTFilter<float> wetDc;
    juce::dsp::Compressor<float> limiter;

    // Delay lines
    Delay downAlign, upAlign, dryDelay, bypassDelay;

    // Octave feed level (PEDAL's feed normalisation)
    double feedPower = -1.0, feedPowerAcc = 0.0;
    float feedGainCurrent = 1.0f, feedGainPrevious = 1.0f, feedGainNew = 1.0f;
    // Attacks: a cell far above the cells before it, or the last few cells far above
    // the smoothed power, is a note that starts above what came before; the smoothed
    // power then takes that cell's power at once, as for the very first note. Within
    // a cell, the feed's peak bounds the gain, so an attack never meets the gain of
    // the rest before it.
    static constexpr int attackWindow = 4;
    std::array<double, attackWindow> cellPowers {};
    int cellIndex = 0;
    float feedPeak = 0.0f, feedPeakRelease = 0.0f;

    // Stereo-to-mono compensation
    double stereoPower = 0.0, monoPower = 0.0;
    double smoothedStereo = -1.0, smoothedMono = -1.0;
    Smoother compensation;

    // Smoothed controls, per grid cell
    float smoothedTone = 1200.0f, smoothedGrit = 0.0f;

    // Per-sample smoothers
    Smoother inputGain, outputGain, mix, wetOn, down, up, dry, loudness;

    // PEDAL voices: two dividers in series (one and two octaves down), fed the
    // tracked fundamental, and the hosted harmonic generator and drive of the octave up.
    DividerFeed dividerFeed;
    MdaSubSynth divider1, divider2;
    AwEffect pafnuty { "Pafnuty2", "pedal.up" };
    AwEffect drive { "Drive", "pedal.grit" };

    VoiceGate downGate, upGate;
    float downPeak = 0.0f, upPeak = 0.0f;

    // CLEAN voices: live pitch shifters an octave down and an octave up.
    RbVoice downVoice, upVoice;

    std::array<std::atomic<float>, numMeters> meters {};
    std::array<std::vector<float>, numWork> workBuffers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveEngine)
};
} // namespace drvl
