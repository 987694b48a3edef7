#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** MIDI learn: binds controller messages to parameters. The audio thread looks
    controllers up in a table of atomic pointers and hands values to the message
    thread through a single-producer, single-consumer queue; a 60 Hz timer applies
    them. Mappings live in the parameter state under "MIDI_MAPPINGS", so they travel
    with the host session. */
class MidiLearnManager : private juce::Timer
{
public:
    struct Mapping
    {
        int cc = -1;
        int ch = -1;
        juce::String param;
    };

    enum State : int { idle = 0, listening = 1, captured = 2, done = 3 };

    static constexpr int queueCapacity = 512;

    /** treeLock, when given, is held while the mapping child of the state tree is
        replaced, so that a host copying the state on another thread under the same
        lock never sees the tree half-edited. */
    explicit MidiLearnManager (juce::AudioProcessorValueTreeState&, juce::CriticalSection* treeLock = nullptr);
    ~MidiLearnManager() override;

    /** Audio thread: captures a controller while listening, otherwise queues the
        values of mapped controllers. Never allocates, locks or waits. */
    void processMidi (const juce::MidiBuffer&) noexcept;

    void timerCallback() override;
    void applyPendingValues();
    /** Queues one value; dropped when the queue is full. */
    bool pushValue (juce::RangedAudioParameter*, float normalised) noexcept;

    void startLearn();
    void completeLearn (const juce::String& paramID);
    void cancel();
    void setState (State);
    State getState() const noexcept { return (State) state.load(); }

    bool getMappingFor (const juce::String& paramID, int& cc, int& ch) const;
    void removeMapping (const juce::String& paramID);
    void clearAllMappings();
    const std::vector<Mapping>& getMappings() const noexcept { return mappings; }

    void saveToState();
    /** Reads the mappings from the state tree. On the message thread they take effect
        at once; called on another thread (a host restoring state there), they are
        handed to the message thread, which alone changes mappings and table. */
    void restoreFromState();
    void rebuildAtomicTable();

    const juce::String& getLastLearnedParameter() const noexcept { return lastLearned; }
    int getLearnedController() const noexcept { return learnedCc; }
    int getLearnedChannel() const noexcept { return learnedCh; }

    std::function<void()> onStateChange;

private:
    void changed() { if (onStateChange) onStateChange(); }
    void takeMappings (std::vector<Mapping>);

    struct Entry
    {
        juce::RangedAudioParameter* param = nullptr;
        float value = 0.0f;
    };

    juce::AudioProcessorValueTreeState& parameters;
    juce::CriticalSection ownTreeLock;
    juce::CriticalSection& treeLock;
    std::vector<Mapping> mappings;
    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, 128>, 16> table;
    juce::AbstractFifo fifo { queueCapacity };
    std::array<Entry, queueCapacity> queue;
    std::atomic<bool> capturedFlag { false };
    int capturedCc = -1, capturedCh = -1;
    std::atomic<int> state { idle };
    juce::String lastLearned;
    int learnedCc = -1, learnedCh = -1;
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);   // queued hand-overs check it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
