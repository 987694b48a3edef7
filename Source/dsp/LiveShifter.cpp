#include "LiveShifter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace drvl
{
const float* const* LiveShifter::finiteInput (const float* const* input) noexcept
{
    const int n = getBlockSize();
    const int numChannels = (int) cleanInput.size();
    bool allFinite = true;
    for (int ch = 0; ch < numChannels && allFinite; ++ch)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (input[ch][i]))
            {
                allFinite = false;
                break;
            }
    if (allFinite)
        return input;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* out = cleanInput[(std::size_t) ch].data();
        for (int i = 0; i < n; ++i)
            out[i] = std::isfinite (input[ch][i]) ? input[ch][i] : 0.0f;
    }
    return cleanPointers.data();
}

#if DRVL_HAVE_LIVE_SHIFTER

LiveShifter::StretcherSettings LiveShifter::StretcherSettings::forOptions (int, int, double) { return {}; }

LiveShifter::LiveShifter (std::size_t sampleRate, std::size_t channels, std::shared_ptr<Logger> logger, int options, double)
    : live (std::make_unique<RubberBand::RubberBandLiveShifter> (sampleRate, channels, std::move (logger),
                                                                 (RubberBand::RubberBandLiveShifter::Options) options))
{
    cleanInput.assign (channels, std::vector<float> (live->getBlockSize(), 0.0f));
    for (auto& c : cleanInput)
        cleanPointers.push_back (c.data());
}

LiveShifter::LiveShifter (std::size_t sampleRate, std::size_t channels, std::shared_ptr<Logger> logger,
                          const StretcherSettings&)
    : LiveShifter (sampleRate, channels, std::move (logger), OptionFormantPreserved | OptionChannelsTogether | OptionWindowMedium)
{
}

LiveShifter::~LiveShifter() = default;

int LiveShifter::getBlockSize() const noexcept { return (int) live->getBlockSize(); }
void LiveShifter::setPitchScale (double scale) { live->setPitchScale (scale); }
void LiveShifter::setFormantScale (double scale) { live->setFormantScale (scale); }
void LiveShifter::reset() { live->reset(); }
void LiveShifter::shift (const float* const* input, float* const* output) { live->shift (finiteInput (input), output); }

#else

using Stretcher = RubberBand::RubberBandStretcher;

LiveShifter::StretcherSettings LiveShifter::StretcherSettings::forOptions (int liveOptions, int sampleRate,
                                                                           double mainPitchScale)
{
    StretcherSettings s;
    s.stretcherOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionThreadingNever
                       | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort;
    if ((liveOptions & OptionFormantPreserved) != 0)
        s.stretcherOptions |= Stretcher::OptionFormantPreserved;
    if ((liveOptions & OptionChannelsTogether) != 0)
        s.stretcherOptions |= Stretcher::OptionChannelsTogether;
    // R3 shifts pitch by stretching time and resampling. By default it resamples before
    // the stretch when shifting up, so its window spans twice the time and an onset
    // leaves the octave up about 32 ms after the voice's delay at 48 kHz; resampled
    // after the stretch (the high-quality order) it leaves about 3 ms before it. A
    // shift down keeps the default order, resampling after: the other order halves
    // the window's time and smears a chord's partials into each other.
    if (mainPitchScale > 1.0)
        s.stretcherOptions |= Stretcher::OptionPitchHighQuality;

    // One block of 512 at every rate keeps the engine's warm-up (16 x 512 samples)
    // long enough for the octave glides to finish.
    s.blockSize = 512;
    // The stretcher delivers in uneven bursts; holding back one more block before
    // output starts keeps every later block whole at the octave scales. Above 50 kHz,
    // where its frames are longer, the octave up needs two (with one, 28 of its blocks
    // came out short in about a minute of test signals at 96 kHz); the octave down
    // stays whole with one, and the unshifted stretcher keeps two.
    s.startSurplus = sampleRate > 50000 && mainPitchScale >= 1.0 ? 1024 : 512;
    return s;
}

LiveShifter::LiveShifter (std::size_t sampleRate, std::size_t numChannels, std::shared_ptr<Logger> log, int options,
                          double mainPitchScale)
    : logger (std::move (log)), channels ((int) numChannels)
{
    build (sampleRate, StretcherSettings::forOptions (options, (int) sampleRate, mainPitchScale));
}

LiveShifter::LiveShifter (std::size_t sampleRate, std::size_t numChannels, std::shared_ptr<Logger> log,
                          const StretcherSettings& settings)
    : logger (std::move (log)), channels ((int) numChannels)
{
    build (sampleRate, settings);
}

LiveShifter::~LiveShifter() = default;

void LiveShifter::build (std::size_t sampleRate, const StretcherSettings& settings)
{
    channels = std::max (1, channels);
    blockSize = std::max (16, settings.blockSize);
    startLevel = blockSize + std::max (0, settings.startSurplus);

    if (logger != nullptr)
        stretcher = std::make_unique<Stretcher> (sampleRate, (std::size_t) channels, logger, settings.stretcherOptions);
    else
        stretcher = std::make_unique<Stretcher> (sampleRate, (std::size_t) channels, settings.stretcherOptions);
    stretcher->setMaxProcessSize ((std::size_t) blockSize);

    int size = 1;
    while (size < 4 * startLevel + 16384)
        size *= 2;
    fifo.assign ((std::size_t) channels, std::vector<float> ((std::size_t) size, 0.0f));
    fifoMask = size - 1;
    retrievePointers.assign ((std::size_t) channels, nullptr);
    cleanInput.assign ((std::size_t) channels, std::vector<float> ((std::size_t) blockSize, 0.0f));
    cleanPointers.clear();
    for (auto& c : cleanInput)
        cleanPointers.push_back (c.data());
    reset();
}

int LiveShifter::getBlockSize() const noexcept { return blockSize; }

void LiveShifter::setPitchScale (double scale)
{
    // The stretcher reconfigures on every call; skip the ones that change nothing.
    if (scale != pitchScale)
    {
        pitchScale = scale;
        stretcher->setPitchScale (scale);
    }
}

void LiveShifter::setFormantScale (double scale) { stretcher->setFormantScale (scale); }

void LiveShifter::reset()
{
    stretcher->reset();
    fifoRead = 0;
    fifoFill = 0;
    started = false;
}

void LiveShifter::shift (const float* const* input, float* const* output)
{
    stretcher->process (finiteInput (input), (std::size_t) blockSize, false);

    // Take everything the stretcher has into the rings.
    const int size = fifoMask + 1;
    for (;;)
    {
        const int available = stretcher->available();
        const int writeIndex = (fifoRead + fifoFill) & fifoMask;
        const int room = std::min (size - fifoFill, size - writeIndex);
        const int n = std::min (available, room);
        if (n <= 0)
            break;
        for (int ch = 0; ch < channels; ++ch)
            retrievePointers[(std::size_t) ch] = fifo[(std::size_t) ch].data() + writeIndex;
        const int got = (int) stretcher->retrieve (retrievePointers.data(), (std::size_t) n);
        if (got <= 0)
            break;
        fifoFill += got;
    }

    // Output starts once a block plus a surplus is waiting, so that the stretcher's
    // uneven output never leaves a later block short.
    if (! started && fifoFill >= startLevel)
        started = true;

    const int delivered = started ? std::min (fifoFill, blockSize) : 0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* ring = fifo[(std::size_t) ch].data();
        const int first = std::min (delivered, size - fifoRead);
        std::memcpy (output[ch], ring + fifoRead, sizeof (float) * (std::size_t) first);
        std::memcpy (output[ch] + first, ring, sizeof (float) * (std::size_t) (delivered - first));
        std::fill (output[ch] + delivered, output[ch] + blockSize, 0.0f);
    }
    fifoRead = (fifoRead + delivered) & fifoMask;
    fifoFill -= delivered;

    if (started && delivered < blockSize && logger != nullptr)
        logger->log ("insufficient data at output", (double) blockSize, (double) delivered);
}

#endif
} // namespace drvl
