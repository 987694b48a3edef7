#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DRVLProcessor;

/** User preset files: ".dravelpreset" XML documents holding the parameter state and a
    few identifying attributes. Every refusal is one plain sentence for a message box. */
struct DRVLPresetFile
{
    struct Result
    {
        bool ok = false;
        juce::String message;   // empty on success
        juce::File file;        // save: the file written; check and load: the file given
    };

    static constexpr const char* extension = ".dravelpreset";
    static constexpr juce::int64 maxFileSize = 1048576;

    static juce::File defaultFolder();
    static juce::File ensureDefaultFolder();

    static bool hasPresetExtension (const juce::File&);
    static juce::File withExtension (const juce::File&);
    static juce::String suggestedFileName (const juce::String& presetName);

    static Result save (DRVLProcessor&, const juce::File&);
    static Result check (const juce::File&, std::unique_ptr<juce::XmlElement>* parsed);
    static Result load (DRVLProcessor&, const juce::File&);

    /** True when the text is a number as preset files write them: not empty after
        trimming, and only the characters "0123456789.-+eE". */
    static bool isNumberText (const juce::String&);
};
