// Reading XML from outside: the nesting measure that keeps the recursive parser safe.
#include <gtest/gtest.h>

#include "SafeXml.h"
#include "support/HostileInputs.h"

TEST (SafeXml, MeasuresNestingTheWayTheParserWillSeeIt)
{
    // Each case pairs a text with the deepest count of elements open at once: "<a><b><c/></b></a>"
    // gives 2 because c closes itself, and "<a><b></b><b></b></a>" also gives 2 because siblings
    // do not add levels.
    struct Case { const char* text; int depth; };
    const Case cases[] = {
        { "", 0 },
        { "<a/>", 0 },
        { "<a></a>", 1 },
        { "<a><b><c/></b></a>", 2 },
        { "<a><b></b><b></b></a>", 2 },
        { "<?xml version=\"1.0\"?><a><!-- <b><c><d> --></a>", 1 },
        { "<a><![CDATA[<b><c><d>]]></a>", 1 },
        { "<a x=\"/>\"><b y='<c>'></b></a>", 2 },  // quoted '>' and '/>' do not end a tag
        { "<a><b x=\"1\"/ ></a>", 2 },              // not self-closing to us: counted, never missed
        { "< a>< b></b></a>", 2 },                  // the parser allows a gap after '<'
        { "<a><!DOCTYPE x><b></b></a>", 2 },
        { "<a><b", 1 },                             // unterminated: the scan ends
    };
    // The failing text is streamed with the assertion so that the case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ (drvl::SafeXml::nestingDepth (c.text), c.depth) << c.text;
}

TEST (SafeXml, RefusesDocumentsDeeperThanAnyOfOursWithoutParsingThem)
{
    // nested (n) opens n elements and then closes them, so its depth is exactly n.
    auto nested = [] (int levels) {
        return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
    };
    // The depth at maxDepth is accepted and one level more is refused, so the limit is inclusive.
    EXPECT_NE (drvl::SafeXml::parse (nested (drvl::SafeXml::maxDepth)), nullptr);
    EXPECT_EQ (drvl::SafeXml::parse (nested (drvl::SafeXml::maxDepth + 1)), nullptr);
    EXPECT_EQ (drvl::SafeXml::parse (nested (500000)), nullptr); // would exhaust the stack if parsed
    // The result is maxDepth + 1 rather than 500000, so the measure stops as soon as the limit is
    // passed and does not need to walk the whole text.
    EXPECT_EQ (drvl::SafeXml::nestingDepth (nested (500000)), drvl::SafeXml::maxDepth + 1); // stops counting early
}

// The block is a magic int, then a byte count that includes the terminating zero, then the UTF-8
// text with that zero.
TEST (SafeXml, ReadsOnlyWholeStateBlocks)
{
    juce::MemoryBlock good;
    juce::XmlElement root ("Dravel");
    root.createNewChildElement ("PARAM")->setAttribute ("id", "down");
    {
        // The block is read only after this scope ends, when the stream has finished writing into
        // it.
        juce::MemoryOutputStream out (good, false);
        out.writeInt (0x21324356);
        const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
        // The + 1 counts the zero byte that the next line also writes.
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }
    EXPECT_NE (drvl::SafeXml::fromBinary (good.getData(), (int) good.getSize()), nullptr);

    struct Case { const char* name; size_t keep; };
    // Keeping all but the last 6 bytes leaves a length field that promises more text than the
    // block holds.
    for (const auto& c : { Case { "header only", 8 }, Case { "cut in the text", good.getSize() - 6 }, Case { "empty", 0 } })
        EXPECT_EQ (drvl::SafeXml::fromBinary (good.getData(), (int) c.keep), nullptr) << c.name;

    auto wrongMagic = good;
    // Flipping the lowest bit of the first byte breaks only the magic value and leaves the length
    // and text intact.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_EQ (drvl::SafeXml::fromBinary (wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);
    // A null pointer with a nonzero size must be refused rather than read.
    EXPECT_EQ (drvl::SafeXml::fromBinary (nullptr, 100), nullptr);
}

// Only declarations, elements and attributes pass. Comments, processing instructions, DOCTYPE,
// CDATA and repeated attribute names are refused even when well formed.
TEST (SafeXml, AcceptsOnlyTheMarkupThePlugInWrites)
{
    struct Case { const char* text; bool accepted; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dravel program=\"0\"><PARAM id=\"down\" value=\"0.5\"/></Dravel>", true },
        { "<Dravel program=\"0\"/>", true },
        { "<Dravel><!-- a note --></Dravel>", false },           // comments are never written
        { "<Dravel><?pi broken</Dravel>", false },               // a broken instruction could hang the parser
        { "<?xml version=\"1.0\"", false },                       // the declaration never ends
        { "<!DOCTYPE x><Dravel/>", false },
        { "<Dravel><![CDATA[x]]></Dravel>", false },
        { "<Dravel a=\"1\" a=\"2\"/>", false },                   // an attribute named twice
        { "<Dravel><PARAM id=\"down\" id=\"up\" value=\"1\"/></Dravel>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (drvl::SafeXml::parse (c.text) != nullptr, c.accepted) << c.text;
}

// Each limit is tried at its value and one past it. withinLimits and parse must give the same
// verdict on every case, so the pre-check alone decides what reaches the parser.
TEST (SafeXml, EachLimitHoldsExactlyAndIsCheckedBeforeParsing)
{
    using drvl::SafeXml;
    // total attributes, 64 to an element, every name new
    const auto spread = [] (int total) {
        juce::MemoryOutputStream out;
        out << "<Dravel>";
        // Every 64th attribute starts a new P, closing the previous one. For example, 130 gives
        // elements of 64, 64 and 2 attributes, with names a0 to a129 all distinct, so only the
        // total limit can trip.
        for (int a = 0; a < total; ++a)
            out << (a % 64 == 0 ? (a > 0 ? "/><P" : "<P") : "") << " a" << a << "=\"\"";
        out << "/></Dravel>";
        return out.toString();
    };
    struct Case { const char* name; juce::String text; bool accepted; };
    // The 10000 references spread over text pass because the reference limit applies per value.
    // Numeric references pass only within 1 to 0x10FFFF, and an entity without its own ';' fails
    // even if a ';' appears later.
    const Case cases[] = {
        { "attributes in one element at the limit", hostile::manyAttributes (SafeXml::maxAttributesPerElement - 2), true },
        { "one attribute more", hostile::manyAttributes (SafeXml::maxAttributesPerElement - 1), false },
        { "10000 attributes in one element", hostile::manyAttributes (10000), false },
        { "elements at the limit", hostile::manyElements (SafeXml::maxElements - 1), true },
        { "one element more", hostile::manyElements (SafeXml::maxElements), false },
        { "attributes in all at the limit", spread (SafeXml::maxAttributes), true },
        { "one attribute more in all", spread (SafeXml::maxAttributes + 1), false },
        { "nesting at the limit", hostile::deepNesting (SafeXml::maxDepth - 1), true },
        { "one level more", hostile::deepNesting (SafeXml::maxDepth), false },
        { "references in one value at the limit", hostile::manyReferences (SafeXml::maxReferencesPerValue), true },
        { "one reference more", hostile::manyReferences (SafeXml::maxReferencesPerValue + 1), false },
        { "references spread over text", "<Dravel>" + juce::String::repeatedString ("&lt;", 10000) + "</Dravel>", true },
        { "numeric references", "<Dravel a=\"&#65;&#x42;&#X1F600;\"/>", true },
        { "an entity the parser would look for", "<Dravel a=\"&x\" b=\"\"/>;", false },
        { "an entity with no end", "<Dravel a=\"&amp\"/>", false },
        { "a reference to no character", "<Dravel a=\"&#0;\"/>", false },
        { "a reference past Unicode", "<Dravel a=\"&#x110000;\"/>", false },
        { "a name the parser would read differently", juce::String::fromUTF8 ("<Dravel \xc3\xa4=\"1\"/>"), false },
        { "an attribute without quotes", "<Dravel a=1/>", false },
        { "an unterminated value", "<Dravel a=\"1/>", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SafeXml::withinLimits (c.text), c.accepted) << c.name;
        EXPECT_EQ (SafeXml::parse (c.text) != nullptr, c.accepted) << c.name;
    }
}

// The element built here holds a0, a1 to a62, then a0 again, which makes 64 attributes with the
// repeat at the widest distance.
TEST (SafeXml, TheRepeatedAttributeCheckSeesEveryPairWhereverItIs)
{
    // The first and the last of 64 names, in the last element of many.
    juce::String repeated = "<P a0=\"\"";
    for (int a = 1; a < 63; ++a)
        repeated << " a" << a << "=\"\"";
    repeated << " a0=\"\"/></Dravel>";
    // Replacing the root's closing tag appends this element after 100 others and then closes the
    // root.
    EXPECT_FALSE (drvl::SafeXml::withinLimits (hostile::manyElements (100, 64).replace ("</Dravel>", repeated)));
    // Renaming the last a0 to a63 leaves 64 distinct names, which must pass.
    EXPECT_TRUE (drvl::SafeXml::withinLimits (hostile::manyElements (100, 64).replace ("</Dravel>", repeated.replace (" a0=\"\"/>", " a63=\"\"/>"))));
    // The repeat is still caught across mixed quote styles and spaces around '='.
    EXPECT_FALSE (drvl::SafeXml::withinLimits ("<a b='1' c=\"2\" b = '3'/>"));
}
