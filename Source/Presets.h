#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** The factory presets, which the host also sees as programs. */
struct DRVLPresets
{
    struct Preset
    {
        const char* name;                                   // "Category / Title" or a bare title
        std::vector<std::pair<const char*, float>> values;  // only what differs from the defaults
        const char* note;
    };

    /** The table, in program order. */
    static const std::vector<Preset>& all();

    /** The text before the first " / ", or empty for a name without a category. */
    static juce::String categoryOf (const Preset&);

    /** Preset indices for menus: uncategorised presets first, then each category in
        order of first appearance, table order within each. */
    static const std::vector<int>& menuOrder();

    /** True for parameters that belong to the session, not to a sound ("bypass"). */
    static bool isSessionSetting (const juce::String& id);

    /** Sets every parameter but the session settings to the preset, or to its default
        where the preset lists nothing; parameters already there are left alone. */
    static void apply (const Preset&, juce::AudioProcessorValueTreeState&);
};

namespace drvl
{
/** Reads a whole number the way preset tags and stored attributes need it: leading
    white space skipped, an optional sign, then digits; anything else ends the number,
    no digits give 0, and values beyond the int range saturate instead of wrapping. */
int readLeadingInt (const juce::String& text) noexcept;
} // namespace drvl
