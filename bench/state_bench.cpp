// Costs of the session-state work: saving and restoring the whole state, switching
// compare slots, undo steps, MIDI lookup on the audio thread and the XML depth scan.
#include <benchmark/benchmark.h>

#include "PluginProcessor.h"
#include "SafeXml.h"

#include <juce_events/juce_events.h>

namespace
{
// Created on first call and kept until exit. Every benchmark here except the depth scan calls it
// before building a processor.
juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    static juce::ScopedJuceInitialiser_GUI init;
    return init;
}

void saveState (benchmark::State& state)
{
    juceRuntime();
    DRVLProcessor p;
    p.selectCompareSlot (DRVLProcessor::Slot::b);
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        // Emptying the block each time means every iteration writes one whole state, and the bytes
        // counter reports the size of a single state.
        block.reset();
        p.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (saveState);

void restoreState (benchmark::State& state)
{
    juceRuntime();
    DRVLProcessor p;
    p.setCurrentProgram (5);
    p.selectCompareSlot (DRVLProcessor::Slot::b);
    juce::MemoryBlock block;
    // The block is saved once, after program 5 and slot B are chosen, and the same block is
    // restored in every iteration.
    p.getStateInformation (block);
    for (auto _ : state)
        p.setStateInformation (block.getData(), (int) block.getSize());
}
BENCHMARK (restoreState);

void switchCompareSlots (benchmark::State& state)
{
    juceRuntime();
    DRVLProcessor p;
    p.selectCompareSlot (DRVLProcessor::Slot::b);
    p.setCurrentProgram (9);
    for (auto _ : state)
    {
        // Each iteration selects A and then B, ending where it began, so every iteration times two
        // switches from the same starting state.
        p.selectCompareSlot (DRVLProcessor::Slot::a);
        p.selectCompareSlot (DRVLProcessor::Slot::b);
    }
}
BENCHMARK (switchCompareSlots);

void undoAndRedoAProgramChange (benchmark::State& state)
{
    juceRuntime();
    DRVLProcessor p;
    // One program change puts a step in the undo history. Each iteration undoes and redoes it,
    // leaving the same state for the next.
    p.setCurrentProgram (7);
    for (auto _ : state)
    {
        p.undo();
        p.redo();
    }
}
BENCHMARK (undoAndRedoAProgramChange);

void processMidiWithMappedControllers (benchmark::State& state)
{
    juceRuntime();
    DRVLProcessor p;
    auto& m = p.getMidiLearn();
    juce::MidiBuffer learnMessage;
    // Learning is driven by hand: a controller 7 message on channel 1 is fed while learning, the
    // timer callback is run directly, and completeLearn binds it to "down".
    learnMessage.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    m.startLearn();
    m.processMidi (learnMessage);
    m.timerCallback();
    m.completeLearn ("down");

    juce::MidiBuffer midi;
    const int messages = (int) state.range (0);
    for (int i = 0; i < messages; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 2, 7, i % 128), i);
    for (auto _ : state)
    {
        m.processMidi (midi);
        // Applying the pending values is inside the loop too, so the timing covers both reading
        // the messages and applying what they left.
        m.applyPendingValues();
    }
    state.SetItemsProcessed (state.iterations() * messages);
}
BENCHMARK (processMidiWithMappedControllers)->Arg (16)->Arg (256);

void depthScanOfAMebibyte (benchmark::State& state)
{
    // There are 1048576 / 32 = 32768 copies of a 31-byte element, so the text is just under one
    // mebibyte.
    const auto text = "<Dravel>" + juce::String::repeatedString ("<PARAM id=\"down\" value=\"0.5\"/>\n", 1048576 / 32) + "</Dravel>";
    for (auto _ : state)
        benchmark::DoNotOptimize (drvl::SafeXml::nestingDepth (text));
    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (depthScanOfAMebibyte);
} // namespace
