#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Hosts the built VST3 bundle through JUCE's own VST3 hosting, as a JUCE-based
    host such as a DAW would. */
namespace vst3host
{
/** The plug-in bundle in the build tree. */
juce::File builtBundle();

/** The descriptions the bundle's factory lists. */
juce::OwnedArray<juce::PluginDescription> describe (const juce::File& bundle);

/** Loads the bundle's first effect. Returns null with a reason in error on failure. */
std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate,
                                                 int blockSize, juce::String& error);

} // namespace vst3host

// The hosting file itself sees X11's macros, which clash with GoogleTest's names.
#ifndef DRVL_VST3_HOSTING_IMPLEMENTATION
#include <gtest/gtest.h>

namespace vst3host
{
/** Loads the built bundle, or fails the current test. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBuilt (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto instance = load (builtBundle(), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}
} // namespace vst3host
#endif
