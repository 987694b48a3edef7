/*
 * Splits each host block into pieces that never cross a 128-sample grid boundary, runs each piece
 * through runChunk and closes each full cell with endGridCell. prepare first calls prepareClean to
 * get the CLEAN voices' latency and onset delays, derives the extra delay and the per-octave
 * alignment from them, sizes every filter, delay line and work buffer, then resets and starts at
 * the given settings with no ramps. runChunk applies the input stage, the dry and bypass delays,
 * the CLEAN or PEDAL octaves, the mix, the limiter, the bypass crossfade and the TYPE fade.
 * endGridCell updates the stereo-to-mono compensation and the PEDAL feed gain from the power that
 * runChunk summed over the cell.
 */
#include "OctaveEngine.h"

#include "Tuning.h"

#include <cmath>

namespace drvl
{
namespace
{
    constexpr float clipLevel = 0.8912509f; // -1 dBFS

    // Anything at or below -100 dB is exact silence; otherwise -6 dB gives about 0.501.
    inline float dbToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
    // Any positive type is PEDAL (1); zero or negative is CLEAN (0).
    inline int toMode (int type) noexcept { return type > 0 ? 1 : 0; }
}

//==============================================================================
float VoiceGate::step (bool active) noexcept
{
    if (active)
    {
        // The first active sample after the gate closed restarts it: silence for holdLength
        // samples, then a ramp up from 0.
        if (closed)
        {
            closed = false;
            hold = holdLength;
            gain = 0.0f;
            zeroRun = 0;
        }
        // With holdLength set to the latency in CLEAN, the fade-in starts when the shifter's
        // delayed output arrives.
        if (hold > 0)
        {
            --hold;
            return 0.0f;
        }
        // rate is set to 1/(0.015 * sampleRate), so at 48 kHz a full fade takes 720 samples.
        gain = std::min (gain + rate, 1.0f);
        zeroRun = 0;
        return gain;
    }

    if (closed)
        return 0.0f;

    // Going inactive cancels any hold that is left.
    hold = 0;
    gain = std::max (gain - rate, 0.0f);
    if (gain <= 0.0f)
    {
        // With closeAfter 0 (CLEAN) the first zero-gain sample closes the gate; with 4096 (PEDAL)
        // it takes 4096 zero-gain samples in a row.
        if (++zeroRun >= closeAfter)
            closed = true;
    }
    else
    {
        zeroRun = 0;
    }
    return gain;
}

//==============================================================================
OctaveEngine::OctaveEngine()
{
    for (auto& m : meters)
        m.store (0.0f);
}

OctaveEngine::~OctaveEngine() = default;

void OctaveEngine::prepare (double newSampleRate, int newMaximumBlockSize, const OctaveSettings& settings)
{
    // process returns early while this is false.
    prepared = false;
    // A non-positive rate falls back to 48 kHz; the block size is at least 1.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maximumBlockSize = newMaximumBlockSize >= 1 ? newMaximumBlockSize : 1;

    // The clean voices and their measured onset delays fix the latency; both octaves
    // then leave the engine with the same total delay.
    prepareClean();
    // Example: onset delays of 300.4 (down) and 120.7 (up) give extra 301, downAlignment 301 - 300
    // = 1, upAlignment 301 - 121 = 180, so both octaves leave at voiceLatency + 301.
    const int extra = std::max (0, (int) std::ceil (std::max (downOnsetDelay, upOnsetDelay)));
    extraDelay = extra;
    downAlignment = std::max (extra - (int) std::nearbyint (downOnsetDelay), 0);
    upAlignment = std::max (extra - (int) std::nearbyint (upOnsetDelay), 0);
    latency = voiceLatency + extra;

    const juce::dsp::ProcessSpec mono { sampleRate, (juce::uint32) gridSize, 1 };
    const juce::dsp::ProcessSpec stereo { sampleRate, (juce::uint32) gridSize, 2 };

    const int alignMax = std::max (downAlignment, upAlignment) + 8;
    for (auto* d : { &downAlign, &upAlign })
        d->prepare (1, alignMax, gridSize);
    downAlign.setDelay (downAlignment);
    upAlign.setDelay (upAlignment);

    for (auto* d : { &dryDelay, &bypassDelay })
        d->prepare (2, latency + 136, gridSize);

    envelope.prepare (mono);
    // Peak follower with a 2 ms attack and a 120 ms release.
    envelope.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    envelope.setAttackTime (2.0f);
    envelope.setReleaseTime (120.0f);

    for (auto* hp : { &harmonicsDc, &wetDc })
    {
        hp->prepare (mono);
        hp->setType (juce::dsp::FirstOrderTPTFilterType::highpass);
        // 5 Hz first-order high-pass to strip DC from the harmonics and from the wet sum.
        hp->setCutoffFrequency (5.0f);
    }

    subsonic.clear();
    // 8th-order Butterworth at 30 Hz, built as a cascade of sections, one filter per coefficient
    // set; the list is rebuilt on each prepare.
    for (auto& c : juce::dsp::FilterDesign<float>::designIIRHighpassHighOrderButterworthMethod (30.0f, sampleRate, 8))
    {
        subsonic.emplace_back (c);
        subsonic.back().prepare (mono);
    }

    dividerFeed.prepare (sampleRate);

    for (auto* lp : { &downTone, &upTone })
    {
        lp->prepare (mono);
        lp->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    }

    limiter.prepare (stereo);
    // A ratio of 1000 makes this a limiter at -1.5 dB; the hard clip at -1 dBFS in runChunk
    // follows it.
    limiter.setThreshold (-1.5f);
    limiter.setRatio (1000.0f);
    limiter.setAttack (0.1f);
    limiter.setRelease (60.0f);

    // A 10 ms TYPE fade each way: at 48 kHz 1/480 per sample.
    switchStep = (float) (1.0 / (0.01 * sampleRate));

    // Each buffer holds one grid cell; process never hands runChunk more than gridSize samples, so
    // any host block size fits.
    for (auto& b : workBuffers)
        b.assign ((size_t) gridSize, 0.0f);

    // Set before reset(), which does nothing while this is false.
    prepared = true;
    reset();
    startAt (settings);
}

void OctaveEngine::reset()
{
    if (! prepared)
        return;

    resetClean();

    for (auto* d : { &downAlign, &upAlign, &dryDelay, &bypassDelay })
        d->reset();

    resetPedal();

    envelope.reset();
    harmonicsDc.reset();
    for (auto& s : subsonic)
        s.reset();
    downTone.reset();
    upTone.reset();
    wetDc.reset();
    limiter.reset();

    // A negative feedPower means no note yet, so the next cell above the threshold counts as an
    // attack.
    feedPower = -1.0;
    feedPowerAcc = 0.0;
    feedGainCurrent = feedGainPrevious = feedGainNew = (float) maxFeedGain;
    cellPowers.fill (0.0);
    cellIndex = 0;
    feedPeak = 0.0f;
    // Per-sample coefficient of a 100 ms exponential release: a 4800-sample time constant at 48
    // kHz.
    feedPeakRelease = (float) std::exp (-1.0 / (0.1 * sampleRate));

    sampleCounter = 0;
    stereoPower = monoPower = 0.0;
    // Negative values mark the smoothers as unseeded; endGridCell then takes the first measured
    // powers as they are.
    smoothedStereo = smoothedMono = -1.0;

    // Any TYPE fade in progress is dropped, at full gain.
    switchState = Switch::none;
    switchGain = 1.0f;
    for (auto& m : meters)
        m.store (0.0f);
}

void OctaveEngine::startAt (const OctaveSettings& s)
{
    // Ramp lengths: 20 ms for the gains and bypass, 30 ms for the levels, 50 ms for loudness, 200
    // ms for compensation; the setCurrentAndTargetValue calls below jump without a ramp.
    inputGain.reset (sampleRate, 0.02);
    outputGain.reset (sampleRate, 0.02);
    wetOn.reset (sampleRate, 0.02);
    for (auto* sm : { &mix, &down, &up, &dry })
        sm->reset (sampleRate, 0.03);
    loudness.reset (sampleRate, 0.05);
    compensation.reset (sampleRate, 0.2);

    inputGain.setCurrentAndTargetValue (dbToGain (s.inputDb));
    outputGain.setCurrentAndTargetValue (dbToGain (s.outputDb));
    mix.setCurrentAndTargetValue (tuning::clamp01 (s.mix));
    down.setCurrentAndTargetValue (tuning::clamp01 (s.down));
    up.setCurrentAndTargetValue (tuning::clamp01 (s.up));
    dry.setCurrentAndTargetValue (tuning::clamp01 (s.dry));
    wetOn.setCurrentAndTargetValue (s.bypass ? 0.0f : 1.0f);
    compensation.setCurrentAndTargetValue (1.0f);

    // TONE is held to 200-8000 Hz.
    smoothedTone = juce::jlimit (200.0f, 8000.0f, s.tone);
    smoothedGrit = tuning::clamp01 (s.grit);

    loudness.setCurrentAndTargetValue (
        tuning::loudnessGain (toMode (s.type), smoothedTone, smoothedGrit, s.down, s.up, s.dry));

    // setModeNow closes both gates; the loop below reopens, at full gain and with no hold, each
    // voice whose level is above 0, so a voice that is on at start neither fades in nor waits out
    // the latency.
    setModeNow (s.type);
    targetMode = currentMode;

    for (auto [gate, level] : { std::pair { &downGate, s.down }, std::pair { &upGate, s.up } })
    {
        gate->gain = level > 0.0f ? 1.0f : 0.0f;
        gate->closed = ! (level > 0.0f);
        gate->hold = 0;
        gate->zeroRun = 0;
    }

    updateControl (s);
}

void OctaveEngine::setModeNow (int mode)
{
    currentMode = toMode (mode);
    const bool pedal = currentMode == 1;

    // CLEAN delays the dry and bypass paths by the whole latency so they line up with the shifted
    // octaves; PEDAL adds no delay.
    dryDelay.setDelay (pedal ? 0 : latency);
    bypassDelay.setDelay (pedal ? 0 : latency);

    for (auto* gate : { &downGate, &upGate })
    {
        gate->rate = (float) (1.0 / (0.015 * sampleRate));
        gate->holdLength = pedal ? 0 : latency;
        gate->closeAfter = pedal ? 4096 : 0;
        // Both gates start closed at zero gain, so after a switch each voice reopens through its
        // own fade.
        gate->gain = 0.0f;
        gate->closed = true;
        gate->hold = 0;
        gate->zeroRun = 0;
    }

    // The tone filters drop state left over from the other mode.
    downTone.reset();
    upTone.reset();
}

void OctaveEngine::updateControl (const OctaveSettings& s)
{
    // One-pole coefficient per grid cell for a 30 ms smoother: at 48 kHz exp(-128/1440) is about
    // 0.915, so each cell moves about 8.5 % of the way.
    const float a = (float) std::exp (-(double) gridSize / (0.03 * sampleRate));

    const float tone = juce::jlimit (200.0f, 8000.0f, s.tone);
    // Smoothing in log2 moves TONE in equal octave steps: from 1000 toward 4000 Hz the first cell
    // covers 0.17 octave, to about 1125 Hz.
    smoothedTone = std::exp2 (std::log2 (smoothedTone) + (std::log2 (tone) - std::log2 (smoothedTone)) * (1.0f - a));

    const float nyquistGuard = (float) (0.45 * sampleRate);
    downTone.setCutoffFrequency (std::min (smoothedTone, nyquistGuard));
    // The up filter sits two octaves above TONE; both are capped at 0.45 of the rate, so at 44.1
    // kHz TONE 8000 puts the up cutoff at 19845 Hz, not 32000.
    upTone.setCutoffFrequency (std::min (4.0f * smoothedTone, nyquistGuard));

    const float grit = tuning::clamp01 (s.grit);
    smoothedGrit += (grit - smoothedGrit) * (1.0f - a);
    // Snaps to the target once close so the smoothing ends exactly.
    if (std::abs (smoothedGrit - grit) <= 1.0e-4f)
        smoothedGrit = grit;
    setDriveAmount (tuning::clamp01 (smoothedGrit));

    loudness.setTargetValue (tuning::loudnessGain (currentMode, smoothedTone,
                                                   currentMode == 1 ? smoothedGrit : 0.0f,
                                                   s.down, s.up, s.dry));
}

//==============================================================================
void OctaveEngine::process (juce::AudioBuffer<float>& buffer, const OctaveSettings& s) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    inputGain.setTargetValue (dbToGain (s.inputDb));
    outputGain.setTargetValue (dbToGain (s.outputDb));
    mix.setTargetValue (tuning::clamp01 (s.mix));
    wetOn.setTargetValue (s.bypass ? 0.0f : 1.0f);
    down.setTargetValue (tuning::clamp01 (s.down));
    up.setTargetValue (tuning::clamp01 (s.up));
    dry.setTargetValue (tuning::clamp01 (s.dry));

    const int requested = toMode (s.type);
    // A TYPE change only starts while no fade runs; a change made during a fade is seen on a later
    // block, because the request is compared again each block.
    if (requested != currentMode && switchState == Switch::none)
    {
        switchState = Switch::fadingOut;
        targetMode = requested;
    }

    float* left = buffer.getWritePointer (0);
    // A mono buffer uses left for both channels and gets their average back.
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int offset = 0; offset < numSamples;)
    {
        // Example: sampleCounter 100 and 300 samples run as 28, 128, 128 and 16 samples, the
        // second and third starting a cell.
        const int pos = (int) (sampleCounter % gridSize);
        const int n = std::min (gridSize - pos, numSamples - offset);
        runChunk (left + offset, right != nullptr ? right + offset : nullptr, n, pos == 0, s);
        sampleCounter += n;
        offset += n;
    }
}

void OctaveEngine::raise (Meter m, float v) noexcept
{
    auto& meter = meters[(size_t) m];
    if (v > meter.load (std::memory_order_relaxed))
        meter.store (v, std::memory_order_relaxed);
}

void OctaveEngine::runChunk (float* left, float* right, int n, bool gridStart, const OctaveSettings& s) noexcept
{
    // Control values change only at a cell's start.
    if (gridStart)
        updateControl (s);

    float* inL = work (wInLeft);
    float* inR = work (wInRight);
    float* gL = work (wGainedLeft);
    float* gR = work (wGainedRight);
    float* feed = work (wMonoFeed);
    float* wet = work (wWet);

    // Input stage: gain, mono octave feed, power measurements.
    float peakL = 0.0f, peakR = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        // Non-finite input becomes 0 before any gain or measurement.
        const float l = finiteOrZero (left[k]);
        const float r = right != nullptr ? finiteOrZero (right[k]) : l;
        inL[k] = l;
        inR[k] = r;
        peakL = std::max (peakL, std::abs (l));
        peakR = std::max (peakR, std::abs (r));

        const float g = inputGain.getNextValue();
        gL[k] = l * g;
        gR[k] = r * g;
        // The octave feed is the mono average of the gained channels, scaled by the stereo-to-mono
        // compensation.
        const float w = (gL[k] + gR[k]) * 0.5f;
        const float c = compensation.getNextValue();
        feed[k] = w * c;
        wet[k] = 0.0f;

        // Summed over the cell and cleared in endGridCell.
        stereoPower += 0.5 * ((double) gL[k] * gL[k] + (double) gR[k] * gR[k]);
        monoPower += (double) w * w;
        feedPowerAcc += (double) feed[k] * feed[k];
    }
    raise (inputLeft, peakL);
    raise (inputRight, peakR);

    // Dry path aligned to the octaves; bypass path aligned to the same latency.
    dryDelay.process (gL, gR, n);
    bypassDelay.process (inL, inR, n);

    // The active voices raise these peaks for the level meters.
    downPeak = upPeak = 0.0f;
    if (currentMode == 1)
    {
        runPedal (n);
        drainClean (n);
    }
    else
    {
        runClean (n);
        for (int k = 0; k < n; ++k)
            envelope.processSample (0, feed[k]);
    }

    for (int k = 0; k < n; ++k)
        wet[k] = wetDc.processSample (0, finiteOrZero (wet[k]));

    // The larger of current and target keeps the octave meters showing while the wet path or MIX
    // fades in.
    const float octaveShare = std::max (wetOn.getCurrentValue(), wetOn.getTargetValue())
                            * std::max (mix.getCurrentValue(), mix.getTargetValue());
    raise (downLevel, downPeak * octaveShare);
    raise (upLevel, upPeak * octaveShare);

    // sampleCounter has not yet moved past this piece, so this is true only for a cell's last
    // piece.
    if ((sampleCounter + n) % gridSize == 0)
        endGridCell();

    // Mix: MIX fades from the aligned dry signal to the loudness-normalised blend.
    for (int k = 0; k < n; ++k)
    {
        const float norm = loudness.getNextValue();
        const float dryG = dry.getNextValue();
        const float m = mix.getNextValue();
        const float out = outputGain.getNextValue();
        const float dL = gL[k], dR = gR[k];
        // m = 0 gives the gained dry signal; m = 1 the normalised blend. Example: d 0.2, dry 1,
        // wet 0.1, norm 0.8, m 0.5 gives ((0.3 * 0.8) - 0.2) * 0.5 + 0.2 = 0.22.
        gL[k] = (((dL * dryG + wet[k]) * norm - dL) * m + dL) * out;
        gR[k] = (((dR * dryG + wet[k]) * norm - dR) * m + dR) * out;
    }

    // Safety: limiter, then a hard ceiling at -1 dBFS.
    for (int k = 0; k < n; ++k)
        gL[k] = limiter.processSample (0, gL[k]);
    for (int k = 0; k < n; ++k)
        gR[k] = limiter.processSample (1, gR[k]);
    for (int k = 0; k < n; ++k)
    {
        gL[k] = juce::jlimit (-clipLevel, clipLevel, gL[k]);
        gR[k] = juce::jlimit (-clipLevel, clipLevel, gR[k]);
    }

    // Output: bypass cross-fade, TYPE switch fade, write back.
    float outPeakL = 0.0f, outPeakR = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        const float h = wetOn.getNextValue();
        // h = 1 keeps the processed signal; h = 0 passes the untouched input.
        float zL = inL[k] * (1.0f - h) + gL[k] * h;
        float zR = inR[k] * (1.0f - h) + gR[k] * h;

        if (switchState == Switch::fadingOut)
        {
            switchGain = std::max (switchGain - switchStep, 0.0f);
            // At silence the mode changes and loudness jumps straight to the new mode's gain, then
            // the fade back in starts.
            if (switchGain <= 0.0f)
            {
                setModeNow (targetMode);
                const float g = tuning::loudnessGain (currentMode, smoothedTone,
                                                      currentMode == 1 ? smoothedGrit : 0.0f,
                                                      down.getTargetValue(), up.getTargetValue(), dry.getTargetValue());
                loudness.setCurrentAndTargetValue (g);
                switchState = Switch::fadingIn;
            }
        }
        else if (switchState == Switch::fadingIn)
        {
            switchGain = std::min (switchGain + switchStep, 1.0f);
            if (switchGain >= 1.0f)
                switchState = Switch::none;
        }
        // switchGain scales the output only while a fade runs.
        if (switchState != Switch::none)
        {
            zL *= switchGain;
            zR *= switchGain;
        }

        zL = finiteOrZero (zL);
        zR = finiteOrZero (zR);
        if (right != nullptr)
        {
            left[k] = zL;
            right[k] = zR;
        }
        else
        {
            left[k] = (zL + zR) * 0.5f;
        }
        outPeakL = std::max (outPeakL, std::abs (zL));
        outPeakR = std::max (outPeakR, std::abs (zR));
    }
    raise (outputLeft, outPeakL);
    raise (outputRight, outPeakR);
}

void OctaveEngine::endGridCell() noexcept
{
    // Stereo-to-mono compensation: material whose channels cancel in the mono sum
    // still reaches the octaves at its stereo power (at most +6 dB).
    if (stereoPower > 1.28e-6)
    {
        // The first measured cell seeds both smoothers; later cells move 128/48000, about 0.27 %,
        // of the way at 48 kHz.
        const double t = smoothedStereo < 0.0 ? 1.0 : gridSize / sampleRate;
        smoothedStereo = smoothedStereo < 0.0 ? stereoPower : smoothedStereo + (stereoPower - smoothedStereo) * t;
        smoothedMono = smoothedMono < 0.0 ? monoPower : smoothedMono + (monoPower - smoothedMono) * t;
        // Example: stereo power 1e-4 and mono power 2.5e-5 give c = 2, the +6 dB limit; channels
        // that cancel fully in the mono sum also end at 2.
        const double c = std::sqrt (smoothedStereo / std::max (smoothedMono, 1.0e-12));
        compensation.setTargetValue ((float) juce::jlimit (1.0, 2.0, c));
    }
    stereoPower = monoPower = 0.0;

    // Octave feed level: brings the PEDAL feed to an RMS of 0.25.
    // A slow (300 ms) smoother, except at an attack: when a cell holds more than four
    // times the mean of the four cells before it, or the last four cells hold more
    // than twice the smoothed power, a note has started above what came before (a
    // rest, a noise floor, a decayed note), and the smoothed power takes the cell's
    // power at once, as it does for the very first note. A steady note never looks
    // like an attack: even at 30 Hz one cell holds at most twice its mean power, and
    // four cells 1.2 times.
    const double h = feedPowerAcc / gridSize;
    // The mean of the four cells before this one, taken before this cell replaces the oldest.
    double before = 0.0;
    for (double p : cellPowers)
        before += p;
    before /= attackWindow;
    cellPowers[(size_t) cellIndex] = h;
    cellIndex = (cellIndex + 1) % attackWindow;
    double recent = 0.0;
    for (double p : cellPowers)
        recent += p;
    recent /= attackWindow;

    // Example: before 1e-6 and h 5e-6 exceed the fourfold test, so this cell starts a note.
    const bool attack = h > 1.0e-8 && (feedPower < 0.0 || h > 4.0 * before || recent > 2.0 * feedPower);
    if (attack)
        feedPower = h;
    else if (h > 1.0e-8)
        feedPower += (h - feedPower) * (1.0 - std::exp (-gridSize / (0.3 * sampleRate)));
    feedPowerAcc = 0.0;
    feedGainPrevious = feedGainNew;
    if (feedPower > 0.0)
        feedGainNew = (float) juce::jlimit (minFeedGain, maxFeedGain, 0.25 / std::sqrt (feedPower));
    // After an attack, previous and new gain match, so the old gain is not carried into the note.
    if (attack)
        feedGainPrevious = feedGainNew;

    // Denormal hygiene.
    wetDc.snapToZero();
    harmonicsDc.snapToZero();
    downTone.snapToZero();
    upTone.snapToZero();
    envelope.snapToZero();
    for (auto& s : subsonic)
        s.snapToZero();
}
} // namespace drvl
