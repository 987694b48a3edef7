// The ten parameters: order, defaults, ranges and their texts.
#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
// A fresh processor for each test; param looks a parameter up by id and records a failure when the
// id is unknown.
struct ParamsTest : ::testing::Test
{
    DRVLProcessor processor;

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};
} // namespace

TEST_F (ParamsTest, ANewInstanceReportsTheTenDefaultsInHostOrder)
{
    const auto& params = processor.getParameters();
    // The ten parameters in host order, each with version hint 1; defaults are compared in plain
    // units through convertFrom0to1.
    ASSERT_EQ (params.size(), 10);

    const std::vector<std::pair<const char*, float>> expected {
        { "type", 0.0f }, { "down", 0.6f }, { "up", 0.0f }, { "dry", 1.0f }, { "tone", 1200.0f },
        { "grit", 0.0f }, { "mix", 1.0f }, { "input", 0.0f }, { "output", 0.0f }, { "bypass", 0.0f }
    };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected[i].first);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), expected[i].second, 1e-4) << expected[i].first;
    }
}

TEST_F (ParamsTest, NamesAndLabelsAreTheOnesHostsShow)
{
    const std::vector<std::tuple<const char*, const char*, const char*>> cases {
        { "type", "Type", "" }, { "down", "Down", "%" }, { "up", "Up", "%" }, { "dry", "Dry", "%" },
        { "tone", "Tone", "Hz" }, { "grit", "Grit", "%" }, { "mix", "Mix", "%" },
        { "input", "Input", "dB" }, { "output", "Output", "dB" }, { "bypass", "Bypass", "" },
    };
    for (const auto& [id, name, label] : cases)
    {
        EXPECT_EQ (param (id).getName (64), name);
        EXPECT_EQ (param (id).getLabel(), label) << id;
    }
}

TEST_F (ParamsTest, ToneKnobTravelIsAnEqualFrequencyRatio)
{
    auto& tone = param ("tone");
    // Tone runs logarithmically from 200 to 8000 Hz, a ratio of 40: the middle is 200 × √40 ≈
    // 1264.9 Hz, and 1200 Hz sits at ln 6 / ln 40 ≈ 0.4857.
    EXPECT_NEAR (tone.convertFrom0to1 (0.0f), 200.0f, 1e-3);
    EXPECT_NEAR (tone.convertFrom0to1 (0.5f), 1264.9f, 0.5);
    EXPECT_NEAR (tone.convertFrom0to1 (1.0f), 8000.0f, 0.05);
    EXPECT_NEAR (tone.convertTo0to1 (1200.0f), 0.4857f, 1e-4);
    // Frequencies outside 200–8000 Hz clamp to 0 and 1.
    EXPECT_EQ (tone.convertTo0to1 (150.0f), 0.0f);
    EXPECT_NEAR (tone.convertTo0to1 (9000.0f), 1.0f, 1e-6);

    // One octave of TONE is about 18.8 % of the travel wherever it sits.
    EXPECT_NEAR (tone.convertTo0to1 (800.0f) - tone.convertTo0to1 (400.0f), 0.1879, 1e-3);
    // One octave is ln 2 / ln 40 ≈ 0.1879 of the travel at any position, the mark of a logarithmic
    // mapping.
    EXPECT_NEAR (tone.convertTo0to1 (6400.0f) - tone.convertTo0to1 (3200.0f), 0.1879, 1e-3);
}

TEST_F (ParamsTest, ValuesReadAsTextTheWayTheEditorShowsThem)
{
    struct Case { const char* id; float value; const char* text; };
    // Percent halves go to even, so 12.5 reads 12 and 37.5 reads 38; tone stays in Hz while the
    // rounded value is 1000 or less (999.6 gives "1000 HZ") and shows kHz with one decimal above,
    // where 1250 rounds up to 1.3.
    const Case cases[] = {
        { "down", 0.6f, "60 %" },      { "dry", 1.0f, "100 %" },     { "up", 0.0f, "0 %" },
        { "mix", 0.125f, "12 %" },     { "grit", 0.375f, "38 %" },   // exact halves go to even
        { "input", 3.04f, "+3.0 dB" }, { "input", -6.0f, "-6.0 dB" }, { "output", 0.0f, "0.0 dB" },
        { "tone", 440.0f, "440 HZ" },  { "tone", 999.6f, "1000 HZ" }, { "tone", 1200.0f, "1.2 KHZ" },
        { "tone", 1249.0f, "1.2 KHZ" }, { "tone", 1250.0f, "1.3 KHZ" }, { "tone", 8000.0f, "8.0 KHZ" },
        { "type", 0.0f, "Clean" },     { "type", 1.0f, "Pedal" },
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 64), c.text) << c.id << " " << c.value;
    }
}

TEST (DecibelText, ShowsOneDecimalAndASignOnlyAboveZero)
{
    // ±0.04 both round to "0.0 dB" with no sign, so negative zero never shows; ±0.05 round away
    // from zero to ±0.1.
    EXPECT_EQ (DRVLParams::decibelText (0.04f), "0.0 dB");
    EXPECT_EQ (DRVLParams::decibelText (-0.04f), "0.0 dB");
    EXPECT_EQ (DRVLParams::decibelText (0.05f), "+0.1 dB");
    EXPECT_EQ (DRVLParams::decibelText (-0.05f), "-0.1 dB"); // halves away from zero
    EXPECT_EQ (DRVLParams::decibelText (24.0f), "+24.0 dB");
}

TEST (ToneText, RoundsHalvesToEvenBelowOneKilohertzAndAwayFromZeroAbove)
{
    // 999.5 and 998.5 round to the even neighbours 1000 and 998, whereas 1050 rounds up to 1.1
    // kHz; 9950 gives "10 KHZ" with no decimal.
    EXPECT_EQ (DRVLParams::toneText (999.5f), "1000 HZ");
    EXPECT_EQ (DRVLParams::toneText (998.5f), "998 HZ");
    EXPECT_EQ (DRVLParams::toneText (1000.0f), "1.0 KHZ");
    EXPECT_EQ (DRVLParams::toneText (1050.0f), "1.1 KHZ");
    EXPECT_EQ (DRVLParams::toneText (9950.0f), "10 KHZ"); // past the range: general number form
}

TEST_F (ParamsTest, TypedTextTurnsIntoValues)
{
    struct Case { const char* id; const char* text; float expected; };
    // The unit is optional and case is ignored, and "k" multiplies by 1000; text with no number
    // reads as 0 and is clamped to the range, giving 200 Hz for tone and 0 for down. The tolerance
    // is 0.05 in plain units.
    const Case cases[] = {
        { "down", "60 %", 0.6f },  { "down", "60", 0.6f },     { "mix", "  25%", 0.25f },
        { "input", "+3 dB", 3.0f }, { "input", "-6", -6.0f },  { "output", "12.5dB", 12.5f },
        { "tone", "1.2k", 1200.0f }, { "tone", "1.2 KHZ", 1200.0f }, { "tone", "1.2 kHz", 1200.0f },
        { "tone", "800 HZ", 800.0f }, { "tone", "2k", 2000.0f },
        { "tone", "no number", 200.0f }, // 0 Hz, clamped by the range
        { "down", "lots", 0.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.expected, 0.05) << c.id << " '" << c.text << "'";
    }
}

TEST_F (ParamsTest, EveryParameterSurvivesATextRoundTrip)
{
    for (auto* p : processor.getParameters())
    {
        for (float v : { 0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f })
        {
            // At six normalized points, text → value → text must give the same text, so each
            // parsed value has to fall back inside the rounding bucket it came from.
            const auto text = p->getText (v, 64);
            const float back = p->getValueForText (text);
            // The texts carry at most about one percent (or 0.1 dB, 100 Hz) of resolution.
            EXPECT_EQ (p->getText (back, 64), text) << p->getName (64) << " " << v;
        }
    }
}

TEST (LevelName, DescribesAnOctaveAgainstTheDrySignal)
{
    struct Case { float level, dry; const char* text; };
    // Levels of 0.005 and below read OFF, and a dry of 0 reads ALONE; otherwise the ratio is in
    // dB: 1.0 / 0.5 gives 20·log10 2 ≈ 6.0. A gap of 0.34 dB (0.5 against 0.52) still reads LEVEL,
    // while 0.51 dB (0.5 against 0.53) is named.
    const Case cases[] = {
        { 0.004f, 1.0f, "OFF" },  { 0.005f, 1.0f, "OFF" },  { 0.5f, 0.0f, "ALONE" },
        { 0.6f, 0.6f, "LEVEL WITH DRY" }, { 1.0f, 0.5f, "6.0 DB OVER DRY" }, { 0.3f, 0.6f, "6.0 DB UNDER DRY" },
        { 0.5f, 0.52f, "LEVEL WITH DRY" }, { 0.5f, 0.53f, "0.5 DB UNDER DRY" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DRVLParams::levelName (c.level, c.dry), c.text) << c.level << " / " << c.dry;
}

TEST (GritName, NamesTheCharacterOnlyInPedal)
{
    // With type 0 (Clean) the amount is ignored and only the PEDAL ONLY hint shows; in type 1 the
    // amount picks the name.
    EXPECT_EQ (DRVLParams::gritName (0.7f, 0), "PEDAL ONLY");
    EXPECT_EQ (DRVLParams::gritName (0.005f, 1), "CLEAN UP");
    EXPECT_EQ (DRVLParams::gritName (0.2f, 1), "EDGE");
    EXPECT_EQ (DRVLParams::gritName (0.5f, 1), "FUZZ");
}
