// Parses arbitrary command lines for the offline renderer. The input holds the
// arguments separated by newline bytes. An argument that is not well-formed UTF-8
// is refused before it becomes a juce::String (JUCE's strings require it); the
// command's main() has to do the same.
#include "FuzzCheck.h"
#include "RenderJob.h"
#include "Utf8.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::StringArray args;
    const auto* bytes = reinterpret_cast<const char*> (data);
    for (size_t start = 0; start < size;)
    {
        size_t end = start;
        while (end < size && bytes[end] != '\n')
            ++end;
        const int length = (int) (end - start);
        if (! drvl::isWellFormedUtf8 (bytes + start, (size_t) length))
            return 0;
        args.add (juce::String::fromUTF8 (bytes + start, length));
        start = end + 1;
    }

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
