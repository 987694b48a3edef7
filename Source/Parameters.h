#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's ten automatable parameters: IDs, ranges, defaults and texts.
    Stateless; the processor builds its parameter tree from createLayout() once. */
struct DRVLParams
{
    // Identifiers, in host order. Every part of the plug-in addresses parameters by these.
    static constexpr const char* type   = "type";
    static constexpr const char* down   = "down";
    static constexpr const char* up     = "up";
    static constexpr const char* dry    = "dry";
    static constexpr const char* tone   = "tone";
    static constexpr const char* grit   = "grit";
    static constexpr const char* mix    = "mix";
    static constexpr const char* input  = "input";
    static constexpr const char* output = "output";
    static constexpr const char* bypass = "bypass";

    static constexpr int numParams = 10;
    static const char* const ids[numParams];

    static constexpr int   defaultType = 0;
    static constexpr float defaultDown = 0.6f;
    static constexpr float defaultUp   = 0.0f;
    static constexpr float defaultDry  = 1.0f;
    static constexpr float defaultTone = 1200.0f;
    static constexpr float defaultGrit = 0.0f;
    static constexpr float defaultMix  = 1.0f;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    static juce::String toneText (float hz);
    static juce::String levelName (float level, float dry);
    static juce::String gritName (float grit, int type);

    // The text functions the parameters use, public so that tools and tests can
    // reach them without a parameter tree.
    static juce::String percentText (float value);
    static float percentValue (const juce::String& text);
    static juce::String decibelText (float value);
    static float decibelValue (const juce::String& text);
    static float hertzValue (const juce::String& text);

    static juce::NormalisableRange<float> toneRange();

private:
    static juce::AudioParameterFloatAttributes percent();
    static juce::AudioParameterFloatAttributes decibels();
    static juce::AudioParameterFloatAttributes hertz();
};
