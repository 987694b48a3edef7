// Costs of the update checker's local work: opening a signed list and hashing a
// downloaded installer.

#include "update/Checks.h"
#include "update/Manifest.h"
#include "update/Signing.h"

#include <benchmark/benchmark.h>

using namespace quarlin::update;

namespace
{
    // Builds a list shaped like a real one, with one product and two platform entries, signed by
    // the given keys so that the matching public key verifies it.
    juce::String typicalManifest (const signing::KeyPair& keys)
    {
        const juce::String payload = R"({"schema":1,"issued":"2026-12-01","allowed_hosts":["dl.quarlin.com"],
            "products":{"Dravel":{"name":"Pennock Dravel","version":"1.2.0","notes":"A deeper sub octave.",
            "page":"https://www.quarlin.com/pennock-dravel","platforms":{
            "linux-x86_64":{"url":"https://dl.quarlin.com/Dravel-1.2.0-linux-x86_64.tar.gz",
              "sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","size":1234},
            "mac-universal":{"url":"https://dl.quarlin.com/Dravel-1.2.0.pkg",
              "sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","size":4321,"min_os":"12.0"}}}}})";
        // The payload goes in as its raw UTF-8 bytes and length; the signed text that comes back
        // is what openManifest reads.
        return signing::signManifest ({ payload.toRawUTF8(), payload.getNumBytesAsUTF8() }, keys);
    }
}

static void openSignedManifest (benchmark::State& state)
{
    // The key pair and the document are made before the loop, so only opening the list is timed.
    const auto keys = signing::makeKeyPair();
    const auto document = typicalManifest (keys);

    for (auto _ : state)
        benchmark::DoNotOptimize (openManifest (document, keys.publicKey));

    state.SetBytesProcessed ((int64_t) state.iterations() * document.getNumBytesAsUTF8());
}
BENCHMARK (openSignedManifest);

static void hashInstaller (benchmark::State& state)
{
    juce::TemporaryFile temp;
    // The file holds seeded random bytes, 1 MiB or 64 MiB per the registration, written once. Each
    // iteration hashes it from the file again.
    juce::MemoryBlock bytes ((size_t) state.range (0));
    juce::Random (1).fillBitsRandomly (bytes.getData(), bytes.getSize());
    temp.getFile().replaceWithData (bytes.getData(), bytes.getSize());

    for (auto _ : state)
        benchmark::DoNotOptimize (sha256Of (temp.getFile()));

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}
BENCHMARK (hashInstaller)->Arg (1 << 20)->Arg (64 << 20)->Unit (benchmark::kMillisecond);
