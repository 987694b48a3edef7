#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** The factory presets, which the host also sees as programs. */
struct DRVLPresets
{
    struct Preset
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values; // only what differs from the defaults
        const char* note;
    };

    static const std::vector<Preset>& all();

    /** True for parameters that belong to the session, not to a sound ("bypass"). */
    static bool isSessionSetting (const juce::String& id);

    /** Sets every parameter but the session settings to the preset, or to its default
        where the preset lists nothing; parameters already there are left alone. */
    static void apply (const Preset&, juce::AudioProcessorValueTreeState&);
};
