#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"
#include "dsp/OctaveEngine.h"

#include <array>
#include <atomic>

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
    int getCurrentProgram() override { return currentProgram; }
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
    const juce::String& getUserPresetName() const noexcept { return userPresetName; }

private:
    void parameterChanged (const juce::String& id, float value) override;
    /** Asks the message thread to re-report the latency. Safe on any thread: it only
        raises a flag, which a message-thread timer picks up (posting a message from the
        audio thread would take the message queue's lock). */
    void requestLatencyReport() noexcept { latencyReportPending.store (true); }
    void timerCallback() override;
    int latencyForCurrentType() const noexcept;

    juce::String userPresetName;
    juce::AudioProcessorValueTreeState parameters;
    drvl::OctaveEngine engine;
    double currentSampleRate = 48000.0;
    int currentBlockSize = 512;
    std::atomic<bool> prepared { false };
    std::atomic<int> reportedLatency { 0 };
    std::atomic<bool> latencyReportPending { false };
    int currentProgram = 0;
    std::array<std::atomic<float>*, DRVLParams::numParams> raw {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DRVLProcessor)
};
