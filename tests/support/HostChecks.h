#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>

/** Helpers shared by the tests that drive the plug-in as a host does, through any
    AudioProcessor: the in-process one or one hosted through a plug-in format. */
namespace hostchecks
{
/** The parameter with this name ("Down"), as every format shows the same names. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (256) == name)
            return param;
    return nullptr;
}

/** Fills every channel with its own noise. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& random, float amplitude = 0.5f)
{
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, dist (random));
}

struct BadSamples
{
    int nan = 0, inf = 0, subnormal = 0;
    int total() const noexcept { return nan + inf + subnormal; }
};

inline void scan (const juce::AudioBuffer<float>& buffer, BadSamples& bad)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = buffer.getSample (ch, i);
            if (std::isnan (v))
                ++bad.nan;
            else if (std::isinf (v))
                ++bad.inf;
            else if (std::fpclassify (v) == FP_SUBNORMAL)
                ++bad.subnormal;
        }
}

inline double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0;
    for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds, or gives up after the time is up
    (a loaded machine may delay the message thread a long while). */
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** Runs the message loop until every message posted before this call has been
    delivered: a marker posted now arrives after them, as the queue keeps its order. */
inline bool deliverPostedMessages (int timeoutMs = 5000)
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil ([&delivered] { return delivered->load(); }, timeoutMs);
}

/** An editor shown in a window on the desktop, as a host shows it; closed again
    when this goes away. */
class ShownEditor
{
public:
    explicit ShownEditor (juce::AudioProcessor& p)
    {
        editor.reset (p.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        window.setOpaque (true);
        window.setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
        window.addAndMakeVisible (*editor);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        pumpMessages (100);
    }

    ~ShownEditor()
    {
        if (editor != nullptr)
        {
            window.removeChildComponent (editor.get());
            editor.reset();
        }
        window.removeFromDesktop();
        pumpMessages (20);
    }

    juce::AudioProcessorEditor* get() const noexcept { return editor.get(); }
    bool isShowing() const { return editor != nullptr && editor->isShowing(); }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace hostchecks
