// This file alone is compiled with JUCE's FLAC codec, which reads and writes
// through the system's libFLAC; the core library is built without it.
#undef JUCE_USE_FLAC
#define JUCE_USE_FLAC 1

#include "AudioFiles.h"

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>

namespace drvl::audiofiles
{
    void registerFormats (juce::AudioFormatManager& manager)
    {
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
        manager.registerFormat (new juce::FlacAudioFormat(), false);
    }

    std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
    {
        const auto ext = file.getFileExtension().toLowerCase();

        if (ext == ".wav")
            return std::make_unique<juce::WavAudioFormat>();

        if (ext == ".aif" || ext == ".aiff")
            return std::make_unique<juce::AiffAudioFormat>();

        if (ext == ".flac")
            return std::make_unique<juce::FlacAudioFormat>();

        return {};
    }

    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        juce::AudioFormatManager manager;
        registerFormats (manager);
        return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file));
    }
}
