/*
    The small VST2-style effect base that the hosted Airwindows-design effects are
    written against, plus the dither output stage they share. Written for Pennock
    Dravel by Quarlin; the effects follow Airwindows designs by Chris Johnson (MIT).
*/
#pragma once

#include "Registry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace quarlin::airwindows
{
/** Fields and housekeeping every VST2-style effect here shares. */
class VstStyleEffect
{
public:
    VstStyleEffect (int numParams)
        : numParameters (numParams),
          capabilities { "plugAsChannelInsert", "plugAsSend", "x2in2out" }
    {
        std::strcpy (programName, "Default");
        fpdL = drawDitherState();
        fpdR = drawDitherState();
    }

    virtual ~VstStyleEffect() = default;
    virtual void processReplacing (float** inputs, float** outputs, int sampleFrames) = 0;
    virtual void processDoubleReplacing (double** inputs, double** outputs, int sampleFrames) = 0;
    virtual void setParameter (int index, float value) = 0;
    virtual float getParameter (int index) = 0;
    virtual void getParameterName (int index, char* text) = 0;
    virtual void getParameterDisplay (int index, char* text) = 0;
    virtual void getParameterLabel (int index, char* text) = 0;
    virtual bool getEffectName (char* name) = 0;
    virtual int getPlugCategory() { return 1; } // an effect
    virtual bool getProductString (char* text) = 0;
    virtual bool getVendorString (char* text) { std::strcpy (text, "airwindows"); return true; }
    virtual int getVendorVersion() { return 1000; }
    virtual void getProgramName (char* name) { copyLimited (name, programName, 24); }
    virtual void setProgramName (char* name) { copyLimited (programName, name, 24); }

    /** The parameters as floats; the effect keeps the storage. Returns its size in bytes. */
    virtual int getChunk (void** data, bool)
    {
        chunk.assign ((size_t) numParameters, 0.0f);
        for (int i = 0; i < numParameters; ++i)
            chunk[(size_t) i] = getParameter (i);
        *data = chunk.data();
        return numParameters * (int) sizeof (float);
    }

    /** Reads back what getChunk() handed out, each value clamped to [0, 1]. */
    virtual int setChunk (void* data, int byteSize, bool)
    {
        const auto* values = static_cast<const float*> (data);
        const int count = std::min (numParameters, byteSize / (int) sizeof (float));
        for (int i = 0; i < count; ++i)
        {
            const float v = values[i];
            setParameter (i, v >= 0.0f ? std::min (v, 1.0f) : 0.0f);
        }
        return 0;
    }

    virtual int canDo (char* text) { return capabilities.count (text) > 0 ? 1 : -1; }

    float sampleRate = 44100.0f;
    int numParameters = 0;

protected:
    /** Below 1.18e-23 a sample is replaced by a tiny value derived from the dither
        state, which keeps the arithmetic out of subnormal numbers. */
    static double guarded (double x, std::uint32_t fpd) noexcept
    {
        return std::fabs (x) < 1.18e-23 ? fpd * 1.18e-17 : x;
    }

    static void advance (std::uint32_t& fpd) noexcept
    {
        fpd ^= fpd << 13;
        fpd ^= fpd >> 17;
        fpd ^= fpd << 5;
    }

    /** Adds noise of about one unit in the last place of a float at the sample's own
        magnitude (worked out in extended precision), then rounds to float. */
    static float ditherToFloat (double result, std::uint32_t& fpd) noexcept
    {
        advance (fpd);
        const long double noise = ((double) fpd - (double) 0x7fffffffu) * 5.5e-36L
                                  * (long double) noiseScale ((float) result);
        result = (double) ((long double) result + noise);
        return (float) result;
    }

    /** The output stage of either path for one sample: the single-precision path adds
        its noise and rounds to float; the double path writes the result as it is but
        still advances the dither state, so that both see the same sequence. */
    template <typename Sample>
    static Sample toOutput (double result, std::uint32_t& fpd) noexcept
    {
        if constexpr (std::is_same_v<Sample, float>)
        {
            return ditherToFloat (result, fpd);
        }
        else
        {
            advance (fpd);
            return result;
        }
    }

    /** 2^(e + 62), with e the exponent frexp() gives for x. Normal numbers and zero
        (the usual case) are read from the bits; the rest go through the library. */
    static double noiseScale (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const int biased = (int) ((bits >> 23) & 0xffu);
        int exponent = 0;
        if (biased != 0 && biased != 0xff)
            exponent = biased - 126;
        else if ((bits & 0x7fffffffu) != 0)
            std::frexp (x, &exponent);

        // e + 62 lies in [-86, 190] for every finite float: a normal double.
        if (exponent < -148 || exponent > 128)
            return std::ldexp (1.0, exponent + 62);
        const auto field = (std::uint64_t) (exponent + 62 + 1023) << 52;
        double scale;
        std::memcpy (&scale, &field, sizeof (scale));
        return scale;
    }

    static void printValue (char* text, const char* format, double value)
    {
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), format, value);
        buffer[8] = 0; // displays are cut to 8 characters
        std::strcpy (text, buffer);
    }

    static void copyLimited (char* dest, const char* source, size_t limit)
    {
        std::strncpy (dest, source, limit);
        dest[limit] = 0;
    }

    std::uint32_t fpdL = 1, fpdR = 1;

private:
    static std::uint32_t drawDitherState() noexcept
    {
        std::uint32_t state = 0;
        do
            state = (std::uint32_t) detail::rand() * 0xFFFFFFFFu;
        while (state < 16386u);
        return state;
    }

    char programName[25] {};
    std::set<std::string> capabilities;
    std::vector<float> chunk;
};

namespace detail
{
/** Adapts one VST2-style effect type to the Effect interface. Every call that may
    draw random numbers runs with the adapter's own generator installed. */
template <typename EffectType>
class Hosted final : public Effect
{
public:
    Hosted (const char* registeredName, unsigned long long s)
        : effectName (registeredName), seedValue (s), random (s)
    {
        RandomScope scope (random);
        instance.emplace();
    }

    const char* name() const override { return effectName; }
    unsigned long long seed() const override { return seedValue; }
    void setSampleRate (double rate) override { instance->sampleRate = (float) rate; }
    int numParameters() const override { return instance->numParameters; }

    void setParameter (int index, float value) override
    {
        RandomScope scope (random);
        instance->setParameter (index, value);
    }

    float getParameter (int index) override { return instance->getParameter (index); }

    std::string parameterName (int index) override
    {
        char text[64] {};
        instance->getParameterName (index, text);
        return text;
    }

    std::string parameterDisplay (int index) override
    {
        char text[64] {};
        instance->getParameterDisplay (index, text);
        return text;
    }

    void process (float** inputs, float** outputs, int sampleFrames) override
    {
        RandomScope scope (random);
        instance->processReplacing (inputs, outputs, sampleFrames);
    }

    void process (double** inputs, double** outputs, int sampleFrames) override
    {
        RandomScope scope (random);
        instance->processDoubleReplacing (inputs, outputs, sampleFrames);
    }

    void reset() override
    {
        const float rate = instance->sampleRate;
        std::vector<float> values ((size_t) instance->numParameters);
        for (int i = 0; i < instance->numParameters; ++i)
            values[(size_t) i] = instance->getParameter (i);

        instance.reset();
        random.reseed (seedValue);
        {
            RandomScope scope (random);
            instance.emplace();
        }

        instance->sampleRate = rate;
        for (int i = 0; i < (int) values.size(); ++i)
        {
            RandomScope scope (random);
            instance->setParameter (i, values[(size_t) i]);
        }
    }

    /** The wrapped effect itself, for its VST2-style extras. */
    EffectType& wrapped() { return *instance; }

private:
    const char* effectName;
    unsigned long long seedValue;
    Random random;
    std::optional<EffectType> instance;
};
} // namespace detail
} // namespace quarlin::airwindows
