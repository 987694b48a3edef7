// Checks and loads arbitrary bytes as a ".dravelpreset" file, as the editor does with
// a file a user picked (damaged, foreign or hand-edited).
#include "FuzzCheck.h"
#include "PluginProcessor.h"
#include "PresetFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
/** Where each input is written: a memory-backed folder where the system has one.
    On a disk file system, replacing the file can wait for the disk's writeback
    (ext4 flushes a file renamed over another) for over a second while other jobs
    write heavily, and libFuzzer's timeout then counts the harness's I/O against an
    input the reader handles in a millisecond. */
juce::File scratchFolder()
{
    const juce::File shm ("/dev/shm");
    if (shm.isDirectory() && shm.hasWriteAccess())
        return shm;
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

/** Writes the input over the file's contents in place (no temporary file and rename). */
bool writeInPlace (const juce::File& file, const uint8_t* data, size_t size)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;
    if (size > 0 && ! out.write (data, size))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    DRVLProcessor processor;
    juce::File file = scratchFolder().getChildFile ("dravel-fuzz-" + juce::String (juce::Time::currentTimeMillis())
                                                    + ".dravelpreset");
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
    {
        // Lives as long as the process (its processor is never torn down); only its
        // file is removed at exit.
        fixture = new Fixture();
        std::atexit ([] { fixture->file.deleteFile(); });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (fixture == nullptr)
        LLVMFuzzerInitialize (nullptr, nullptr);
    auto& p = fixture->processor;
    if (! writeInPlace (fixture->file, data, size))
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
