/*
 * Hosts one LV2 plug-in through lilv for the tests. The constructor loads a single bundle into a
 * private lilv world, finds the plug-in by URI and records its ports by index. start()
 * instantiates the plug-in with URID map/unmap, options, bounded block length and worker
 * scheduling, connects a buffer to each audio, control and atom port, and activates it. process()
 * then runs, in order, writeInputs (audio copy plus the queued patch and MIDI events forged into
 * the input sequence), runPlugin, readReports (patch:Set replies gathered into reported),
 * serviceWorker and readOutputs. State, presets and single properties go through lilv_state or the
 * plug-in's state interface, all sharing the one mutex-guarded URID table.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstring>

namespace lv2host
{
// Both come from the compile-time macros DRVL_LV2_BUNDLE and DRVL_LV2_URI; nothing here checks
// that the directory exists.
juce::File builtBundle() { return juce::File (DRVL_LV2_BUNDLE); }
juce::String pluginUri() { return DRVL_LV2_URI; }

namespace
{
// The size of every atom port buffer. The buffers are stored as uint64_t so atoms start 8-byte
// aligned, which gives 65536 / 8 = 8192 elements per port.
constexpr size_t atomBufferBytes = 65536;

// A null node gives an empty string, so optional lookups need no separate null check.
juce::String asString (const LilvNode* node)
{
    return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
}
} // namespace

// Owns the lilv world, the running instance and the bundle node. The feature structs get their
// data pointers in the constructor and in start(). Their handles point at the Host, and its
// std::mutex member keeps the Host from being copied or moved.
struct Host::World
{
    LilvWorld* world = lilv_world_new();
    LilvInstance* instance = nullptr;
    LilvNode* bundleNode = nullptr;

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};
    std::vector<LV2_Options_Option> options;
    // The options in start() point at these three fields, so the fields must live as long as the
    // instance does.
    int32_t minBlock = 1, maxBlock = 0;
    float sampleRateOption = 0;
    LV2_Worker_Schedule scheduleFeature {};
    const LV2_Worker_Interface* worker = nullptr;
    LV2_Feature mapF { LV2_URID__map, nullptr }, unmapF { LV2_URID__unmap, nullptr },
        optionsF { LV2_OPTIONS__options, nullptr }, boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr },
        scheduleF { LV2_WORKER__schedule, nullptr };
    // This is the null-terminated feature list handed to instantiation and to the state calls. Its
    // order has no meaning, but the final nullptr is required.
    const LV2_Feature* features[6] { &mapF, &unmapF, &optionsF, &boundedF, &scheduleF, nullptr };

    LV2_Atom_Forge forge {};

    // The instance is freed before the world it came from.
    ~World()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
        if (bundleNode != nullptr)
            lilv_node_free (bundleNode);
        lilv_world_free (world);
    }

    // Returns a new node; the caller has to free it with lilv_node_free.
    LilvNode* uri (const char* text) { return lilv_new_uri (world, text); }
};

// The lambdas capture nothing, so they convert to the plain function pointers LV2 expects. Each
// one gets the Host back through its handle.
Host::Host (const juce::File& bundle, const juce::String& uri) : w (std::make_unique<World>())
{
    w->mapFeature.handle = this;
    w->mapFeature.map = [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<Host*> (h)->map (u); };
    w->unmapFeature.handle = this;
    w->unmapFeature.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Host*> (h)->unmap (id); };
    w->mapF.data = &w->mapFeature;
    w->unmapF.data = &w->unmapFeature;
    // Work requests are copied into slots made in start(), so scheduling allocates
    // nothing on the plug-in's audio thread.
    w->scheduleFeature.handle = this;
    // Each slot holds a uint32_t size followed by the payload. With 4096-byte slots, payloads
    // above 4092 bytes are refused. The 65th request before serviceWorker runs also gets NO_SPACE.
    // Before start() the slot vector is empty, so the first test fails and [0] is never read.
    w->scheduleFeature.schedule_work = [] (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
        auto* self = static_cast<Host*> (h);
        if (self->numWorkRequests >= self->workRequests.size() || size > self->workRequests[0].size() - sizeof (uint32_t))
            return LV2_WORKER_ERR_NO_SPACE;
        auto& slot = self->workRequests[self->numWorkRequests++];
        std::memcpy (slot.data(), &size, sizeof (uint32_t));
        std::memcpy (slot.data() + sizeof (uint32_t), data, size);
        return LV2_WORKER_SUCCESS;
    };
    w->scheduleF.data = &w->scheduleFeature;
    // The forge takes its URIDs from the same map as the plug-in, so the type IDs it writes match
    // what the plug-in expects.
    lv2_atom_forge_init (&w->forge, &w->mapFeature);

    // On any failure here, plugin stays null, isLoaded() is false and error says why.
    if (! bundle.isDirectory())
    {
        error = "no bundle at " + bundle.getFullPathName();
        return;
    }
    // LV2 bundle directory URIs end in a slash. Only this bundle is loaded, so plug-ins installed
    // elsewhere are not visible.
    const auto bundleUri = juce::URL (bundle).toString (false) + "/";
    w->bundleNode = lilv_new_uri (w->world, bundleUri.toRawUTF8());
    lilv_world_load_bundle (w->world, w->bundleNode);

    auto* uriNode = lilv_new_uri (w->world, uri.toRawUTF8());
    // The returned plug-in belongs to the world. It is kept as const void* and cast back wherever
    // it is used, and it stays valid while w lives.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w->world), uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
    {
        error = "the bundle " + bundleUri + " has no plug-in " + uri;
        return;
    }

    auto* p = static_cast<const LilvPlugin*> (plugin);
    auto* audioClass = w->uri (LV2_CORE__AudioPort);
    auto* controlClass = w->uri (LV2_CORE__ControlPort);
    auto* atomClass = w->uri (LV2_ATOM__AtomPort);
    auto* inputClass = w->uri (LV2_CORE__InputPort);
    auto* midiEvent = w->uri (LV2_MIDI__MidiEvent);
    auto* reportsLatency = w->uri (LV2_CORE__reportsLatency);
    auto* designation = w->uri (LV2_CORE__designation);

    // ports[i] is lilv's port index i, and start() relies on that when it connects buffers by the
    // same index.
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (p); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (p, i);
        Port info;
        info.symbol = asString (lilv_port_get_symbol (p, port));
        info.input = lilv_port_is_a (p, port, inputClass);
        info.audio = lilv_port_is_a (p, port, audioClass);
        info.control = lilv_port_is_a (p, port, controlClass);
        info.atom = lilv_port_is_a (p, port, atomClass);
        // MIDI support is only considered for atom ports.
        info.supportsMidi = info.atom && lilv_port_supports_event (p, port, midiEvent);
        info.reportsLatency = lilv_port_has_property (p, port, reportsLatency);
        // lilv_port_get returns a new node, so it is copied into a string and freed.
        if (auto* d = lilv_port_get (p, port, designation))
        {
            info.designation = asString (d);
            lilv_node_free (d);
        }
        // Some plug-ins mark their latency output by designation alone.
        if (info.control && ! info.input && info.designation == LV2_CORE__latency)
            info.reportsLatency = true;
        ports.push_back (info);
    }

    // These are the class nodes made above for the port tests.
    for (auto* n : { audioClass, controlClass, atomClass, inputClass, midiEvent, reportsLatency, designation })
        lilv_node_free (n);
}

// stop() runs before the members are destroyed, so the instance is deactivated and freed before
// World's destructor frees the world.
Host::~Host()
{
    stop();
}

// Builds one entry for each object of the plug-in's patch:writable statements, looking up label,
// range, min/max/default, port properties and scale points in the world. Without a loaded plug-in
// the result is empty.
std::vector<Parameter> Host::getParameters() const
{
    std::vector<Parameter> result;
    if (plugin == nullptr)
        return result;

    auto* p = static_cast<const LilvPlugin*> (plugin);
    auto* writable = w->uri (LV2_PATCH__writable);
    auto* label = w->uri (LILV_NS_RDFS "label");
    auto* minimum = w->uri (LV2_CORE__minimum);
    auto* maximum = w->uri (LV2_CORE__maximum);
    auto* defaultValue = w->uri (LV2_CORE__default);
    auto* range = w->uri (LILV_NS_RDFS "range");
    auto* portProperty = w->uri (LV2_CORE__portProperty);
    auto* scalePoint = w->uri (LV2_CORE__scalePoint);
    auto* rdfValue = w->uri (LILV_NS_RDF "value");

    if (auto* nodes = lilv_plugin_get_value (p, writable))
    {
        LILV_FOREACH (nodes, it, nodes)
        {
            const auto* node = lilv_nodes_get (nodes, it);
            Parameter param;
            param.uri = asString (node);
            // Booleans read as 1 or 0, other literals as floats, and an absent statement gives the
            // fallback. For example, lv2:default true gives 1.0, and a missing lv2:minimum gives
            // NaN.
            auto read = [&] (LilvNode* predicate, float fallback) {
                auto* v = lilv_world_get (w->world, node, predicate, nullptr);
                float f = fallback;
                if (v != nullptr)
                    f = lilv_node_is_bool (v) ? (lilv_node_as_bool (v) ? 1.0f : 0.0f) : lilv_node_as_float (v);
                if (v != nullptr)
                    lilv_node_free (v);
                return f;
            };
            // Keeps the literal's text as written and the datatype lilv sees in it. An absent
            // statement leaves every flag false and the text empty.
            auto literal = [&] (LilvNode* predicate) {
                Parameter::Literal l;
                if (auto* v = lilv_world_get (w->world, node, predicate, nullptr))
                {
                    l.text = asString (v);
                    l.isFloat = lilv_node_is_float (v);
                    l.isInt = lilv_node_is_int (v);
                    l.isBool = lilv_node_is_bool (v);
                    lilv_node_free (v);
                }
                return l;
            };
            param.minimumLiteral = literal (minimum);
            param.maximumLiteral = literal (maximum);
            param.defaultLiteral = literal (defaultValue);
            if (auto* r = lilv_world_get (w->world, node, range, nullptr))
            {
                param.range = asString (r);
                lilv_node_free (r);
            }
            if (auto* props = lilv_world_find_nodes (w->world, node, portProperty, nullptr))
            {
                // Only the number of lv2:portProperty statements is kept, not which properties
                // they are.
                param.portProperties = (int) lilv_nodes_size (props);
                lilv_nodes_free (props);
            }
            // A scale point without rdf:value gets NaN, and one without a label gets an empty
            // string. Points keep the order lilv returns them in.
            if (auto* points = lilv_world_find_nodes (w->world, node, scalePoint, nullptr))
            {
                LILV_FOREACH (nodes, pt, points)
                {
                    const auto* point = lilv_nodes_get (points, pt);
                    auto* l = lilv_world_get (w->world, point, label, nullptr);
                    auto* v = lilv_world_get (w->world, point, rdfValue, nullptr);
                    param.scalePoints.emplace_back (asString (l), v != nullptr ? lilv_node_as_float (v) : std::nanf (""));
                    for (auto* n : { l, v })
                        if (n != nullptr)
                            lilv_node_free (n);
                }
                lilv_nodes_free (points);
            }
            if (auto* l = lilv_world_get (w->world, node, label, nullptr))
            {
                param.label = asString (l);
                lilv_node_free (l);
            }
            param.minimum = read (minimum, std::numeric_limits<float>::quiet_NaN());
            param.maximum = read (maximum, std::numeric_limits<float>::quiet_NaN());
            param.defaultValue = read (defaultValue, std::numeric_limits<float>::quiet_NaN());
            result.push_back (param);
        }
        lilv_nodes_free (nodes);
    }
    // These are the predicate nodes made at the top of the method.
    for (auto* n : { range, portProperty, scalePoint, rdfValue })
        lilv_node_free (n);
    for (auto* n : { writable, label, minimum, maximum, defaultValue })
        lilv_node_free (n);
    return result;
}

juce::StringArray Host::getRequiredFeatures() const
{
    juce::StringArray result;
    if (plugin == nullptr)
        return result;
    // These are the features the plug-in's data marks as required. An empty list means it requires
    // none.
    auto* nodes = lilv_plugin_get_required_features (static_cast<const LilvPlugin*> (plugin));
    LILV_FOREACH (nodes, it, nodes)
        result.add (asString (lilv_nodes_get (nodes, it)));
    lilv_nodes_free (nodes);
    return result;
}

juce::StringArray Host::getExtensionData() const
{
    juce::StringArray result;
    if (plugin == nullptr)
        return result;
    auto* nodes = lilv_plugin_get_extension_data (static_cast<const LilvPlugin*> (plugin));
    LILV_FOREACH (nodes, it, nodes)
        result.add (asString (lilv_nodes_get (nodes, it)));
    lilv_nodes_free (nodes);
    return result;
}

// Returns -1 when nothing is loaded or the plug-in declares no latency port.
int Host::getLatencyPortIndex() const
{
    if (plugin == nullptr || ! lilv_plugin_has_latency (static_cast<const LilvPlugin*> (plugin)))
        return -1;
    return (int) lilv_plugin_get_latency_port_index (static_cast<const LilvPlugin*> (plugin));
}

// Any earlier instance is stopped first, so calling start again gives a fresh instance with new
// buffers. Returns false without a plug-in or when instantiation fails, and error is set in the
// latter case.
bool Host::start (double sampleRate, int maximumBlockSize)
{
    if (plugin == nullptr)
        return false;
    stop();

    maxBlock = maximumBlockSize;
    w->minBlock = 1;
    w->maxBlock = maximumBlockSize;
    w->sampleRateOption = (float) sampleRate;
    // The all-zero entry ends the options array. The values point at World fields, not at locals.
    w->options = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &w->minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &w->maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &w->sampleRateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Set after the assignment, because reassigning the vector may move its storage.
    w->optionsF.data = w->options.data();

    // The features array carries the options pointer set just above.
    w->instance = lilv_plugin_instantiate (static_cast<const LilvPlugin*> (plugin), sampleRate, w->features);
    if (w->instance == nullptr)
    {
        error = "the plug-in did not instantiate";
        return false;
    }

    // Every port gets a buffer: audio a block, controls their defaults, atoms a
    // sequence buffer.
    audioBuffers.assign (ports.size(), {});
    controlValues.assign (ports.size(), 0.0f);
    atomBuffers.assign (ports.size(), {});
    auto* p = static_cast<const LilvPlugin*> (plugin);
    for (size_t i = 0; i < ports.size(); ++i)
    {
        void* location = nullptr;
        if (ports[i].audio)
        {
            // Audio buffers hold maxBlock samples, so process() asserts that a block fits.
            audioBuffers[i].assign ((size_t) maxBlock, 0.0f);
            location = audioBuffers[i].data();
        }
        else if (ports[i].control)
        {
            // A control port without an lv2:default starts at 0.
            LilvNode* def = nullptr;
            lilv_port_get_range (p, lilv_plugin_get_port_by_index (p, (uint32_t) i), &def, nullptr, nullptr);
            controlValues[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            if (def != nullptr)
                lilv_node_free (def);
            // The host plays the plug-in: its enabled port starts on (setControl can
            // still turn it off).
            if (ports[i].input && ports[i].designation == LV2_CORE_PREFIX "enabled")
                controlValues[i] = 1.0f;
            // All latency-reporting outputs write into latencyValue, which getLatency() reads.
            // Their controlValues entry goes unused.
            location = ports[i].reportsLatency ? static_cast<void*> (&latencyValue) : &controlValues[i];
        }
        else if (ports[i].atom)
        {
            // This is 8192 uint64_t words, which is atomBufferBytes.
            atomBuffers[i].assign (atomBufferBytes / sizeof (uint64_t), 0);
            location = atomBuffers[i].data();
        }
        // A port that is neither audio, control nor atom is connected to nullptr.
        lilv_instance_connect_port (w->instance, (uint32_t) i, location);
    }
    // Up to 4096 queued events can be held without reallocating.
    pending.reserve (4096);
    constexpr size_t workSlots = 64, workSlotBytes = 4096;
    // There are 64 slots of 4096 bytes for each direction. They are allocated here, so
    // schedule_work and the respond callback only copy.
    workRequests.assign (workSlots, std::vector<uint8_t> (workSlotBytes));
    workResponses.assign (workSlots, std::vector<uint8_t> (workSlotBytes));
    numWorkRequests = numWorkResponses = 0;
    // This is null when the plug-in has no worker interface. serviceWorker then drops any queued
    // requests.
    w->worker = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (w->instance, LV2_WORKER__interface));
    // Activation comes after every port is connected.
    lilv_instance_activate (w->instance);
    active = true;
    return true;
}

// Returns at once when nothing is instantiated, so a call before start or a second call does
// nothing. The buffers are kept.
void Host::stop()
{
    if (w == nullptr || w->instance == nullptr)
        return;
    if (active)
        lilv_instance_deactivate (w->instance);
    active = false;
    lilv_instance_free (w->instance);
    w->instance = nullptr;
}

// Changes the value the port's buffer points at, so it takes effect on the next run. Before start,
// controlValues is empty and the call returns false. The first matching input control port wins.
bool Host::setControl (const juce::String& symbol, float value)
{
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].control && ports[i].input && ports[i].symbol == symbol && i < controlValues.size())
        {
            controlValues[i] = value;
            return true;
        }
    return false;
}

// Does the queued work on the calling thread, in the order it was scheduled. It then hands all
// responses back, and calls end_run last. Without an instance or a worker, queued requests are
// discarded.
void Host::serviceWorker()
{
    if (w->instance == nullptr || w->worker == nullptr)
    {
        numWorkRequests = 0;
        return;
    }
    auto* handle = lilv_instance_get_handle (w->instance);
    // Responses use the same size-then-payload slot layout as requests. They are only gathered
    // here and delivered after every request has been worked.
    auto respond = [] (LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
        auto* self = static_cast<Host*> (h);
        if (self->numWorkResponses >= self->workResponses.size() || size > self->workResponses[0].size() - sizeof (uint32_t))
            return LV2_WORKER_ERR_NO_SPACE;
        auto& slot = self->workResponses[self->numWorkResponses++];
        std::memcpy (slot.data(), &size, sizeof (uint32_t));
        std::memcpy (slot.data() + sizeof (uint32_t), data, size);
        return LV2_WORKER_SUCCESS;
    };
    // For example, two requests scheduled in one run lead to two work calls. Their responses reach
    // work_response in the order they were produced.
    for (size_t i = 0; i < numWorkRequests; ++i)
    {
        uint32_t size = 0;
        std::memcpy (&size, workRequests[i].data(), sizeof (uint32_t));
        w->worker->work (handle, respond, this, size, workRequests[i].data() + sizeof (uint32_t));
    }
    numWorkRequests = 0;
    for (size_t i = 0; i < numWorkResponses; ++i)
    {
        uint32_t size = 0;
        std::memcpy (&size, workResponses[i].data(), sizeof (uint32_t));
        if (w->worker->work_response != nullptr)
            w->worker->work_response (handle, size, workResponses[i].data() + sizeof (uint32_t));
    }
    numWorkResponses = 0;
    if (w->worker->end_run != nullptr)
        w->worker->end_run (handle);
}

// Queued as a patch:Set at frame 0 of the next block. The URID is mapped now, and the value is
// sent as an atom Float.
void Host::setParameter (const juce::String& parameterUri, float value)
{
    Pending e {};
    e.frame = 0;
    e.isMidi = false;
    e.key = map (parameterUri.toRawUTF8());
    e.value = value;
    pending.push_back (e);
}

// A patch:Get object with no properties.
void Host::requestValues()
{
    Pending e {};
    e.frame = 0;
    e.isMidi = false;
    e.isGet = true;
    pending.push_back (e);
}

// At most 3 bytes are kept, so longer messages are cut. A two-byte message keeps midiSize 2.
void Host::addMidi (const juce::MidiMessage& message, int frame)
{
    Pending e {};
    e.frame = frame;
    e.isMidi = true;
    e.midiSize = juce::jmin (3, message.getRawDataSize());
    std::memcpy (e.midi, message.getRawData(), (size_t) e.midiSize);
    pending.push_back (e);
}

// Audio inputs take buffer channels in port order, clamped to the last channel. With a 2-channel
// buffer, a third input reuses channel 1. Every queued event goes to the first atom input, because
// pending is cleared after it. Later atom inputs get empty sequences.
void Host::writeInputs (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    int channel = 0;
    for (size_t i = 0; i < ports.size(); ++i)
    {
        if (ports[i].audio && ports[i].input)
        {
            const int from = juce::jmin (channel++, buffer.getNumChannels() - 1);
            std::memcpy (audioBuffers[i].data(), buffer.getReadPointer (from), sizeof (float) * (size_t) n);
        }
        else if (ports[i].atom && ports[i].input)
        {
            auto& forge = w->forge;
            // The forge writes straight into the port's buffer, with room for atomBufferBytes.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomBuffers[i].data()), atomBufferBytes);
            LV2_Atom_Forge_Frame sequence;
            // Unit 0 means the event times are audio frames.
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            // Events in a sequence must be in time order. The stable sort keeps queue order among
            // events at the same frame, so a setParameter queued before requestValues arrives
            // first.
            std::stable_sort (pending.begin(), pending.end(), [] (const Pending& a, const Pending& b) { return a.frame < b.frame; });
            for (const auto& e : pending)
            {
                // Frames are clamped into the block. With 64 samples, frame 100 becomes 63 and
                // frame -5 becomes 0.
                lv2_atom_forge_frame_time (&forge, juce::jlimit (0, n - 1, e.frame));
                if (e.isMidi)
                {
                    lv2_atom_forge_atom (&forge, (uint32_t) e.midiSize, map (LV2_MIDI__MidiEvent));
                    lv2_atom_forge_write (&forge, e.midi, (uint32_t) e.midiSize);
                }
                else if (e.isGet)
                {
                    LV2_Atom_Forge_Frame object;
                    // With no properties inside, the Get asks for every value.
                    lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Get));
                    lv2_atom_forge_pop (&forge, &object);
                }
                else
                {
                    LV2_Atom_Forge_Frame object;
                    // Body is patch:property set to the key URID and patch:value set to the Float.
                    lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
                    lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
                    lv2_atom_forge_urid (&forge, e.key);
                    lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
                    lv2_atom_forge_float (&forge, e.value);
                    lv2_atom_forge_pop (&forge, &object);
                }
            }
            // Popping the sequence frame writes its final size into the header.
            lv2_atom_forge_pop (&forge, &sequence);
            pending.clear();
        }
        else if (ports[i].atom)
        {
            // An output sequence starts as an empty chunk of the buffer's capacity.
            auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers[i].data());
            // The chunk size tells the plug-in how much room it has: 65536 - 8 bytes.
            atom->size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
            atom->type = map (LV2_ATOM__Chunk);
        }
    }
}

void Host::runPlugin (int numSamples)
{
    // Assumes start() succeeded, because the instance is used without a check.
    lilv_instance_run (w->instance, (uint32_t) numSamples);
}

// Scans every output atom sequence for patch:Set objects whose property is a URID. Each one
// updates reported under the property's URI, with its value and the value atom's type URI, and
// increments count. A plug-in that sends a Float 0.5 for one parameter twice leaves count 2 and
// value 0.5.
void Host::readReports()
{
    for (size_t i = 0; i < ports.size(); ++i)
    {
        if (! ports[i].atom || ports[i].input)
            continue;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomBuffers[i].data());
        // A plug-in that wrote nothing may leave the Chunk header in place. That buffer is
        // skipped.
        if (sequence->atom.type != map (LV2_ATOM__Sequence))
            continue;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != map (LV2_ATOM__URID))
                continue;
            auto& r = reported[juce::String (unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body))];
            r.type = unmap (value->type);
            ++r.count;
            if (value->type == map (LV2_ATOM__Float))
                r.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            else if (value->type == map (LV2_ATOM__Int) || value->type == map (LV2_ATOM__Bool))
                r.value = (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body;
            else
                r.value = std::nanf ("");
        }
    }
}

// Output audio ports fill buffer channels in port order. Outputs beyond the buffer's channels are
// dropped, and channels with no output keep what they held. A mono plug-in therefore leaves
// channel 1 as it came in.
void Host::readOutputs (juce::AudioBuffer<float>& buffer) const
{
    const int n = buffer.getNumSamples();
    int channel = 0;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].audio && ! ports[i].input && channel < buffer.getNumChannels())
            std::memcpy (buffer.getWritePointer (channel++), audioBuffers[i].data(), sizeof (float) * (size_t) n);
}

// The order matters. Reports must be read before the next writeInputs resets the output buffers,
// and work scheduled in this run is done before the next block.
void Host::process (juce::AudioBuffer<float>& buffer)
{
    jassert (buffer.getNumSamples() <= maxBlock);
    writeInputs (buffer);
    runPlugin (buffer.getNumSamples());
    readReports(); // outside the run: it records what it finds in maps
    serviceWorker();
    readOutputs (buffer);
}

// Captures the instance's state properties plus the input control ports' values as floats, and
// serializes them to turtle under a fixed subject URI. Returns an empty string when not started or
// when lilv gives no state.
std::string Host::saveState()
{
    if (w->instance == nullptr)
        return {};
    // Returns a pointer into controlValues, 4 bytes typed atom Float. An unknown symbol gives null
    // with size and type 0.
    auto getValue = [] (const char* symbol, void* data, uint32_t* size, uint32_t* type) -> const void* {
        auto* self = static_cast<Host*> (data);
        for (size_t i = 0; i < self->ports.size(); ++i)
            if (self->ports[i].control && self->ports[i].input && self->ports[i].symbol == symbol)
            {
                *size = sizeof (float);
                *type = self->map (LV2_ATOM__Float);
                return &self->controlValues[i];
            }
        *size = 0;
        *type = 0;
        return nullptr;
    };
    auto* state = lilv_state_new_from_instance (static_cast<const LilvPlugin*> (plugin), w->instance, &w->mapFeature,
                                                nullptr, nullptr, nullptr, nullptr, getValue, this,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, w->features);
    if (state == nullptr)
        return {};
    // lilv allocates the text, so it is copied into the result and then freed with lilv_free.
    char* text = lilv_state_to_string (w->world, &w->mapFeature, &w->unmapFeature, state,
                                       "urn:dravel:host-test:state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// Parses the turtle and restores it into the instance. Port values go through setValue. Returns
// true once the text parses, since the restore itself reports nothing.
bool Host::restoreState (const std::string& turtle)
{
    if (w->instance == nullptr)
        return false;
    auto* state = lilv_state_new_from_string (w->world, &w->mapFeature, turtle.c_str());
    if (state == nullptr)
        return false;
    // Takes only 4-byte atom Float values, and writes them into every input control port with that
    // symbol.
    auto setValue = [] (const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
        auto* self = static_cast<Host*> (data);
        if (size != sizeof (float) || type != self->map (LV2_ATOM__Float))
            return;
        for (size_t i = 0; i < self->ports.size(); ++i)
            if (self->ports[i].control && self->ports[i].input && self->ports[i].symbol == symbol)
                std::memcpy (&self->controlValues[i], value, sizeof (float));
    };
    lilv_state_restore (state, w->instance, setValue, this, 0, w->features);
    lilv_state_free (state);
    return true;
}

// IDs start at 1, so 0 never names a URI. The first new URI gets 1 and the next gets 2, and a
// repeated URI returns its earlier ID. The lock lets map and unmap be called from more than one
// thread.
uint32_t Host::map (const char* uri)
{
    std::lock_guard<std::mutex> lock (mapLock);
    auto it = ids.find (uri);
    if (it != ids.end())
        return it->second;
    uris.emplace_back (uri);
    return ids[uri] = (uint32_t) uris.size();
}

const char* Host::unmap (uint32_t id)
{
    std::lock_guard<std::mutex> lock (mapLock);
    // ID k gives the k-th URI mapped. An ID of 0, or one never handed out, gives nullptr.
    return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
}
} // namespace lv2host

namespace lv2host
{
// Searches only what this world has loaded: the bundle and any preset resources loadPreset pulled
// in. No match gives an empty array.
juce::StringArray Host::query (const juce::String& subject, const juce::String& predicate) const
{
    juce::StringArray result;
    auto* s = w->uri (subject.toRawUTF8());
    auto* p = w->uri (predicate.toRawUTF8());
    if (auto* nodes = lilv_world_find_nodes (w->world, s, p, nullptr))
    {
        LILV_FOREACH (nodes, it, nodes)
            result.add (asString (lilv_nodes_get (nodes, it)));
        lilv_nodes_free (nodes);
    }
    lilv_node_free (s);
    lilv_node_free (p);
    return result;
}

// These are the resources of class pset:Preset related to the plug-in in the loaded data.
juce::StringArray Host::getPresets() const
{
    juce::StringArray result;
    if (plugin == nullptr)
        return result;
    auto* presetClass = w->uri (LV2_PRESETS__Preset);
    if (auto* presets = lilv_plugin_get_related (static_cast<const LilvPlugin*> (plugin), presetClass))
    {
        LILV_FOREACH (nodes, it, presets)
            result.add (asString (lilv_nodes_get (presets, it)));
        lilv_nodes_free (presets);
    }
    lilv_node_free (presetClass);
    return result;
}

// The preset's own data is loaded into the world before a state is built from it. Restoring passes
// no port-value callback. Returns false when not started or when lilv finds no state for that URI.
bool Host::loadPreset (const juce::String& presetUri)
{
    if (w->instance == nullptr)
        return false;
    auto* node = w->uri (presetUri.toRawUTF8());
    lilv_world_load_resource (w->world, node);
    auto* state = lilv_state_new_from_world (w->world, &w->mapFeature, node);
    lilv_node_free (node);
    if (state == nullptr)
        return false;
    lilv_state_restore (state, w->instance, nullptr, nullptr, 0, w->features);
    lilv_state_free (state);
    return true;
}

// Calls the plug-in's restore directly, with a retrieve that knows only this one key. It returns
// the text as a NUL-terminated string, so "abc" is given size 4. Any other key is reported as
// absent. The result is whether restore returned success.
bool Host::restoreProperty (const juce::String& keyUri, const juce::String& text)
{
    if (w->instance == nullptr)
        return false;
    const auto* iface = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (w->instance, LV2_STATE__interface));
    if (iface == nullptr || iface->restore == nullptr)
        return false;
    // Lives on the stack for the duration of the restore call, where retrieve receives it as its
    // handle.
    struct Property { uint32_t key, type; std::string value; } property { map (keyUri.toRawUTF8()), map (LV2_ATOM__String), text.toStdString() };
    auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
        const auto* p = static_cast<const Property*> (handle);
        if (key != p->key)
            return nullptr;
        *size = p->value.size() + 1;
        *type = p->type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return p->value.c_str();
    };
    return iface->restore (lilv_instance_get_handle (w->instance), retrieve, &property, 0, w->features) == LV2_STATE_SUCCESS;
}
} // namespace lv2host
