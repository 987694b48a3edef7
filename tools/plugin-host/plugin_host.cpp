// dravel-plugin-host: a small command-line host that plays a WAV file through a
// VST3 or LV2 plug-in and writes the result, and compares two renders.
//
// It uses nothing but the C++ library, dlopen, the VST3 interface headers and lilv,
// so it compiles on a bare Debian system in seconds. The release checks build it
// inside clean Debian roots to prove that the shipped plug-ins load and sound the
// same there as on the build machine.
//
//   dravel-plugin-host vst3 BUNDLE IN.wav OUT.wav [NAME=VALUE ...]
//       NAME is a parameter's title (any case), VALUE its normalised value 0..1.
//   dravel-plugin-host lv2 BUNDLE URI IN.wav OUT.wav [NAME=VALUE ...]
//       NAME is a parameter's URI suffix (e.g. "type"), VALUE in its own units.
//   dravel-plugin-host compare A.wav B.wav
//       prints the largest sample difference, the levels and the largest
//       difference of the third-octave band levels.
//
// Renders run at the file's rate in blocks of 512 and play one second of silence
// after the input, so that a plug-in with latency has played everything; the
// output is not shifted. Exit status 2 on any failure, with one line on stderr.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Every render is processed in blocks of at most this many frames, and the same number is given to
// both plug-in kinds as their largest block; the last block of a render may be shorter.
constexpr int blockSize = 512;

// Samples are stored one vector per channel, all of the same length; frames() looks only at the
// first channel and is 0 when there are no channels.
struct Audio
{
    double rate = 48000;
    std::vector<std::vector<float>> channels;
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Every failure throws, and main catches it, prints the message as one line and returns 2.
[[noreturn]] void fail (const std::string& message) { throw std::runtime_error (message); }

//==============================================================================
// WAV files: PCM 16/24/32 and float 32 in, float 32 out.
uint32_t u32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
// Little-endian readers; u32 widens the top byte to uint32_t before shifting it by 24, so a byte
// of 0x80 or more does not shift into the sign bit of an int.
uint16_t u16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

// The whole file is read into memory and its RIFF chunks are walked from offset 12; the fmt fields
// are remembered, the first data chunk is decoded to floats and the function returns at once, so
// chunks after it are ignored.
Audio readWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<unsigned char> d ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // Only the 12-byte header is checked here, "RIFF" at 0 and "WAVE" at 8; the RIFF size field is
    // not used.
    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0 || std::memcmp (d.data() + 8, "WAVE", 4) != 0)
        fail ("cannot read " + path + ": not a WAV file");

    int format = 0, channels = 0, bits = 0;
    Audio a;
    // Each chunk is a 4-byte id, a 4-byte little-endian body size and the body; the loop ends when
    // fewer than 8 bytes remain.
    for (size_t pos = 12; pos + 8 <= d.size();)
    {
        const uint32_t size = u32 (&d[pos + 4]);
        const unsigned char* body = &d[pos + 8];
        if (pos + 8 + size > d.size())
            fail ("cannot read " + path + ": the file is cut short");
        // The fmt body holds the format code at offset 0, the channel count at 2, the rate at 4
        // and the bits per sample at 14.
        if (std::memcmp (&d[pos], "fmt ", 4) == 0 && size >= 16)
        {
            format = u16 (body);
            channels = u16 (body + 2);
            a.rate = u32 (body + 4);
            bits = u16 (body + 14);
            // For the extensible format, the real format code (1 for PCM, 3 for float) is the
            // first two bytes of the subformat at offset 24 of the body.
            if (format == 0xFFFE && size >= 26)
                format = u16 (body + 24);
        }
        else if (std::memcmp (&d[pos], "data", 4) == 0)
        {
            // A data chunk that comes before any fmt chunk still has channels 0 and is rejected
            // here.
            if (channels < 1 || channels > 2 || ! ((format == 1 && (bits == 16 || bits == 24 || bits == 32)) || (format == 3 && bits == 32)))
                fail ("cannot read " + path + ": only mono or stereo PCM or float WAV files");
            // Frames per chunk: 24-bit stereo has 3-byte samples and 6-byte frames, so a
            // 600000-byte chunk gives 100000 frames; a trailing partial frame is dropped.
            const size_t width = (size_t) bits / 8, frames = size / (width * (size_t) channels);
            a.channels.assign ((size_t) channels, std::vector<float> (frames));
            for (size_t i = 0; i < frames; ++i)
                for (size_t c = 0; c < (size_t) channels; ++c)
                {
                    // The samples are interleaved, so channel c of frame i sits (i × channels + c)
                    // samples into the body.
                    const unsigned char* s = body + (i * (size_t) channels + c) * width;
                    float v = 0;
                    // Float samples are copied raw; 16-bit is divided by 32768; 24-bit is
                    // sign-extended by placing the bytes in the top of a 32-bit word and shifting
                    // right by 8, then divided by 8388608; 32-bit is divided by 2^31. So bytes 00
                    // 00 80 give -8388608, which is exactly -1.0.
                    if (format == 3)
                        std::memcpy (&v, s, 4);
                    else if (bits == 16)
                        v = (float) (int16_t) u16 (s) / 32768.0f;
                    else if (bits == 24)
                        v = (float) ((int32_t) ((uint32_t) s[0] << 8 | (uint32_t) s[1] << 16 | (uint32_t) s[2] << 24) >> 8) / 8388608.0f;
                    else
                        v = (float) ((double) (int32_t) u32 (s) / 2147483648.0);
                    a.channels[c][i] = v;
                }
            return a;
        }
        // Chunk bodies are padded to an even length, so a chunk of size 13 advances pos by 8 + 13
        // + 1 = 22.
        pos += 8 + size + (size & 1);
    }
    // Reached only when the chunks run out without a data chunk.
    fail ("cannot read " + path + ": no audio data");
}

// Always writes 32-bit float (format 3) with a 44-byte header and interleaved samples; a stream
// that failed to open also fails the final check, since writes to it set its failbit.
void writeWav (const std::string& path, const Audio& a)
{
    std::ofstream out (path, std::ios::binary);
    auto put32 = [&] (uint32_t v) { for (int i = 0; i < 4; ++i) out.put ((char) (v >> (8 * i))); };
    auto put16 = [&] (uint16_t v) { out.put ((char) v); out.put ((char) (v >> 8)); };
    const auto channels = (uint16_t) a.channels.size();
    // The RIFF size of 36 + bytes counts "WAVE" (4), the fmt chunk (8 + 16) and the data chunk
    // header (8).
    const auto bytes = (uint32_t) (a.frames() * channels * 4);
    out.write ("RIFF", 4); put32 (36 + bytes); out.write ("WAVEfmt ", 8);
    // Byte rate is rate × channels × 4, for example 384000 for 48 kHz stereo; the block alignment
    // that follows is 4 bytes per channel.
    put32 (16); put16 (3); put16 (channels); put32 ((uint32_t) a.rate); put32 ((uint32_t) a.rate * channels * 4u);
    put16 ((uint16_t) (channels * 4)); put16 (32);
    out.write ("data", 4); put32 (bytes);
    for (size_t i = 0; i < a.frames(); ++i)
        for (auto& c : a.channels)
            out.write (reinterpret_cast<const char*> (&c[i]), 4);
    if (! out)
        fail ("cannot write " + path);
}

/** The input as stereo, followed by a second of silence. */
Audio padded (const Audio& in)
{
    Audio a;
    a.rate = in.rate;
    // A mono input is copied into both channels, and stereo is copied as it is; each channel then
    // gets rate frames of zeros, for example 48000 at 48 kHz, with a fractional rate truncated.
    for (size_t c = 0; c < 2; ++c)
    {
        a.channels.push_back (in.channels[std::min (c, in.channels.size() - 1)]);
        a.channels.back().resize (in.frames() + (size_t) in.rate, 0.0f);
    }
    return a;
}

// Arguments from index first onward are split at their first '='; a repeated NAME keeps the last
// value, and std::stod throws on a VALUE that is empty or does not start with a number, which main
// reports like any other failure.
std::map<std::string, double> parseSettings (int argc, char** argv, int first)
{
    std::map<std::string, double> settings;
    for (int i = first; i < argc; ++i)
    {
        const std::string s = argv[i];
        const auto eq = s.find ('=');
        if (eq == std::string::npos || eq == 0)
            fail ("\"" + s + "\" is not NAME=VALUE");
        settings[s.substr (0, eq)] = std::stod (s.substr (eq + 1));
    }
    return settings;
}

// Lower-cases byte by byte; the cast to unsigned char keeps bytes above 127 valid input for
// std::tolower.
std::string lower (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

//==============================================================================
// VST3
using namespace Steinberg;

// Interface ids are compared as their raw bytes.
bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// A minimal FUnknown for the host's own objects, which answers only for FUnknown and its one
// interface; reference counting does nothing.
template <typename Interface>
struct Unknown : Interface
{
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, Interface::iid))
        {
            *obj = static_cast<Interface*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }   // these live on the host's stack
    uint32 PLUGIN_API release() override { return 1; }
};

// Passed to initialize of both component and controller; it refuses createInstance, so plug-ins
// cannot get messages or attribute lists from this host.
struct HostApplication : Unknown<Vst::IHostApplication>
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "dravel-plugin-host";
        // Copies the terminator too (note the <=), widening each ASCII byte to a TChar.
        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override { *obj = nullptr; return kNotImplemented; }
};

// Holds a single point at offset 0, so the plug-in applies the value from the first sample of the
// block; addPoint is refused because the plug-in only reads this queue.
struct ValueQueue : Unknown<Vst::IParamValueQueue>
{
    Vst::ParamID id = 0;
    double value = 0;
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

// A read-only change list: getParameterData hands out pointers into queues, so queues must not
// change while process runs, and addParameterData refuses new entries.
struct ParameterChanges : Unknown<Vst::IParameterChanges>
{
    std::vector<ValueQueue> queues;
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 i) override
    {
        return i >= 0 && i < (int32) queues.size() ? &queues[(size_t) i] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

// Gives null when from is null or the query is refused; the pointer is not reference-counted by
// this host.
template <typename T>
T* query (FUnknown* from, const TUID iid)
{
    void* obj = nullptr;
    return from != nullptr && from->queryInterface (iid, &obj) == kResultOk ? static_cast<T*> (obj) : nullptr;
}

// The steps run in this order: load the library and run ModuleEntry, take the first audio-effect
// class, initialise it, find or create its controller, apply the settings, set up stereo buses,
// activate, process the padded input block by block, then stop and terminate.
Audio renderVst3 (const std::string& bundle, const Audio& input, const std::map<std::string, double>& settings)
{
    // The module name comes from the bundle's last path element: "out/Foo.vst3/" is stripped to
    // "Foo.vst3", then "Foo", giving "out/Foo.vst3//Contents/x86_64-linux/Foo.so", and the doubled
    // slash resolves like a single one.
    auto name = bundle;
    while (! name.empty() && name.back() == '/')
        name.pop_back();
    name = name.substr (name.find_last_of ('/') + 1);
    name = name.substr (0, name.rfind (".vst3"));
    const auto library = bundle + "/Contents/x86_64-linux/" + name + ".so";

    // RTLD_NOW makes an unresolved symbol fail here rather than later; RTLD_LOCAL keeps the
    // plug-in's symbols out of later lookups.
    void* handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        fail (std::string ("cannot load ") + library + ": " + dlerror());
    using EntryFn = bool (*) (void*);
    // On Linux a VST3 module must accept ModuleEntry with its handle before its factory may be
    // used.
    if (auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry")); entry == nullptr || ! entry (handle))
        fail ("ModuleEntry failed in " + library);
    auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        fail ("no plug-in factory in " + library);

    HostApplication host;
    Vst::IComponent* component = nullptr;
    // The first class whose category is the audio-effect class is created, and the loop stops
    // there.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    if (component == nullptr || component->initialize (&host) != kResultOk)
        fail ("the plug-in's audio component did not start");

    // If the component does not act as its own controller, the controller class it names is
    // created and initialised separately, and the two connection points are joined both ways so
    // they can exchange messages.
    Vst::IEditController* controller = query<Vst::IEditController> (component, Vst::IEditController::iid);
    if (controller == nullptr)
    {
        TUID cid;
        if (component->getControllerClassId (cid) == kResultOk)
            factory->createInstance (cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
        if (controller == nullptr || controller->initialize (&host) != kResultOk)
            fail ("the plug-in's edit controller did not start");
        auto* a = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint::iid);
        auto* b = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint::iid);
        if (a != nullptr && b != nullptr)
        {
            a->connect (b);
            b->connect (a);
        }
    }

    ParameterChanges changes;
    // Each setting is matched case-insensitively against parameter titles, and the first match
    // wins; the value goes to the controller and into the change list for the first block.
    for (const auto& [wanted, value] : settings)
    {
        bool found = false;
        for (int32 i = 0; i < controller->getParameterCount() && ! found; ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            std::string title;
            // Titles are UTF-16 with at most 128 units, and each unit is cast to a char, so only
            // ASCII titles compare as expected.
            for (int c = 0; c < 128 && info.title[c] != 0; ++c)
                title += (char) info.title[c];
            if (lower (title) == lower (wanted))
            {
                ValueQueue q;
                q.id = info.id;
                q.value = value;
                changes.queues.push_back (q);
                controller->setParamNormalized (info.id, value);
                found = true;
            }
        }
        if (! found)
            fail ("the plug-in has no parameter \"" + wanted + "\"");
    }

    auto* processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor::iid);
    if (processor == nullptr)
        fail ("the plug-in has no audio processor");
    // One stereo input bus and one stereo output bus are requested, and both are then switched on.
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    processor->setBusArrangements (&stereo, 1, &stereo, 1);
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    // Offline mode with 32-bit float samples, blocks of at most 512 frames and the file's own
    // rate.
    Vst::ProcessSetup setup { Vst::kOffline, Vst::kSample32, blockSize, input.rate };
    if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        fail ("the plug-in did not prepare");
    processor->setProcessing (true);
    std::printf ("vst3: latency %d samples\n", (int) processor->getLatencySamples());

    // out starts as a copy of the padded input only to get its shape; every frame is overwritten
    // by the plug-in's output.
    Audio in = padded (input), out = in;
    std::vector<float> inL (blockSize), inR (blockSize), outL (blockSize), outR (blockSize);
    float* inPtrs[] = { inL.data(), inR.data() };
    float* outPtrs[] = { outL.data(), outR.data() };
    // Both buses point at fixed block-sized buffers, and each block is copied into and out of
    // them.
    Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inPtrs;
    outBus.channelBuffers32 = outPtrs;
    ParameterChanges none;

    for (size_t pos = 0; pos < in.frames(); pos += blockSize)
    {
        // The last block may be short: 48000 input frames plus 48000 of padding are 187 full
        // blocks and one of 256.
        const auto n = (int32) std::min<size_t> (blockSize, in.frames() - pos);
        for (size_t c = 0; c < 2; ++c)
            std::memcpy (inPtrs[c], in.channels[c].data() + pos, sizeof (float) * (size_t) n);
        // Fields not set here keep ProcessData's defaults, so no events or transport context are
        // passed.
        Vst::ProcessData data;
        data.processMode = Vst::kOffline;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        // Parameter changes go only with the first block; later blocks get an empty list.
        data.inputParameterChanges = pos == 0 ? &changes : &none;
        if (processor->process (data) != kResultOk)
            fail ("the plug-in failed to process");
        for (size_t c = 0; c < 2; ++c)
            std::memcpy (out.channels[c].data() + pos, outPtrs[c], sizeof (float) * (size_t) n);
    }

    // Teardown reverses the start-up: stop processing, deactivate, then terminate the controller
    // before the component.
    processor->setProcessing (false);
    component->setActive (false);
    controller->terminate();
    component->terminate();
    return out;
}

//==============================================================================
// LV2
struct UridMap
{
    // URIDs are handed out as 1, 2, 3… in the order URIs are first seen, and names[id - 1] maps
    // them back; 0 is never given, since LV2 reserves it for "no URID".
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names;
    LV2_URID map (const char* uri)
    {
        // emplace leaves an existing entry alone, so a URI seen again returns its first id and
        // names does not grow.
        auto [it, added] = ids.emplace (uri, (LV2_URID) names.size() + 1);
        if (added)
            names.push_back (uri);
        return it->second;
    }
};

// The bundle is loaded into a fresh lilv world, and the plug-in is found by URI and instantiated
// with URID map/unmap, options and bounded block length; every port is connected, then the padded
// input is run block by block and everything is freed.
Audio renderLv2 (const std::string& bundle, const std::string& uri, const Audio& input,
                 const std::map<std::string, double>& settings)
{
    LilvWorld* world = lilv_world_new();
    auto path = bundle;
    // lilv needs a bundle URI that ends in a slash.
    if (path.back() != '/')
        path += '/';
    LilvNode* bundleNode = lilv_new_file_uri (world, nullptr, path.c_str());
    lilv_world_load_bundle (world, bundleNode);
    LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        fail ("the bundle " + bundle + " has no plug-in " + uri);

    UridMap urids;
    // The captureless lambdas convert to the C function pointers LV2 expects; their handle points
    // at urids, which outlives the instance.
    LV2_URID_Map mapFeature { &urids, [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<UridMap*> (h)->map (u); } };
    LV2_URID_Unmap unmapFeature { &urids, [] (LV2_URID_Unmap_Handle h, LV2_URID id) {
        auto* m = static_cast<UridMap*> (h);
        // An id that was never handed out unmaps to null.
        return id >= 1 && id <= m->names.size() ? m->names[id - 1].c_str() : (const char*) nullptr;
    } };
    int32_t minBlock = 1, maxBlock = blockSize;
    float rateOption = (float) input.rate;
    auto map = [&] (const char* u) { return urids.map (u); };
    // The options point at locals that stay alive for the whole render, and the list ends with an
    // all-zero entry.
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &rateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Bounded block length tells the plug-in that no run exceeds maxBlockLength; this feature
    // carries no data.
    LV2_Feature mapF { LV2_URID__map, &mapFeature }, unmapF { LV2_URID__unmap, &unmapFeature },
        optionsF { LV2_OPTIONS__options, options }, boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, input.rate, features);
    if (instance == nullptr)
        fail ("the LV2 plug-in did not instantiate");

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* enabled = lilv_new_uri (world, LV2_CORE_PREFIX "enabled");
    LilvNode* designation = lilv_new_uri (world, LV2_CORE__designation);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // Storage is indexed by port number, and only the vector that matches a port's type is used
    // for it.
    std::vector<std::vector<float>> audio (numPorts);
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<std::vector<uint64_t>> atoms (numPorts);
    std::vector<int> audioIn, audioOut;
    int atomIn = -1;
    // Each atom port gets 64 KiB, held as uint64_t so the buffer has the 8-byte alignment atoms
    // need.
    constexpr size_t atomBytes = 65536;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool in = lilv_port_is_a (plugin, port, inputClass);
        void* location = nullptr;
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            audio[i].assign (blockSize, 0.0f);
            location = audio[i].data();
            (in ? audioIn : audioOut).push_back ((int) i);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            // A control port starts at its default, or 0 without one; an input designated
            // lv2:enabled is set to 1 so the plug-in is on.
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            if (LilvNode* d = lilv_port_get (plugin, port, designation))
            {
                if (in && lilv_node_equals (d, enabled))
                    controls[i] = 1.0f;
                lilv_node_free (d);
            }
            location = &controls[i];
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms[i].assign (atomBytes / sizeof (uint64_t), 0);
            location = atoms[i].data();
            // If several atom inputs exist, the last one receives the parameter messages.
            if (in)
                atomIn = (int) i;
        }
        // Ports of any other type are connected to null.
        lilv_instance_connect_port (instance, i, location);
    }
    if (audioIn.empty() || audioOut.empty())
        fail ("the LV2 plug-in has no audio ports");
    if (! settings.empty() && atomIn < 0)
        fail ("the LV2 plug-in takes no parameter messages");

    if (lilv_plugin_has_latency (plugin))
    {
        // reported after the first run
    }
    lilv_instance_activate (instance);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapFeature);
    Audio in = padded (input), out = in;
    for (size_t pos = 0; pos < in.frames(); pos += blockSize)
    {
        const auto n = std::min<size_t> (blockSize, in.frames() - pos);
        for (size_t k = 0; k < audioIn.size(); ++k)
            std::memcpy (audio[(size_t) audioIn[k]].data(), in.channels[std::min<size_t> (k, 1)].data() + pos, sizeof (float) * n);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            if (atoms[i].empty())
                continue;
            // The atom input is rewritten every block as a sequence: the first block holds one
            // patch:Set per setting at frame 0, naming the property as plug-in URI + ":" + NAME
            // (for URI U and "type", "U:type") with a float value; later blocks send an empty
            // sequence.
            if ((int) i == atomIn)
            {
                lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atoms[i].data()), atomBytes);
                LV2_Atom_Forge_Frame sequence;
                lv2_atom_forge_sequence_head (&forge, &sequence, 0);
                if (pos == 0)
                    for (const auto& [name, value] : settings)
                    {
                        LV2_Atom_Forge_Frame object;
                        lv2_atom_forge_frame_time (&forge, 0);
                        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
                        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
                        lv2_atom_forge_urid (&forge, map ((uri + ":" + name).c_str()));
                        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
                        lv2_atom_forge_float (&forge, (float) value);
                        lv2_atom_forge_pop (&forge, &object);
                    }
                lv2_atom_forge_pop (&forge, &sequence);
            }
            else
            {
                // Each atom output is reset every block to an empty Chunk whose size is the space
                // available, which is how the plug-in learns how much it may write.
                auto* atom = reinterpret_cast<LV2_Atom*> (atoms[i].data());
                atom->size = (uint32_t) (atomBytes - sizeof (LV2_Atom));
                atom->type = map (LV2_ATOM__Chunk);
            }
        }
        lilv_instance_run (instance, (uint32_t) n);
        // The latency port is read after the first run, because the plug-in writes it while
        // running.
        if (pos == 0 && lilv_plugin_has_latency (plugin))
            std::printf ("lv2: latency %d samples\n", (int) controls[lilv_plugin_get_latency_port_index (plugin)]);
        // Output channel k comes from output port min(k, last), so a mono output fills both
        // channels.
        for (size_t k = 0; k < 2; ++k)
            std::memcpy (out.channels[k].data() + pos, audio[(size_t) audioOut[std::min (k, audioOut.size() - 1)]].data(), sizeof (float) * n);
    }
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* node : { audioClass, controlClass, atomClass, inputClass, enabled, designation, uriNode, bundleNode })
        lilv_node_free (node);
    lilv_world_free (world);
    return out;
}

//==============================================================================
// Comparing two renders
double levelDb (const Audio& a)
{
    // Mean square over every sample of every channel, in dB; silence is floored at 1e-20, or -200
    // dB, and a full-scale sine (mean square 0.5) gives about -3.01 dB.
    double sum = 0;
    for (auto& c : a.channels)
        for (float v : c)
            sum += (double) v * v;
    return 10.0 * std::log10 (std::max (sum / std::max<double> (1, (double) (a.frames() * a.channels.size())), 1e-20));
}

// In-place radix-2 forward transform without scaling; the length must be a power of two (8192
// here), and the bit-reversal reordering must come before the butterfly stages.
void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // j is stepped as a bit-reversed counter: set bits are cleared from the top down, then the
        // first clear bit is set.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // The twiddle factor for a stage of length len, with the negative sign of the forward
        // transform.
        const auto w = std::polar (1.0, -2.0 * M_PI / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk (1.0);
            for (size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const auto u = x[i + k], v = x[i + k + len / 2] * wk;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

/** Third-octave band levels (dB) from 31.5 Hz to 16 kHz, Hann-windowed frames of 8192. */
std::vector<double> bandLevels (const Audio& a)
{
    // Frames overlap by half (a step of 4096), and power is summed over all frames of all
    // channels; a file shorter than 8192 frames adds nothing, so every band comes out at -300 dB.
    constexpr size_t n = 8192;
    std::vector<double> power (n / 2, 0.0);
    for (auto& c : a.channels)
        for (size_t start = 0; start + n <= c.size(); start += n / 2)
        {
            std::vector<std::complex<double>> x (n);
            for (size_t i = 0; i < n; ++i)
                x[i] = c[start + i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) n));
            fft (x);
            for (size_t k = 0; k < n / 2; ++k)
                power[k] += std::norm (x[k]);
        }
    std::vector<double> bands;
    // b runs from -15 to 12, so centres go from 1000/32 = 31.25 Hz to 16 kHz with edges a sixth of
    // an octave either side; at 48 kHz the lowest band, 27.8 to 35.1 Hz, holds only bin 5 (29.3
    // Hz).
    for (int b = -15; b <= 12; ++b)
    {
        const double centre = 1000.0 * std::pow (2.0, b / 3.0), lo = centre / std::pow (2.0, 1.0 / 6.0), hi = centre * std::pow (2.0, 1.0 / 6.0);
        double sum = 0;
        // Bin 0, the DC term, is never counted.
        for (size_t k = 1; k < n / 2; ++k)
        {
            const double f = (double) k * a.rate / (double) n;
            if (f >= lo && f < hi)
                sum += power[k];
        }
        bands.push_back (10.0 * std::log10 (sum + 1e-30));
    }
    return bands;
}

// The two files must match in length, channels and rate; the band difference counts only bands
// within 60 dB of A's loudest, and the function returns 0 whatever the numbers, leaving the
// verdict to the caller.
int compare (const Audio& a, const Audio& b)
{
    if (a.frames() != b.frames() || a.channels.size() != b.channels.size() || a.rate != b.rate)
        fail ("the two files differ in length, channels or rate");
    double maxDiff = 0;
    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t i = 0; i < a.frames(); ++i)
            maxDiff = std::max (maxDiff, (double) std::abs (a.channels[c][i] - b.channels[c][i]));
    const auto la = bandLevels (a), lb = bandLevels (b);
    const double loudest = *std::max_element (la.begin(), la.end());
    double bandDiff = 0;
    for (size_t i = 0; i < la.size(); ++i)
        if (la[i] > loudest - 60.0)   // bands that carry the sound
            bandDiff = std::max (bandDiff, std::abs (la[i] - lb[i]));
    std::printf ("max_abs_diff %.9g\nlevel_a_db %.3f\nlevel_b_db %.3f\nlevel_diff_db %.4f\nband_diff_db %.4f\n",
                 maxDiff, levelDb (a), levelDb (b), levelDb (a) - levelDb (b), bandDiff);
    return 0;
}
} // namespace

// Dispatches on the mode and the argument count, with NAME=VALUE settings starting after the fixed
// arguments; any other combination prints the usage and returns 2.
int main (int argc, char** argv)
{
    try
    {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "vst3" && argc >= 5)
        {
            writeWav (argv[4], renderVst3 (argv[2], readWav (argv[3]), parseSettings (argc, argv, 5)));
            return 0;
        }
        if (mode == "lv2" && argc >= 6)
        {
            writeWav (argv[5], renderLv2 (argv[2], argv[3], readWav (argv[4]), parseSettings (argc, argv, 6)));
            return 0;
        }
        if (mode == "compare" && argc == 4)
            return compare (readWav (argv[2]), readWav (argv[3]));

        std::fprintf (stderr, "usage: dravel-plugin-host vst3 BUNDLE IN.wav OUT.wav [NAME=VALUE ...]\n"
                              "       dravel-plugin-host lv2 BUNDLE URI IN.wav OUT.wav [NAME=VALUE ...]\n"
                              "       dravel-plugin-host compare A.wav B.wav\n");
        return 2;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "dravel-plugin-host: %s\n", e.what());
        return 2;
    }
}
