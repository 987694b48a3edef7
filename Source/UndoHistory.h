#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace drvl
{
/** Every parameter's normalised value, in the processor's order, plus the preset tag
    that says where those values came from. Undo, redo and compare work on these. */
struct Snapshot
{
    std::vector<float> values;
    juce::String tag;

    bool hasValues() const noexcept { return ! values.empty(); }

    /** Same length, every value compares equal (a NaN never does) and the same tag. */
    bool operator== (const Snapshot& other) const noexcept;
    bool operator!= (const Snapshot& other) const noexcept { return ! operator== (other); }
};

/** Undo and redo of whole-settings snapshots. A snapshot is recorded when a user
    gesture starts on the message thread; callers that change many parameters at once
    raise the suppression depth so that their change makes one step, not many. */
class UndoHistory : private juce::AudioProcessorParameter::Listener
{
public:
    struct Stacks
    {
        std::vector<Snapshot> undo;   // oldest first
        std::vector<Snapshot> redo;   // the next redo last
        Snapshot baseline;            // the settings as the history last left them

        Stacks() = default;
        Stacks (Stacks&& other) noexcept { swap (other); }
        Stacks& operator= (Stacks&& other) noexcept
        {
            Stacks empty;
            swap (empty);
            swap (other);
            return *this;
        }
        void swap (Stacks& other) noexcept
        {
            undo.swap (other.undo);
            redo.swap (other.redo);
            std::swap (baseline, other.baseline);
        }
    };

    UndoHistory (juce::AudioProcessor&, int depth);
    ~UndoHistory() override;

    std::function<juce::String()> tagSource;
    std::function<void (const juce::String&)> tagSink;

    Snapshot capture() const;
    void apply (const Snapshot&);

    void checkpoint();
    void undo();
    void redo();

    /** Highest index in the undo list whose snapshot differs from now, or -1. */
    int firstDifferentFromNow() const;
    /** Forgets the redo future once the settings have moved away from where the last
        undo, redo or checkpoint left them. */
    void dropStaleFuture();
    void clear();

    bool canUndo() const { return firstDifferentFromNow() >= 0; }
    bool canRedo() const { return ! stacks.redo.empty() && capture() == stacks.baseline; }

    void suppress() noexcept   { ++suppression; }
    void resume() noexcept     { jassert (suppression > 0); --suppression; }
    int getSuppressionDepth() const noexcept { return suppression.load(); }

    /** Raises the suppression depth for its lifetime, also when an exception passes. */
    struct ScopedSuppress
    {
        explicit ScopedSuppress (UndoHistory& h) : history (h) { history.suppress(); }
        ~ScopedSuppress() { history.resume(); }
        UndoHistory& history;
        JUCE_DECLARE_NON_COPYABLE (ScopedSuppress)
    };

    const Stacks& getStacks() const noexcept { return stacks; }
    void swapStacks (Stacks& other) noexcept { stacks.swap (other); }
    int getDepth() const noexcept { return depth; }

private:
    /** Applies target and takes the settings as they then are as the baseline. */
    void applyAsBaseline (const Snapshot& target);

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;

    juce::Array<juce::AudioProcessorParameter*> params;
    bool applying = false;
    std::atomic<int> suppression { 0 };   // a host may switch programs from its own thread
    Stacks stacks;
    int depth;

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};
} // namespace drvl
