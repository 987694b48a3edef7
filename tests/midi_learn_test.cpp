// MIDI learn: capturing a controller, the mapping rules, the queue and the audio path.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/AllocationGuard.h"
#include "support/ProcessorHelpers.h"

#include <thread>

using namespace helpers;

namespace
{
juce::MidiBuffer cc (int channel, int controller, int value)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 0);
    return b;
}

/** Arms a learn, sends one controller message, lets the timer see it and binds it. */
void learn (MidiLearnManager& m, int channel, int controller, const char* id)
{
    // The value 64 is fixed, so callers of this helper choose only the channel, controller and
    // parameter; the capture is read on the timer before completeLearn binds it, which is the
    // order the state machine needs.
    m.startLearn();
    m.processMidi (cc (channel, controller, 64));
    m.timerCallback();
    m.completeLearn (id);
}

// Flattens the mappings into (cc, channel, parameter) tuples in list order, so a whole table can
// be compared in one EXPECT_EQ and the order of entries is part of what is checked.
std::vector<std::tuple<int, int, juce::String>> mappingsOf (const MidiLearnManager& m)
{
    std::vector<std::tuple<int, int, juce::String>> r;
    for (const auto& x : m.getMappings())
        r.emplace_back (x.cc, x.ch, x.param);
    return r;
}
} // namespace

TEST (MidiLearn, GoesFromListeningToCapturedToDoneAndTheControllerThenDrivesTheParameter)
{
    DRVLProcessor p;
    auto& m = p.getMidiLearn();
    int callbacks = 0;
    // Each state change fires the callback once: startLearn, the capture seen by timerCallback and
    // completeLearn make the three counted below.
    m.onStateChange = [&] { ++callbacks; };

    m.startLearn();
    EXPECT_EQ (m.getState(), MidiLearnManager::listening);
    m.processMidi (cc (2, 7, 10));
    // The state is checked only after timerCallback, which is where the manager reports the
    // controller it saw during processMidi.
    m.timerCallback();
    EXPECT_EQ (m.getState(), MidiLearnManager::captured);
    EXPECT_EQ (m.getLearnedController(), 7);
    EXPECT_EQ (m.getLearnedChannel(), 2);
    m.completeLearn ("down");
    EXPECT_EQ (m.getState(), MidiLearnManager::done);
    EXPECT_EQ (m.getLastLearnedParameter(), "down");
    EXPECT_EQ (callbacks, 3);

    int ccOut = -1, chOut = -1;
    ASSERT_TRUE (m.getMappingFor ("down", ccOut, chOut));
    EXPECT_EQ (ccOut, 7);
    EXPECT_EQ (chOut, 2);

    // Controller value 127 gives the top of the parameter's plain range and 0 the bottom, so the
    // full controller travel spans the whole range.
    juce::AudioBuffer<float> buffer (2, 64);
    auto midi = cc (2, 7, 127);
    p.processBlock (buffer, midi); // the processor hands its MIDI to the manager
    // processBlock only queues the value; the parameter changes when timerCallback drains the
    // queue, so without this call "down" would still read its default.
    m.timerCallback();
    EXPECT_EQ (plain (p, "down"), 1.0f);
    m.processMidi (cc (2, 7, 0));
    m.timerCallback();
    EXPECT_EQ (plain (p, "down"), 0.0f);
    EXPECT_TRUE (p.getUndoHistory().getStacks().undo.empty()); // MIDI moves open no undo steps
}

TEST (MidiLearn, OneControllerPerParameterAndOneParameterPerControllerAndChannel)
{
    DRVLProcessor p;
    auto& m = p.getMidiLearn();
    using Row = std::tuple<int, int, juce::String>;

    learn (m, 2, 7, "down");
    learn (m, 3, 7, "mix");      // same number, other channel: a mapping of its own
    EXPECT_EQ (mappingsOf (m), (std::vector<Row> { { 7, 2, "down" }, { 7, 3, "mix" } }));

    // Binding a (controller, channel) pair that is already taken removes the older mapping, and
    // the new one lands at the end of the list, as the expected order shows.
    learn (m, 2, 7, "up");       // takes CC 7 / channel 2 away from "down"
    EXPECT_EQ (mappingsOf (m), (std::vector<Row> { { 7, 3, "mix" }, { 7, 2, "up" } }));

    learn (m, 1, 20, "up");      // a new controller replaces the old one for "up"
    EXPECT_EQ (mappingsOf (m), (std::vector<Row> { { 7, 3, "mix" }, { 20, 1, "up" } }));

    // CC 7 on channel 2 now belongs to no one, so "down" keeps its 0.6 default, while channel 3
    // still drives "mix" to 0.
    m.processMidi (cc (2, 7, 127)); // no longer mapped
    m.processMidi (cc (3, 7, 0));
    m.timerCallback();
    EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6);
    EXPECT_EQ (plain (p, "mix"), 0.0f);

    m.removeMapping ("mix");
    EXPECT_EQ (mappingsOf (m), (std::vector<Row> { { 20, 1, "up" } }));
    m.clearAllMappings();
    EXPECT_TRUE (m.getMappings().empty());
    // Clearing the mappings also empties the MIDI_MAPPINGS child of the parameter state, so a
    // later save writes no stale entries.
    EXPECT_EQ (p.getParameterTree().state.getChildWithName ("MIDI_MAPPINGS").getNumChildren(), 0);
}

TEST (MidiLearn, WhileListeningMappedControllersMoveNothingAndTheFirstMessageIsCaptured)
{
    DRVLProcessor p;
    auto& m = p.getMidiLearn();
    // CC 1 on channel 1 is mapped to "up"; both CC 1 messages below carry 127, yet "up" must stay
    // at 0 because listening suspends mapped control.
    learn (m, 1, 1, "up");
    m.startLearn();

    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    // The note-on is skipped and this channel 16 / CC 127 event is the first controller message,
    // so it is the one captured; the later CC 1 events, in this buffer and the next, do not
    // overwrite it.
    b.addEvent (juce::MidiMessage::controllerEvent (16, 127, 5), 1);
    b.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 2);
    m.processMidi (b);
    m.processMidi (cc (1, 1, 127));
    m.timerCallback();

    EXPECT_EQ (plain (p, "up"), 0.0f);
    EXPECT_EQ (m.getLearnedController(), 127);
    EXPECT_EQ (m.getLearnedChannel(), 16);
}

TEST (MidiLearn, ALearnCompletesOnlyFromTheCapturedStateWithAParameter)
{
    DRVLProcessor p;
    auto& m = p.getMidiLearn();
    // completeLearn is ignored when idle, when listening with nothing captured and when given an
    // empty id; the empty id also leaves the state at captured.
    m.completeLearn ("down"); // idle
    m.startLearn();
    m.completeLearn ("down"); // listening, nothing captured
    m.processMidi (cc (1, 5, 1));
    m.timerCallback();
    m.completeLearn ("");     // no parameter
    EXPECT_TRUE (m.getMappings().empty());
    EXPECT_EQ (m.getState(), MidiLearnManager::captured);
    m.cancel();
    EXPECT_EQ (m.getState(), MidiLearnManager::idle);
    // After cancel the captured controller is gone, so even a valid id binds nothing.
    m.completeLearn ("down");
    EXPECT_TRUE (m.getMappings().empty());
}

TEST (MidiLearn, TheQueueHolds511ValuesAndTheExcessIsDropped)
{
    DRVLProcessor p;
    auto& m = p.getMidiLearn();
    learn (m, 1, 74, "grit");

    juce::MidiBuffer burst;
    for (int i = 0; i < 600; ++i)
        burst.addEvent (juce::MidiMessage::controllerEvent (1, 74, (i * 37) % 128), i);
    // 600 values go in with no timer between, so the queue overflows before anything drains it.
    m.processMidi (burst);

    struct Count : juce::AudioProcessorParameter::Listener
    {
        int n = 0;
        void parameterValueChanged (int, float) override { ++n; }
        void parameterGestureChanged (int, bool) override {}
    } count;
    // The listener is added after processMidi, so it counts only the values timerCallback applies;
    // consecutive values differ because 37 is odd, so each applied value is a change.
    param (p, "grit").addListener (&count);
    m.timerCallback();
    param (p, "grit").removeListener (&count);

    EXPECT_EQ (count.n, 511);
    // The last value applied comes from i = 510: 510 × 37 = 18870, and 18870 mod 128 = 54, giving
    // 54 / 127; everything after the first 511 was dropped.
    EXPECT_FLOAT_EQ (param (p, "grit").getValue(), (float) ((510 * 37) % 128) / 127.0f);
}

TEST (MidiLearn, RestoredMappingsThatNameNoParameterStayAndAreSavedBackUnchanged)
{
    DRVLProcessor p;
    const auto block = wrap ("<Dravel program=\"0\"><MIDI_MAPPINGS>"
                             "<MAP cc=\"10\" ch=\"1\" param=\"flux\"/>"
                             "<MAP cc=\"11\" ch=\"1\" param=\"down\"/>"
                             "<MAP cc=\"300\" ch=\"1\" param=\"up\"/>"
                             "<MAP cc=\"12\" ch=\"99999999999999\" param=\"dry\"/>"
                             "<MAP param=\"mix\"/>"
                             "</MIDI_MAPPINGS></Dravel>");
    // The block holds an unknown parameter, an out-of-range controller, an oversized channel and a
    // MAP with no cc or ch; all five are kept as restored.
    restore (p, block);
    auto& m = p.getMidiLearn();
    ASSERT_EQ (m.getMappings().size(), 5u);
    // A MAP with no cc attribute is read as cc -1.
    EXPECT_EQ (m.getMappings()[4].cc, -1);

    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (1, 10, 0), 0);
    b.addEvent (juce::MidiMessage::controllerEvent (1, 11, 0), 1);
    b.addEvent (juce::MidiMessage::controllerEvent (1, 12, 0), 2);
    // CC 10 names no parameter and moves nothing; CC 11 sets "down" to 0; CC 12 arrives on channel
    // 1, but the "dry" mapping holds the oversized channel, so "dry" stays at 1.
    m.processMidi (b);
    m.timerCallback();
    EXPECT_EQ (plain (p, "down"), 0.0f);
    EXPECT_EQ (plain (p, "dry"), 1.0f);

    m.saveToState();
    const auto saved = p.getParameterTree().state.getChildWithName ("MIDI_MAPPINGS");
    // Saving writes all five entries back in their restored order, including the unknown parameter
    // name and cc 300.
    ASSERT_EQ (saved.getNumChildren(), 5);
    EXPECT_EQ (saved.getChild (0).getProperty ("param").toString(), "flux");
    EXPECT_EQ ((int) saved.getChild (0).getProperty ("cc"), 10);
    EXPECT_EQ ((int) saved.getChild (2).getProperty ("cc"), 300);
}

TEST (MidiLearn, TheAudioThreadAllocatesNothingAndTakesNoLockWhileMappedOrListening)
{
    DRVLProcessor p;
    auto& m = p.getMidiLearn();
    learn (m, 1, 7, "down");
    learn (m, 5, 1, "tone");
    // 200 controller events per block, half on each mapping; eight blocks give 1600 values with no
    // timer between, so the full-queue drop path also runs under the guard.
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int i = 0; i < 100; ++i)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i), i);
        midi.addEvent (juce::MidiMessage::controllerEvent (5, 1, 127 - i), i);
    }

    int allocations = 0, locks = 0;
    std::thread audio ([&] {
        for (int round = 0; round < 8; ++round) // 1600 values: the queue fills and drops
        {
            buffer.clear();
            // The guard sits after buffer.clear(), so it counts only allocations and locks inside
            // processBlock.
            RealtimeGuard guard;
            p.processBlock (buffer, midi);
            allocations += guard.allocations();
            locks += guard.locks();
        }
    });
    audio.join();
    // With a learn armed, a block goes through the listening path, which is measured the same way;
    // the capture still reaches the state machine on the next timer tick.
    m.startLearn();
    std::thread listening ([&] {
        RealtimeGuard guard;
        p.processBlock (buffer, midi);
        allocations += guard.allocations();
        locks += guard.locks();
    });
    listening.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    m.timerCallback();
    EXPECT_EQ (m.getState(), MidiLearnManager::captured);
}

TEST (MidiLearn, ARestoreOnTheHostsThreadHandsTheMappingsToTheMessageThread)
{
    DRVLProcessor p;
    auto& m = p.getMidiLearn();
    const auto block = wrap ("<Dravel program=\"0\"><MIDI_MAPPINGS><MAP cc=\"20\" ch=\"3\" param=\"grit\"/>"
                             "<MAP cc=\"21\" ch=\"3\" param=\"mix\"/></MIDI_MAPPINGS></Dravel>");

    std::vector<MidiLearnManager::Mapping> seenOnTheHostThread;
    std::thread host ([&] {
        restore (p, block);
        // Restoring on a thread other than the message thread does not change the mapping list
        // there; the new table arrives only once the message loop runs.
        seenOnTheHostThread = m.getMappings();   // a copy: the list is still the message thread's
    });
    host.join();
    EXPECT_TRUE (seenOnTheHostThread.empty());
    EXPECT_TRUE (m.getMappings().empty());

    // Running the dispatch loop delivers the handed-over table, in its saved order.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (m.getMappings().size(), 2u);
    EXPECT_EQ (m.getMappings()[1].param, "mix");
    int cc = -1, ch = -1;
    EXPECT_TRUE (m.getMappingFor ("grit", cc, ch));
    EXPECT_EQ (cc, 20);
    EXPECT_EQ (ch, 3);

    // The table follows: the controller now moves its parameter.
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (3, 20, 127), 0);
    m.processMidi (b);
    m.timerCallback();
    // CC 20 on channel 3 at 127 drives "grit" to normalized 1.0, showing the audio path reads the
    // delivered table.
    EXPECT_EQ (param (p, "grit").getValue(), 1.0f);

    // A processor gone before the hand-over arrives is left alone.
    {
        auto gone = std::make_unique<DRVLProcessor>();
        // The restore posts a hand-over, then the processor is destroyed before the loop runs; the
        // dispatch below must deliver nothing to it, and the test passes by not crashing.
        std::thread other ([&] { restore (*gone, block); });
        other.join();
        gone.reset();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
