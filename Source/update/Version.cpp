/*
 * Turns dotted version text into a list of integers, prints it back and orders two versions. parse
 * drops one leading v, rejects anything but digit runs joined by single dots, and caps the result
 * at four pieces of at most six digits each; compare pads the shorter list with zeros.
 */
#include "Version.h"

namespace quarlin::update
{
    std::optional<Version> Version::parse (const juce::String& text)
    {
        auto rest = text.trim();

        if (rest.startsWithChar ('v') || rest.startsWithChar ('V'))
            rest = rest.substring (1);

        // After these checks every token is a non-empty run of digits, so "1..2", ".5" and "3."
        // all return empty.
        if (rest.isEmpty()
            || ! rest.containsOnly ("0123456789.")
            || rest.startsWithChar ('.') || rest.endsWithChar ('.')
            || rest.contains (".."))
            return std::nullopt;

        auto pieces = juce::StringArray::fromTokens (rest, ".", {});

        if (pieces.size() < 1 || pieces.size() > 4)
            return std::nullopt;

        Version version;

        for (auto& piece : pieces)
        {
            // Leading zeros are read away, so "1.02" becomes 1.2 and compares equal to it.
            if (piece.length() > 6)
                return std::nullopt;

            version.parts.push_back (piece.getIntValue());
        }

        return version;
    }

    juce::String Version::toString() const
    {
        juce::StringArray pieces;

        for (auto part : parts)
            pieces.add (juce::String (part));

        return pieces.joinIntoString (".");
    }

    int Version::compare (const Version& other) const
    {
        const auto length = std::max (parts.size(), other.parts.size());

        for (size_t i = 0; i < length; ++i)
        {
            const auto mine = i < parts.size() ? parts[i] : 0;
            const auto theirs = i < other.parts.size() ? other.parts[i] : 0;

            if (mine != theirs)
                return mine < theirs ? -1 : 1;
        }

        return 0;
    }
}
