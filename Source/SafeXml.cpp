#include "SafeXml.h"

#include "Utf8.h"

#include <cstring>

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
    /** What the plug-in writes starts with an XML declaration and holds no other
        processing instruction, comment, DOCTYPE or CDATA. JUCE's parser can loop
        without end on a broken one of those, so text with any is refused. */
    bool hasOnlyPlainMarkup (const juce::String& text)
    {
        auto body = text.trimStart();
        if (body.startsWith ("<?xml"))
        {
            const int end = body.indexOf ("?>");
            if (end < 0)
                return false;
            body = body.substring (end + 2);
        }
        return ! body.contains ("<?") && ! body.contains ("<!");
    }

    /** XML forbids an attribute named twice in one element; JUCE's parser keeps both,
        and the copies then disagree about which one counts. */
    bool hasRepeatedAttribute (const juce::XmlElement& e, int depth = 0)
    {
        for (int i = 0; i < e.getNumAttributes(); ++i)
            for (int k = i + 1; k < e.getNumAttributes(); ++k)
                if (e.getAttributeName (i) == e.getAttributeName (k))
                    return true;
        for (auto* child : e.getChildIterator())
            if (depth < SafeXml::maxDepth && hasRepeatedAttribute (*child, depth + 1))
                return true;
        return false;
    }
} // namespace

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (nestingDepth (text) > maxDepth || ! hasOnlyPlainMarkup (text))
        return {};
    juce::XmlDocument doc (text);
    auto root = doc.getDocumentElement();
    if (root == nullptr || hasRepeatedAttribute (*root))
        return {};
    return root;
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
