// The built LV2 bundle, loaded by our own lilv host.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/HostChecks.h"
#include "support/Lv2Host.h"

#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

juce::String parameterUri (const juce::String& id)
{
    return lv2host::pluginUri() + ":" + id;
}

/** Settings in the parameters' own units, by ID. */
using Settings = std::vector<std::pair<const char*, float>>;

void apply (DRVLProcessor& p, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* param = p.getParameterTree().getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
}

void apply (lv2host::Host& host, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        host.setParameter (parameterUri (id), value);
}

/** Runs the same noise, with the same MIDI, through the LV2 plug-in and an in-process
    processor with the same settings; returns the largest difference seen. */
double compareWithInProcess (lv2host::Host& host, DRVLProcessor& reference, int blocks, double& level)
{
    std::mt19937 random (11);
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
        const auto cc = juce::MidiMessage::controllerEvent (1, 21, i % 128);
        midi.addEvent (cc, i % block);
        host.addMidi (cc, i % block);

        reference.processBlock (a, midi);
        host.process (b);
        worst = juce::jmax (worst, hostchecks::maxDifference (a, b));
        level = juce::jmax (level, (double) b.getMagnitude (0, block));
    }
    return worst;
}
} // namespace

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
    ASSERT_GE (host.getLatencyPortIndex(), 0);
    EXPECT_TRUE (host.getPorts()[(size_t) host.getLatencyPortIndex()].reportsLatency);

    EXPECT_TRUE (host.getExtensionData().contains ("http://lv2plug.in/ns/ext/state#interface"));
    // Everything the plug-in requires is something an ordinary host offers.
    const juce::StringArray offered { "http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/ext/options#options",
                                      "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" };
    for (const auto& feature : host.getRequiredFeatures())
        EXPECT_TRUE (offered.contains (feature)) << feature;
}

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
        DRVLProcessor reference;
        apply (reference, { { "type", type } });
        reference.prepareToPlay (rate, block);
        const float expected = (float) reference.getLatencySamples();

        apply (host, { { "type", type } });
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
        SCOPED_TRACE (juce::String (settings.front().first) + "=" + juce::String (settings.front().second));
        // Both are prepared with the defaults and receive the settings just before
        // the first block, as a host restoring a session does.
        DRVLProcessor reference;
        reference.prepareToPlay (rate, block);
        apply (reference, settings);

        lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
        ASSERT_TRUE (host.start (rate, block)) << host.getError();
        // The settings arrive as patch:Set messages with the first block, before
        // any audio was processed.
        apply (host, settings);

        double level = 0.0;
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
        lv2host::Host first (lv2host::builtBundle(), lv2host::pluginUri());
        ASSERT_TRUE (first.start (rate, block)) << first.getError();
        apply (first, settings);
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        first.process (buffer);
        saved = first.saveState();
    }
    ASSERT_FALSE (saved.empty());

    lv2host::Host second (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (second.start (rate, block)) << second.getError();
    ASSERT_TRUE (second.restoreState (saved));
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
    ASSERT_TRUE (host.setControl ("enabled", 0.0f));

    DRVLProcessor reference;
    apply (reference, settings);
    apply (reference, { { "bypass", 1.0f } });
    reference.prepareToPlay (rate, block);

    double level = 0.0;
    EXPECT_LT (compareWithInProcess (host, reference, 400, level), 1.0e-5);
    EXPECT_GT (level, 0.05);
}
