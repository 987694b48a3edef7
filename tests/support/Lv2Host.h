#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** A small LV2 host on lilv: loads one bundle, connects every port (audio, the atom
    ports and the control ports), sets parameters with patch:Set messages or control
    ports, sends MIDI, runs a plug-in's worker requests, and saves and restores state
    through the plug-in's state interface. Mono plug-ins take the buffer's first
    channel and write their output there. */
namespace lv2host
{
/** The bundle in the build tree and the plug-in's URI. */
juce::File builtBundle();
juce::String pluginUri();

struct Port
{
    juce::String symbol;
    bool input = false, audio = false, control = false, atom = false;
    bool supportsMidi = false;
    bool reportsLatency = false;
    juce::String designation;
};

struct Parameter
{
    juce::String uri, label;
    float minimum = 0, maximum = 0, defaultValue = 0;   // false and true read as 0 and 1
    juce::String range;                                  // the rdfs:range's URI
    /** lv2:minimum, lv2:maximum and lv2:default as the turtle data writes them. */
    struct Literal { juce::String text; bool isFloat = false, isInt = false, isBool = false; };
    Literal minimumLiteral, maximumLiteral, defaultLiteral;
    std::vector<std::pair<juce::String, float>> scalePoints; // label, value
    int portProperties = 0;                              // lv2:portProperty statements
};

class Host
{
public:
    /** Loads the plug-in from the bundle only (nothing installed on the system is read). */
    Host (const juce::File& bundle, const juce::String& uri);
    ~Host();

    bool isLoaded() const noexcept { return plugin != nullptr; }
    const juce::String& getError() const noexcept { return error; }

    /** What the bundle's turtle data declares. */
    const std::vector<Port>& getPorts() const noexcept { return ports; }
    std::vector<Parameter> getParameters() const;
    juce::StringArray getRequiredFeatures() const;
    juce::StringArray getExtensionData() const;
    int getLatencyPortIndex() const;

    /** Instantiates and activates the plug-in. */
    bool start (double sampleRate, int maximumBlockSize);
    void stop();

    /** Queued for the next run, at its first frame. The value is in the
        parameter's own units (the range the turtle data declares). */
    void setParameter (const juce::String& parameterUri, float value);

    /** Queues a patch:Get without a property: the plug-in is asked for every value. */
    void requestValues();

    /** The values the plug-in reported with patch:Set on its output port (read by
        process() after each run) since the last clearReported(), by parameter URI, in the parameter's own units (a
        boolean as 0 or 1); with the atom type each came as. */
    struct Reported { float value = 0; juce::String type; int count = 0; };
    const std::map<juce::String, Reported>& getReported() const noexcept { return reported; }
    void clearReported() { reported.clear(); }

    /** Sets an input control port by its symbol, from the next run on (after start).
        False when the plug-in has no such input control port. */
    bool setControl (const juce::String& symbol, float value);
    void addMidi (const juce::MidiMessage&, int frame);

    /** Runs one block in place through the plug-in (2 channels, at most the block
        size given to start). */
    void process (juce::AudioBuffer<float>& buffer);

    /** The three steps of process(), for callers that watch the plug-in's run alone. */
    void writeInputs (const juce::AudioBuffer<float>& buffer);
    void runPlugin (int numSamples);
    void readOutputs (juce::AudioBuffer<float>& buffer) const;

    /** Does the work a plug-in scheduled during its last run and hands the responses
        back (a host would do the work on its own thread). process() calls it after
        each run. */
    void serviceWorker();

    float getLatency() const noexcept { return latencyValue; }

    /** The objects of every statement about subject with this predicate in the
        bundle's turtle data (URIs and literals as text). */
    juce::StringArray query (const juce::String& subject, const juce::String& predicate) const;

    /** The presets the bundle declares for the plug-in (their URIs). */
    juce::StringArray getPresets() const;

    /** Restores a preset of the bundle through the state interface, as hosts apply
        presets (lilv_state_new_from_world, then lilv_state_restore). */
    bool loadPreset (const juce::String& presetUri);

    /** Hands the plug-in a state holding one string property, through its state
        interface's restore. */
    bool restoreProperty (const juce::String& keyUri, const juce::String& text);

    /** The plug-in's state as a turtle string, through the state interface. */
    std::string saveState();
    bool restoreState (const std::string& turtle);

    uint32_t map (const char* uri);
    const char* unmap (uint32_t id);

private:
    struct World;
    std::unique_ptr<World> w;
    const void* plugin = nullptr;
    juce::String error;
    std::vector<Port> ports;

    int maxBlock = 0;
    bool active = false;

    std::mutex mapLock;
    std::map<std::string, uint32_t> ids;
    std::vector<std::string> uris;

    std::vector<std::vector<float>> audioBuffers;
    std::vector<float> controlValues;
    std::vector<std::vector<uint64_t>> atomBuffers;
    float latencyValue = 0;

    std::vector<std::vector<uint8_t>> workRequests, workResponses;
    size_t numWorkRequests = 0, numWorkResponses = 0;

    struct Pending { int frame; bool isMidi; uint32_t key; float value; uint8_t midi[3]; int midiSize; bool isGet = false; };
    std::map<juce::String, Reported> reported;
    void readReports();
    std::vector<Pending> pending;
};
} // namespace lv2host
