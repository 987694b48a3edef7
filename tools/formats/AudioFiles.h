#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The audio-file formats the command-line tools and tests read and write: WAV,
    AIFF and FLAC. The plug-in itself reads no audio files, so it is built without
    the codecs; they live here, in the tools' own small library. */
namespace drvl::audiofiles
{
    /** Registers WAV (the default), AIFF and FLAC. */
    void registerFormats (juce::AudioFormatManager& manager);

    /** The format a file's extension names (.wav, .aif/.aiff, .flac), or null. */
    std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file);

    /** A reader for the file, whatever of the three formats it holds, or null. */
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file);
}
