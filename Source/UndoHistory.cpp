/*
 * Keeps a bounded list of whole-settings snapshots, recorded when a user gesture starts on the
 * message thread, and moves between them on undo and redo. capture() reads every parameter's
 * normalised value and the tagSource tag; apply() writes them back with host notification and
 * passes the tag to tagSink. The baseline marks where the history last left the settings, and redo
 * is forgotten once the settings no longer match it. The applying flag and the suppression depth
 * stop gestures raised by apply() or by bulk changes from opening steps.
 */
#include "UndoHistory.h"

namespace drvl
{
bool Snapshot::operator== (const Snapshot& other) const noexcept
{
    if (values.size() != other.values.size() || tag != other.tag)
        return false;
    // Written as a negated equality so that a NaN value makes two snapshots differ.
    for (size_t i = 0; i < values.size(); ++i)
        if (! (values[i] == other.values[i]))
            return false;
    return true;
}

//==============================================================================
UndoHistory::UndoHistory (juce::AudioProcessor& processor, int maxDepth)
    : params (processor.getParameters()), depth (juce::jmax (1, maxDepth))
{
    for (auto* p : params)
        p->addListener (this);
}

UndoHistory::~UndoHistory()
{
    for (auto* p : params)
        p->removeListener (this);
}

Snapshot UndoHistory::capture() const
{
    Snapshot s;
    s.values.reserve ((size_t) params.size());
    for (auto* p : params)
        s.values.push_back (p->getValue());
    if (tagSource)
        s.tag = tagSource();
    return s;
}

void UndoHistory::apply (const Snapshot& snapshot)
{
    const juce::ScopedValueSetter<bool> applyingNow (applying, true);

    // Only the shorter of the two lengths is applied; surplus values are ignored and parameters
    // without a value keep theirs.
    const int n = juce::jmin ((int) snapshot.values.size(), params.size());
    for (int j = 0; j < n; ++j)
    {
        auto* p = params[j];
        const float v = snapshot.values[(size_t) j];
        // Parameters already at the value get no gesture and no host notification.
        if (! (p->getValue() == v))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (v);
            p->endChangeGesture();
        }
    }

    if (tagSink)
        tagSink (snapshot.tag);
}

void UndoHistory::dropStaleFuture()
{
    if (! stacks.redo.empty() && capture() != stacks.baseline)
        stacks.redo.clear();
}

void UndoHistory::checkpoint()
{
    dropStaleFuture();
    auto s = capture();
    // A snapshot equal to the newest entry adds nothing. Past depth the oldest entry goes: with
    // depth 3, a fourth push erases the first.
    if (stacks.undo.empty() || stacks.undo.back() != s)
    {
        stacks.undo.push_back (s);
        if ((int) stacks.undo.size() > depth)
            stacks.undo.erase (stacks.undo.begin());
    }
    stacks.baseline = std::move (s);
}

int UndoHistory::firstDifferentFromNow() const
{
    const auto now = capture();
    // Newest first, so entries equal to now are passed over and undo always lands on a real
    // change.
    for (int i = (int) stacks.undo.size(); --i >= 0;)
        if (stacks.undo[(size_t) i] != now)
            return i;
    return -1;
}

void UndoHistory::undo()
{
    dropStaleFuture();
    auto now = capture();
    const int i = firstDifferentFromNow();
    if (i < 0)
        return;

    stacks.redo.push_back (std::move (now));
    auto target = stacks.undo[(size_t) i];
    // Drops the target and every newer entry, which all equal the present settings.
    stacks.undo.resize ((size_t) i);
    applyAsBaseline (target);
}

void UndoHistory::redo()
{
    dropStaleFuture();
    if (stacks.redo.empty())
        return;

    stacks.undo.push_back (capture());
    if ((int) stacks.undo.size() > depth)
        stacks.undo.erase (stacks.undo.begin());
    auto target = std::move (stacks.redo.back());
    stacks.redo.pop_back();
    applyAsBaseline (target);
}

void UndoHistory::applyAsBaseline (const Snapshot& target)
{
    // The baseline is what the parameters hold after applying, not the target: a
    // value in a skewed range (TONE) need not come back bit for bit from the
    // parameter's own units, and the redo future must not look stale for that.
    apply (target);
    stacks.baseline = capture();
}

void UndoHistory::clear()
{
    stacks.undo.clear();
    stacks.redo.clear();
    stacks.baseline = {};
}

void UndoHistory::parameterGestureChanged (int, bool starting)
{
    // Host automation gestures arrive on other threads; only the user's own gestures
    // on the message thread open undo steps.
    if (! starting || ! juce::MessageManager::existsAndIsCurrentThread())
        return;
    if (applying || suppression > 0)
        return;
    checkpoint();
}
} // namespace drvl
