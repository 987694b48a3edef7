// The audio thread never allocates and never takes a lock.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <mutex>
#include <vector>
#include <thread>

// Checks the guard itself before the suite relies on it: an allocation and a lock taken while the
// guard lives must each be counted at least once.
TEST (RealtimeGuard, CatchesAnAllocationAndALock)
{
    std::mutex m;
    RealtimeGuard guard;
    // Storing through a volatile pointer keeps the compiler from dropping the new and delete pair,
    // so the heap is really used.
    std::vector<int>* volatile v = new std::vector<int> (1000, 3);
    delete v;
    { std::lock_guard<std::mutex> lock (m); }
    EXPECT_GE (guard.allocations(), 1);
    EXPECT_GE (guard.locks(), 1);
}

// Each parameter is a (block size, TYPE value, channel count) tuple.
class ProcessBlockIsRealtimeSafe : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P (ProcessBlockIsRealtimeSafe, AtThisBlockSizeTypeAndChannelCount)
{
    // Plain variables: clang does not let the audio lambda capture structured bindings.
    const int blockSize = std::get<0> (GetParam()), type = std::get<1> (GetParam()), channels = std::get<2> (GetParam());
    DRVLProcessor p;
    // Only the mono case changes the bus layout; two-channel runs keep the processor's default
    // layout.
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (p.setBusesLayout (mono));
    }
    auto& tree = p.getParameterTree();
    tree.getParameter ("type")->setValueNotifyingHost ((float) type);
    tree.getParameter ("up")->setValueNotifyingHost (0.7f);
    tree.getParameter ("grit")->setValueNotifyingHost (0.5f);
    // Preparing happens here on the test thread, outside any guard, so its allocations are
    // allowed.
    p.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    // Two blocks of noise; block i copies the half chosen by i % 2, so the input alternates from
    // block to block.
    const auto noise = signals::noise (blockSize * 2, 0.3f);

    // The whole run happens on a thread of its own, as a host's audio thread.
    int allocations = 0, locks = 0, failedBlock = -1;
    std::thread audio ([&] {
        for (int i = 0; i < 20; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, noise.data() + (i % 2) * blockSize, blockSize);
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i), 0);

            // Automation between blocks, including a TYPE switch whose new latency
            // the message thread has not reported yet.
            tree.getParameter ("down")->setValueNotifyingHost ((float) (i % 5) / 4.0f);
            tree.getParameter ("tone")->setValueNotifyingHost ((float) (i % 7) / 6.0f);
            if (i == 10)
                tree.getParameter ("type")->setValueNotifyingHost (1.0f - (float) type);

            // The guard spans only processBlock, so refilling the buffer, the MIDI event and the
            // parameter changes above are not counted.
            RealtimeGuard guard;
            p.processBlock (buffer, midi);
            // Only the first offending block is recorded, together with its counts.
            if (guard.allocations() + guard.locks() > 0 && failedBlock < 0)
            {
                allocations = guard.allocations();
                locks = guard.locks();
                failedBlock = i;
            }
        }
    });
    audio.join();
    EXPECT_EQ (failedBlock, -1);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// 5 block sizes × 2 TYPE values × 2 channel counts give 20 runs, from one-sample blocks up to
// 4096.
INSTANTIATE_TEST_SUITE_P (Sizes, ProcessBlockIsRealtimeSafe,
                          ::testing::Combine (::testing::Values (1, 64, 128, 1000, 4096),
                                              ::testing::Values (0, 1), ::testing::Values (1, 2)));
