// The costliest inputs for each reader of outside text: state blocks, preset files,
// update lists, the settings file and command lines. The tests check that each is
// refused; bench/hostile_bench.cpp measures how long the refusal and the largest
// accepted input take; fuzz/make_regressions.cpp writes them as fuzz regression inputs.
#pragma once

#include <juce_core/juce_core.h>

namespace hostile
{
    inline const juce::String xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    /** One PARAM with n extra attributes a0="" a1="" ..., each name new. */
    inline juce::String manyAttributes (int n)
    {
        juce::String text;
        text.preallocateBytes ((size_t) n * 10 + 200);
        text << xmlHeader << "<Dravel product=\"Dravel\"><PARAM id=\"down\" value=\"0.25\"";
        for (int i = 0; i < n; ++i)
            text << " a" << i << "=\"\"";
        text << "/></Dravel>\n";
        return text;
    }

    /** n PARAM elements, each with perElement extra attributes named after the element
        and the attribute (all names new), after one valid PARAM. */
    inline juce::String manyElements (int n, int perElement = 0)
    {
        juce::MemoryOutputStream out;
        out << xmlHeader << "<Dravel product=\"Dravel\"><PARAM id=\"down\" value=\"0.25\"/>";
        for (int e = 1; e < n; ++e)
        {
            out << "<PARAM id=\"x" << e << "\" value=\"1\"";
            for (int a = 2; a < perElement; ++a)
                out << " e" << e << "a" << a << "=\"\"";
            out << "/>";
        }
        out << "</Dravel>\n";
        return out.toUTF8();
    }

    /** Elements nested n deep inside the root. */
    inline juce::String deepNesting (int n)
    {
        return xmlHeader + "<Dravel product=\"Dravel\"><PARAM id=\"down\" value=\"0.25\"/>"
             + juce::String::repeatedString ("<a>", n) + juce::String::repeatedString ("</a>", n) + "</Dravel>\n";
    }

    /** One attribute value holding n character references (JUCE copies the whole
        value once for each). */
    inline juce::String manyReferences (int n, int plainBytes = 0)
    {
        return xmlHeader + "<Dravel product=\"Dravel\" presetName=\"" + juce::String::repeatedString ("x", plainBytes)
             + juce::String::repeatedString ("&amp;", n) + "\"><PARAM id=\"down\" value=\"0.25\"/></Dravel>\n";
    }

    /** Text wrapped as AudioProcessor::copyXmlToBinary wraps a state. */
    inline juce::MemoryBlock stateBlock (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return block;
    }

    /** n bytes of '[': JUCE's JSON reader recurses once for each. */
    inline juce::String jsonBrackets (int n)
    {
        return juce::String::repeatedString ("[", n);
    }

    /** An object with n members, each name new. */
    inline juce::String jsonWideObject (int n)
    {
        juce::MemoryOutputStream out;
        out << "{\"format\":\"quarlin-update-manifest/1\"";
        for (int i = 0; i < n; ++i)
            out << ",\"k" << i << "\":0";
        out << "}";
        return out.toUTF8();
    }

    /** A settings file whose only value carries n extra attributes. */
    inline juce::String settingsWithManyAttributes (int n)
    {
        juce::MemoryOutputStream out;
        out << xmlHeader << "<PROPERTIES><VALUE name=\"windowScale\" val=\"1.5\"";
        for (int i = 0; i < n; ++i)
            out << " a" << i << "=\"\"";
        out << "/></PROPERTIES>\n";
        return out.toUTF8();
    }
}
