// dravel-editor-cpu: how much of one core the open editor costs on the message
// thread, idle and during playback, at 100 % and 200 %. The editor is a real window
// (run it under a display or xvfb-run) driven by its own timer for a few seconds;
// playback levels are fed as the audio side would feed them.
//
//   dravel-editor-cpu [SECONDS]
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
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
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

    // What the message loop and the processor cost without an editor: subtracted below,
    // so the figures are the editor's own.
    double baseline = 0.0;
    {
        DRVLProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        const double cpu0 = threadCpuSeconds();
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
        baseline = (threadCpuSeconds() - cpu0) * 1000.0 / seconds;
    }

    std::cout << "editor CPU on the message thread (" << seconds << " s each; " << juce::String (baseline, 2)
              << " ms per s of loop and processor without an editor subtracted)\n";
    std::cout << "scale  state    ms per s   % of a core   ticks per s\n";
    for (float scale : { 1.0f, 2.0f })
        for (bool playing : { false, true })
        {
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
            juce::MessageManager::getInstance()->runDispatchLoopUntil (playing ? 500 : 2500);
            ticks = 0;
            const double cpu0 = threadCpuSeconds();
            juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
            const double cpu = threadCpuSeconds() - cpu0;

            const double msPerSecond = juce::jmax (0.0, cpu * 1000.0 / seconds - baseline);
            std::cout << juce::String (juce::roundToInt (scale * 100)).paddedLeft (' ', 4) << " %  "
                      << (playing ? "playing " : "idle    ") << juce::String (msPerSecond, 2).paddedLeft (' ', 9)
                      << juce::String (msPerSecond / 10.0, 3).paddedLeft (' ', 14)
                      << juce::String (ticks / seconds, 1).paddedLeft (' ', 14) << "\n";
            editor.removeFromDesktop();
        }
    return 0;
}
