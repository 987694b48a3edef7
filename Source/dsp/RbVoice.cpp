#include "RbVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

namespace drvl
{
namespace
{
    constexpr int historySize = 32;
    constexpr int feedPiece = 128;      // the engine's chunk size, used by the measurements
    constexpr int maxPiece = 2048;      // process() splits longer calls so the rings never overflow
    constexpr int repairLimit = 8;      // longest gap patched by a straight line
    constexpr double glideSemitones = 1.5;

    // Voice latency, per (rate, channels, short window, direction of the octave), measured
    // once per process.
    std::mutex latencyCacheLock;
    std::map<std::tuple<int, int, bool, int>, int> latencyCache;
    std::atomic<int> latencyMeasurements { 0 };

    // Octave onset delays, per rate, measured once per process.
    std::mutex octaveDelayLock;
    std::map<long, OctaveDelays> octaveDelayCache;
    std::atomic<int> octaveDelayMeasurements { 0 };

    int smallestPowerOfTwoAtLeast (int n)
    {
        int size = 1;
        while (size < n)
            size *= 2;
        return size;
    }
} // namespace

//==============================================================================
void QuietLogger::log (const char* message, double, double delivered)
{
    if (message != nullptr && std::strstr (message, "insufficient data at output") != nullptr)
        outputCount = (int) delivered;
}

//==============================================================================
RbVoice::RbVoice()
{
    pitchHistory.fill (1.0);
}

RbVoice::~RbVoice() = default;

double RbVoice::q (double x) noexcept
{
    const double limited = std::min (8.0, std::max (0.125, x));
    return std::round (limited * 8192.0) / 8192.0; // std::round takes halves away from zero
}

int RbVoice::liveOptions() const noexcept
{
    return LiveShifter::OptionFormantPreserved | LiveShifter::OptionChannelsTogether
         | (shortWindow ? LiveShifter::OptionWindowShort : LiveShifter::OptionWindowMedium);
}

int RbVoice::blockSizeFor (double rate, int numChannels, bool useShortWindow)
{
    const int options = LiveShifter::OptionFormantPreserved | LiveShifter::OptionChannelsTogether
                      | (useShortWindow ? LiveShifter::OptionWindowShort : LiveShifter::OptionWindowMedium);
    LiveShifter probe ((std::size_t) std::lround (rate), (std::size_t) juce::jlimit (1, 2, numChannels),
                       std::make_shared<QuietLogger>(), options);
    return probe.getBlockSize();
}

int RbVoice::latencyMeasurementsMade() noexcept { return latencyMeasurements.load(); }

void RbVoice::prepare (double newSampleRate, int numChannels, bool useShortWindow, double newOctave)
{
    octave = newOctave;
    sampleRate = newSampleRate;
    channels = juce::jlimit (1, 2, numChannels);
    shortWindow = useShortWindow;

    logger = std::make_shared<QuietLogger>();
    shifter = std::make_unique<LiveShifter> ((std::size_t) std::lround (sampleRate), (std::size_t) channels,
                                             logger, liveOptions(), octave);

    blockSize = shifter->getBlockSize();
    const auto chans = (size_t) channels;
    blockIn.assign (chans, std::vector<float> ((size_t) blockSize, 0.0f));
    blockOut.assign (chans, std::vector<float> ((size_t) blockSize, 0.0f));
    scratch.assign (chans, std::vector<float> ((size_t) scratchSize, 0.0f));
    zeros.assign ((size_t) scratchSize, 0.0f);
    blockInPointers.assign (chans, nullptr);
    blockOutPointers.assign (chans, nullptr);
    scratchPointers.assign (chans, nullptr);
    zeroPointers.assign (chans, zeros.data());
    for (size_t ch = 0; ch < chans; ++ch)
    {
        blockInPointers[ch] = blockIn[ch].data();
        blockOutPointers[ch] = blockOut[ch].data();
        scratchPointers[ch] = scratch[ch].data();
    }
    inputRings.clear();
    outputRings.clear();
    ringMask = 0;
    resizeRings (4 * blockSize + 10240);

    pitchHistory.fill (1.0);
    historyWrite = 0;

    warmUp();

    {
        const std::lock_guard<std::mutex> lock (latencyCacheLock);
        const int direction = octave > 1.0 ? 1 : (octave < 1.0 ? -1 : 0);
        const auto key = std::make_tuple ((int) std::lround (sampleRate), channels, shortWindow, direction);
        const auto found = latencyCache.find (key);
        if (found != latencyCache.end())
        {
            measuredLatency = found->second;
        }
        else
        {
            measuredLatency = measureDelay();
            latencyCache[key] = measuredLatency;
            ++latencyMeasurements;
        }
    }

    historyDelay = juce::jlimit (0, historySize - 1,
                                 (int) std::lround ((double) (measuredLatency - blockSize - 8) / blockSize));
    targetLatency = measuredLatency;
    reset();
}

void RbVoice::resizeRings (int minimumSize)
{
    const int size = smallestPowerOfTwoAtLeast (minimumSize);
    if (size <= ringMask + 1 && inputRings.size() == (size_t) channels)
        return;
    inputRings.assign ((size_t) channels, std::vector<float> ((size_t) size, 0.0f));
    outputRings.assign ((size_t) channels, std::vector<float> ((size_t) size, 0.0f));
    ringMask = size - 1;
}

void RbVoice::setTargetLatency (int samples)
{
    targetLatency = std::max (0, samples);
    // The output ring must hold the extra delay beyond the voice's own on top of the
    // usual room.
    if (isPrepared())
        resizeRings (4 * blockSize + 10240 + std::max (0, targetLatency - measuredLatency));
}

void RbVoice::setFormantScale (double scale)
{
    formantScale = scale;
    if (shifter != nullptr)
        shifter->setFormantScale (scale);
}

void RbVoice::reset()
{
    if (shifter == nullptr)
        return;

    targetPitch = 1.0;
    formantScale = 1.0;
    shifter->setPitchScale (1.0);
    shifter->setFormantScale (1.0);
    shifter->reset();

    currentPitch = targetPitch = 1.0;
    pitchHistory.fill (1.0);
    historyWrite = 0;
    shifter->setPitchScale (1.0);
    shifter->setFormantScale (1.0);

    for (auto& b : blockIn)
        std::fill (b.begin(), b.end(), 0.0f);
    shifter->shift (blockInPointers.data(), blockOutPointers.data());

    drainCountdown = 0;

    for (auto* rings : { &inputRings, &outputRings })
        for (auto& r : *rings)
            std::fill (r.begin(), r.end(), 0.0f);
    inputRead = inputWrite = outputRead = 0;
    outputWrite = std::max (0, blockSize + targetLatency - measuredLatency + 8);
    repairPosition = repairLength = 0;
}

void RbVoice::warmUp()
{
    static constexpr double scales[] = {
        1.0, 0.25, 4.0, 0.5, 2.0, 1.0 / 3.0, 3.0, 7.9998779296875, 7.9996337890625, 0.1251220703125,
        0.1253662109375, 0.9998779296875, 1.0001220703125, 3.9998779296875, 3.9996337890625,
        0.5001220703125, 0.5003662109375, 1.4998779296875, 0.6666259765625, 1.0
    };

    for (auto& b : blockIn)
        std::fill (b.begin(), b.end(), 0.0f);
    for (double scale : scales)
    {
        shifter->setPitchScale (q (scale));
        shifter->setFormantScale (1.0);
        for (int i = 0; i < 3; ++i)
            shifter->shift (blockInPointers.data(), blockOutPointers.data());
    }
    shifter->setPitchScale (1.0);
    targetPitch = 1.0;
    formantScale = 1.0;
}

int RbVoice::measureDelay()
{
    measuredLatency = 0;
    targetLatency = 0;
    targetPitch = 1.0;
    formantScale = 1.0;
    reset();

    const int n = std::max (8 * blockSize, (int) (0.6 * sampleRate));
    std::vector<float> noise ((size_t) n), output ((size_t) n, 0.0f);
    juce::uint32 x = 625341585u;
    for (auto& s : noise)
    {
        x = 1664525u * x + 1013904223u;
        s = (float) (((double) (x >> 8) / 16777216.0 - 0.5) * 0.5);
    }

    std::vector<const float*> in ((size_t) channels);
    std::vector<float*> out ((size_t) channels);
    std::vector<std::vector<float>> extraOut ((size_t) channels, std::vector<float> ((size_t) feedPiece));
    for (int pos = 0; pos < n; pos += feedPiece)
    {
        const int len = std::min (feedPiece, n - pos);
        for (size_t ch = 0; ch < (size_t) channels; ++ch)
        {
            in[ch] = noise.data() + pos;
            out[ch] = ch == 0 ? output.data() + pos : extraOut[ch].data();
        }
        process (in.data(), out.data(), len, true);
    }

    const int maxLag = n < 32768 ? n / 2 : 16384;
    int best = 0;
    double bestSum = 0.0;
    for (int lag = 0; lag < maxLag; ++lag)
    {
        double sum = 0.0;
        for (int k = maxLag; k < n; k += 3)
            sum += (double) noise[(size_t) (k - lag)] * (double) output[(size_t) k];
        if (lag == 0 || sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

//==============================================================================
void RbVoice::process (const float* const* inputs, float* const* outputs, int n, bool live) noexcept
{
    if (n <= 0)
        return;
    if (shifter == nullptr)
    {
        // Unprepared: silence, never whatever the caller's buffer held.
        for (int ch = 0; ch < channels; ++ch)
            std::fill (outputs[ch], outputs[ch] + n, 0.0f);
        return;
    }

    // Long calls go in pieces, so the rings never hold more than they were sized for.
    if (n > maxPiece)
    {
        const float* in[2] {};
        float* out[2] {};
        for (int pos = 0; pos < n; pos += maxPiece)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                in[ch] = inputs[ch] + pos;
                out[ch] = outputs[ch] + pos;
            }
            process (in, out, std::min (maxPiece, n - pos), live);
        }
        return;
    }

    if (live)
        drainCountdown = 2 * blockSize + targetLatency;

    const int size = ringMask + 1;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* ring = inputRings[(size_t) ch].data();
        const int start = inputWrite & ringMask;
        const int first = std::min (n, size - start);
        std::memcpy (ring + start, inputs[ch], sizeof (float) * (size_t) first);
        std::memcpy (ring, inputs[ch] + first, sizeof (float) * (size_t) (n - first));
    }
    inputWrite += n;

    while (inputWrite - inputRead >= blockSize)
        runBlock();

    const int available = std::max (0, outputWrite - outputRead);
    const int copied = std::min (available, n);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* ring = outputRings[(size_t) ch].data();
        const int start = outputRead & ringMask;
        const int first = std::min (copied, size - start);
        std::memcpy (outputs[ch], ring + start, sizeof (float) * (size_t) first);
        std::memcpy (outputs[ch] + first, ring, sizeof (float) * (size_t) (copied - first));
        std::fill (outputs[ch] + copied, outputs[ch] + n, 0.0f); // underrun: silence
    }
    outputRead += copied;

    if (inputRead > (1 << 30))
    {
        int lowest = std::min (inputRead, outputRead);
        if (repairLength > 0)
            lowest = std::min (lowest, repairPosition);
        const int shift = (lowest / size) * size;
        inputRead -= shift;
        inputWrite -= shift;
        outputRead -= shift;
        outputWrite -= shift;
        repairPosition -= shift;
    }
}

void RbVoice::runBlock() noexcept
{
    const int size = ringMask + 1;

    // a. One block from the input rings.
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* ring = inputRings[(size_t) ch].data();
        const int start = inputRead & ringMask;
        const int first = std::min (blockSize, size - start);
        std::memcpy (blockIn[(size_t) ch].data(), ring + start, sizeof (float) * (size_t) first);
        std::memcpy (blockIn[(size_t) ch].data() + first, ring, sizeof (float) * (size_t) (blockSize - first));
    }
    inputRead += blockSize;

    // b. Pitch staging. A drop below 1.0 waits for the shifter's own delay, so that
    // audio already inside the shifter leaves at the pitch it went in with; a rise
    // above 1.0 acts at once.
    const double f = targetPitch;
    pitchHistory[(size_t) historyWrite] = f;
    const double h = pitchHistory[(size_t) ((historyWrite - historyDelay + historySize) % historySize)];
    historyWrite = (historyWrite + 1) % historySize;

    double s;
    if (f >= 1.0 && h >= 1.0)
        s = f;
    else if (f <= 1.0 && h <= 1.0)
        s = h;
    else if (f < 1.0)
        s = 1.0;
    else
        s = std::abs (std::log (f)) >= std::abs (std::log (h)) ? f : h;

    // c. Glide: at most 1.5 semitones per block.
    if (s != currentPitch)
    {
        const double d = 12.0 * std::log2 (s / currentPitch);
        if (std::abs (d) <= glideSemitones + 1.0e-9)
            currentPitch = s;
        else
            currentPitch = q (currentPitch * std::exp2 ((d > 0.0 ? glideSemitones : -glideSemitones) / 12.0));
    }
    shifter->setPitchScale (q (currentPitch));

    // d. Shift one block.
    logger->outputCount = -1;
    shifter->shift (blockInPointers.data(), blockOutPointers.data());

    // e. Into the output rings.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* ring = outputRings[(size_t) ch].data();
        const int start = outputWrite & ringMask;
        const int first = std::min (blockSize, size - start);
        std::memcpy (ring + start, blockOut[(size_t) ch].data(), sizeof (float) * (size_t) first);
        std::memcpy (ring, blockOut[(size_t) ch].data() + first, sizeof (float) * (size_t) (blockSize - first));
    }

    // f. A gap left by the previous block: now that the samples after it exist, bridge
    // it with a straight line, unless it has already been read.
    if (repairLength > 0)
    {
        if (repairPosition >= outputRead)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                float* ring = outputRings[(size_t) ch].data();
                const float u = ring[(repairPosition - 1) & ringMask];
                const float v = ring[(repairPosition + repairLength) & ringMask];
                for (int i = 1; i <= repairLength; ++i)
                    ring[(repairPosition + i - 1) & ringMask] = u + (float) i * (v - u) / (float) (repairLength + 1);
            }
        }
        repairLength = 0;
    }

    // g. A short block from the shifter: patch it once the next block is in.
    const int delivered = logger->outputCount;
    if (delivered >= 0)
    {
        const int shortfall = blockSize - delivered;
        if (delivered > 0 && shortfall > 0 && shortfall <= repairLimit)
        {
            repairPosition = outputWrite + delivered;
            repairLength = shortfall;
        }
    }

    // h.
    outputWrite += blockSize;
}

void RbVoice::drain (int n) noexcept
{
    if (drainCountdown <= 0 || shifter == nullptr)
        return;
    process (zeroPointers.data(), scratchPointers.data(), std::min (n, scratchSize), false);
    drainCountdown -= n;
}

void RbVoice::feedSilence (int numSamples) noexcept
{
    for (int pos = 0; pos < numSamples; pos += scratchSize)
        process (zeroPointers.data(), scratchPointers.data(), std::min (scratchSize, numSamples - pos), false);
}

//==============================================================================
namespace
{
    /** The three kinds of event the octave delays are measured on. The shifter's
        octaves start differently on each: a vowel-like click comes out earlier than a
        steady tone of the same start, a pluck later (at 48 kHz the octave up by about
        4 and 5 ms), so no one kind stands for all. */
    enum class EventKind { vowel, toneBurst, pluck };
    constexpr int eventKinds = 3;

    struct OnsetSignal
    {
        std::vector<float> samples;
        std::vector<int> starts;
        std::vector<EventKind> kinds;
        std::vector<bool> measured; // false for the events that only prime
        int burst = 0, gap = 0;
    };

    OnsetSignal makeOnsetSignal (double rate)
    {
        OnsetSignal sig;
        sig.burst = (int) (0.12 * rate);
        sig.gap = (int) (0.13 * rate);
        const int leadIn = (int) (0.3 * rate);
        const int b = std::max (16, RbVoice::blockSizeFor (rate, 1, false));
        const int period = ((sig.burst + sig.gap + b - 1) / b) * b;
        // Runs of like events: the vowel-like clicks, tone bursts at five pitches and
        // plucks at three, across the range of bass and guitar. A run starts with an
        // event that only primes, so every measured event follows one of its own kind
        // and pitch (the octave of a tone rings on long enough to mask the onset of a
        // quieter one after it). The measured events of a run start at evenly spaced
        // phases of the shifter's block grid, so each run covers every phase of it.
        struct Run { EventKind kind; double hz; int measured; };
        const Run runs[] = { { EventKind::vowel, 150.0, 16 },
                             { EventKind::toneBurst, 82.41, 16 }, { EventKind::toneBurst, 110.0, 16 },
                             { EventKind::toneBurst, 220.0, 16 }, { EventKind::toneBurst, 440.0, 16 },
                             { EventKind::toneBurst, 880.0, 16 },
                             { EventKind::pluck, 82.41, 6 }, { EventKind::pluck, 196.0, 5 }, { EventKind::pluck, 659.3, 5 } };
        std::vector<double> pitches;
        for (const auto& run : runs)
            for (int i = 0; i <= run.measured; ++i)
            {
                const int phase = i == 0 ? 0 : (i - 1) * b / run.measured;
                sig.starts.push_back (leadIn + (int) sig.starts.size() * period + phase);
                sig.kinds.push_back (run.kind);
                sig.measured.push_back (i > 0);
                pitches.push_back (run.hz);
            }
        const int length = sig.burst + sig.gap + sig.starts.back();

        // Vowel-like clicks: a 150 Hz pulse train, smoothed, with a 2 ms fade-in per
        // burst, later shaped by formant bands.
        std::vector<float> pulses ((size_t) length, 0.0f);
        const double p = std::exp (-2.0 * juce::MathConstants<double>::pi * 1500.0 / rate);
        const double fadeIn = 0.002 * rate;
        double phase = 0.0, y = 0.0;
        for (size_t j = 0; j < sig.starts.size(); ++j)
        {
            if (sig.kinds[j] != EventKind::vowel)
                continue;
            for (int k = 0; k < sig.burst; ++k)
            {
                phase += 150.0 / rate;
                double pulse = 0.0;
                if (phase >= 1.0)
                {
                    phase -= 1.0;
                    pulse = 1.0;
                }
                y = y * p + pulse * (1.0 - p);
                pulses[(size_t) (sig.starts[j] + k)] = (float) (y * 4.0 * std::min ((double) k / fadeIn, 1.0));
            }
        }

        // Shaped like a vowel: three formant bands. At rates so low that a band would
        // lie near or above half the rate (below about 5.4 kHz), it sits at 0.45 times
        // the rate instead: a band-pass above half the rate is unstable, and its
        // runaway output would reach the shifter as infinities and NaNs.
        sig.samples.assign ((size_t) length, 0.0f);
        const float formants[] = { 730.0f, 1090.0f, 2440.0f };
        const float weights[] = { 1.0f, 0.6f, 0.3f };
        for (int i = 0; i < 3; ++i)
        {
            const auto centre = std::min (formants[i], (float) (0.45 * rate));
            juce::dsp::IIR::Filter<float> band (juce::dsp::IIR::Coefficients<float>::makeBandPass (rate, centre, 6.0f));
            band.reset();
            for (int k = 0; k < length; ++k)
                sig.samples[(size_t) k] += weights[i] * band.processSample (pulses[(size_t) k]);
        }

        // Tone bursts (a sine with a 2 ms fade-in) and plucks (harmonics 1/h below
        // 8 kHz and 0.45 times the rate, an instant attack, a 60 ms decay).
        const double twoPi = 2.0 * juce::MathConstants<double>::pi;
        for (size_t j = 0; j < sig.starts.size(); ++j)
        {
            if (sig.kinds[j] == EventKind::vowel)
                continue;
            const bool plucked = sig.kinds[j] == EventKind::pluck;
            const double f = pitches[j];
            for (int k = 0; k < sig.burst; ++k)
            {
                const double t = k / rate;
                double v = 0.0;
                if (plucked)
                {
                    for (int h = 1; h * f < std::min (8000.0, 0.45 * rate); ++h)
                        v += std::sin (twoPi * h * f * t + h) / h;
                    v *= 0.2 * std::exp (-t / 0.06);
                }
                else
                {
                    v = 0.4 * std::sin (twoPi * f * t) * std::min (k / fadeIn, 1.0);
                }
                sig.samples[(size_t) (sig.starts[j] + k)] = (float) v;
            }
        }
        return sig;
    }

    /** Onsets of each burst in x (relative to the burst's start), searched offset
        samples later than the burst. */
    std::vector<int> findOnsets (const std::vector<float>& x, const OnsetSignal& sig, double rate, int offset)
    {
        const int length = (int) x.size();
        const int w = std::max (1, (int) (0.001 * rate));
        std::vector<double> energy ((size_t) length + 1, 0.0);
        for (int i = 0; i < length; ++i)
            energy[(size_t) i + 1] = energy[(size_t) i] + (double) x[(size_t) i] * x[(size_t) i];
        const auto e = [&] (int i) { return energy[(size_t) juce::jlimit (0, length, i)]; };
        const auto windowEnergy = [&] (int k) { return e (k + w) - e (k); };

        std::vector<int> onsets;
        for (int b0 : sig.starts)
        {
            const int from = offset + b0 - sig.gap / 2;
            const int to = std::min (offset + b0 + sig.burst, length - w);
            if (from >= to)
            {
                onsets.push_back (from - b0);
                continue;
            }
            double peak = 0.0;
            for (int k = from; k < to; ++k)
                peak = std::max (peak, windowEnergy (k));
            int k = from;
            while (k < to && windowEnergy (k) < 0.01 * peak)
                ++k;
            onsets.push_back (k - b0);
        }
        return onsets;
    }

    float measureOctave (double rate, double ratio, const OnsetSignal& sig, const std::vector<int>& reference)
    {
        RbVoice voice;
        voice.prepare (rate, 1, false, ratio);
        voice.setTargetPitchScale (RbVoice::q (ratio));
        voice.setFormantScale (1.0);
        voice.feedSilence (16 * 512);

        const int length = (int) sig.samples.size();
        std::vector<float> out ((size_t) length, 0.0f);
        for (int pos = 0; pos < length; pos += feedPiece)
        {
            const float* in[1] { sig.samples.data() + pos };
            float* o[1] { out.data() + pos };
            voice.process (in, o, std::min (feedPiece, length - pos), true);
        }

        // The mean delay of each kind's onsets, over the events within 10 ms of the
        // kind's median (the priming events left out; a rare event whose octave tail
        // reaches into the next event's search range does not pull it). Of the three
        // kinds the result lies halfway between the middle and the latest: it suits
        // most material, no single kind pulls it away, and it leans to the late side,
        // since an octave that trails the dry fuses with it, while one that leads it
        // smears the attack.
        const int latency = voice.getMeasuredLatency();
        const auto onsets = findOnsets (out, sig, rate, latency);
        std::array<std::vector<double>, eventKinds> delays;
        for (size_t j = 0; j < onsets.size(); ++j)
            if (sig.measured[j])
                delays[(size_t) sig.kinds[j]].push_back (onsets[j] - reference[j] - latency);
        std::array<double, eventKinds> typical {};
        for (size_t k = 0; k < typical.size(); ++k)
        {
            auto& d = delays[k];
            std::sort (d.begin(), d.end());
            if (d.empty())
                continue;
            const double median = d.size() % 2 == 1 ? d[d.size() / 2] : 0.5 * (d[d.size() / 2 - 1] + d[d.size() / 2]);
            double sum = 0.0;
            int count = 0;
            for (double x : d)
                if (std::abs (x - median) <= 0.01 * rate)
                {
                    sum += x;
                    ++count;
                }
            typical[k] = sum / count;
        }
        std::sort (typical.begin(), typical.end());
        return (float) (0.5 * (typical[1] + typical[2]));
    }
} // namespace

OctaveDelays measureOctaveDelaysAt (double sampleRate)
{
    const std::lock_guard<std::mutex> lock (octaveDelayLock);
    const long key = (long) std::nearbyint (sampleRate); // halves to even
    const auto found = octaveDelayCache.find (key);
    if (found != octaveDelayCache.end())
        return found->second;

    const auto sig = makeOnsetSignal (sampleRate);
    const auto reference = findOnsets (sig.samples, sig, sampleRate, 0);

    OctaveDelays result;
    float upDelay = 0.0f;
    try
    {
        std::thread upThread ([&] { upDelay = measureOctave (sampleRate, 2.0, sig, reference); });
        result.down = measureOctave (sampleRate, 0.5, sig, reference);
        upThread.join();
    }
    catch (const std::system_error&)
    {
        // No second thread to be had: measure one after the other.
        result.down = measureOctave (sampleRate, 0.5, sig, reference);
        upDelay = measureOctave (sampleRate, 2.0, sig, reference);
    }
    result.up = upDelay;

    octaveDelayCache[key] = result;
    ++octaveDelayMeasurements;
    return result;
}

int octaveDelayMeasurementsMade() noexcept { return octaveDelayMeasurements.load(); }
} // namespace drvl
