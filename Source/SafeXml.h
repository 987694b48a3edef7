#pragma once

#include <juce_core/juce_core.h>

namespace drvl
{
/** XML reading for documents that come from outside: state blocks from hosts and
    preset files from users. JUCE's parser recurses once per nesting level, so a
    document nested thousands deep could exhaust the stack; these functions measure
    the nesting with a flat scan first and refuse anything deeper than any document
    of ours can be. */
struct SafeXml
{
    /** Limits no document of ours comes near. They keep the cost of reading a hostile
        one linear in its length: JUCE looks attributes up by walking a list, pools
        every attribute name for good and copies a whole attribute value for each
        character reference in it. */
    static constexpr int maxDepth = 32;
    static constexpr int maxElements = 2048;
    static constexpr int maxAttributesPerElement = 64;
    static constexpr int maxAttributes = 8192;
    static constexpr int maxReferencesPerValue = 64;

    /** The deepest element nesting in the text, counting stops at limit + 1. Comments,
        CDATA sections, processing instructions and quoted attribute values are
        skipped; an unterminated construct ends the scan. */
    static int nestingDepth (const juce::String& text, int limit = maxDepth);

    /** True when one flat pass over the text finds only the markup the plug-in writes
        (an optional XML declaration, elements, attributes in quotes, text, and the
        character references &amp; &lt; &gt; &quot; &apos; &#N; &#xN;) within the limits
        above, and no element that names an attribute twice. Comments, processing
        instructions, DOCTYPE and CDATA are refused. */
    static bool withinLimits (const juce::String& text);

    /** Parses text, or returns null when it is not XML or fails withinLimits(). */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** True when the text ends with the root's closing tag, or with "/>" for a root
        without children: JUCE's parser recovers from a document cut off before its
        end, and this tells such a document from a whole one. */
    static bool endsLikeWholeDocument (const juce::String& text, const juce::XmlElement& root);

    /** The XML of a block written by AudioProcessor::copyXmlToBinary, or null when
        the block is not one, is shorter than its own length field says, or its
        document fails the checks of parse() and endsLikeWholeDocument(). */
    static std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);
};
} // namespace drvl
