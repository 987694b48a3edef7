#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

namespace drvl
{
/** A delay line for whole-sample delays that works on blocks: each channel's block is
    copied into a ring and read back from the delay behind it, in at most two pieces
    each way. Sample for sample it gives what a push-then-pop delay line gives
    (delay 0 passes the input), at a fraction of the cost of per-sample calls.

    All channels share one write position: prepare it for the channel count of the
    process() overload it is used with. */
class WholeSampleDelay
{
public:
    /** Allocates rings for delays up to maximumDelay and blocks up to maximumBlock
        samples, clears them and sets the delay to 0. Not real-time safe. */
    void prepare (int numChannels, int maximumDelay, int maximumBlock)
    {
        maxDelay = std::max (maximumDelay, 0);
        maxBlock = std::max (maximumBlock, 1);
        int size = 1;
        while (size < maxDelay + maxBlock)
            size <<= 1;
        mask = size - 1;
        rings.assign ((size_t) std::max (numChannels, 1), std::vector<float> ((size_t) size, 0.0f));
        writePos = 0;
        delay = 0;
    }

    /** Clears the rings; the delay stays. */
    void reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        writePos = 0;
    }

    /** Sets the delay in samples, limited to [0, maximum delay]. */
    void setDelay (int samples) noexcept { delay = std::clamp (samples, 0, maxDelay); }
    int getDelay() const noexcept { return delay; }

    /** Delays one mono block (at most the maximum block) in place. */
    void process (float* data, int n) noexcept
    {
        processChannel (0, data, n);
        advance (n);
    }

    /** Delays a stereo block in place. */
    void process (float* left, float* right, int n) noexcept
    {
        processChannel (0, left, n);
        processChannel (1, right, n);
        advance (n);
    }

private:
    void processChannel (int channel, float* data, int n) noexcept
    {
        float* ring = rings[(size_t) channel].data();
        copyIn (ring, writePos, data, n);
        if (delay > 0)
            copyOut (ring, (writePos - delay) & mask, data, n);
    }

    void advance (int n) noexcept { writePos = (writePos + n) & mask; }

    void copyIn (float* ring, int pos, const float* src, int n) const noexcept
    {
        const int first = std::min (n, mask + 1 - pos);
        std::memcpy (ring + pos, src, sizeof (float) * (size_t) first);
        std::memcpy (ring, src + first, sizeof (float) * (size_t) (n - first));
    }

    void copyOut (const float* ring, int pos, float* dst, int n) const noexcept
    {
        const int first = std::min (n, mask + 1 - pos);
        std::memcpy (dst, ring + pos, sizeof (float) * (size_t) first);
        std::memcpy (dst + first, ring, sizeof (float) * (size_t) (n - first));
    }

    std::vector<std::vector<float>> rings;
    int mask = 0, writePos = 0, delay = 0, maxDelay = 0, maxBlock = 1;
};
} // namespace drvl
