// Numbers read from text that comes from outside.
#include <gtest/gtest.h>

#include "NumberText.h"

#include <cmath>

namespace
{
/** Equal, including the sign of zero and NaN matching NaN. */
void expectSame (double got, double want, const juce::String& text)
{
    if (std::isnan (want))
    {
        EXPECT_TRUE (std::isnan (got)) << text;
        return;
    }
    EXPECT_EQ (got, want) << text;
    EXPECT_EQ (std::signbit (got), std::signbit (want)) << text;
}
} // namespace

TEST (NumberText, ReadsWhatJucesReaderReadsForExponentsItCanHold)
{
    const char* texts[] = { "0.5", " -3.25 dB", "+7", "1e3", "1E-3", "12.5 kHz", ".5", "5.", "1e", "1e+",
                            "0.000123e+2", "1e308", "1e309", "1e-320", "-0e0", "abc", "", "  ", "nan", "-inf",
                            "1.5.5", "--5", "1e00000000000000000003", "7e-0000000000012", "3e99999", "-2e-99999" };
    for (const char* t : texts)
        expectSame (drvl::readDouble (t), juce::String (t).getDoubleValue(), t);
}

TEST (NumberText, AnExponentOfAnyLengthGivesWhatJuceGivesBeyondItsRange)
{
    // JUCE's reader answers ±infinity or ±0 for every exponent beyond ±309, so a
    // five-digit one is the reference for longer ones, which it cannot hold.
    const auto nines = juce::String::repeatedString ("9", 40);
    struct Case { juce::String text, sameAs; };
    const Case cases[] = {
        { "0.600e2000038418579", "0.600e99999" },
        { "1e" + nines, "1e99999" },
        { "-1e+" + nines + " dB", "-1e+99999" },
        { "1e-" + nines, "1e-99999" },
        { "-1e-" + nines, "-1e-99999" },
        { "0e" + nines, "0e99999" },
        { "  2.5E000" + nines + "xyz", "2.5E99999" },
    };
    for (const auto& c : cases)
        expectSame (drvl::readDouble (c.text), c.sameAs.getDoubleValue(), c.text);
}
