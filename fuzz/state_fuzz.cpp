// Restores arbitrary bytes as the plug-in's saved state, as a host does with a
// project file that may be damaged or come from elsewhere.
#include "FuzzCheck.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{
struct Fixture
{
    Fixture()
    {
        processor.prepareToPlay (48000.0, blockSize);
        buffer.setSize (2, blockSize);
    }

    static constexpr int blockSize = 64;
    juce::ScopedJuceInitialiser_GUI juce;
    DRVLProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

Fixture* fixture = nullptr;

juce::MemoryBlock stateOf (DRVLProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (fixture == nullptr)
        fixture = new Fixture(); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (fixture == nullptr)
        LLVMFuzzerInitialize (nullptr, nullptr);
    auto& p = fixture->processor;

    p.setStateInformation (data, (int) size);

    // Whatever was restored, every parameter holds a value in its range, and the
    // program is one the host can select.
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        if (! (std::isfinite (v) && v >= 0.0f && v <= 1.0f))
            std::fprintf (stderr, "%s restored as %g\n", param->getName (64).toRawUTF8(), (double) v);
        DRVL_FUZZ_CHECK (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }
    DRVL_FUZZ_CHECK (juce::isPositiveAndBelow (p.getCurrentProgram(), juce::jmax (1, p.getNumPrograms())));

    // The engine runs on the restored settings and gives finite output.
    auto& buffer = fixture->buffer;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (i + 7 * ch)));
    p.processBlock (buffer, fixture->midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            DRVL_FUZZ_CHECK (std::isfinite (buffer.getSample (ch, i)));

    // Saving what was restored and restoring that again changes nothing the plug-in
    // shows: every parameter and the program come back as they were. (Entries the
    // plug-in does not use may come back in another spelling.)
    const auto values = [&p] {
        std::vector<float> v;
        for (auto* param : p.getParameters())
            v.push_back (param->getValue());
        return v;
    };
    const auto before = values();
    const int program = p.getCurrentProgram();
    const auto saved = stateOf (p);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto after = values();
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            std::fprintf (stderr, "%s: %g restored as %g\n", p.getParameters()[(int) i]->getName (64).toRawUTF8(),
                          (double) before[i], (double) after[i]);
    DRVL_FUZZ_CHECK (after == before);
    DRVL_FUZZ_CHECK (p.getCurrentProgram() == program);
    return 0;
}
