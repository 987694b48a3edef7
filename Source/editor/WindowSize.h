#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <functional>

/** The editor's scale, remembered per user in a small settings file shared by
    every host and instance. */
namespace windowsize
{
/** The scales the settings menu offers. */
inline constexpr std::array<double, 5> scales { 0.75, 1.0, 1.25, 1.5, 2.0 };

inline constexpr float minScale = 0.75f;
inline constexpr float maxScale = 2.0f;

/** Where and how the settings file is kept: "Quarlin/<appName>.settings" under the
    user's configuration folder (Application Support on macOS). */
juce::PropertiesFile::Options options (const juce::String& appName);

/** The stored scale: 1.0 when nothing usable is stored, else clamped to [0.75, 2]. */
float load (const juce::String& appName);

/** Stores the scale (clamped, four decimals) and writes the file when it changed. */
void save (const juce::String& appName, float scale);

/** Runs its action once, when the timer it was started with runs out: a resize
    restarts it, so a drag writes the file once, after the drag. */
class SaveSize : public juce::Timer
{
public:
    std::function<void()> action;

    void timerCallback() override
    {
        stopTimer();
        if (action)
            action();
    }
};
} // namespace windowsize
