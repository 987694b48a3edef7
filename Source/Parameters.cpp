/*
 * Defines the plug-in's parameter layout and the text its parameters show and parse. createLayout
 * builds a choice for type, linear 0..1 and ±24 dB float ranges, a logarithmic 200..8000 Hz tone
 * range and a bypass switch, and attaches percent, decibel or hertz text functions through the
 * attribute builders. Typed text is read through drvl::readDouble. levelName and gritName turn
 * values into word labels.
 */
#include "Parameters.h"

#include "NumberText.h"

#include <cmath>

// Same order as createLayout adds the parameters; the processor fills its raw-value pointers by
// walking this list.
const char* const DRVLParams::ids[DRVLParams::numParams] = {
    type, down, up, dry, tone, grit, mix, input, output, bypass
};

namespace
{
    // The natural log of 40, the ratio 8000 / 200 of the tone range.
    constexpr float ln40 = 3.6888795f;

    // Nearest integer, an exact half going to the even neighbour (the FPU default).
    inline double roundHalfEven (double x) { return std::nearbyint (x); }
    // Nearest integer, an exact half going away from zero.
    inline double roundHalfAway (double x) { return std::round (x); }

    juce::ParameterID pid (const char* id) { return { id, 1 }; }
}

juce::String DRVLParams::percentText (float value)
{
    // Rounds before the int cast, half to even: 0.125 gives 12.5, then "12 %".
    return juce::String ((int) roundHalfEven (value * 100.0f)) + " %";
}

float DRVLParams::percentValue (const juce::String& text)
{
    // The reader takes the leading number and stops at the "%", so "50 %" gives 0.5.
    return (float) drvl::readDouble (text) / 100.0f;
}

juce::String DRVLParams::decibelText (float value)
{
    // Tenths of a dB, half away from zero: 0.25 gives 2.5, then 3, then "+0.3 dB". -0.04 rounds to
    // -0.0, which compares equal to 0 and so prints as "0.0 dB".
    const double r = roundHalfAway ((double) (value * 10.0f)) / 10.0;
    const double shown = r == 0.0 ? 0.0 : r; // no "-0.0"
    return juce::String (shown > 0.0 ? "+" : "") + juce::String (shown, 1) + " dB";
}

float DRVLParams::decibelValue (const juce::String& text)
{
    return (float) drvl::readDouble (text);
}

float DRVLParams::hertzValue (const juce::String& text)
{
    // A "k" anywhere scales by 1000: "2.5k" and "2.5 kHz" both give 2500.
    const auto lower = text.trim().toLowerCase();
    auto v = (float) drvl::readDouble (lower);
    if (lower.containsChar ('k'))
        v *= 1000.0f;
    return v;
}

juce::String DRVLParams::toneText (float hz)
{
    // Below 1 kHz, whole hertz rounded half to even (440.5 gives "440 HZ"). From 1 kHz, tenths of
    // a kHz rounded half away (1250 gives 12.5, then 13, then "1.3 KHZ"). The range tops out at
    // 8000, so the second format serves only values from 9.95 kHz up given directly.
    if (hz < 1000.0f)
        return juce::String ((int) roundHalfEven (hz)) + " HZ";

    const float v = (float) (roundHalfAway ((double) (hz / 100.0f)) / 10.0);
    const auto number = v < 9.95f ? juce::String (v, 1) : juce::String (v);
    return number + " KHZ";
}

juce::String DRVLParams::levelName (float level, float dryLevel)
{
    // Levels at or below 0.005 count as silent.
    constexpr float silence = 0.005f;
    if (level <= silence)
        return "OFF";
    if (dryLevel <= silence)
        return "ALONE";

    // The level relative to dry in dB: level 0.5 with dry 1.0 gives about -6.02, shown as "6.0 DB
    // UNDER DRY"; within ±0.5 dB it reads as level.
    const float d = 20.0f * std::log10 (level / dryLevel);
    if (std::abs (d) < 0.5f)
        return "LEVEL WITH DRY";

    return juce::String (std::abs (d), 1) + (d < 0.0f ? " DB UNDER DRY" : " DB OVER DRY");
}

juce::String DRVLParams::gritName (float gritValue, int typeIndex)
{
    // Grit is described only for type index 1, the "Pedal" choice of the layout.
    if (typeIndex != 1)
        return "PEDAL ONLY";
    if (gritValue <= 0.005f)
        return "CLEAN UP";
    if (gritValue < 0.5f)
        return "EDGE";
    return "FUZZ";
}

juce::NormalisableRange<float> DRVLParams::toneRange()
{
    // Exponential from 200 to 8000: x = 0.5 gives 200·√40 ≈ 1265 Hz. The inverse clamps, so below
    // 200 gives 0 and above 8000 gives 1; the default 1200 sits at ln 6 / ln 40 ≈ 0.486.
    return { 200.0f, 8000.0f,
             [] (float, float, float x) { return 200.0f * std::pow (40.0f, x); },
             [] (float, float, float v) {
                 if (v < 200.0f)
                     return 0.0f;
                 return std::log (juce::jmin (v, 8000.0f) / 200.0f) / ln40;
             } };
}

juce::AudioParameterFloatAttributes DRVLParams::percent()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("%")
        .withStringFromValueFunction ([] (float v, int) { return percentText (v); })
        .withValueFromStringFunction ([] (const juce::String& t) { return percentValue (t); });
}

juce::AudioParameterFloatAttributes DRVLParams::decibels()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("dB")
        .withStringFromValueFunction ([] (float v, int) { return decibelText (v); })
        .withValueFromStringFunction ([] (const juce::String& t) { return decibelValue (t); });
}

juce::AudioParameterFloatAttributes DRVLParams::hertz()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("Hz")
        .withStringFromValueFunction ([] (float v, int) { return toneText (v); })
        .withValueFromStringFunction ([] (const juce::String& t) { return hertzValue (t); });
}

juce::AudioProcessorValueTreeState::ParameterLayout DRVLParams::createLayout()
{
    using juce::AudioParameterFloat;
    // An interval of 0 leaves the values continuous, and a skew of 1 keeps them linear.
    const juce::NormalisableRange<float> unit (0.0f, 1.0f, 0.0f, 1.0f);
    const juce::NormalisableRange<float> gainDb (-24.0f, 24.0f, 0.0f, 1.0f);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Choice index 0 is Clean and 1 is Pedal; the processor and gritName rely on this order.
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (type), "Type",
                                                              juce::StringArray { "Clean", "Pedal" }, defaultType));
    layout.add (std::make_unique<AudioParameterFloat> (pid (down), "Down", unit, defaultDown, percent()));
    layout.add (std::make_unique<AudioParameterFloat> (pid (up), "Up", unit, defaultUp, percent()));
    layout.add (std::make_unique<AudioParameterFloat> (pid (dry), "Dry", unit, defaultDry, percent()));
    layout.add (std::make_unique<AudioParameterFloat> (pid (tone), "Tone", toneRange(), defaultTone, hertz()));
    layout.add (std::make_unique<AudioParameterFloat> (pid (grit), "Grit", unit, defaultGrit, percent()));
    layout.add (std::make_unique<AudioParameterFloat> (pid (mix), "Mix", unit, defaultMix, percent()));
    layout.add (std::make_unique<AudioParameterFloat> (pid (input), "Input", gainDb, 0.0f, decibels()));
    layout.add (std::make_unique<AudioParameterFloat> (pid (output), "Output", gainDb, 0.0f, decibels()));
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (bypass), "Bypass", false));
    return layout;
}
