/*
 * Holds the factory programs as a static table of name, sparse parameter values in real units, and
 * description, and applies one of them to the parameter state. Names of the form "Category /
 * Title" group programs: menuOrder lists uncategorised programs first, then each category in order
 * of first appearance. apply sets every ranged parameter except session settings to either the
 * preset's value or its default, so a program lists only what differs. A reader for a leading
 * integer, clamped to int range, is also defined here.
 */
#include "Presets.h"

#include "Parameters.h"

#include <limits>

const std::vector<DRVLPresets::Preset>& DRVLPresets::all()
{
    // Values are in each parameter's own units (e.g. "tone" 400.0f) and are converted to 0..1 in
    // apply. An empty list, as for "Init" at index 0, means every default.
    static const std::vector<Preset> table {
        { "Init", {}, "Every control at its default." },
        { "Pedal / Fake Bass Riff", { { "type", 1.0f }, { "down", 0.8f }, { "dry", 0.6f } },
          "Guitar riffs an octave down, dry kept under the sub." },
        { "Pedal / Sixties Fuzz Up", { { "type", 1.0f }, { "down", 0.0f }, { "up", 0.7f }, { "grit", 0.7f } },
          "Octave-up fuzz; play above the 12th fret." },
        { "Pedal / Octave Lead", { { "type", 1.0f }, { "down", 0.0f }, { "up", 0.5f } },
          "Clean octave up for single-note leads." },
        { "Pedal / Analog Sub Bass", { { "type", 1.0f }, { "down", 0.7f } },
          "Divider sub under the dry signal." },
        { "Pedal / Two Octaves Down", { { "type", 1.0f }, { "down", 1.0f }, { "dry", 0.7f } },
          "Full divider level, both sub octaves." },
        { "Clean / Synth Sub Layer", { { "down", 0.7f }, { "tone", 400.0f } },
          "Dark polyphonic sub for pads and keys." },
        { "Clean / Organ Stack", { { "down", 0.5f }, { "up", 0.5f } },
          "Octaves either side at equal level." },
        { "Clean / Polyphonic Starting Point", { { "dry", 0.5f }, { "down", 0.7f } },
          "Chords with the sub in front." },
        { "Clean / Octave Up Sparkle", { { "down", 0.0f }, { "up", 0.5f } },
          "Twelve-string shimmer." },
        { "Clean / Octave Down Only", { { "dry", 0.0f }, { "down", 1.0f } },
          "The octave down alone, no dry." },
        { "Vocal / Octave Vocal Twin", { { "down", 0.4f }, { "tone", 8000.0f } },
          "A bright low double under a voice." },
        { "Vocal / Low Lead Swap", { { "dry", 0.4f }, { "down", 1.0f }, { "tone", 8000.0f } },
          "The low octave takes the lead." },
    };
    return table;
}

juce::String DRVLPresets::categoryOf (const Preset& preset)
{
    const juce::String name (preset.name);
    // A name without " / " has an empty category and so stays ungrouped.
    return name.contains (" / ") ? name.upToFirstOccurrenceOf (" / ", false, false) : juce::String();
}

const std::vector<int>& DRVLPresets::menuOrder()
{
    // Built once on first use. With this table the order is 0 ("Init"), then Pedal 1 to 5, Clean 6
    // to 10 and Vocal 11 to 12.
    static const std::vector<int> order = [] {
        const auto& presets = all();
        std::vector<int> result;
        juce::StringArray categories;
        for (int i = 0; i < (int) presets.size(); ++i)
        {
            const auto category = categoryOf (presets[(size_t) i]);
            if (category.isEmpty())
                result.push_back (i);
            else if (! categories.contains (category))
                categories.add (category);
        }
        // Each category gathers its members in table order, even when they are not next to each
        // other.
        for (const auto& category : categories)
            for (int i = 0; i < (int) presets.size(); ++i)
                if (categoryOf (presets[(size_t) i]) == category)
                    result.push_back (i);
        return result;
    }();
    return order;
}

bool DRVLPresets::isSessionSetting (const juce::String& id)
{
    // Only bypass is excluded, so loading a program never changes bypass.
    return id == DRVLParams::bypass;
}

void DRVLPresets::apply (const Preset& preset, juce::AudioProcessorValueTreeState& state)
{
    for (auto* p : state.processor.getParameters())
    {
        // Parameters that are not ranged have no parameter ID to match and are skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || isSessionSetting (ranged->getParameterID()))
            continue;

        // Starting from the default resets every parameter the preset does not list; if an id
        // appears twice, the later entry wins.
        float target = ranged->getDefaultValue();
        for (const auto& [id, value] : preset.values)
            if (ranged->getParameterID() == id)
                target = ranged->convertTo0to1 (value);

        // Parameters already within 1e-7 of their target are skipped, so they send no gesture or
        // host notification.
        if (std::abs (ranged->getValue() - target) > 1.0e-7f)
        {
            // Each change is its own begin/set/end gesture, so the host records it as a user edit.
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (target);
            ranged->endChangeGesture();
        }
    }
}

// Reads optional whitespace, one optional sign and then digits, and ignores whatever follows; text
// with no digits gives 0. For example, "  -12abc" gives -12.
int drvl::readLeadingInt (const juce::String& text) noexcept
{
    auto t = text.getCharPointer();
    while (t.isWhitespace())
        ++t;

    bool negative = false;
    if (*t == '+' || *t == '-')
    {
        negative = *t == '-';
        ++t;
    }

    long long n = 0;
    // Digits stop adding once n reaches INT_MAX + 1, so negating it gives exactly INT_MIN.
    // "99999999999" clamps to 2147483647, and "-99999999999" gives -2147483648.
    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    while (t.isDigit())
    {
        // Capping at each step keeps n * 10 + 9 far inside long long, however many digits follow.
        n = std::min (limit, n * 10 + (long long) (*t - '0'));
        ++t;
    }
    if (negative)
        n = -n;
    return (int) juce::jlimit ((long long) std::numeric_limits<int>::min(),
                               (long long) std::numeric_limits<int>::max(), n);
}
