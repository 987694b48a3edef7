// The processor as a host sees it: layouts, latency, tail, programs and state.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/HostChecks.h"
#include "support/Signals.h"

#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

// One input bus and one output bus, the shape checkBusesLayoutSupported is asked about.
juce::AudioProcessor::BusesLayout layout (Set in, Set out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Moves a parameter through the host-notifying path, converting the plain value to normalised
// first.
void setParam (DRVLProcessor& p, const char* id, float plainValue)
{
    auto* param = p.getParameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Converts the current normalised value back to the parameter's own units.
float plain (DRVLProcessor& p, const char* id)
{
    auto* param = p.getParameterTree().getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

juce::MemoryBlock stateOf (DRVLProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps parsed XML in the binary block format setStateInformation reads. The text must parse,
// since the result is dereferenced.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// One value for each of the ten parameters. Each of the nine sound values differs from Init's, and
// bypass is on.
const std::vector<std::pair<const char*, float>> nonDefaults {
    { "type", 1.0f }, { "down", 0.25f }, { "up", 0.75f }, { "dry", 0.4f }, { "tone", 3000.0f },
    { "grit", 0.33f }, { "mix", 0.8f }, { "input", -7.5f }, { "output", 4.0f }, { "bypass", 1.0f },
};
} // namespace

TEST (Processor, AnswersTheHostsFixedQuestions)
{
    DRVLProcessor p;
    EXPECT_EQ (p.getName(), "Pennock Dravel");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBypassParameter(), p.getParameterTree().getParameter ("bypass"));
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}

// Only matching mono or stereo on both sides is accepted. Mixed shapes, a disabled bus and 5.1 are
// refused.
TEST (Processor, AcceptsMonoAndStereoInTheSameShapeOnly)
{
    DRVLProcessor p;
    struct Case { Set in, out; bool ok; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },         { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },      { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },  { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layout (c.in, c.out)), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

// Latency stays 0 until prepared. After that it follows the engine, and the reported latency
// agrees.
TEST (Processor, ReportsNoLatencyUntilPreparedThenTheCleanLatency)
{
    DRVLProcessor p;
    EXPECT_EQ (p.getLatencySamples(), 0);
    p.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (p.isPrepared());
    EXPECT_EQ (p.getLatencySamples(), p.getEngine().getLatencySamples());
    EXPECT_EQ (p.getReportedLatency(), p.getLatencySamples());
}

// A zero sample rate or block size falls back to 48 kHz and blocks of one sample.
TEST (Processor, PrepareWithoutRateOrBlockUses48kAndBlocksOfOne)
{
    DRVLProcessor p;
    p.prepareToPlay (0.0, 0);
    EXPECT_EQ (p.getEngine().getSampleRate(), 48000.0);
    EXPECT_EQ (p.getEngine().getMaximumBlockSize(), 1);
}

// With type 0 the tail is the engine latency in seconds plus 0.3. After switching to type 1 it is
// 0.3 alone, so that type reports no latency.
TEST (Processor, TailIsTheCleanLatencyPlusAThirdOfASecond)
{
    DRVLProcessor p;
    p.prepareToPlay (44100.0, 512);
    const double L = p.getEngine().getLatencySamples();
    EXPECT_NEAR (p.getTailLengthSeconds(), L / 44100.0 + 0.3, 1e-9);
    setParam (p, "type", 1.0f);
    EXPECT_NEAR (p.getTailLengthSeconds(), 0.3, 1e-9);
}

// A type change made on another thread must not change the latency there. The new latency arrives
// only once the message loop is pumped, in both directions.
TEST (Processor, ATypeChangeFromTheAudioThreadReachesTheHostThroughTheMessageThread)
{
    DRVLProcessor p;
    p.prepareToPlay (48000.0, 512);
    const int clean = p.getEngine().getLatencySamples();

    std::thread automation ([&] { setParam (p, "type", 1.0f); });
    automation.join();
    EXPECT_EQ (p.getLatencySamples(), clean); // the automation thread never calls the host itself
    EXPECT_TRUE (hostchecks::pumpUntil ([&] { return p.getLatencySamples() == 0; }));

    std::thread back ([&] { setParam (p, "type", 0.0f); });
    back.join();
    EXPECT_TRUE (hostchecks::pumpUntil ([&] { return p.getLatencySamples() == clean; }));
    EXPECT_EQ (p.getReportedLatency(), clean);
}

TEST (Processor, ProcessesAudioInPlaceThroughTheEngine)
{
    DRVLProcessor p;
    // "down" at 0 and output at -6 dB. After the delay, the output should be the input 6 dB
    // quieter.
    setParam (p, "down", 0.0f);
    setParam (p, "output", -6.0f);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double inRms = 0.0, outRms = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        // Regenerating the sine at the growing length keeps each block's slice in phase with the
        // blocks before it.
        auto sine = signals::sine (440.0, 48000.0, 512 * (block + 1), 0.3f);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, sine.data() + 512 * block, 512);
        // The output is the input delayed by the reported (CLEAN) latency.
        const int delayedStart = 512 * block - p.getLatencySamples();
        // In early blocks the delayed start is before the signal began, so inRms is 0. Only the
        // ratio from the last of the 40 blocks is checked.
        inRms = delayedStart >= 0 ? signals::rms (sine.data() + delayedStart, 512) : 0.0;
        p.processBlock (buffer, midi);
        outRms = signals::rms (buffer.getReadPointer (0), 512);
    }
    EXPECT_NEAR (signals::toDb (outRms / inRms), -6.0, 0.05);
}

// All ten values, bypass included, survive a round trip into a prepared instance. Since type 1 is
// restored, its latency drops to 0.
TEST (ProcessorState, SavingAndRestoringKeepsAllTenValuesAndTheProgram)
{
    DRVLProcessor a;
    for (const auto& [id, v] : nonDefaults)
        setParam (a, id, v);
    const auto block = stateOf (a);

    DRVLProcessor b;
    b.prepareToPlay (48000.0, 512);
    b.setStateInformation (block.getData(), (int) block.getSize());
    for (const auto& [id, v] : nonDefaults)
        EXPECT_NEAR (plain (b, id), v, std::abs (v) * 1e-5 + 1e-5) << id;
    EXPECT_EQ (b.getCurrentProgram(), 0);
    EXPECT_EQ (b.getLatencySamples(), 0); // restored into PEDAL
}

// The state is XML with a Dravel root and a program attribute. It holds ten PARAM entries whose
// values are stored in plain units.
TEST (ProcessorState, TheSavedXmlHasTheDocumentedShape)
{
    DRVLProcessor p;
    setParam (p, "tone", 2500.0f);
    setParam (p, "input", -3.0f);
    const auto block = stateOf (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Dravel"));
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 0);
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        if (child->getStringAttribute ("id") == "tone")
            EXPECT_NEAR (child->getDoubleAttribute ("value"), 2500.0, 0.01); // plain units, not normalised
        if (child->getStringAttribute ("id") == "input")
            EXPECT_NEAR (child->getDoubleAttribute ("value"), -3.0, 1e-4);
    }
    EXPECT_EQ (params, 10);
}

TEST (ProcessorState, BlocksThatAreNotOursChangeNothing)
{
    // A foreign root, raw text, an empty block, and a valid block with its last 9 bytes cut off.
    const std::vector<juce::MemoryBlock> blocks {
        wrap ("<OtherPlugin program=\"0\"><PARAM id=\"down\" value=\"0.1\"/></OtherPlugin>"),
        juce::MemoryBlock ("garbage that is not a state block", 33),
        juce::MemoryBlock(),
        [] { auto b = wrap ("<Dravel program=\"0\"><PARAM id=\"down\" value=\"0.1\"/></Dravel>"); b.setSize (b.getSize() - 9); return b; }(),
    };
    for (const auto& block : blocks)
    {
        DRVLProcessor p;
        setParam (p, "down", 0.45f);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (plain (p, "down"), 0.45f, 1e-6);
    }
}

TEST (ProcessorState, AProgramOutOfRangeRestoresAsProgramZero)
{
    // An out-of-range or non-numeric program restores as program 0, while the PARAM values still
    // apply.
    for (const char* program : { "-1", "13", "9999", "x" })
    {
        DRVLProcessor p;
        const auto block = wrap (juce::String ("<Dravel program=\"") + program + "\"><PARAM id=\"down\" value=\"0.3\"/></Dravel>");
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.getCurrentProgram(), 0) << program;
        EXPECT_NEAR (plain (p, "down"), 0.3f, 1e-6);
    }
}

// "nan" and "inf" keep the current setting. An out-of-range number such as 7 clamps to the top of
// its range.
TEST (ProcessorState, ValuesThatAreNotNumbersKeepTheCurrentSetting)
{
    DRVLProcessor p;
    setParam (p, "tone", 4000.0f);
    setParam (p, "mix", 0.5f);
    const auto block = wrap ("<Dravel program=\"0\"><PARAM id=\"tone\" value=\"nan\"/>"
                             "<PARAM id=\"mix\" value=\"inf\"/><PARAM id=\"dry\" value=\"7\"/></Dravel>");
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NEAR (plain (p, "tone"), 4000.0f, 0.01);
    EXPECT_NEAR (plain (p, "mix"), 0.5f, 1e-6);
    EXPECT_NEAR (plain (p, "dry"), 1.0f, 1e-6); // out of range clamps
    const auto s = p.readSettings();
    EXPECT_TRUE (std::isfinite (s.tone) && std::isfinite (s.mix));
}

// Indexes past either end change nothing and name nothing.
TEST (ProcessorPrograms, AnIndexOutOfRangeIsIgnored)
{
    DRVLProcessor p;
    setParam (p, "down", 0.2f);
    p.setCurrentProgram (p.getNumPrograms());
    p.setCurrentProgram (-1);
    EXPECT_NEAR (plain (p, "down"), 0.2f, 1e-6);
    EXPECT_EQ (p.getProgramName (p.getNumPrograms()), "");
    EXPECT_EQ (p.getProgramName (-1), "");
}

// Program 0 is Init: every sound parameter returns to its default, and bypass stays on.
TEST (ProcessorPrograms, InitRestoresEveryDefaultButLeavesBypassAlone)
{
    DRVLProcessor p;
    for (const auto& [id, v] : nonDefaults)
        setParam (p, id, v);
    p.setCurrentProgram (0);
    EXPECT_EQ (p.getProgramName (0), "Init");
    EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6);
    EXPECT_NEAR (plain (p, "tone"), 1200.0f, 0.01);
    EXPECT_NEAR (plain (p, "type"), 0.0f, 1e-6);
    EXPECT_NEAR (plain (p, "bypass"), 1.0f, 1e-6);
}

// Parameters a state does not name return to their defaults, so "dry" goes from 0.3 to 1. A state
// saved straight afterwards must list every parameter with its live value.
TEST (ProcessorState, AStateSavedRightAfterRestoringAPartialOneHoldsEveryValue)
{
    DRVLProcessor p;
    setParam (p, "dry", 0.3f);
    // A state that names one parameter: the others return to their defaults...
    const auto partial = wrap (R"(<Dravel program="0"><PARAM id="down" value="0.2"/></Dravel>)");
    p.setStateInformation (partial.getData(), (int) partial.getSize());
    const auto saved = stateOf (p);

    // ...and the state saved at once holds every parameter with its value.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* param : p.getParameters())
    {
        // The cast assumes every parameter is a ranged parameter.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        ASSERT_TRUE (child->hasAttribute ("value")) << id;
        EXPECT_NEAR (child->getDoubleAttribute ("value"), plain (p, id.toRawUTF8()), 1e-4) << id;
    }
    EXPECT_NEAR (plain (p, "down"), 0.2f, 1e-6);
    EXPECT_NEAR (plain (p, "dry"), 1.0f, 1e-6);
}

TEST (ProcessorState, ABlockWhoseTextIsNotValidUtf8ChangesNothing)
{
    DRVLProcessor p;
    setParam (p, "down", 0.4f);
    const auto before = stateOf (p);

    // A well-formed wrapping around text that ends inside a multi-byte character.
    const std::string text = "<Dravel program=\"0\"><PARAM id=\"down\" value=\"0.9\"/></Dravel>\xE2\x82";
    juce::MemoryOutputStream out;
    // A header word, then the byte count, then the text, which ends inside a multi-byte character.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    p.setStateInformation (out.getData(), (int) out.getDataSize());

    EXPECT_NEAR (plain (p, "down"), 0.4f, 1e-6);
    // The refusal leaves the whole saved state byte for byte as it was.
    EXPECT_EQ (stateOf (p), before);
}

// When a parameter appears twice, the first entry wins. The state saved afterwards lists it once.
TEST (ProcessorState, AParameterListedTwiceRestoresItsFirstEntryAndIsSavedOnce)
{
    DRVLProcessor p;
    const auto twice = wrap (R"(<Dravel program="0"><PARAM id="output" value="-7.5"/><PARAM id="output" value="4"/></Dravel>)");
    p.setStateInformation (twice.getData(), (int) twice.getSize());
    EXPECT_NEAR (plain (p, "output"), -7.5f, 1e-5);

    const auto saved = stateOf (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    int entries = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        entries += child->getStringAttribute ("id") == "output" ? 1 : 0;
    EXPECT_EQ (entries, 1);
}

TEST (ProcessorState, AnElementNamingAnAttributeTwiceMakesTheBlockRefused)
{
    DRVLProcessor p;
    setParam (p, "output", 2.0f);
    const std::string text = R"(<Dravel program="0"><PARAM id="output" value="4" value="-7.5"/></Dravel>)";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The count includes a terminating null, which is written as part of the text.
    out.writeInt ((int) text.size() + 1);
    out.write (text.c_str(), text.size() + 1);
    p.setStateInformation (out.getData(), (int) out.getDataSize());
    EXPECT_NEAR (plain (p, "output"), 2.0f, 1e-5);
}

// Only PARAM elements count. With none present, every parameter takes its default, so "down" is
// 0.6, and "nan" reaches no value.
TEST (ProcessorState, OnlyParamElementsGiveParametersTheirValues)
{
    DRVLProcessor p;
    setParam (p, "tone", 3000.0f);
    // Another element that happens to carry the parameter's ID is not its entry.
    const auto block = wrap (R"(<Dravel program="0"><PAREM id="tone" value="nan"/><OTHER id="down" value="0.1"/></Dravel>)");
    p.setStateInformation (block.getData(), (int) block.getSize());
    for (auto* param : p.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (64);
    EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6);
}

TEST (ProcessorState, BlocksWithMarkupThePluginNeverWritesAreRefused)
{
    // A processing instruction, a comment and a DOCTYPE are each refused. A fresh processor then
    // keeps its default "down" of 0.6.
    const char* texts[] = {
        R"(<Dravel program="0"><?pi unclosed <PARAM id="down" value="0.1"/></Dravel>)",
        R"(<Dravel program="0"><!-- note --><PARAM id="down" value="0.1"/></Dravel>)",
        R"(<!DOCTYPE x><Dravel program="0"><PARAM id="down" value="0.1"/></Dravel>)",
    };
    // Each text is copied into a std::string so that size() + 1 takes in its null terminator.
    for (const std::string text : texts)
    {
        DRVLProcessor p;
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.c_str(), text.size() + 1);
        p.setStateInformation (out.getData(), (int) out.getDataSize());
        EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6) << text;
    }

    // What the plug-in itself writes, declaration included, still restores.
    DRVLProcessor source, target;
    setParam (source, "down", 0.1f);
    const auto saved = stateOf (source);
    target.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (plain (target, "down"), 0.1f, 1e-6);
}
