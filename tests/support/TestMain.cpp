#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
// A JUCE application installs an X error handler that reports and carries on; this
// binary is not one, so without this Xlib's default handler would end the process
// on the first failed request (such as a window-manager property queried on a
// display without a window manager, as under Xvfb).
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXError);
    // The test thread is the message thread, as a host's main thread would be.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
