// Opens arbitrary bytes as the signed update list, as the update checker does with
// whatever the network returns.
#include "FuzzCheck.h"
#include "Utf8.h"
#include "update/Manifest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);
    // The checker decodes only well-formed UTF-8 and treats anything else as empty.
    const auto text = drvl::isWellFormedUtf8 (bytes, size) ? juce::String::fromUTF8 (bytes, (int) size) : juce::String();
    const auto opened = quarlin::update::openManifest (text, quarlin::update::endpoints::publicKey);

    // Nothing unsigned is ever accepted, and every refusal says why.
    DRVL_FUZZ_CHECK (opened.refusal != quarlin::update::Refusal::accepted);
    DRVL_FUZZ_CHECK (opened.reason.isNotEmpty());

    // JUCE files every member name in a process-wide pool that it sweeps only every
    // 30 s. A plug-in reads one list a day; this process reads hundreds a second, so
    // the pool is swept after each, or every input would pay for the names of the
    // inputs before it.
    juce::StringPool::getGlobalPool().garbageCollect();
    return 0;
}
