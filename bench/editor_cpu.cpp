// dravel-editor-cpu: how much of one core the open editor costs on the message
// thread, idle and during playback, at 100 % and 200 %. The editor is a real window
// (run it under a display or xvfb-run) driven by its own timer for a few seconds;
// playback levels are fed as the audio side would feed them.
//
//   dravel-editor-cpu [SECONDS [idle|playing]]     (the second argument: only that state)
#include "JuceCompat.h"
#include "PluginProcessor.h"
#include "editor/SparkEditor.h"

#include <cmath>
#include <ctime>
#include <iostream>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif


namespace
{
/** Runs the message loop for a while. JUCE's runDispatchLoopUntil() polls and sleeps
    a millisecond at a time, which costs more than an idle editor; on Linux the loop
    here waits for events the way a host's loop does (the processor's timers keep it
    waking), so that what is left to measure is the editor. */
void runMessagesFor (double milliseconds)
{
   #if JUCE_LINUX
    const double end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        jucecompat::dispatchNextMessageOnSystemQueue (false);
   #else
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) milliseconds);
   #endif
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The measured stretch, as a function of its own so that a profiler can be told to
    collect inside it only (valgrind --tool=callgrind --toggle-collect='*runMeasured*').
    Returns the message thread's CPU seconds. */
[[gnu::noinline]] double runMeasured (double milliseconds)
{
    const double cpu0 = threadCpuSeconds();
    runMessagesFor (milliseconds);
    return threadCpuSeconds() - cpu0;
}

/** Levels of a playing track: a riff whose notes come and go four times a second. */
SparkEditor::Levels playingAt (double seconds)
{
    const float env = (float) (0.15 + 0.45 * std::pow (std::abs (std::sin (seconds * juce::MathConstants<double>::pi * 2.0)), 2.0));
    return { env, env * 0.9f, env * 1.1f, env, env * 0.5f, env * 0.35f };
}
} // namespace

int main (int argc, char* argv[])
{
   #if JUCE_LINUX
    // As a host would: X errors about window-manager hints are not fatal.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
   #endif
    juce::ScopedJuceInitialiser_GUI juceInit;
    const double seconds = argc > 1 ? juce::jlimit (0.5, 60.0, juce::String (argv[1]).getDoubleValue()) : 3.0;
    const juce::String onlyState = argc > 2 ? juce::String (argv[2]) : juce::String();
    if (onlyState.isNotEmpty() && onlyState != "idle" && onlyState != "playing")
    {
        std::cerr << "dravel-editor-cpu: the state must be idle or playing, not \"" << onlyState << "\"\n";
        return 2;
    }

    // What the message loop and the processor cost without an editor: subtracted below,
    // so the figures are the editor's own.
    double baseline = 0.0;
    {
        DRVLProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        runMessagesFor (500);
        baseline = runMeasured (seconds * 1000.0) * 1000.0 / seconds;
    }

    std::cout << "editor CPU on the message thread (" << seconds << " s each; " << juce::String (baseline, 2)
              << " ms per s of loop and processor without an editor subtracted)\n";
    std::cout << "scale  state    ms per s   % of a core   ticks per s\n";
    for (float scale : { 1.0f, 2.0f })
        for (bool playing : { false, true })
        {
            if (! onlyState.isEmpty() && onlyState != (playing ? "playing" : "idle"))
                continue;
            DRVLProcessor processor;
            processor.prepareToPlay (48000.0, 256);
            const double start = juce::Time::getMillisecondCounterHiRes();
            int ticks = 0;
            SparkEditor::Services services;
            services.takeLevels = [&] {
                ++ticks;
                return playing ? playingAt ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0) : SparkEditor::Levels {};
            };
            SparkEditor editor (processor, services);
            editor.setScale (scale);
            editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor.setVisible (true);

            // Let it settle (first paints, caches, dropping to idle), then measure.
            runMessagesFor (playing ? 500 : 2500);
            ticks = 0;
            const double cpu = runMeasured (seconds * 1000.0);

            const double msPerSecond = juce::jmax (0.0, cpu * 1000.0 / seconds - baseline);
            std::cout << juce::String (juce::roundToInt (scale * 100)).paddedLeft (' ', 4) << " %  "
                      << (playing ? "playing " : "idle    ") << juce::String (msPerSecond, 2).paddedLeft (' ', 9)
                      << juce::String (msPerSecond / 10.0, 3).paddedLeft (' ', 14)
                      << juce::String (ticks / seconds, 1).paddedLeft (' ', 14) << "\n";
            editor.removeFromDesktop();
        }

    // For comparison: an empty window of the editor's size with a tooltip window, as
    // any JUCE editor has. It pays the framework's own timers (display refresh, mouse
    // and tooltip polling) and nothing of ours.
    if (onlyState != "playing")
    {
        DRVLProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        juce::Component bare;
        juce::TooltipWindow tooltips (&bare, 700);
        bare.setSize (SparkEditor::designWidth, SparkEditor::designHeight);
        bare.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        bare.setVisible (true);
        runMessagesFor (2500);
        const double msPerSecond = juce::jmax (0.0, runMeasured (seconds * 1000.0) * 1000.0 / seconds - baseline);
        std::cout << " 100 %  bare     " << juce::String (msPerSecond, 2).paddedLeft (' ', 9)
                  << juce::String (msPerSecond / 10.0, 3).paddedLeft (' ', 14) << juce::String (0.0, 1).paddedLeft (' ', 14)
                  << "   (an empty JUCE window, for comparison)\n";
        bare.removeFromDesktop();
    }
    return 0;
}
