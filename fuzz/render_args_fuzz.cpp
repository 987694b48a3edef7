// Parses arbitrary command lines for the offline renderer. The input holds the
// arguments separated by newlines.
#include "FuzzCheck.h"
#include "RenderJob.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    auto args = juce::StringArray::fromTokens (text, "\n", "");
    if (text.isEmpty())
        args.clear();

    const auto parsed = render::parseArguments (args);

    // A refusal always says why; an acceptance is something the renderer can run.
    if (! parsed.ok)
    {
        DRVL_FUZZ_CHECK (parsed.error.isNotEmpty());
        return 0;
    }
    const auto& o = parsed.options;
    DRVL_FUZZ_CHECK (o.blockSize >= 1 && o.blockSize <= 65536);
    DRVL_FUZZ_CHECK (o.help || o.listPresets || o.listParams
                     || (o.input != juce::File() && o.output != juce::File()));
    for (const auto& set : o.sets)
        DRVL_FUZZ_CHECK (set.containsChar ('='));
    return 0;
}
