// The built LV2 bundle, loaded by our own lilv host.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/HostChecks.h"
#include "support/Lv2Host.h"

#include <random>

namespace
{
// Host and reference run at the same rate and block size, so their outputs line up sample for
// sample and the latency each reports is for the same setup.
constexpr double rate = 48000.0;
constexpr int block = 256;

// Each parameter's LV2 URI is the plug-in URI, a colon and the parameter ID; "down" becomes
// pluginUri() + ":down". The declared parameters, the reported values and setParameter all use
// this form.
juce::String parameterUri (const juce::String& id)
{
    return lv2host::pluginUri() + ":" + id;
}

/** Settings in the parameters' own units, by ID. */
using Settings = std::vector<std::pair<const char*, float>>;

// Values are given in the parameter's own units and converted to 0..1 with convertTo0to1 before
// they are set. For a TONE range of Hz, 3000 becomes its normalised position. Each ID is expected
// to name a parameter in the tree.
void apply (DRVLProcessor& p, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* param = p.getParameterTree().getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
}

// The host side takes plain values by URI, with no conversion; per the tests below, they reach the
// plug-in as patch:Set messages with the next processed block.
void apply (lv2host::Host& host, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        host.setParameter (parameterUri (id), value);
}

/** Runs the same noise, with the same MIDI, through the LV2 plug-in and an in-process
    processor with the same settings; returns the largest difference seen. */
double compareWithInProcess (lv2host::Host& host, DRVLProcessor& reference, int blocks, double& level)
{
    // A fixed seed makes the noise, and so any difference found, the same on every run.
    std::mt19937 random (11);
    // The noise is written into in and copied into a and b, so both sides process identical input;
    // in itself is never processed.
    juce::AudioBuffer<float> in (2, block), a (2, block), b (2, block);
    juce::MidiBuffer midi;
    double worst = 0.0;
    level = 0.0;
    for (int i = 0; i < blocks; ++i)
    {
        hostchecks::fillNoise (in, random, 0.3f);
        a.makeCopyOf (in);
        b.makeCopyOf (in);
        midi.clear();
        // Each block carries controller 21 on channel 1, with value i % 128 at offset i % block,
        // to both sides. Block 300 sends value 44 at sample 44. Values and offsets wrap, so the
        // controller keeps moving for runs longer than 128 blocks.
        const auto cc = juce::MidiMessage::controllerEvent (1, 21, i % 128);
        midi.addEvent (cc, i % block);
        host.addMidi (cc, i % block);

        reference.processBlock (a, midi);
        host.process (b);
        // worst keeps the largest sample difference over all blocks. level is the peak of the LV2
        // output over both channels, which lets callers rule out a match between two silent
        // outputs.
        worst = juce::jmax (worst, hostchecks::maxDifference (a, b));
        level = juce::jmax (level, (double) b.getMagnitude (0, block));
    }
    return worst;
}
} // namespace

// The port kinds are counted from boolean flags, each adding 0 or 1. The test expects exactly two
// audio inputs, two audio outputs, one MIDI-capable atom input and one output control port that
// reports latency.
TEST (Lv2Host, TheTurtleDataDeclaresStereoAudioAMidiInputAndALatencyPort)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.isLoaded()) << host.getError();

    int audioIn = 0, audioOut = 0, midiIn = 0, latencyPorts = 0;
    for (const auto& port : host.getPorts())
    {
        audioIn += port.audio && port.input;
        audioOut += port.audio && ! port.input;
        midiIn += port.atom && port.input && port.supportsMidi;
        latencyPorts += port.control && ! port.input && port.reportsLatency;
    }
    EXPECT_EQ (audioIn, 2);
    EXPECT_EQ (audioOut, 2);
    EXPECT_EQ (midiIn, 1);
    EXPECT_EQ (latencyPorts, 1);
    // The host's latency index must point at the same port that the scan above flagged.
    ASSERT_GE (host.getLatencyPortIndex(), 0);
    EXPECT_TRUE (host.getPorts()[(size_t) host.getLatencyPortIndex()].reportsLatency);

    EXPECT_TRUE (host.getExtensionData().contains ("http://lv2plug.in/ns/ext/state#interface"));
    // Everything the plug-in requires is something an ordinary host offers.
    const juce::StringArray offered { "http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/ext/options#options",
                                      "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" };
    // Every feature the plug-in marks as required must be one of these three.
    for (const auto& feature : host.getRequiredFeatures())
        EXPECT_TRUE (offered.contains (feature)) << feature;
}

// Every processor parameter must be declared under its URI, with its name as the label and its
// plain-unit minimum, maximum and default. The ends come from convertFrom0to1 at 0 and 1. The
// default has a looser tolerance of 1e-3.
TEST (Lv2Host, TheTurtleDataDeclaresEveryParameterWithTheProcessorsRangeAndDefault)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    const auto declared = host.getParameters();

    DRVLProcessor reference;
    int matched = 0;
    for (auto* p : reference.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto uri = parameterUri (ranged->getParameterID());
        auto it = std::find_if (declared.begin(), declared.end(), [&] (const auto& d) { return d.uri == uri; });
        ASSERT_NE (it, declared.end()) << uri;
        ++matched;
        EXPECT_EQ (it->label, ranged->getName (256));
        EXPECT_NEAR (it->minimum, ranged->convertFrom0to1 (0.0f), 1e-4) << uri;
        EXPECT_NEAR (it->maximum, ranged->convertFrom0to1 (1.0f), 1e-4) << uri;
        EXPECT_NEAR (it->defaultValue, ranged->convertFrom0to1 (ranged->getDefaultValue()), 1e-3) << uri;
    }
    // Each processor parameter found its declaration above, so an equal count leaves no declared
    // parameter without a processor counterpart.
    EXPECT_EQ (matched, (int) declared.size());
}

TEST (Lv2Host, ReportsTheProcessorsLatencyOnItsLatencyPortForEachType)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (rate, block)) << host.getError();
    juce::AudioBuffer<float> buffer (2, block);

    // The default type first, then each type as automation arriving on the audio
    // thread; the plug-in reports a new latency shortly after, from its message thread.
    for (float type : { 0.0f, 1.0f, 0.0f })
    {
        // A fresh reference is prepared with each type, so the expected latency is the one the
        // processor gives for that type.
        DRVLProcessor reference;
        apply (reference, { { "type", type } });
        reference.prepareToPlay (rate, block);
        const float expected = (float) reference.getLatencySamples();

        apply (host, { { "type", type } });
        // Polling allows up to 200 blocks with a 5 ms sleep after each, about one second, because
        // the latency changes from the plug-in's message thread. Latency is a whole number of
        // samples, so exact float equality holds. The sequence 0, 1, 0 checks the change in both
        // directions.
        for (int i = 0; i < 200; ++i)
        {
            buffer.clear();
            host.process (buffer);
            if (host.getLatency() == expected)
                break;
            juce::Thread::sleep (5);
        }
        EXPECT_EQ (host.getLatency(), expected) << "type " << type;
    }
}

TEST (Lv2Host, OutputMatchesTheInProcessProcessorForTheSameInputAndSettings)
{
    const Settings cases[] = {
        { { "down", 0.8f }, { "up", 0.5f }, { "tone", 3000.0f } },
        { { "type", 1.0f }, { "down", 0.7f }, { "up", 0.6f }, { "grit", 0.5f }, { "input", 6.0f } },
        { { "dry", 0.2f }, { "mix", 0.6f }, { "output", -6.0f }, { "tone", 300.0f } },
    };
    for (const auto& settings : cases)
    {
        // The trace names the case by its first setting, for example "down=0.8".
        SCOPED_TRACE (juce::String (settings.front().first) + "=" + juce::String (settings.front().second));
        // Both are prepared with the defaults and receive the settings just before
        // the first block, as a host restoring a session does.
        DRVLProcessor reference;
        // The reference is prepared with the defaults and then given the settings, in the same
        // order the host sees them.
        reference.prepareToPlay (rate, block);
        apply (reference, settings);

        lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
        ASSERT_TRUE (host.start (rate, block)) << host.getError();
        // The settings arrive as patch:Set messages with the first block, before
        // any audio was processed.
        apply (host, settings);

        double level = 0.0;
        // Over 150 blocks no sample may differ by 1e-5 or more. The level check keeps two silent
        // outputs from passing as a match.
        EXPECT_LT (compareWithInProcess (host, reference, 150, level), 1.0e-5);
        EXPECT_GT (level, 0.01);
    }
}

TEST (Lv2Host, StateSavedThroughTheStateInterfaceRestoresInAnotherInstance)
{
    const Settings settings { { "type", 1.0f }, { "down", 0.25f }, { "up", 0.75f }, { "dry", 0.4f },
                              { "tone", 3000.0f }, { "grit", 0.33f }, { "mix", 0.8f }, { "input", -7.5f },
                              { "output", 4.0f } };
    std::string saved;
    {
        // The first instance lives in its own scope, so it is gone before the second loads. The
        // saved string is all that carries the settings across.
        lv2host::Host first (lv2host::builtBundle(), lv2host::pluginUri());
        ASSERT_TRUE (first.start (rate, block)) << first.getError();
        apply (first, settings);
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        // One block is processed so the patch:Set messages are delivered before the state is
        // saved.
        first.process (buffer);
        saved = first.saveState();
    }
    ASSERT_FALSE (saved.empty());

    lv2host::Host second (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (second.start (rate, block)) << second.getError();
    ASSERT_TRUE (second.restoreState (saved));
    // Saving right after restoring must give back the same string.
    EXPECT_EQ (second.saveState(), saved);

    // The restored instance sounds like a processor set up by hand the same way.
    DRVLProcessor reference;
    reference.prepareToPlay (rate, block);
    apply (reference, settings);
    double level = 0.0;
    EXPECT_LT (compareWithInProcess (second, reference, 100, level), 1.0e-5);
    EXPECT_GT (level, 0.01);
}

TEST (Lv2Host, SetControlReachesInputControlPortsOnlyBySymbol)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (rate, block)) << host.getError();

    // setControl is expected to succeed only for input control ports, looked up by symbol. Output
    // ports, parameters, an empty symbol and unknown names must all be refused.
    const std::pair<const char*, bool> cases[] = {
        { "freeWheeling", true },   // an input control port
        { "enabled", true },
        { "latency", false },       // an output control port
        { "down", false },          // a parameter, reached by patch:Set only
        { "", false },
        { "no-such-port", false },
    };
    for (const auto& [symbol, accepted] : cases)
        EXPECT_EQ (host.setControl (symbol, 1.0f), accepted) << symbol;
}

TEST (Lv2Host, TurningTheEnabledPortOffSoundsLikeTheBypassParameter)
{
    const Settings settings { { "down", 0.8f }, { "up", 0.5f } };
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (rate, block)) << host.getError();
    apply (host, settings);
    // The enabled port is off from the first block on.
    ASSERT_TRUE (host.setControl ("enabled", 0.0f));

    DRVLProcessor reference;
    apply (reference, settings);
    // The reference applies the same settings plus bypass, and is prepared only after they are
    // set.
    apply (reference, { { "bypass", 1.0f } });
    reference.prepareToPlay (rate, block);

    double level = 0.0;
    // Over 400 blocks the bypassed plug-in must match the processor with BYPASS on, and its output
    // must not be silent.
    EXPECT_LT (compareWithInProcess (host, reference, 400, level), 1.0e-5);
    EXPECT_GT (level, 0.05);
}

namespace
{
const juce::String atomNs = "http://lv2plug.in/ns/ext/atom#";

/** The atom type a parameter's value is declared and sent as. */
juce::String declaredType (juce::AudioProcessorParameter& p)
{
    // Booleans are checked first and get Bool. Choices get Int, and everything else gets Float.
    if (p.isBoolean())
        return atomNs + "Bool";
    if (dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr)
        return atomNs + "Int";
    return atomNs + "Float";
}

/** Runs silent blocks until the plug-in reported a value for every parameter, or
    about two seconds passed (values moved on its message thread arrive later). */
void runUntilReported (lv2host::Host& host, const DRVLProcessor& reference, int atLeastBlocks = 1)
{
    // At most 400 blocks run, with a 5 ms sleep after each, about two seconds in all. The loop
    // returns once at least atLeastBlocks blocks have run and there are as many reported entries
    // as the reference has parameters. Only the count is compared. On timeout it returns without
    // failing, and the caller's expectations then name what is missing.
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < 400; ++i)
    {
        buffer.clear();
        host.process (buffer);
        if (i + 1 >= atLeastBlocks && host.getReported().size() >= (size_t) reference.getParameters().size())
            return;
        juce::Thread::sleep (5);
    }
}

/** Every parameter was reported, in its declared type, with the reference's value. */
void expectReportedValuesOf (const lv2host::Host& host, const DRVLProcessor& reference)
{
    const auto& reported = host.getReported();
    for (auto* p : reference.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto uri = parameterUri (ranged->getParameterID());
        const auto it = reported.find (uri);
        ASSERT_NE (it, reported.end()) << uri << " was not reported";
        // The expected value is the reference's current value converted to plain units. The
        // tolerance is relative: 1e-5 times the larger of 1 and |expected|, so 0.03 for a TONE of
        // 3000 and 1e-5 for 0.5.
        const float expected = ranged->convertFrom0to1 (ranged->getValue());
        EXPECT_NEAR (it->second.value, expected, 1e-5f * juce::jmax (1.0f, std::abs (expected))) << uri;
        EXPECT_EQ (it->second.type, declaredType (*p)) << uri;
    }
}

juce::String presetFor (const lv2host::Host& host, const juce::String& programName)
{
    // StringArray::contains compares whole elements, so the preset's label must equal the program
    // name exactly. With no match the result is an empty string, which callers check with
    // isNotEmpty.
    for (const auto& preset : host.getPresets())
        if (host.query (preset, "http://www.w3.org/2000/01/rdf-schema#label").contains (programName))
            return preset;
    return {};
}
} // namespace

TEST (Lv2Host, TheTurtleDataDeclaresEachRangeInItsOwnTypeAChoiceAsAListAndASwitchAsAToggle)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    const auto declared = host.getParameters();

    DRVLProcessor reference;
    for (auto* p : reference.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto uri = parameterUri (ranged->getParameterID());
        const auto it = std::find_if (declared.begin(), declared.end(), [&] (const auto& d) { return d.uri == uri; });
        ASSERT_NE (it, declared.end()) << uri;
        SCOPED_TRACE (uri.toStdString());

        // Port properties belong to ports; a parameter carries none.
        EXPECT_EQ (it->portProperties, 0);
        EXPECT_EQ (it->range, declaredType (*p));
        // The minimum, maximum and default literals must each be written in the parameter's
        // declared type.
        for (const auto* literal : { &it->minimumLiteral, &it->maximumLiteral, &it->defaultLiteral })
        {
            if (p->isBoolean())
                EXPECT_TRUE (literal->isBool) << literal->text;
            else if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
                EXPECT_TRUE (literal->isInt) << literal->text;
            else // a float range is written as a decimal: 8000.0, never 8000
                EXPECT_TRUE (literal->isFloat && literal->text.containsChar ('.')) << literal->text;
        }

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            // One scale point per choice, valued by its index: hosts show a list.
            ASSERT_EQ ((int) it->scalePoints.size(), choice->choices.size());
            for (int i = 0; i < choice->choices.size(); ++i)
            {
                const auto point = std::find_if (it->scalePoints.begin(), it->scalePoints.end(),
                                                 [&] (const auto& sp) { return sp.first == choice->choices[i]; });
                ASSERT_NE (point, it->scalePoints.end()) << choice->choices[i];
                EXPECT_EQ (point->second, (float) i);
            }
        }
        else
        {
            EXPECT_TRUE (it->scalePoints.empty());
        }
    }
}

TEST (Lv2Host, TheTurtleDataNamesTheLicenceAPitchClassAndTheKeyOfItsProgramPresets)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    const auto uri = lv2host::pluginUri();

    EXPECT_TRUE (host.query (uri, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type")
                     .contains ("http://lv2plug.in/ns/lv2core#PitchPlugin"));
    EXPECT_EQ (host.query (uri, "http://usefulinc.com/ns/doap#license"),
               juce::StringArray ("http://spdx.org/licenses/GPL-3.0-or-later"));

    // The key the program presets store is a defined, labelled property.
    const auto key = uri + ":Program";
    // The program key must be a labelled rdf:Property.
    EXPECT_TRUE (host.query (key, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type")
                     .contains ("http://www.w3.org/1999/02/22-rdf-syntax-ns#Property"));
    EXPECT_EQ (host.query (key, "http://www.w3.org/2000/01/rdf-schema#label"), juce::StringArray ("Program"));

    DRVLProcessor reference;
    // There must be exactly one preset per program of the processor, and each program name must
    // lead to one.
    EXPECT_EQ (host.getPresets().size(), reference.getNumPrograms());
    for (int i = 0; i < reference.getNumPrograms(); ++i)
        EXPECT_TRUE (presetFor (host, reference.getProgramName (i)).isNotEmpty()) << reference.getProgramName (i);
}

TEST (Lv2Host, TellsTheHostEveryValueWhenItStartsAndWhenAsked)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (rate, block)) << host.getError();
    DRVLProcessor reference;

    // The first run reports every value, though none changed.
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    // No value changed, yet this first block must report every parameter.
    host.process (buffer);
    expectReportedValuesOf (host, reference);

    // Then nothing more until something changes: no value with every block.
    host.clearReported();
    for (int i = 0; i < 20; ++i)
        host.process (buffer);
    // The streamed name is evaluated only when the expectation fails, that is when the map is not
    // empty, so begin() is valid there.
    EXPECT_TRUE (host.getReported().empty()) << host.getReported().begin()->first;

    // A patch:Get without a property asks for all of them again.
    host.requestValues();
    host.process (buffer);
    expectReportedValuesOf (host, reference);
}

TEST (Lv2Host, TellsTheHostTheValuesOfEachProgramPresetItLoads)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (rate, block)) << host.getError();
    DRVLProcessor reference;
    // The start-up reports are drained first, so they are not counted for a preset.
    runUntilReported (host, reference);

    // Every program, in an order where each differs from the one before.
    for (int program = reference.getNumPrograms() - 1; program >= 0; --program)
    {
        SCOPED_TRACE (reference.getProgramName (program));
        // The reference is switched to the same program and supplies the values expected from the
        // preset.
        reference.setCurrentProgram (program);
        const auto preset = presetFor (host, reference.getProgramName (program));
        ASSERT_TRUE (preset.isNotEmpty());

        host.clearReported();
        ASSERT_TRUE (host.loadPreset (preset));
        runUntilReported (host, reference);
        expectReportedValuesOf (host, reference);
    }
}

TEST (Lv2Host, TellsTheHostTheValuesOfARestoredState)
{
    DRVLProcessor reference;
    // (Bypass stays off: in LV2 it follows the host's enable port, which is on.)
    apply (reference, { { "type", 1.0f }, { "down", 0.25f }, { "up", 0.75f }, { "tone", 3000.0f },
                        { "input", -7.5f }, { "output", 3.0f } });
    juce::MemoryBlock state;
    // The state is the reference's own saved block, which the plug-in receives base64-encoded as
    // its StateString property.
    reference.getStateInformation (state);

    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (rate, block)) << host.getError();
    // Start-up reports are drained and cleared, so only the report caused by the restore is
    // checked.
    runUntilReported (host, reference);
    host.clearReported();

    ASSERT_TRUE (host.restoreProperty (lv2host::pluginUri() + ":StateString", state.toBase64Encoding()));
    // The first run after the restore reports every restored value.
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    host.process (buffer);
    expectReportedValuesOf (host, reference);
}

TEST (Lv2Host, TellsTheHostAValueThatALearnedMidiControllerMoved)
{
    // A state whose MIDI learn maps controller 7 on channel 2 to DOWN.
    DRVLProcessor reference;
    juce::MemoryBlock state;
    reference.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // Existing mappings are removed so the state carries only the single mapping added here.
    xml->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
    auto* mapping = xml->createNewChildElement ("MIDI_MAPPINGS")->createNewChildElement ("MAP");
    mapping->setAttribute ("cc", 7);
    mapping->setAttribute ("ch", 2);
    mapping->setAttribute ("param", "down");
    state.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, state);

    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (rate, block)) << host.getError();
    ASSERT_TRUE (host.restoreProperty (lv2host::pluginUri() + ":StateString", state.toBase64Encoding()));
    runUntilReported (host, reference);

    // Controller value 127 is expected to set DOWN to 1 and value 0 to set it to 0, the second
    // sent after the first was answered.
    for (const auto& [value, expected] : { std::pair { 127, 1.0f }, std::pair { 0, 0.0f } })
    {
        host.clearReported();
        juce::AudioBuffer<float> buffer (2, block);
        const auto uri = parameterUri ("down");
        // The restored mappings reach the message thread asynchronously, and the
        // learn timer moves the parameter there: the controller is sent until it
        // is answered (repeating one value changes nothing).
        for (int i = 0; i < 2000 && host.getReported().count (uri) == 0; ++i)
        {
            host.addMidi (juce::MidiMessage::controllerEvent (2, 7, value), 0);
            buffer.clear();
            host.process (buffer);
            juce::Thread::sleep (5);
        }
        // Exactly one report for DOWN must arrive for each controller value.
        ASSERT_EQ (host.getReported().count (uri), 1u) << "controller value " << value;
        EXPECT_EQ (host.getReported().at (uri).value, expected);
    }
}

TEST (Lv2Host, SendsTheBypassValueWhenTheHostsEnablePortChangesIt)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (rate, block)) << host.getError();
    DRVLProcessor reference;
    runUntilReported (host, reference);

    const auto uri = parameterUri ("bypass");
    juce::AudioBuffer<float> buffer (2, block);
    // enabled 0 must report BYPASS as 1, and enabled 1 must report it as 0.
    for (float enabled : { 0.0f, 1.0f })
    {
        host.clearReported();
        ASSERT_TRUE (host.setControl ("enabled", enabled));
        for (int i = 0; i < 10; ++i)
        {
            buffer.clear();
            host.process (buffer);
        }
        // Once per change, not once per block.
        ASSERT_EQ (host.getReported().count (uri), 1u);
        // Ten blocks run after one change, and BYPASS must be reported once with a count of 1, not
        // once per block.
        EXPECT_EQ (host.getReported().at (uri).count, 1);
        EXPECT_EQ (host.getReported().at (uri).value, enabled > 0.5f ? 0.0f : 1.0f);
    }
}
