#pragma once

#include <rubberband/RubberBandStretcher.h>

#if DRVL_HAVE_LIVE_SHIFTER
 #include <rubberband/RubberBandLiveShifter.h>
#endif

#include <cstddef>
#include <memory>
#include <vector>

namespace drvl
{
/** The block pitch shifter under each clean voice: one fixed-size block in, one block
    out, with its own fixed delay.

    With Rubber Band 4 or later this is a thin pass-through to the library's live
    shifter. Older libraries (Debian 12 ships 3.1) have no live shifter, so the layer
    drives the real-time stretcher at time ratio 1 in fixed blocks and buffers its
    output so that every block comes out whole once the stream has started. When the
    stretcher falls behind, the samples it has go to the start of the block, the rest
    is zero and the logger hears "insufficient data at output" (block size, delivered
    count), as it would from the live shifter.

    Option mapping onto the stretcher (fallback only):
      - OptionFormantPreserved  -> RubberBandStretcher::OptionFormantPreserved
      - OptionChannelsTogether  -> RubberBandStretcher::OptionChannelsTogether
      - OptionWindowShort       -> R3 engine (OptionEngineFiner), OptionWindowShort
      - OptionWindowMedium      -> R3 engine (OptionEngineFiner), OptionWindowShort
    always with OptionProcessRealTime and OptionThreadingNever, in blocks of 512; a
    shifter built for a pitch scale above 1 also gets OptionPitchHighQuality, which
    makes R3 resample after the stretch instead of before it.

    Why (48 kHz, measured with bench/clean_bench.cpp): R3 with its short window puts
    97 % or more of a chord's octave power on the shifted partials, with exact
    octaves, about 14x real time for a down and an up shifter together, and 2560
    samples of delay at pitch 1.0. Resampling before the stretch, the library's
    default when shifting up, stretches half as many samples (21x real time for the
    two, and 99.5 % of the octave up on its partials), but the window then spans
    twice the time and the octave up starts about 35 ms later, which the whole
    plug-in's latency would have to wait for. R3's standard window doubles the delay
    and costs 2.4 times the CPU for a worse chord figure; R2 driven in fixed blocks
    leaves most of a chord's power outside its partials and misses the octave by up
    to 1.85 %. Blocks of 256 save about 6 ms of latency but shift a chord less
    cleanly; 512 also matches the engine's warm-up of 16 x 512 samples. */
class LiveShifter
{
public:
#if DRVL_HAVE_LIVE_SHIFTER
    using Logger = RubberBand::RubberBandLiveShifter::Logger;
#else
    using Logger = RubberBand::RubberBandStretcher::Logger; // the same three log overloads
#endif

    /** The live shifter's option bits. */
    enum Option : int
    {
        OptionWindowShort = 0x00000000,
        OptionWindowMedium = 0x00100000,
        OptionFormantShifted = 0x00000000,
        OptionFormantPreserved = 0x01000000,
        OptionChannelsApart = 0x00000000,
        OptionChannelsTogether = 0x10000000
    };

    /** How the fallback drives the stretcher; chosen from the options by default, and
        settable for measurements that compare candidates. */
    struct StretcherSettings
    {
        int stretcherOptions = 0;  // RubberBandStretcher option bits
        int blockSize = 512;
        int startSurplus = 512;    // samples held back beyond one block before output starts

        /** mainPitchScale is the scale the shifter mostly runs at (its octave). */
        static StretcherSettings forOptions (int liveOptions, int sampleRate, double mainPitchScale = 1.0);
    };

    /** mainPitchScale: the pitch scale the shifter mostly runs at; the fallback picks
        the stretcher's resampling order from it. */
    LiveShifter (std::size_t sampleRate, std::size_t channels, std::shared_ptr<Logger> logger, int options,
                 double mainPitchScale = 1.0);
    /** Fallback only: drives the stretcher with explicit settings. */
    LiveShifter (std::size_t sampleRate, std::size_t channels, std::shared_ptr<Logger> logger,
                 const StretcherSettings& settings);
    ~LiveShifter();

    int getBlockSize() const noexcept;
    void setPitchScale (double scale);
    void setFormantScale (double scale);
    void reset();

    /** Shifts exactly one block per channel. A sample that is not finite reaches the
        library as 0: the library would print a warning to stderr for each one. */
    void shift (const float* const* input, float* const* output);

    static constexpr bool usesLiveShifter = DRVL_HAVE_LIVE_SHIFTER != 0;

private:
    /** The input, or a copy of it with every non-finite sample set to 0. */
    const float* const* finiteInput (const float* const* input) noexcept;

    std::vector<std::vector<float>> cleanInput; // one block per channel
    std::vector<const float*> cleanPointers;

#if DRVL_HAVE_LIVE_SHIFTER
    std::unique_ptr<RubberBand::RubberBandLiveShifter> live;
#else
    void build (std::size_t sampleRate, const StretcherSettings&);

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    std::shared_ptr<Logger> logger;
    int channels = 1, blockSize = 512, startLevel = 1024;
    double pitchScale = 1.0;

    // Output of the stretcher not yet delivered: one ring per channel.
    std::vector<std::vector<float>> fifo;
    std::vector<float*> retrievePointers;
    int fifoMask = 0, fifoRead = 0, fifoFill = 0;
    bool started = false;
#endif

    LiveShifter (const LiveShifter&) = delete;
    LiveShifter& operator= (const LiveShifter&) = delete;
};
} // namespace drvl
