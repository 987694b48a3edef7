#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MidiLearnManager.h"
#include "Parameters.h"
#include "UndoHistory.h"
#include "dsp/OctaveEngine.h"

#include <array>
#include <atomic>
#include <memory>

/** The object the host creates: parameters, engine, latency, programs and state. */
class DRVLProcessor : public juce::AudioProcessor,
                      private juce::Timer,
                      private juce::AudioProcessorValueTreeState::Listener
{
public:
    DRVLProcessor();
    ~DRVLProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    const juce::String getName() const override { return "Pennock Dravel"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    /** One snapshot of the parameters, as the engine and the editor read them. */
    drvl::OctaveSettings readSettings() const noexcept;

    /** Works out the latency the host should see and tells the host when it changed. */
    void reportLatency();

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    drvl::OctaveEngine& getEngine() noexcept { return engine; }
    const drvl::OctaveEngine& getEngine() const noexcept { return engine; }
    bool isPrepared() const noexcept { return prepared.load(); }
    int getReportedLatency() const noexcept { return reportedLatency.load(); }
    juce::String getUserPresetName() const;
    void setUserPresetName (const juce::String&);

    //==============================================================================
    // Presets: where the current settings came from, as a "program:N" or "user:NAME" tag.
    juce::String presetTag() const;
    void applyPresetTag (const juce::String& tag);
    /** Factory program 0 ("Init"), as one undoable step. */
    void resetToDefaults();

    /** The live parameter state with "program" and without the MIDI mappings, as a
        preset file holds it. */
    std::unique_ptr<juce::XmlElement> userPresetXml();
    /** Applies a preset document as one undoable step; false when it is not ours. */
    bool loadUserPresetState (const juce::XmlElement&, const juce::String& presetName);

    //==============================================================================
    // A/B compare and undo.
    enum class Slot { a = 0, b = 1 };

    void selectCompareSlot (Slot);
    void copyAToB();
    Slot getActiveSlot() const;
    drvl::Snapshot getOtherSlot() const;
    juce::ValueTree writeCompare() const;
    void readCompare (const juce::ValueTree& compare);

    void undo();
    void redo();
    drvl::UndoHistory& getUndoHistory() noexcept { return undoHistory; }
    MidiLearnManager& getMidiLearn() noexcept { return midiLearn; }

private:
    void parameterChanged (const juce::String& id, float value) override;
    /** Asks the message thread to re-report the latency. Safe on any thread: it only
        raises a flag, which a message-thread timer picks up (posting a message from the
        audio thread would take the message queue's lock). */
    void requestLatencyReport() noexcept { latencyReportPending.store (true); }
    void timerCallback() override;
    int latencyForCurrentType() const noexcept;

    /** Marks a change of many parameters at once. While one runs, a host saving the
        state on another thread writes the settings as they were before it, so a
        saved state never mixes two settings. */
    struct BulkChange
    {
        explicit BulkChange (DRVLProcessor&);
        ~BulkChange();
        DRVLProcessor& owner;
        JUCE_DECLARE_NON_COPYABLE (BulkChange)
    };

    static juce::ValueTree makeCompareTree (Slot, const drvl::Snapshot& other, const juce::Array<juce::AudioProcessorParameter*>&);
    /** The parameter state with every value from one consistent moment, "program" set,
        and the compare slots as they were at that moment. Holds the state lock. */
    juce::ValueTree consistentState (bool withCompare);
    std::vector<float> currentValues() const;
    /** The normalised value each parameter takes from a restored state tree; writes the
        exact value the parameter will hold back into every matching child. */
    std::vector<float> restoredTargets (juce::ValueTree& tree);

    // Guards the preset name, the compare slots, the bulk-change record and edits of
    // the state tree against a host saving the state on another thread.
    juce::CriticalSection stateLock;

    juce::String userPresetName;
    juce::AudioProcessorValueTreeState parameters;
    drvl::OctaveEngine engine;
    double currentSampleRate = 48000.0;
    int currentBlockSize = 512;
    std::atomic<bool> prepared { false };
    std::atomic<int> reportedLatency { 0 };
    std::atomic<bool> latencyReportPending { false };
    std::atomic<int> currentProgram { 0 };
    drvl::UndoHistory undoHistory;
    MidiLearnManager midiLearn;

    Slot activeSlot = Slot::a;
    drvl::Snapshot other;
    drvl::UndoHistory::Stacks otherStacks;

    int bulkDepth = 0;
    std::vector<float> bulkValues;
    int bulkProgram = 0;
    Slot bulkSlot = Slot::a;
    drvl::Snapshot bulkOther;

    std::array<std::atomic<float>*, DRVLParams::numParams> raw {};
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true); // expires with the processor

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DRVLProcessor)
};
