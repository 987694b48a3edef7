#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
#if JUCE_LINUX
/** Hosts and standalone applications handle X errors; a plug-in window opened in a
    bare test process would otherwise meet Xlib's default handler, which exits on
    harmless errors such as a window-manager hint the server has no atom for (there
    is no window manager under Xvfb). */
void ignoreXErrorsLikeAHost()
{
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
    }
}
#endif
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
   #if JUCE_LINUX
    ignoreXErrorsLikeAHost();
   #endif
    // The test thread is the message thread, as a host's main thread would be.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
