#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

namespace quarlin::update
{
    /** A release version: one to four dotted numbers, like 1.0.0 or v2.1. */
    struct Version
    {
        std::vector<int> parts;

        /** Reads a version; empty when the text is not one. */
        static std::optional<Version> parse (const juce::String& text);

        /** The dotted numbers, without any leading "v". */
        juce::String toString() const;

        /** -1, 0 or 1; missing parts count as 0, so 1.2 equals 1.2.0. */
        int compare (const Version& other) const;
    };
}
