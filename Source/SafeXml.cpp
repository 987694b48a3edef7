#include "SafeXml.h"

#include "Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace drvl
{
int SafeXml::nestingDepth (const juce::String& text, int limit)
{
    const auto* s = text.toRawUTF8();
    const auto n = std::strlen (s);
    int depth = 0, deepest = 0;

    auto skipPast = [&] (size_t from, const char* terminator) -> size_t {
        const char* found = std::strstr (s + from, terminator);
        return found == nullptr ? n : (size_t) (found - s) + std::strlen (terminator);
    };

    for (size_t i = 0; i < n;)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        if (std::strncmp (s + i, "<!--", 4) == 0)        { i = skipPast (i + 4, "-->"); continue; }
        if (std::strncmp (s + i, "<![CDATA[", 9) == 0)   { i = skipPast (i + 9, "]]>"); continue; }
        if (s[i + 1] == '?')                             { i = skipPast (i + 2, "?>"); continue; }
        if (s[i + 1] == '!')                             { i = skipPast (i + 2, ">"); continue; }
        if (s[i + 1] == '/')
        {
            depth = juce::jmax (0, depth - 1);
            i = skipPast (i + 2, ">");
            continue;
        }

        // An opening tag: find its end, stepping over quoted attribute values.
        size_t j = i + 1;
        char quote = 0;
        for (; j < n; ++j)
        {
            if (quote != 0)
            {
                if (s[j] == quote)
                    quote = 0;
            }
            else if (s[j] == '"' || s[j] == '\'')
                quote = s[j];
            else if (s[j] == '>')
                break;
        }
        if (j >= n)
            break;

        if (s[j - 1] != '/')
        {
            deepest = juce::jmax (deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
        i = j + 1;
    }
    return deepest;
}

namespace
{
    // The characters JUCE's parser takes into tag and attribute names, ASCII only:
    // names of ours never hold anything else.
    bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

    int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    /** Steps over one character reference starting at s[i] == '&', as JUCE's parser
        reads it, and returns the index after it, or 0 when it is not one that parser
        reads without skipping text (named references other than the five XML ones
        make it search for the next ';' anywhere) or names no Unicode character. */
    size_t skipReference (const char* s, size_t n, size_t i)
    {
        for (const char* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            const auto len = std::strlen (named);
            bool same = i + 1 + len <= n;
            for (size_t k = 0; same && k < len; ++k)
                same = (char) std::tolower ((unsigned char) s[i + 1 + k]) == named[k];
            if (same)
                return i + 1 + len;
        }

        if (i + 1 >= n || s[i + 1] != '#')
            return 0;

        size_t j = i + 2;
        const bool hex = j < n && (s[j] == 'x' || s[j] == 'X');
        if (hex)
            ++j;

        juce::int64 code = 0;
        int digits = 0;
        for (; j < n && s[j] != ';'; ++j)
        {
            const int d = hex ? hexValue (s[j]) : (s[j] >= '0' && s[j] <= '9' ? s[j] - '0' : -1);
            if (d < 0 || ++digits > (hex ? 8 : 12))
                return 0;
            code = code * (hex ? 16 : 10) + d;
        }
        if (j >= n || digits == 0 || code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return 0;
        return j + 1;
    }
} // namespace

bool SafeXml::withinLimits (const juce::String& text)
{
    const auto* s = text.toRawUTF8();
    const auto n = std::strlen (s);
    size_t i = 0;

    while (i < n && isSpace (s[i]))
        ++i;
    if (std::strncmp (s + i, "<?xml", 5) == 0)
    {
        const char* end = std::strstr (s + i + 5, "?>");
        if (end == nullptr)
            return false;
        i = (size_t) (end - s) + 2;
    }

    int depth = 0, elements = 0, attributes = 0;
    std::vector<std::string_view> names;
    names.reserve ((size_t) maxAttributesPerElement);

    while (i < n)
    {
        const char c = s[i];
        if (c == '&')
        {
            i = skipReference (s, n, i);
            if (i == 0)
                return false;
            continue;
        }
        if (c != '<')
        {
            ++i;
            continue;
        }

        if (i + 1 >= n || s[i + 1] == '!' || s[i + 1] == '?')
            return false;

        if (s[i + 1] == '/')
        {
            const char* end = std::strchr (s + i + 2, '>');
            if (end == nullptr)
                return false;
            depth = juce::jmax (0, depth - 1);
            i = (size_t) (end - s) + 1;
            continue;
        }

        // An opening tag. The parser allows a gap between '<' and the name.
        ++i;
        while (i < n && isSpace (s[i]))
            ++i;
        const auto nameStart = i;
        while (i < n && isNameChar (s[i]))
            ++i;
        if (i == nameStart || ++elements > maxElements)
            return false;

        names.clear();
        for (;;)
        {
            while (i < n && isSpace (s[i]))
                ++i;
            if (i >= n)
                return false;
            if (s[i] == '/' && i + 1 < n && s[i + 1] == '>')
            {
                i += 2;
                break;
            }
            if (s[i] == '>')
            {
                ++i;
                if (++depth > maxDepth)
                    return false;
                break;
            }

            const auto attributeStart = i;
            while (i < n && isNameChar (s[i]))
                ++i;
            if (i == attributeStart || (int) names.size() >= maxAttributesPerElement || ++attributes > maxAttributes)
                return false;
            names.emplace_back (s + attributeStart, i - attributeStart);

            while (i < n && isSpace (s[i]))
                ++i;
            if (i >= n || s[i] != '=')
                return false;
            ++i;
            while (i < n && isSpace (s[i]))
                ++i;
            if (i >= n || (s[i] != '"' && s[i] != '\''))
                return false;

            const char quote = s[i++];
            int references = 0;
            while (i < n && s[i] != quote)
            {
                if (s[i] == '&')
                {
                    i = skipReference (s, n, i);
                    if (i == 0 || ++references > maxReferencesPerValue)
                        return false;
                }
                else
                    ++i;
            }
            if (i >= n)
                return false;
            ++i;
        }

        // XML forbids an attribute named twice in one element; JUCE's parser keeps
        // both, and the copies then disagree about which one counts.
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (! withinLimits (text))
        return {};
    juce::XmlDocument doc (text);
    return doc.getDocumentElement();
}

bool SafeXml::endsLikeWholeDocument (const juce::String& text, const juce::XmlElement& root)
{
    const auto t = text.trimEnd();
    return t.endsWith ("</" + root.getTagName() + ">") || (root.getNumChildElements() == 0 && t.endsWith ("/>"));
}

std::unique_ptr<juce::XmlElement> SafeXml::fromBinary (const void* data, int sizeInBytes)
{
    // The framing of copyXmlToBinary: a magic number, the text length, the text.
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0 || length > sizeInBytes - 8)
        return {};

    // JUCE's XML parser reads past the end of text that is not well-formed UTF-8, and a
    // host may hand over any bytes, so the text is checked before it is decoded.
    // The text ends at its terminating zero, which some writers count in the length.
    const auto* bytes = static_cast<const char*> (data) + 8;
    int textLength = 0;
    while (textLength < length && bytes[textLength] != 0)
        ++textLength;
    if (textLength == 0 || ! isWellFormedUtf8 (bytes, (size_t) textLength))
        return {};

    const auto text = juce::String::fromUTF8 (bytes, textLength);
    auto root = parse (text);
    if (root == nullptr || ! endsLikeWholeDocument (text, *root))
        return {};
    return root;
}
} // namespace drvl
