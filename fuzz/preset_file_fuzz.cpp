// Checks and loads arbitrary bytes as a ".dravelpreset" file, as the editor does with
// a file a user picked (damaged, foreign or hand-edited).
#include "FuzzCheck.h"
#include "PluginProcessor.h"
#include "PresetFile.h"

#include <cmath>
#include <cstdint>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    DRVLProcessor processor;
    juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("dravel-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + ".dravelpreset");
    ~Fixture() { file.deleteFile(); }
};

Fixture* fixture = nullptr;

std::vector<float> valuesOf (DRVLProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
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
    if (! fixture->file.replaceWithData (data, size))
        return 0;

    std::unique_ptr<juce::XmlElement> parsed;
    const auto checked = DRVLPresetFile::check (fixture->file, &parsed);
    DRVL_FUZZ_CHECK (checked.ok || checked.message.isNotEmpty()); // a refusal always says why

    const auto before = valuesOf (p);
    const auto loaded = DRVLPresetFile::load (p, fixture->file);
    DRVL_FUZZ_CHECK (loaded.ok == checked.ok);
    if (! loaded.ok)
        DRVL_FUZZ_CHECK (valuesOf (p) == before); // a refused file changes nothing

    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        DRVL_FUZZ_CHECK (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }
    return 0;
}
