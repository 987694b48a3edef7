// The check that text from outside is UTF-8 that JUCE's strings can hold.
#include <gtest/gtest.h>

#include "Utf8.h"

#include <string>

TEST (WellFormedUtf8, AcceptsTextAndRefusesEveryMalformedShape)
{
    struct Case { std::string bytes; bool ok; const char* what; };
    // The zero-byte case is built with an explicit length of 3, because constructing from the
    // literal alone would stop at the zero and keep only "a".
    const Case cases[] = {
        { "", true, "empty" },
        { "plain ascii", true, "ascii" },
        { "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", true, "two, three and four bytes" },
        { "\xF4\x8F\xBF\xBF", true, "U+10FFFF" },
        { std::string ("a\0b", 3), false, "a zero byte" },
        { "\xC0\x80", false, "overlong zero, two bytes" },
        { "\xE0\x80\x80", false, "overlong zero, three bytes" },
        { "\xF0\x80\x80\x80", false, "overlong, four bytes" },
        { "\xED\xA0\x80", false, "surrogate" },
        { "\xF4\x90\x80\x80", false, "above U+10FFFF" },
        { "\xE2\x82", false, "cut short at the end" },
        { "\xE2\x82x", false, "cut short by ascii" },
        { "\x80", false, "continuation without lead" },
        { "\xFF", false, "no such lead" },
    };
    // Passing data() with size() instead of a C string lets the check see the embedded zero, and
    // each failure names its case through the streamed label.
    for (const auto& c : cases)
        EXPECT_EQ (drvl::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.ok) << c.what;
}
