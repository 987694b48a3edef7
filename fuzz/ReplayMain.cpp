// Replays a fuzz target's seed inputs and kept crashers, so that every build checks
// them without libFuzzer.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

TEST (FuzzInputs, EveryKeptInputRunsWithoutBreakingAProperty)
{
    if (LLVMFuzzerInitialize != nullptr)
    {
        int argc = 0;
        char** argv = nullptr;
        LLVMFuzzerInitialize (&argc, &argv);
    }

    int replayed = 0;
    for (const auto& folder : juce::StringArray::fromTokens (DRVL_FUZZ_INPUTS, "|", ""))
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folder), false, "*",
                                                                 juce::File::findFiles))
        {
            const auto file = entry.getFile();
            if (file.getFileName().startsWithChar ('.'))
                continue;
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
            SCOPED_TRACE (file.getFullPathName().toStdString());
            // A broken property aborts the process: ctest shows the file in the trace.
            std::fprintf (stderr, "replaying %s\n", file.getFullPathName().toRawUTF8());
            LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
            ++replayed;
        }
    }
    EXPECT_GT (replayed, 0) << "no inputs found in " << DRVL_FUZZ_INPUTS;
}
