/*
 * Implements the audio processor, which owns the parameter tree, the DSP engine, the undo history
 * and MIDI learn, and moves settings between them. Each block, the audio thread reads every
 * parameter through cached atomic pointers in readSettings and hands them to the engine. Latency
 * follows the type parameter and is reported on the message thread, either directly or through a
 * request the 20 ms timer picks up. Program changes, user presets, undo and A/B compare run inside
 * BulkChange, which snapshots the values so that a state saved mid-change writes the settings from
 * before it. stateLock guards the preset name, compare slot and state tree against a host saving
 * on another thread.
 */
#include "PluginProcessor.h"

#include "NumberText.h"
#include "PresetFile.h"
#include "Presets.h"
#include "SafeXml.h"
#include "editor/SparkEditor.h"

#include <cmath>
#include <utility>

namespace
{
    // Root type of the state tree; loading demands this exact tag.
    constexpr const char* stateType = "Dravel";
    constexpr const char* programAttribute = "program";
    constexpr const char* compareType = "COMPARE";
    constexpr int undoDepth = 128;

    // Must follow the order of DRVLParams::ids, since raw is filled in that order.
    enum RawIndex { rType, rDown, rUp, rDry, rTone, rGrit, rMix, rInput, rOutput, rBypass };
}

DRVLProcessor::DRVLProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, DRVLParams::createLayout()),
      undoHistory (*this, undoDepth),
      midiLearn (parameters, &stateLock)
{
    for (int i = 0; i < DRVLParams::numParams; ++i)
    {
        raw[(size_t) i] = parameters.getRawParameterValue (DRVLParams::ids[i]);
        // A null pointer here means an ID in DRVLParams::ids has no parameter in the layout.
        jassert (raw[(size_t) i] != nullptr);
    }

    // JUCE 8's listener lists allocate the first time they are called. The state's
    // list for each parameter is made and called once here, with a listener that
    // does nothing, so that the first automation on the audio thread allocates
    // nothing (JUCE 7's lists never allocate when called).
    struct Nobody final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override {}
    } nobody;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            parameters.addParameterListener (ranged->paramID, &nobody);
            ranged->sendValueChangedMessageToListeners (ranged->getValue());
            parameters.removeParameterListener (ranged->paramID, &nobody);
        }

    // The processor listens only to type, whose value decides the reported latency.
    parameters.addParameterListener (DRVLParams::type, this);
    // These let each undo step record and restore which factory program or user preset was active.
    undoHistory.tagSource = [this] { return presetTag(); };
    undoHistory.tagSink = [this] (const juce::String& tag) { applyPresetTag (tag); };
    startTimer (20);
}

DRVLProcessor::~DRVLProcessor()
{
    parameters.removeParameterListener (DRVLParams::type, this);
    stopTimer();
}

//==============================================================================
drvl::OctaveSettings DRVLProcessor::readSettings() const noexcept
{
    drvl::OctaveSettings s;
    // The choice is stored as its index; rounding and then testing above zero maps Pedal to 1.
    s.type = std::nearbyint (raw[rType]->load()) > 0.0f ? 1 : 0;
    s.down = raw[rDown]->load();
    s.up = raw[rUp]->load();
    s.dry = raw[rDry]->load();
    s.tone = raw[rTone]->load();
    s.grit = raw[rGrit]->load();
    s.mix = raw[rMix]->load();
    s.inputDb = raw[rInput]->load();
    s.outputDb = raw[rOutput]->load();
    s.bypass = raw[rBypass]->load() > 0.5f;
    return s;
}

void DRVLProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Falls back to 48 kHz and a block of at least one sample when the host passes zero or less.
    currentSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    currentBlockSize = maximumBlockSize >= 1 ? maximumBlockSize : 1;

    engine.prepare (currentSampleRate, currentBlockSize, readSettings());
    // prepared is set before reportLatency, since latencyForCurrentType reports 0 until then.
    prepared = true;
    reportLatency();
}

void DRVLProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midiLearn.processMidi (midi);

    // Output channels with no matching input are cleared, so the engine starts from silence on
    // them.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const auto settings = readSettings();

    // Only Clean (type 0) has engine latency, and Pedal reports 0. When that differs from the last
    // report, a report is only requested here and made later on the message thread.
    if (prepared.load() && reportedLatency.load() != (settings.type == 0 ? engine.getLatencySamples() : 0))
        requestLatencyReport();

    engine.process (buffer, settings);
}

bool DRVLProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

double DRVLProcessor::getTailLengthSeconds() const
{
    const int samples = readSettings().type == 0 ? engine.getLatencySamples() : 0;
    // The latency in seconds plus 0.3 s: 480 samples at 48 kHz would give 0.31 s. The max guards
    // against a zero rate.
    return samples / std::max (currentSampleRate, 1.0) + 0.3;
}

juce::AudioProcessorParameter* DRVLProcessor::getBypassParameter() const
{
    return parameters.getParameter (DRVLParams::bypass);
}

//==============================================================================
int DRVLProcessor::latencyForCurrentType() const noexcept
{
    if (! prepared.load() || std::nearbyint (raw[rType]->load()) > 0.0f)
        return 0;
    return engine.getLatencySamples();
}

void DRVLProcessor::reportLatency()
{
    const int samples = latencyForCurrentType();
    // Stores the reported value for processBlock to compare against; the host is told only when
    // the value changes.
    reportedLatency.exchange (samples);
    if (getLatencySamples() != samples)
        setLatencySamples (samples);
}

void DRVLProcessor::parameterChanged (const juce::String& id, float)
{
    if (id != DRVLParams::type)
        return;

    // Off the message thread, the report is left to the timer.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        requestLatencyReport();
        return;
    }
    reportLatency();
}

void DRVLProcessor::timerCallback()
{
    if (latencyReportPending.exchange (false))
        reportLatency();
}

//==============================================================================
int DRVLProcessor::getNumPrograms()
{
    return (int) DRVLPresets::all().size();
}

const juce::String DRVLProcessor::getProgramName (int index)
{
    const auto& presets = DRVLPresets::all();
    // An index out of range gives an empty name.
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? juce::String (presets[(size_t) index].name)
                                                                  : juce::String();
}

void DRVLProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    // Taken before anything changes, so a state saved meanwhile holds the old program.
    BulkChange bulk (*this);
    // A host switching programs from its own thread records no undo step.
    if (juce::MessageManager::existsAndIsCurrentThread())
        undoHistory.checkpoint();

    // The preset's parameter changes record no steps of their own; the checkpoint above is the
    // single step.
    const drvl::UndoHistory::ScopedSuppress quiet (undoHistory);
    {
        const juce::ScopedLock sl (stateLock);
        currentProgram = index;
        userPresetName.clear();
    }
    DRVLPresets::apply (DRVLPresets::all()[(size_t) index], parameters);
    // Called directly so that latency follows the program's type even when applying it left type
    // unchanged and no listener fired.
    parameterChanged (DRVLParams::type, 0.0f);
}

void DRVLProcessor::resetToDefaults()
{
    BulkChange bulk (*this);
    undoHistory.checkpoint();

    const drvl::UndoHistory::ScopedSuppress quiet (undoHistory);
    {
        const juce::ScopedLock sl (stateLock);
        currentProgram = 0;
        userPresetName.clear();
    }
    DRVLPresets::apply (DRVLPresets::all().front(), parameters);
    parameterChanged (DRVLParams::type, 0.0f);
}

juce::String DRVLProcessor::getUserPresetName() const
{
    const juce::ScopedLock sl (stateLock);
    return userPresetName;
}

void DRVLProcessor::setUserPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    userPresetName = name;
}

juce::String DRVLProcessor::presetTag() const
{
    const juce::ScopedLock sl (stateLock);
    // Tags look like "user:Warm" or "program:3".
    if (userPresetName.isNotEmpty())
        return "user:" + userPresetName;
    return "program:" + juce::String (currentProgram.load());
}

void DRVLProcessor::applyPresetTag (const juce::String& tag)
{
    const juce::ScopedLock sl (stateLock);
    if (tag.startsWith ("user:"))
    {
        userPresetName = tag.fromFirstOccurrenceOf ("user:", false, false);
    }
    else if (tag.startsWith ("program:"))
    {
        userPresetName.clear();
        const int n = drvl::readLeadingInt (tag.fromFirstOccurrenceOf ("program:", false, false));
        // A number out of range, or text that is not a number, falls back to program 0.
        currentProgram = juce::isPositiveAndBelow (n, getNumPrograms()) ? n : 0;
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> DRVLProcessor::userPresetXml()
{
    // No compare slot, and the MIDI mappings are removed, so a user preset carries no controller
    // bindings.
    auto tree = consistentState (false);
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType ("MIDI_MAPPINGS"))
            tree.removeChild (i, nullptr);
    return tree.createXml();
}

bool DRVLProcessor::loadUserPresetState (const juce::XmlElement& document, const juce::String& presetName)
{
    // Exactly the state type: JUCE's hasTagName ignores case.
    if (document.getTagName() != parameters.state.getType().toString())
        return false;

    const auto tree = juce::ValueTree::fromXml (document);

    BulkChange bulk (*this);
    undoHistory.checkpoint();
    {
        const drvl::UndoHistory::ScopedSuppress quiet (undoHistory);
        for (auto* p : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            // Parameters that DRVLPresets::isSessionSetting names keep their current value.
            if (ranged == nullptr || DRVLPresets::isSessionSetting (ranged->getParameterID()))
                continue;

            // A parameter the file leaves out returns to its default.
            float target = ranged->getDefaultValue();
            const auto child = tree.getChildWithProperty ("id", ranged->getParameterID());
            if (child.isValid() && child.hasProperty ("value"))
            {
                // Values that are not numbers are ignored, as the file check does: the
                // parameter then takes its default like one the file leaves out.
                const auto text = child.getProperty ("value").toString();
                const double v = drvl::readDouble (text);
                if (DRVLPresetFile::isNumberText (text) && ! std::isnan (v))
                    target = ranged->convertTo0to1 ((float) juce::jlimit (-1.0e30, 1.0e30, v));
            }

            // Only parameters that actually move get a gesture, so the host hears nothing for the
            // rest.
            if (std::abs (ranged->getValue() - target) > 1.0e-7f)
            {
                ranged->beginChangeGesture();
                ranged->setValueNotifyingHost (target);
                ranged->endChangeGesture();
            }
        }
    }

    {
        const juce::ScopedLock sl (stateLock);
        // A missing or out-of-range program attribute gives 0.
        const int program = tree.hasProperty (programAttribute)
                                ? drvl::readLeadingInt (tree.getProperty (programAttribute).toString()) : 0;
        currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;
        userPresetName = presetName;
    }
    parameterChanged (DRVLParams::type, 0.0f);
    return true;
}

//==============================================================================
DRVLProcessor::BulkChange::BulkChange (DRVLProcessor& p) : owner (p)
{
    const juce::ScopedLock sl (owner.stateLock);
    // Only the outermost BulkChange snapshots; nested ones (depth 1 to 2) keep the first snapshot
    // until the depth returns to 0.
    if (owner.bulkDepth++ == 0)
    {
        owner.bulkValues = owner.currentValues();
        owner.bulkProgram = owner.currentProgram.load();
        owner.bulkSlot = owner.activeSlot;
        owner.bulkOther = owner.other;
    }
}

DRVLProcessor::BulkChange::~BulkChange()
{
    const juce::ScopedLock sl (owner.stateLock);
    --owner.bulkDepth;
}

std::vector<float> DRVLProcessor::currentValues() const
{
    std::vector<float> values;
    // Normalised values, in getParameters order; the compare and bulk snapshots index them the
    // same way.
    for (auto* p : getParameters())
        values.push_back (p->getValue());
    return values;
}

void DRVLProcessor::undo()
{
    BulkChange bulk (*this);
    undoHistory.undo();
}

void DRVLProcessor::redo()
{
    BulkChange bulk (*this);
    undoHistory.redo();
}

DRVLProcessor::Slot DRVLProcessor::getActiveSlot() const
{
    const juce::ScopedLock sl (stateLock);
    return activeSlot;
}

drvl::Snapshot DRVLProcessor::getOtherSlot() const
{
    const juce::ScopedLock sl (stateLock);
    return other;
}

void DRVLProcessor::selectCompareSlot (Slot slot)
{
    if (slot == getActiveSlot())
        return;

    BulkChange bulk (*this);
    // The slot being left keeps the current values. The slot entered gets its stored values, or
    // the current ones if it was never filled, so a first switch to B starts as a copy of A. Each
    // slot keeps its own undo stacks.
    auto now = undoHistory.capture();
    drvl::Snapshot target;
    {
        const juce::ScopedLock sl (stateLock);
        target = other.hasValues() ? other : now;
        other = std::move (now);
        activeSlot = slot;
        undoHistory.swapStacks (otherStacks);
    }

    // Applying the other slot adds no undo step.
    const drvl::UndoHistory::ScopedSuppress quiet (undoHistory);
    undoHistory.apply (target);
}

void DRVLProcessor::copyAToB()
{
    const auto now = undoHistory.capture();

    // With B active, A is the stored slot, and copying it means applying it to the live parameters
    // as one undoable step. Nothing happens if A was never stored or already matches.
    if (getActiveSlot() == Slot::b)
    {
        const auto a = getOtherSlot();
        if (! a.hasValues() || a == now)
            return;

        BulkChange bulk (*this);
        undoHistory.checkpoint();
        const drvl::UndoHistory::ScopedSuppress quiet (undoHistory);
        undoHistory.apply (a);
        return;
    }

    // With A active, B is the stored slot: it takes the current values, and its old contents go
    // onto B's undo stack, which drops its oldest entry once it is deeper than the history. B's
    // redo stack is cleared, and its baseline becomes these values.
    const juce::ScopedLock sl (stateLock);
    auto old = std::exchange (other, now);
    if (old.hasValues() && old != now)
    {
        otherStacks.undo.push_back (std::move (old));
        if ((int) otherStacks.undo.size() > undoHistory.getDepth())
            otherStacks.undo.erase (otherStacks.undo.begin());
    }
    otherStacks.redo.clear();
    otherStacks.baseline = now;
}

juce::ValueTree DRVLProcessor::makeCompareTree (Slot slot, const drvl::Snapshot& snapshot,
                                                const juce::Array<juce::AudioProcessorParameter*>& params)
{
    juce::ValueTree compare (compareType);
    compare.setProperty ("active", slot == Slot::b ? "B" : "A", nullptr);
    if (! snapshot.hasValues())
        return compare;

    juce::ValueTree otherTree ("OTHER");
    otherTree.setProperty ("preset", snapshot.tag, nullptr);
    // Values pair with parameters by index but are written with their IDs, so readCompare matches
    // them by ID.
    const int n = juce::jmin (params.size(), (int) snapshot.values.size());
    for (int j = 0; j < n; ++j)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[j]))
            otherTree.appendChild (juce::ValueTree ("P", { { "id", withId->getParameterID() },
                                                           { "v", snapshot.values[(size_t) j] } }),
                                   nullptr);
    compare.appendChild (otherTree, nullptr);
    return compare;
}

juce::ValueTree DRVLProcessor::writeCompare() const
{
    const juce::ScopedLock sl (stateLock);
    return makeCompareTree (activeSlot, other, getParameters());
}

void DRVLProcessor::readCompare (const juce::ValueTree& compare)
{
    drvl::Snapshot snapshot;
    const auto otherTree = compare.getChildWithName ("OTHER");
    if (otherTree.isValid())
    {
        snapshot.tag = otherTree.getProperty ("preset").toString();
        // One value per current parameter, in getParameters order; any parameter missing from the
        // tree keeps its default.
        for (auto* p : getParameters())
        {
            float v = p->getDefaultValue();
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
            const auto child = withId != nullptr ? otherTree.getChildWithProperty ("id", withId->getParameterID())
                                                 : juce::ValueTree();
            if (child.isValid() && child.hasProperty ("v"))
            {
                // Out of range clamps; a value that is not a number keeps the default.
                const double read = drvl::readDouble (child.getProperty ("v").toString());
                if (! std::isnan (read))
                    v = (float) juce::jlimit (0.0, 1.0, read);
            }
            snapshot.values.push_back (v);
        }
    }

    const juce::ScopedLock sl (stateLock);
    other = std::move (snapshot);
    // Anything but exactly "B" selects A.
    activeSlot = compare.getProperty ("active").toString() == "B" ? Slot::b : Slot::a;
}

//==============================================================================
juce::ValueTree DRVLProcessor::consistentState (bool withCompare)
{
    // The lock is held across the copy and the edits, so preset, compare and MIDI-learn changes
    // can't land halfway through.
    const juce::ScopedLock sl (stateLock);
    auto tree = parameters.copyState();

    // During a change of many parameters, write the settings from just before it.
    const bool inBulk = bulkDepth > 0;
    // During a restore or program change, this writes the values from before it began.
    const auto values = inBulk ? bulkValues : currentValues();
    const auto& params = getParameters();
    for (int j = 0; j < juce::jmin (params.size(), (int) values.size()); ++j)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[j]))
        {
            auto child = tree.getChildWithProperty ("id", ranged->getParameterID());
            if (child.isValid())
                child.setProperty ("value", ranged->convertFrom0to1 (values[(size_t) j]), nullptr);
        }

    tree.setProperty (programAttribute, inBulk ? bulkProgram : currentProgram.load(), nullptr);
    if (withCompare)
        tree.appendChild (makeCompareTree (inBulk ? bulkSlot : activeSlot, inBulk ? bulkOther : other, params), nullptr);
    return tree;
}

void DRVLProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = consistentState (true).createXml())
        copyXmlToBinary (*xml, destData);
}

std::vector<float> DRVLProcessor::restoredTargets (juce::ValueTree& tree)
{
    std::vector<float> targets;
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
        {
            // A parameter without a range keeps its current value.
            targets.push_back (p->getValue());
            continue;
        }

        // The parameter tree takes any child with a matching "id" as the parameter's
        // value; a parameter the state leaves out returns to its default, and a value
        // that is not a finite number keeps the current setting.
        const auto& id = ranged->getParameterID();
        auto child = tree.getChildWithProperty ("id", id);
        if (! child.isValid())
        {
            // A missing entry is added with only an ID, so it gets the default target below and
            // the tree carries that value.
            child = juce::ValueTree ("PARAM", { { "id", id } });
            tree.appendChild (child, nullptr);
        }

        float target = ranged->getDefaultValue();
        if (child.hasProperty ("value"))
        {
            const double v = drvl::readDouble (child.getProperty ("value").toString());
            target = std::isfinite (v) ? ranged->convertTo0to1 ((float) juce::jlimit (-1.0e30, 1.0e30, v)) : ranged->getValue();
        }
        // The value exactly as the parameter tree will hold it, so that swapping the
        // tree in finds nothing to change.
        const bool keep = std::abs (target - ranged->getValue()) <= 1.0e-6f;
        const float value = keep ? parameters.getRawParameterValue (id)->load() : ranged->convertFrom0to1 (target);
        // Every child with the ID is set, so none can disagree with the target.
        for (auto c : tree)
            if (c.getProperty ("id").toString() == id)
                c.setProperty ("value", value, nullptr);
        targets.push_back (target);
    }
    return targets;
}

void DRVLProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = drvl::SafeXml::fromBinary (data, sizeInBytes);
    // The root must match the state type exactly, or nothing is loaded.
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const int program = tree.hasProperty (programAttribute)
                            ? drvl::readLeadingInt (tree.getProperty (programAttribute).toString()) : 0;
    // The program number is kept out of the parameter state; consistentState writes it back on
    // saving.
    tree.removeProperty (programAttribute, nullptr);

    const auto compare = tree.getChildWithName (compareType);
    // The compare child is taken out before replaceState and read separately by readCompare.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (compareType))
            tree.removeChild (i, nullptr);

    // A parameter's entry is its first "PARAM" element. The parameter tree takes any
    // element that carries the ID, so other elements with a parameter's ID and later
    // repeats go; repeats would also be saved again with stale values.
    juce::StringArray listed;
    // With two "PARAM" elements for "mix", the second goes, and so does any element of another
    // type carrying id "mix". Children whose ID is no parameter, such as the mapping list, stay.
    for (int i = 0; i < tree.getNumChildren();)
    {
        const auto child = tree.getChild (i);
        const auto id = child.getProperty ("id").toString();
        const bool namesParameter = id.isNotEmpty() && parameters.getParameter (id) != nullptr;
        if (namesParameter && (! child.hasType ("PARAM") || listed.contains (id)))
        {
            tree.removeChild (i, nullptr);
            continue;
        }
        if (namesParameter)
            listed.add (id);
        ++i;
    }

    BulkChange bulk (*this);
    // Called inside the bulk change, so a state saved meanwhile holds the values from before the
    // restore.
    const auto targets = restoredTargets (tree);

    // Move the parameters first, with no lock held (the host hears each change). The
    // tree now holds exactly those values, so swapping it in below changes nothing
    // more and never calls out to listeners while the state lock is held.
    for (int j = 0; j < (int) targets.size(); ++j)
        if (auto* p = getParameters()[j]; std::abs (targets[(size_t) j] - p->getValue()) > 1.0e-6f)
            p->setValueNotifyingHost (targets[(size_t) j]);

    {
        const juce::ScopedLock sl (stateLock);
        parameters.replaceState (tree);
        currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;
        userPresetName.clear();
    }

    // Reads the mappings from the tree just swapped in.
    midiLearn.restoreFromState();
    readCompare (compare);

    {
        const juce::ScopedLock sl (stateLock);
        // The compare slot's undo stacks belong to the session just replaced.
        otherStacks = {};
    }
    // The history belongs to the message thread; a host restoring on its own thread
    // has it cleared there.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || juce::MessageManager::existsAndIsCurrentThread())
        undoHistory.clear();
    else
        juce::MessageManager::callAsync ([alive = std::weak_ptr<bool> (aliveToken), this] {
            if (! alive.expired())
                undoHistory.clear();
        });

    // Latency is reported again for the restored type.
    reportLatency();
}

juce::AudioProcessorEditor* DRVLProcessor::createEditor()
{
    return new SparkEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DRVLProcessor();
}
