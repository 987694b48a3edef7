// Worst cases of every reader of outside text: the costliest input each one refuses
// and the costliest it still accepts within its limits. Each prints its time and its
// cost per byte of input (ns_per_byte), which stays near that of an ordinary document
// when the reader is linear.
//
//   build/bench/dravel_bench --benchmark_filter=hostile
#include <benchmark/benchmark.h>

#include "PluginProcessor.h"
#include "PresetFile.h"
#include "SafeXml.h"
#include "editor/WindowSize.h"
#include "support/HostileInputs.h"
#include "support/ProcessorHelpers.h"
#include "support/UpdateFixtures.h"
#include "update/Manifest.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    static juce::ScopedJuceInitialiser_GUI init;
    return init;
}

/** Times body (once per iteration) and reports bytes and nanoseconds per byte. */
template <typename Body>
void measure (benchmark::State& state, size_t bytes, Body&& body)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["bytes"] = (double) bytes;
    state.counters["ms"] = 1.0e3 * seconds / (double) state.iterations();
    state.counters["ns_per_byte"] = 1.0e9 * seconds / (double) state.iterations() / (double) bytes;
}

/** At most 64 attributes to an element, every name new, total attributes in all. */
juce::String spreadAttributes (int total)
{
    juce::MemoryOutputStream out;
    out << hostile::xmlHeader << "<Dravel product=\"Dravel\"><PARAM id=\"down\" value=\"0.25\"/>";
    for (int a = 0; a < total; ++a)
        out << (a % 64 == 0 ? (a > 0 ? "/><P" : "<P") : "") << " n" << juce::String::toHexString (a * 7919 + 13) << "=\"\"";
    out << "/></Dravel>\n";
    return out.toString();
}

/** The documents each XML reader gets: refused ones first, then the costliest
    accepted ones, and an ordinary one of the plug-in's own for comparison. */
juce::String xmlCase (int which)
{
    using drvl::SafeXml;
    switch (which)
    {
        case 0: return hostile::manyAttributes (10000);                                   // refused
        case 1: return hostile::manyElements (100000);                                    // refused
        case 2: return hostile::manyReferences (100000);                                  // refused
        case 3: return hostile::deepNesting (200000);                                     // refused
        case 4: return spreadAttributes (SafeXml::maxAttributes - 3);                     // accepted: most names
        case 5: return hostile::manyElements (SafeXml::maxElements - 1);                  // accepted: most elements
        case 6: return hostile::manyReferences (SafeXml::maxReferencesPerValue, 1000000); // accepted: most copying
        default:
        {
            DRVLProcessor p;
            return p.userPresetXml()->toString();                                         // ordinary
        }
    }
}

const char* const xmlCaseNames[] = { "refused_10000_attributes", "refused_100000_elements", "refused_100000_references",
                                     "refused_200000_deep", "accepted_8189_attribute_names", "accepted_2047_elements",
                                     "accepted_64_references_in_1MB", "ordinary_preset" };

void hostileStateRestore (benchmark::State& state)
{
    juceRuntime();
    const auto text = xmlCase ((int) state.range (0));
    const auto block = hostile::stateBlock (text);
    state.SetLabel (xmlCaseNames[state.range (0)]);
    DRVLProcessor p;
    measure (state, block.getSize(), [&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
}
BENCHMARK (hostileStateRestore)->DenseRange (0, 7)->Unit (benchmark::kMillisecond)->Iterations (3);

void hostilePresetLoad (benchmark::State& state)
{
    juceRuntime();
    const auto file = juce::File::createTempFile (".dravelpreset");
    file.replaceWithText (xmlCase ((int) state.range (0)));
    state.SetLabel (xmlCaseNames[state.range (0)]);
    DRVLProcessor p;
    measure (state, (size_t) file.getSize(), [&] { benchmark::DoNotOptimize (DRVLPresetFile::load (p, file).ok); });
    file.deleteFile();
}
BENCHMARK (hostilePresetLoad)->DenseRange (0, 7)->Unit (benchmark::kMillisecond)->Iterations (3);

juce::String manifestCase (int which)
{
    using namespace updatetest;
    auto signedWithExtra = [] (const juce::String& value) {
        const auto payload = "{\"extra\": " + value + ", " + textOf (basePayload()).trimStart().substring (1);
        return signing::signManifest (bytesOf (payload), testKeys());
    };
    switch (which)
    {
        case 0: return hostile::jsonBrackets (1 << 20);                                                  // refused
        case 1: return hostile::jsonWideObject (100000);                                                 // refused
        case 2: return signedWithExtra ("[" + juce::String::repeatedString ("0,", 200000) + "0]");       // refused
        case 3:                                                                                           // accepted: most names
        {
            // 1000 different names (with the list's own, near the limit of 1024), in
            // objects of 250 members (the limit is 256).
            juce::MemoryOutputStream out;
            out << "[";
            for (int i = 0; i < 1000; ++i)
                out << (i == 0 ? "{" : (i % 250 == 0 ? "},{" : ",")) << "\"k" << juce::String::toHexString (i * 7919 + 13) << "\":0";
            out << "}]";
            return signedWithExtra (out.toString());
        }
        case 4: return signedWithExtra ("\"" + juce::String::repeatedString ("x", 700000) + "\"");       // accepted: longest
        default: return signedManifest (basePayload());                                                  // ordinary
    }
}

const char* const manifestCaseNames[] = { "refused_1MiB_of_brackets", "refused_100000_members", "refused_200000_values",
                                          "accepted_1000_member_names", "accepted_700KB_string", "ordinary_list" };

void hostileUpdateList (benchmark::State& state)
{
    const auto text = manifestCase ((int) state.range (0));
    state.SetLabel (manifestCaseNames[state.range (0)]);
    measure (state, text.getNumBytesAsUTF8(), [&] {
        benchmark::DoNotOptimize (quarlin::update::openManifest (text, updatetest::testKeys().publicKey).refusal);
    });
}
BENCHMARK (hostileUpdateList)->DenseRange (0, 5)->Unit (benchmark::kMillisecond)->Iterations (3);

void hostileSettingsFile (benchmark::State& state)
{
    juceRuntime();
    const juce::String app = "DravelBench" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    const auto file = windowsize::options (app).getDefaultFile();
    file.getParentDirectory().createDirectory();
    const bool refused = state.range (0) == 0;
    file.replaceWithText (refused ? hostile::settingsWithManyAttributes (100000) : hostile::settingsWithManyAttributes (60));
    state.SetLabel (refused ? "refused_100000_attributes" : "accepted_62_attributes");
    measure (state, (size_t) file.getSize(), [&] { benchmark::DoNotOptimize (windowsize::load (app)); });
    file.deleteFile();
}
BENCHMARK (hostileSettingsFile)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (3);

void hostileFileArgument (benchmark::State& state)
{
    // What a command-line file name costs: JUCE tidies "." and ".." out of a path by
    // removing them from a list one at a time. 4096 bytes is the longest accepted.
    const int bytes = (int) state.range (0);
    const auto argument = "a/" + juce::String::repeatedString ("./", (bytes - 2) / 2);
    state.SetLabel (bytes <= 4096 ? "accepted_longest" : "refused_if_given");
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    measure (state, (size_t) bytes, [&] { benchmark::DoNotOptimize (cwd.getChildFile (argument).getFullPathName().length()); });
}
BENCHMARK (hostileFileArgument)->Arg (4096)->Arg (65536)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
