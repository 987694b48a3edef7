#pragma once
// Small helpers for tests that drive a DRVLProcessor the way a host or the editor does.
#include "PluginProcessor.h"

namespace helpers
{
inline juce::RangedAudioParameter& param (DRVLProcessor& p, const char* id)
{
    auto* r = p.getParameterTree().getParameter (id);
    jassert (r != nullptr);
    return *r;
}

/** Sets a value in the parameter's own units, as host automation would (no gesture). */
inline void setPlain (DRVLProcessor& p, const char* id, float plainValue)
{
    auto& r = param (p, id);
    r.setValueNotifyingHost (r.convertTo0to1 (plainValue));
}

inline float plain (DRVLProcessor& p, const char* id)
{
    auto& r = param (p, id);
    return r.convertFrom0to1 (r.getValue());
}

/** One user gesture, as a slider attachment makes it: begin, set, end. */
inline void turn (DRVLProcessor& p, const char* id, float plainValue)
{
    auto& r = param (p, id);
    r.beginChangeGesture();
    r.setValueNotifyingHost (r.convertTo0to1 (plainValue));
    r.endChangeGesture();
}

inline std::vector<float> values (DRVLProcessor& p)
{
    std::vector<float> v;
    for (auto* q : p.getParameters())
        v.push_back (q->getValue());
    return v;
}

inline juce::MemoryBlock stateOf (DRVLProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (DRVLProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock wrap (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** Wraps text as a state block without parsing it first (for documents a parser
    must not be trusted with). */
inline juce::MemoryBlock wrapRaw (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace helpers
