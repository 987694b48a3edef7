#pragma once

#include "LiveShifter.h"

#include <array>
#include <memory>
#include <vector>

namespace drvl
{
/** A logger that prints nothing. It keeps one figure: the output count of the last
    "insufficient data at output" report (-1 when there was none), which the voice
    uses to patch short gaps. */
class QuietLogger : public LiveShifter::Logger
{
public:
    void log (const char*) override {}
    void log (const char*, double) override {}
    void log (const char* message, double blockSize, double delivered) override;

    int outputCount = -1;
};

/** One octave voice: a block pitch shifter turned into a stream processor that takes
    any number of samples per call, has one known and stable delay (the target
    latency), glides between pitch scales at most 1.5 semitones per block, and
    patches short gaps in the shifter's output with a straight line. */
class RbVoice
{
public:
    RbVoice();
    ~RbVoice();

    /** Builds the shifter and buffers, measures the voice's own delay (once per rate,
        channel count, window and direction of the octave in the process) and resets.
        octave is the pitch scale the voice will mostly run at: the shifter is set up
        for shifting up (above 1), down (below 1) or neither. Not real-time safe. */
    void prepare (double sampleRate, int channels, bool shortWindow, double octave = 1.0);

    /** Back to pitch scale 1.0 with empty rings. */
    void reset();

    /** Takes n samples per channel and returns n samples per channel, delayed by the
        target latency. live marks real input: the voice is then drained with silence
        for a while after the input stops. Real-time safe. */
    void process (const float* const* inputs, float* const* outputs, int n, bool live) noexcept;

    /** Feeds up to 512 samples of silence (not live) while the drain countdown is
        positive, and lowers the countdown by n. Real-time safe. */
    void drain (int n) noexcept;

    /** Feeds numSamples of silence, not live, in pieces of 512. */
    void feedSilence (int numSamples) noexcept;

    bool isPrepared() const noexcept { return shifter != nullptr; }
    int getBlockSize() const noexcept { return blockSize; }
    int getMeasuredLatency() const noexcept { return measuredLatency; }
    int getTargetLatency() const noexcept { return targetLatency; }
    /** Sets the total delay of the voice (at least the measured latency); takes
        effect at the next reset(). Not real-time safe. */
    void setTargetLatency (int samples);

    void setTargetPitchScale (double scale) noexcept { targetPitch = scale; }
    double getTargetPitchScale() const noexcept { return targetPitch; }
    /** The pitch scale last handed to the shifter. */
    double getCurrentPitchScale() const noexcept { return currentPitch; }
    /** Sets the formant scale on the voice and on its shifter at once. */
    void setFormantScale (double scale);
    double getFormantScale() const noexcept { return formantScale; }

    int getDrainCountdown() const noexcept { return drainCountdown; }
    /** The shifter's own delay in whole blocks, by which pitch drops are staged. */
    int getHistoryDelay() const noexcept { return historyDelay; }

    /** Pitch scale quantisation: limited to [0.125, 8], on a grid of 1/8192. */
    static double q (double x) noexcept;

    /** The shifter's block size at a rate (one shifter is built to ask). */
    static int blockSizeFor (double sampleRate, int channels, bool shortWindow);

    /** Measurements made so far in this process (each cache miss makes one). */
    static int latencyMeasurementsMade() noexcept;

    static constexpr int scratchSize = 512;

private:
    void warmUp();
    int measureDelay();
    void runBlock() noexcept;
    void resizeRings (int minimumSize);
    int liveOptions() const noexcept;

    std::unique_ptr<LiveShifter> shifter;
    std::shared_ptr<QuietLogger> logger;
    std::vector<std::vector<float>> inputRings, outputRings;
    int ringMask = 0;

    std::vector<std::vector<float>> blockIn, blockOut, scratch;
    std::vector<float> zeros;
    std::vector<const float*> blockInPointers, zeroPointers;
    std::vector<float*> blockOutPointers, scratchPointers;

    double sampleRate = 48000.0;
    double targetPitch = 1.0, currentPitch = 1.0, formantScale = 1.0;
    int drainCountdown = 0;
    int channels = 1;
    int blockSize = 0;
    int targetLatency = 0, measuredLatency = 0;
    int inputRead = 0, inputWrite = 0, outputRead = 0, outputWrite = 0;
    int repairPosition = 0, repairLength = 0;
    bool shortWindow = false;
    double octave = 1.0;

    std::array<double, 32> pitchHistory {};
    int historyWrite = 0, historyDelay = 0;

    RbVoice (const RbVoice&) = delete;
    RbVoice& operator= (const RbVoice&) = delete;
};

/** Extra onset delay of each octave voice beyond the voice latency, in samples. */
struct OctaveDelays
{
    float down = 0.0f, up = 0.0f;
};

/** Measures, once per sample rate for the life of the process, how much later than
    the voice latency an onset leaves the octave-down and octave-up voices. The two
    measurements run at once, one of them on an extra thread. Not real-time safe. */
OctaveDelays measureOctaveDelaysAt (double sampleRate);

/** Octave delay measurements made so far in this process. */
int octaveDelayMeasurementsMade() noexcept;
} // namespace drvl
