// JUCE's VST3 hosting, compiled alone with JUCE_PLUGINHOST_VST3 on. The rest of
// juce_audio_processors comes from the core library, compiled with hosting off;
// the only declaration that the flag adds is VST3PluginFormat itself, which no
// other file sees.
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#define JUCE_GRAPHICS_INCLUDE_COREGRAPHICS_HELPERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "JuceCompat.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress

namespace juce
{
// The module's own copy of this helper lives in its unity file, which this file
// does not include.
template <typename Callback>
static void callOnMessageThread (Callback&& callback)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
    {
        callback();
        return;
    }

    WaitableEvent completionEvent;
    MessageManager::callAsync ([&callback, &completionEvent] {
        callback();
        completionEvent.signal();
    });
    completionEvent.wait();
}
} // namespace juce

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>

#define DRVL_VST3_HOSTING_IMPLEMENTATION 1
#include "Vst3Host.h"

namespace vst3host
{
juce::File builtBundle()
{
    return juce::File (DRVL_VST3_BUNDLE);
}

juce::OwnedArray<juce::PluginDescription> describe (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    jucecompat::completeChannelCounts (format, found);
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate,
                                                 int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    auto found = describe (bundle);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return {};
    }
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

} // namespace vst3host
