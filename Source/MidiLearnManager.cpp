/*
 * Binds MIDI controller messages to parameters. On the audio thread, processMidi reads each
 * control-change event's raw bytes. While learning, it records the first controller heard through
 * capturedFlag; otherwise it looks the channel and controller up in the table of atomic parameter
 * pointers and queues the normalised value in a fixed ring through the AbstractFifo. The 60 Hz
 * timer drains that ring onto the parameters and turns a captured controller into the learned one.
 * The message thread edits the mapping list, then rebuilds the table and writes the list into the
 * parameter state, from which restoreFromState reads it back.
 */
#include "MidiLearnManager.h"

#include "Presets.h"

namespace
{
    const juce::Identifier mappingsType ("MIDI_MAPPINGS");
    const juce::Identifier mapType ("MAP");
    const juce::Identifier ccProp ("cc");
    const juce::Identifier chProp ("ch");
    const juce::Identifier paramProp ("param");
}

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& state_, juce::CriticalSection* lock)
    : parameters (state_), treeLock (lock != nullptr ? *lock : ownTreeLock)
{
    // Every slot starts null, so processMidi forwards no controller until rebuildAtomicTable fills
    // in mappings.
    for (auto& row : table)
        for (auto& entry : row)
            entry.store (nullptr);
    startTimerHz (60);
}

MidiLearnManager::~MidiLearnManager()
{
    // Stopping the timer first keeps timerCallback from touching members while they are destroyed.
    stopTimer();
}

//==============================================================================
void MidiLearnManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    // The state is read once per buffer, so every event in one buffer takes the same branch even
    // if the message thread changes the state meanwhile.
    const int currentState = state.load();

    for (const auto metadata : midi)
    {
        // Read the raw bytes: building a MidiMessage could allocate for long events.
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0xb0)
            continue;

        // The channel comes from the low nibble as 1..16 (status 0xB3 gives channel 4), and the
        // controller is masked to 0..127, so the table indices below always stay in range.
        const int c = (metadata.data[0] & 0x0f) + 1;
        const int n = metadata.data[1] & 0x7f;
        const int v = metadata.data[2] & 0x7f;

        if (currentState == listening)
        {
            // Only the first controller is kept until the timer takes it and clears the flag; the
            // release store publishes capturedCc and capturedCh before the flag, and the timer's
            // acquire load then sees both.
            if (! capturedFlag.load (std::memory_order_acquire))
            {
                capturedCc = n;
                capturedCh = c;
                capturedFlag.store (true, std::memory_order_release);
            }
            // While listening, no controller is forwarded to a parameter, mapped or not.
            continue;
        }

        // A controller value of 127 gives 1.0, and 64 gives about 0.504.
        if (auto* param = table[(size_t) (c - 1)][(size_t) n].load (std::memory_order_acquire))
            pushValue (param, (float) v / 127.0f);
    }
}

bool MidiLearnManager::pushValue (juce::RangedAudioParameter* param, float normalised) noexcept
{
    // When the ring is full, both block sizes are zero and the value is dropped rather than waited
    // for.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;
    // The entry is stored before the write scope ends, and the scope commits the write when it is
    // destroyed, so the reader never sees a slot before its contents.
    queue[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { param, normalised };
    return true;
}

void MidiLearnManager::applyPendingValues()
{
    // Takes everything ready now, in two blocks because the ready region can wrap past the end of
    // the ring; values are applied in the order they were pushed, so a controller's latest value
    // wins.
    const auto scope = fifo.read (fifo.getNumReady());
    auto take = [this] (int start, int count) {
        for (int i = start; i < start + count; ++i)
        {
            const auto e = queue[(size_t) i];
            if (e.param != nullptr)
                e.param->setValueNotifyingHost (e.value);
        }
    };
    take (scope.startIndex1, scope.blockSize1);
    take (scope.startIndex2, scope.blockSize2);
}

void MidiLearnManager::timerCallback()
{
    applyPendingValues();

    // On the message thread, the captured numbers become the learned ones; clearing the flag lets
    // a later learn capture again.
    if (state.load() == listening && capturedFlag.load (std::memory_order_acquire))
    {
        learnedCc = capturedCc;
        learnedCh = capturedCh;
        capturedFlag.store (false, std::memory_order_release);
        state.store (captured);
        changed();
    }
}

//==============================================================================
void MidiLearnManager::startLearn()
{
    // The flag is cleared before the state turns to listening, so a controller left over from an
    // earlier capture is not taken as this one.
    capturedFlag.store (false);
    learnedCc = learnedCh = -1;
    state.store (listening);
    changed();
}

void MidiLearnManager::completeLearn (const juce::String& paramID)
{
    // Does nothing unless a controller has been captured and a parameter is named.
    if (state.load() != captured || learnedCc < 0 || paramID.isEmpty())
        return;

    const int cc = learnedCc, ch = learnedCh;
    // Drops any mapping on the same controller and channel and any earlier mapping of the
    // parameter. So learning CC 7 on channel 1 for dry, while it drives mix, unbinds mix, and each
    // parameter keeps at most one controller.
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&] (const Mapping& m) { return (m.cc == cc && m.ch == ch) || m.param == paramID; }),
                    mappings.end());
    mappings.push_back ({ cc, ch, paramID });
    lastLearned = paramID;
    // The table is rebuilt before the state is saved, so the audio thread follows the new binding
    // at once.
    rebuildAtomicTable();
    saveToState();
    state.store (done);
    changed();
}

void MidiLearnManager::cancel()
{
    capturedFlag.store (false);
    state.store (idle);
    changed();
}

void MidiLearnManager::setState (State s)
{
    state.store (s);
    changed();
}

//==============================================================================
bool MidiLearnManager::getMappingFor (const juce::String& paramID, int& cc, int& ch) const
{
    for (const auto& m : mappings)
        if (m.param == paramID)
        {
            cc = m.cc;
            ch = m.ch;
            return true;
        }
    return false;
}

void MidiLearnManager::removeMapping (const juce::String& paramID)
{
    const auto before = mappings.size();
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&] (const Mapping& m) { return m.param == paramID; }),
                    mappings.end());
    // The table and the state are touched only when a mapping was actually removed.
    if (mappings.size() != before)
    {
        rebuildAtomicTable();
        saveToState();
    }
}

void MidiLearnManager::clearAllMappings()
{
    mappings.clear();
    rebuildAtomicTable();
    saveToState();
}

void MidiLearnManager::rebuildAtomicTable()
{
    for (auto& row : table)
        for (auto& entry : row)
            entry.store (nullptr, std::memory_order_release);

    for (const auto& m : mappings)
    {
        // Restored entries can hold -1 for a missing property, or numbers out of MIDI range; these
        // are skipped, as are IDs that no parameter has. If two entries share a slot, the later
        // one wins.
        if (m.ch < 1 || m.ch > 16 || m.cc < 0 || m.cc > 127)
            continue;
        if (auto* param = parameters.getParameter (m.param))
            table[(size_t) (m.ch - 1)][(size_t) m.cc].store (param, std::memory_order_release);
    }
}

void MidiLearnManager::saveToState()
{
    // The list is built before the lock is taken, so the lock is held only while the tree is
    // edited; the old lists are removed backwards so the indices stay valid.
    juce::ValueTree list (mappingsType);
    for (const auto& m : mappings)
        list.appendChild (juce::ValueTree (mapType, { { ccProp, m.cc }, { chProp, m.ch }, { paramProp, m.param } }),
                          nullptr);

    const juce::ScopedLock sl (treeLock);
    auto& tree = parameters.state;
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (mappingsType))
            tree.removeChild (i, nullptr);
    tree.appendChild (list, nullptr);
}

void MidiLearnManager::restoreFromState()
{
    std::vector<Mapping> restored;
    {
        const juce::ScopedLock sl (treeLock);
        const auto list = parameters.state.getChildWithName (mappingsType);
        for (const auto& child : list)
        {
            Mapping m;
            // A missing property becomes -1, which rebuildAtomicTable then skips.
            m.cc = child.hasProperty (ccProp) ? drvl::readLeadingInt (child[ccProp].toString()) : -1;
            m.ch = child.hasProperty (chProp) ? drvl::readLeadingInt (child[chProp].toString()) : -1;
            m.param = child[paramProp].toString();
            restored.push_back (std::move (m));
        }
    }

    // The mappings and the table belong to the message thread, where the editor reads
    // them; a host restoring on its own thread hands them over.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || juce::MessageManager::existsAndIsCurrentThread())
    {
        takeMappings (std::move (restored));
        return;
    }
    // The weak token expires when the manager is destroyed, so a hand-over still queued after that
    // does nothing; mutable lets the captured copy be moved out.
    juce::MessageManager::callAsync ([alive = std::weak_ptr<bool> (aliveToken), this, restored]() mutable {
        if (! alive.expired())
            takeMappings (std::move (restored));
    });
}

void MidiLearnManager::takeMappings (std::vector<Mapping> restored)
{
    // The mappings are taken as read and are not saved back, since they already match the tree.
    mappings = std::move (restored);
    rebuildAtomicTable();
}
