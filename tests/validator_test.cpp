// The checks a strict plug-in validator makes, run on the plug-in in-process and
// through the built VST3 bundle (and, for the audio thread's manners, the LV2 bundle).
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/AllocationGuard.h"
#include "support/HostChecks.h"
#include "support/Lv2Host.h"
#include "support/Vst3Host.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <random>
#include <thread>

using hostchecks::BadSamples;

namespace
{
enum class Format { inProcess, vst3 };

std::unique_ptr<juce::AudioProcessor> open (Format format)
{
    if (format == Format::inProcess)
        return std::make_unique<DRVLProcessor>();
    return vst3host::loadBuilt();
}

/** A host's audio thread: processes noise in blocks until stopped, counting bad
    output samples and blocks run, optionally pausing between blocks. */
class NoiseAudioThread
{
public:
    NoiseAudioThread (juce::AudioProcessor& p, int blockSize, unsigned seed,
                      std::chrono::microseconds pause = std::chrono::microseconds (0))
        : thread ([this, &p, blockSize, seed, pause] {
              juce::AudioBuffer<float> buffer (2, blockSize);
              juce::MidiBuffer midi;
              std::mt19937 noise (seed);
              while (! stopRequested)
              {
                  hostchecks::fillNoise (buffer, noise);
                  p.processBlock (buffer, midi);
                  BadSamples bad;
                  hostchecks::scan (buffer, bad);
                  badCount += bad.total();
                  ++blockCount;
                  if (pause.count() > 0)
                      std::this_thread::sleep_for (pause);
              }
          })
    {
    }

    ~NoiseAudioThread() { stop(); }

    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    int badSamples() const { return badCount.load(); }
    int blocks() const { return blockCount.load(); }

private:
    std::atomic<bool> stopRequested { false };
    std::atomic<int> badCount { 0 }, blockCount { 0 };
    std::thread thread; // last: starts once the counters exist
};

/** Processes total samples of noise in blocks of blockSize and counts bad output. */
BadSamples runNoise (juce::AudioProcessor& p, int blockSize, int total, std::mt19937& random)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    BadSamples bad;
    for (int done = 0; done < total; done += blockSize)
    {
        hostchecks::fillNoise (buffer, random);
        p.processBlock (buffer, midi);
        hostchecks::scan (buffer, bad);
    }
    return bad;
}

/** Sets the plug-in's parameters so that every part of the signal path runs. */
void driveEverything (juce::AudioProcessor& p)
{
    for (auto [name, value] : { std::pair { "Down", 0.9f }, { "Up", 0.8f }, { "Grit", 0.7f }, { "Input", 0.7f } })
        if (auto* param = hostchecks::findParameter (p, name))
            param->setValueNotifyingHost (value);
}

/** The plug-in's own parameters as the host sees them. A format may add its own
    (JUCE's VST3 wrapper adds a program-change parameter when there are programs);
    those are driven by the program tests, not by these. */
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioProcessor& p)
{
    static const auto names = [] {
        DRVLProcessor reference;
        juce::StringArray result;
        for (auto* param : reference.getParameters())
            result.add (param->getName (256));
        return result;
    }();
    juce::Array<juce::AudioProcessorParameter*> result;
    for (const auto& name : names)
        if (auto* param = hostchecks::findParameter (p, name))
            result.add (param);
    return result;
}

/** What the plug-in shows for each parameter: a switch or choice shows its snapped
    value, whatever fraction the host sent. */
juce::StringArray textsOf (juce::AudioProcessor& p)
{
    juce::StringArray texts;
    for (auto* param : ownParameters (p))
        texts.add (param->getName (64) + "=" + param->getCurrentValueAsText());
    return texts;
}

class Validator : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = open (GetParam());
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<juce::AudioProcessor> plugin;
    std::mt19937 random { 5 };
};
} // namespace

TEST_P (Validator, OpensColdAndWarmAndAnswersTheSameBothTimes)
{
    const auto names = [] (juce::AudioProcessor& p) {
        juce::StringArray result;
        for (auto* param : p.getParameters())
            result.add (param->getName (256) + "=" + param->getCurrentValueAsText());
        return result;
    };
    const auto cold = names (*plugin);
    plugin->prepareToPlay (44100.0, 512);
    EXPECT_EQ (runNoise (*plugin, 512, 4096, random).total(), 0);
    plugin.reset();

    auto warm = open (GetParam());
    ASSERT_NE (warm, nullptr);
    EXPECT_EQ (names (*warm), cold);
    warm->prepareToPlay (44100.0, 512);
    EXPECT_EQ (runNoise (*warm, 512, 4096, random).total(), 0);
}

TEST_P (Validator, SurvivesEveryRateAndBlockSizeWithNoiseInAndNoReleaseBetween)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int blocks[] = { 1, 32, 64, 256, 1024, 4096 };
    driveEverything (*plugin);

    int covered = 0;
    for (float type : { 0.0f, 1.0f })
    {
        hostchecks::findParameter (*plugin, "Type")->setValueNotifyingHost (type);
        for (double rate : rates)
            for (int block : blocks)
            {
                plugin->prepareToPlay (rate, block);
                const auto bad = runNoise (*plugin, block, juce::jmax (2048, 3 * block), random);
                EXPECT_EQ (bad.nan, 0) << rate << " Hz, blocks of " << block << ", type " << type;
                EXPECT_EQ (bad.inf, 0) << rate << " Hz, blocks of " << block << ", type " << type;
                EXPECT_EQ (bad.subnormal, 0) << rate << " Hz, blocks of " << block << ", type " << type;
                ++covered;
            }
    }
    RecordProperty ("combinationsCovered", covered);
    EXPECT_EQ (covered, 2 * 6 * 6);
}

// A JUCE processor must cope with a host that sends more than it announced. The
// VST3 and LV2 contracts forbid it (maxSamplesPerBlock, boundedBlockLength), and
// JUCE's VST3 wrapper copies each block into buffers of the announced size first,
// so these two run on the processor itself.
TEST (ValidatorInProcess, ProcessesBlocksLargerThanItWasPreparedFor)
{
    DRVLProcessor plugin;
    std::mt19937 random (8);
    driveEverything (plugin);
    plugin.prepareToPlay (48000.0, 64);
    for (int size : { 65, 128, 1000, 4096 })
        EXPECT_EQ (runNoise (plugin, size, 2 * size, random).total(), 0) << "blocks of " << size;
}

TEST (ValidatorInProcess, PreparedWithRateZeroAndBlockZeroStillProcesses)
{
    DRVLProcessor plugin;
    std::mt19937 random (8);
    driveEverything (plugin);
    plugin.prepareToPlay (0.0, 0);
    for (int size : { 1, 64, 512 })
        EXPECT_EQ (runNoise (plugin, size, 2048, random).total(), 0) << "blocks of " << size;
}

TEST_P (Validator, AHostPreparingWithRateZeroAndBlockZeroCanPrepareAgainAndProcess)
{
    driveEverything (*plugin);
    plugin->prepareToPlay (0.0, 0);
    plugin->prepareToPlay (44100.0, 256);
    EXPECT_EQ (runNoise (*plugin, 256, 4096, random).total(), 0);
}

TEST_P (Validator, FollowsAutomationOfEveryParameterEvery32SamplesWithTheEditorOpenOrClosed)
{
    plugin->prepareToPlay (48000.0, 32);
    for (bool editorOpen : { false, true })
    {
        std::unique_ptr<hostchecks::ShownEditor> editor;
        if (editorOpen)
        {
            editor = std::make_unique<hostchecks::ShownEditor> (*plugin);
            ASSERT_NE (editor->get(), nullptr);
        }

        std::uniform_real_distribution<float> dist (0.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        BadSamples bad;
        for (int step = 0; step < 300; ++step)
        {
            for (auto* param : ownParameters (*plugin))
                param->setValueNotifyingHost (dist (random));
            hostchecks::fillNoise (buffer, random);
            plugin->processBlock (buffer, midi);
            hostchecks::scan (buffer, bad);
            if (editorOpen && step % 25 == 0)
                hostchecks::pumpMessages (1);
        }
        EXPECT_EQ (bad.total(), 0) << (editorOpen ? "editor open" : "editor closed");
    }
}

TEST_P (Validator, SwitchesProgramsAtRandomWhileProcessing)
{
    plugin->prepareToPlay (48000.0, 256);
    const int programs = plugin->getNumPrograms();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    BadSamples bad;
    for (int i = 0; i < 100; ++i)
    {
        const int index = (int) (random() % (unsigned) juce::jmax (1, programs));
        plugin->setCurrentProgram (index);
        if (programs > 0)
            EXPECT_EQ (plugin->getCurrentProgram(), index);
        hostchecks::fillNoise (buffer, random);
        plugin->processBlock (buffer, midi);
        hostchecks::scan (buffer, bad);
    }
    EXPECT_EQ (bad.total(), 0);
}

TEST_P (Validator, RestoresStateFromABackgroundThreadWhileTheEditorIsOpenAndAudioRuns)
{
    // Two states to alternate between, made by the plug-in itself.
    juce::MemoryBlock states[2];
    juce::StringArray expected[2];
    for (int s = 0; s < 2; ++s)
    {
        std::uniform_real_distribution<float> dist (0.0f, 1.0f);
        for (auto* param : ownParameters (*plugin))
            param->setValueNotifyingHost (dist (random));
        hostchecks::pumpMessages (10);
        plugin->getStateInformation (states[s]);
        expected[s] = textsOf (*plugin);
    }

    plugin->prepareToPlay (48000.0, 128);
    hostchecks::ShownEditor editor (*plugin);
    ASSERT_NE (editor.get(), nullptr);

    std::atomic<bool> restoring { true };
    NoiseAudioThread audio (*plugin, 128, 9, std::chrono::microseconds (200));
    std::thread background ([&] {
        for (int i = 0; i < 40; ++i)
            plugin->setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
        restoring = false;
    });
    while (restoring)
        hostchecks::pumpMessages (5);
    background.join();
    hostchecks::pumpMessages (50);
    audio.stop();

    EXPECT_EQ (audio.badSamples(), 0);
    // The last restore was of the second state.
    EXPECT_EQ (textsOf (*plugin), expected[1]);
}

TEST_P (Validator, AcceptsParameterChangesFromTheMessageThreadWhileTheAudioThreadProcesses)
{
    plugin->prepareToPlay (48000.0, 64);
    NoiseAudioThread audio (*plugin, 64, 4);

    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    juce::StringArray last;
    for (int round = 0; round < 300; ++round)
    {
        for (auto* param : ownParameters (*plugin))
            param->setValueNotifyingHost (dist (random));
        last = textsOf (*plugin);
        if (round % 10 == 0)
            hostchecks::pumpMessages (1);
    }
    while (audio.blocks() < 100)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    hostchecks::pumpMessages (20);
    audio.stop();

    EXPECT_EQ (audio.badSamples(), 0);
    EXPECT_EQ (textsOf (*plugin), last);
}

TEST_P (Validator, TheTextOfEveryParameterRoundTrips)
{
    for (auto* param : plugin->getParameters())
        for (float v : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f })
        {
            const auto text = param->getText (v, 1024);
            EXPECT_TRUE (text.isNotEmpty()) << param->getName (64) << " at " << v;
            const float back = param->getValueForText (text);
            EXPECT_TRUE (back >= 0.0f && back <= 1.0f) << param->getName (64) << " from \"" << text << "\"";
            EXPECT_EQ (param->getText (back, 1024), text) << param->getName (64) << " at " << v;
        }
}

TEST_P (Validator, TheOpenedEditorLeavesTheLocaleAlone)
{
    // A host's own locale, which differs from what the environment (no LANG under
    // ctest) would give, so that an editor calling setlocale (LC_ALL, "") shows.
    const std::string original = std::setlocale (LC_ALL, nullptr);
    ASSERT_NE (std::setlocale (LC_ALL, "C.UTF-8"), nullptr);
    const std::string before = std::setlocale (LC_ALL, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        hostchecks::ShownEditor editor (*plugin);
        ASSERT_NE (editor.get(), nullptr);
        EXPECT_EQ (std::string (std::setlocale (LC_ALL, nullptr)), before) << "open, round " << round;
    }
    EXPECT_EQ (std::string (std::setlocale (LC_ALL, nullptr)), before) << "closed";
    std::setlocale (LC_ALL, original.c_str());
}

// Through VST3 this is not asked: JUCE's VST3 wrapper itself makes one small
// allocation per block around processBlock. The LV2 run below shows the plug-in's
// own path through a real format.
TEST (ValidatorInProcess, ProcessBlockNeverAllocatesOrLocksOnTheAudioThread)
{
    auto plugin = std::make_unique<DRVLProcessor>();
    std::mt19937 random (8);
    driveEverything (*plugin);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    // Warm up: a host's first blocks may set things up on its side.
    for (int i = 0; i < 4; ++i)
        plugin->processBlock (buffer, midi);

    int allocations = 0, locks = 0;
    std::thread audio ([&] {
        for (int i = 0; i < 50; ++i)
        {
            hostchecks::fillNoise (buffer, random);
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i), 3);
            RealtimeGuard guard;
            plugin->processBlock (buffer, midi);
            allocations += guard.allocations();
            locks += guard.locks();
        }
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, Validator, ::testing::Values (Format::inProcess, Format::vst3),
                          [] (const auto& info) { return info.param == Format::inProcess ? "InProcess" : "Vst3"; });

namespace
{
/** Runs 60 blocks through the LV2 plug-in on an audio thread of its own, with a
    controller message in every block and, when asked, automation of every
    parameter; counts what the plug-in's run did on that thread. */
void runLv2Watched (bool automate, int& allocations, int& locks)
{
    lv2host::Host host (lv2host::builtBundle(), lv2host::pluginUri());
    ASSERT_TRUE (host.start (48000.0, 256)) << host.getError();
    DRVLProcessor reference;
    juce::AudioBuffer<float> buffer (2, 256);
    std::mt19937 random (2);
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);

    allocations = locks = 0;
    std::thread audio ([&] {
        for (int i = 0; i < 60; ++i)
        {
            if (automate)
                for (auto* p : reference.getParameters())
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                        host.setParameter (lv2host::pluginUri() + ":" + ranged->getParameterID(),
                                           ranged->convertFrom0to1 (dist (random)));
            host.addMidi (juce::MidiMessage::controllerEvent (1, 7, i % 128), i % 256);
            hostchecks::fillNoise (buffer, random);
            host.writeInputs (buffer);
            {
                RealtimeGuard guard;
                host.runPlugin (256);
                allocations += guard.allocations();
                locks += guard.locks();
            }
            host.readOutputs (buffer);
        }
    });
    audio.join();
}
} // namespace

// JUCE's LV2 wrapper takes the processor's callback lock around processBlock, and
// hands host automation to the parameters, whose listener lists take a lock too;
// both are the framework's and uncontended, so only allocations count here. The
// processor's own path is shown free of locks in-process.
TEST (ValidatorLv2, ThePluginsRunNeverAllocatesWithOrWithoutAutomation)
{
    for (bool automate : { false, true })
    {
        int allocations = -1, locks = -1;
        runLv2Watched (automate, allocations, locks);
        EXPECT_EQ (allocations, 0) << (automate ? "with automation" : "without automation");
    }
}
