// The built VST3 bundle, loaded through JUCE's own VST3 hosting.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/HostChecks.h"
#include "support/Vst3Host.h"

#include <random>

using hostchecks::findParameter;

TEST (Vst3Host, TheBundleDescribesOneStereoEffectByTheMaker)
{
    // Exactly one description must come back before found[0] is dereferenced, and the bundle's
    // path is printed on failure so that a wrong build location shows.
    const auto found = vst3host::describe (vst3host::builtBundle());
    ASSERT_EQ (found.size(), 1) << vst3host::builtBundle().getFullPathName();
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Pennock Dravel");
    EXPECT_EQ (d.manufacturerName, "Quarlin");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (Vst3Host, ListsEveryParameterOfTheProcessorWithItsNameDefaultAndTexts)
{
    DRVLProcessor reference;
    auto hosted = vst3host::loadBuilt();
    ASSERT_NE (hosted, nullptr);

    // Parameters are matched by name rather than by index, so any extra parameters the hosted side
    // lists do not shift the comparison.
    for (auto* expected : reference.getParameters())
    {
        const auto name = expected->getName (256);
        auto* param = findParameter (*hosted, name);
        ASSERT_NE (param, nullptr) << name;
        EXPECT_NEAR (param->getDefaultValue(), expected->getDefaultValue(), 1e-6) << name;
        EXPECT_NEAR (param->getValue(), expected->getValue(), 1e-6) << name;
        EXPECT_EQ (param->isAutomatable(), expected->isAutomatable()) << name;
        // Texts are compared exactly at four points across the normalised range, so the hosted
        // side must format them just as the processor does.
        for (float v : { 0.0f, 0.3f, 0.5f, 1.0f })
            EXPECT_EQ (param->getText (v, 1024), expected->getText (v, 1024)) << name << " at " << v;
    }
}

TEST (Vst3Host, ListsTheProgramsOfTheProcessorAndSelectsThem)
{
    DRVLProcessor reference;
    auto hosted = vst3host::loadBuilt();
    ASSERT_NE (hosted, nullptr);

    // JUCE's VST3 wrapper offers programs to the host only when there is a choice.
    const int expected = reference.getNumPrograms() > 1 ? reference.getNumPrograms() : 0;
    // With a single reference program expected is 0, so the hosted side must report none and
    // neither loop below runs.
    ASSERT_EQ (hosted->getNumPrograms(), expected);
    for (int i = 0; i < expected; ++i)
        EXPECT_EQ (hosted->getProgramName (i), reference.getProgramName (i)) << i;

    // This walks down from the last program over at most three. With 5 programs it selects 4, 3
    // and 2; with 2 programs it selects 1 and 0; with none it does nothing.
    for (int index = expected - 1; index >= 0 && index >= expected - 3; --index)
    {
        hosted->setCurrentProgram (index);
        EXPECT_EQ (hosted->getCurrentProgram(), index);
    }
}

TEST (Vst3Host, ProcessesLikeTheInProcessProcessorAndReportsItsLatency)
{
    struct Case { float type, down, up, tone, grit; };
    const Case cases[] = { { 0.0f, 0.8f, 0.5f, 0.7f, 0.0f }, { 1.0f, 0.6f, 0.7f, 0.3f, 0.6f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string (c.type));
        constexpr double rate = 48000.0;
        constexpr int block = 256;
        DRVLProcessor reference;
        auto hosted = vst3host::loadBuilt (rate, block);
        ASSERT_NE (hosted, nullptr);

        // Both processors get the same settings before prepareToPlay, so any latency that follows
        // from those settings is in place when the latencies are compared.
        for (auto* p : std::initializer_list<juce::AudioProcessor*> { &reference, hosted.get() })
        {
            findParameter (*p, "Type")->setValueNotifyingHost (c.type);
            findParameter (*p, "Down")->setValueNotifyingHost (c.down);
            findParameter (*p, "Up")->setValueNotifyingHost (c.up);
            findParameter (*p, "Tone")->setValueNotifyingHost (c.tone);
            findParameter (*p, "Grit")->setValueNotifyingHost (c.grit);
            p->prepareToPlay (rate, block);
        }
        // Runs the message loop so that updates the hosted plug-in makes on the message thread
        // have arrived before its latency is read.
        hostchecks::pumpMessages (50);
        EXPECT_EQ (hosted->getLatencySamples(), reference.getLatencySamples());

        std::mt19937 random (7);
        // The same noise goes into a and b each block, and each processor keeps its own
        // MidiBuffer, so only the processing can make the outputs differ.
        juce::AudioBuffer<float> in (2, block), a (2, block), b (2, block);
        juce::MidiBuffer midiA, midiB;
        double worst = 0.0, level = 0.0;
        for (int i = 0; i < 200; ++i)
        {
            hostchecks::fillNoise (in, random, 0.3f);
            a.makeCopyOf (in);
            b.makeCopyOf (in);
            reference.processBlock (a, midiA);
            hosted->processBlock (b, midiB);
            worst = juce::jmax (worst, hostchecks::maxDifference (a, b));
            level = juce::jmax (level, (double) b.getMagnitude (0, block));
        }
        // The level check keeps silent output on both sides from passing the difference check
        // trivially; worst is the largest difference over all 200 blocks.
        EXPECT_GT (level, 0.01);
        EXPECT_LT (worst, 1.0e-5);
        hosted->releaseResources();
    }
}

TEST (Vst3Host, StateSavedFromOneInstanceRestoresEveryParameterInAnother)
{
    auto first = vst3host::loadBuilt();
    ASSERT_NE (first, nullptr);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    // The format's program parameter selects a factory program, which sets every other
    // parameter: choose one first, then edit the plug-in's own parameters, as a user would.
    DRVLProcessor names;
    // Names from a plain processor tell its own parameters apart from those the format adds.
    juce::StringArray ours;
    for (auto* p : names.getParameters())
        ours.add (p->getName (256));
    for (auto* param : first->getParameters())
        if (! ours.contains (param->getName (256)))
            param->setValueNotifyingHost (dist (random));
    // Pumping between the two passes lets the chosen program finish setting the other parameters,
    // so the edits that follow are not overwritten.
    hostchecks::pumpMessages (20);
    for (auto* param : first->getParameters())
        if (ours.contains (param->getName (256)))
            param->setValueNotifyingHost (dist (random));
    hostchecks::pumpMessages (20);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = vst3host::loadBuilt();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    hostchecks::pumpMessages (20);

    DRVLProcessor reference;
    for (auto* expected : reference.getParameters())
    {
        const auto name = expected->getName (256);
        // Texts compare what the plug-in would show; a choice or switch snaps, so
        // its normalised value need not come back bit for bit.
        EXPECT_EQ (findParameter (*second, name)->getCurrentValueAsText(),
                   findParameter (*first, name)->getCurrentValueAsText()) << name;
    }
    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Saving again from the restored instance must give the very same bytes, so a restore followed
    // by a save changes nothing.
    EXPECT_EQ (again, saved);
}

TEST (Vst3Host, OpensAndClosesTheEditorTwice)
{
    auto hosted = vst3host::loadBuilt();
    ASSERT_NE (hosted, nullptr);
    ASSERT_TRUE (hosted->hasEditor());
    for (int round = 0; round < 2; ++round)
    {
        // Each ShownEditor ends with its round, so the check after the loop finds no active editor
        // left once both have closed.
        hostchecks::ShownEditor editor (*hosted);
        ASSERT_NE (editor.get(), nullptr) << "round " << round;
        EXPECT_TRUE (editor.isShowing());
        EXPECT_GT (editor.get()->getWidth(), 0);
        EXPECT_GT (editor.get()->getHeight(), 0);
    }
    EXPECT_EQ (hosted->getActiveEditor(), nullptr);
}

namespace
{
/** The hosted plug-in's state with a MIDI learn mapping added to the plug-in's own
    state inside it (JUCE's host keeps the component's state as base64 text). */
juce::MemoryBlock withMidiMapping (const juce::MemoryBlock& hostedState, int cc, int channel, const juce::String& param)
{
    // Every failure returns an empty block, which the test's size check catches.
    auto outer = juce::AudioProcessor::getXmlFromBinary (hostedState.getData(), (int) hostedState.getSize());
    auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());

    // The plug-in's own state comes first: a header, its length and the XML; the
    // wrapper's own data follows it and is kept.
    auto ours = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    // At least 8 bytes are needed to read the length field at offset 4.
    if (ours == nullptr || bytes.getSize() < 8)
        return {};
    // If the length field holds 300, the plug-in's own part spans the first 308 bytes, and bytes
    // from 308 on are copied back unchanged below.
    const auto ownLength = 8 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + 4);
    // Removing any earlier mappings leaves the new one as the only mapping.
    ours->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
    auto* map = ours->createNewChildElement ("MIDI_MAPPINGS")->createNewChildElement ("MAP");
    map->setAttribute ("cc", cc);
    map->setAttribute ("ch", channel);
    map->setAttribute ("param", param);

    juce::MemoryBlock replaced;
    // The edited XML is serialised again and the wrapper's trailing data is appended after it,
    // keeping the original order.
    juce::AudioProcessor::copyXmlToBinary (*ours, replaced);
    replaced.append (static_cast<const char*> (bytes.getData()) + ownLength, bytes.getSize() - ownLength);
    // The component's text is replaced with the new bytes in base64, and the outer XML is then
    // serialised in the same binary form the host state used.
    component->deleteAllTextElements();
    component->addTextElement (replaced.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*outer, result);
    return result;
}
} // namespace

TEST (Vst3Host, ALearnedMidiControllerMovesItsParameterThroughTheControllerParameters)
{
    // A VST3 host passes controller messages to a plug-in only as changes of the
    // parameter the plug-in names for that controller (IMidiMapping). JUCE's host
    // does so as DAWs do; the plug-in's MIDI learn must still hear the controller.
    juce::MemoryBlock state;
    {
        auto first = vst3host::loadBuilt();
        ASSERT_NE (first, nullptr);
        first->getStateInformation (state);
    }
    // Controller 7 on channel 2 is mapped to the parameter ID "down", which is matched below by
    // its name "Down".
    const auto mapped = withMidiMapping (state, 7, 2, "down");
    ASSERT_GT (mapped.getSize(), 0u);

    auto hosted = vst3host::loadBuilt();
    ASSERT_NE (hosted, nullptr);
    hosted->setStateInformation (mapped.getData(), (int) mapped.getSize());
    hostchecks::pumpMessages (20);
    hosted->prepareToPlay (48000.0, 512);
    auto* down = findParameter (*hosted, "Down");
    ASSERT_NE (down, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    // The controller's extremes must reach the parameter's ends: 127 gives 1.0 and 0 gives 0.0.
    for (const auto& [value, expected] : { std::pair { 127, 1.0f }, std::pair { 0, 0.0f } })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, value), 0);
        buffer.clear();
        hosted->processBlock (buffer, midi);
        // The new value may only arrive after further message-loop rounds or blocks, so this
        // retries up to 50 times and stops as soon as the value is within 1e-6.
        for (int i = 0; i < 50 && std::abs (down->getValue() - expected) > 1e-6f; ++i)
        {
            hostchecks::pumpMessages (10);
            // An empty MidiBuffer keeps the controller from being sent again, so only the first
            // block carries it.
            juce::MidiBuffer none;
            hosted->processBlock (buffer, none);
        }
        EXPECT_NEAR (down->getValue(), expected, 1e-6f) << "controller value " << value;
    }
    hosted->releaseResources();
}
