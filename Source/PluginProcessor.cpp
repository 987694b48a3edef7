#include "PluginProcessor.h"

#include "Presets.h"
#include "Utf8.h"

#include <string_view>

namespace
{
    constexpr const char* stateType = "Dravel";
    constexpr const char* programAttribute = "program";

    enum RawIndex { rType, rDown, rUp, rDry, rTone, rGrit, rMix, rInput, rOutput, rBypass };

    /** The tree's "PARAM" entry for a parameter (other elements may carry an "id" too). */
    juce::ValueTree parameterEntry (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
                return child;
        return {};
    }

    /** XML forbids an attribute named twice in one element; JUCE's parser keeps both,
        and the copies then disagree about which one counts. */
    bool hasRepeatedAttribute (const juce::XmlElement& e)
    {
        for (int i = 0; i < e.getNumAttributes(); ++i)
            for (int k = i + 1; k < e.getNumAttributes(); ++k)
                if (e.getAttributeName (i) == e.getAttributeName (k))
                    return true;
        for (auto* child : e.getChildIterator())
            if (hasRepeatedAttribute (*child))
                return true;
        return false;
    }

    /** Unwraps a block written by copyXmlToBinary. JUCE's XML parser reads past the end
        of text that is not well-formed UTF-8, and a host may hand over any bytes, so the
        text is checked before it is parsed; a block that fails gives nothing. */
    std::unique_ptr<juce::XmlElement> decodeState (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto statedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (statedLength <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        const int available = juce::jmin (sizeInBytes - 8, statedLength);
        int length = 0;
        while (length < available && text[length] != 0)
            ++length;

        if (length == 0 || ! drvl::isWellFormedUtf8 (text, (size_t) length))
            return {};

        // What the plug-in writes has an XML declaration first and no other processing
        // instruction, comment, DOCTYPE or CDATA. JUCE's parser can loop without end on
        // a broken one of those, so a block that has any is refused.
        const std::string_view body (text, (size_t) length);
        size_t from = 0;
        if (body.substr (0, 5) == "<?xml")
        {
            from = body.find ("?>");
            if (from == std::string_view::npos)
                return {};
            from += 2;
        }
        if (body.find ("<?", from) != std::string_view::npos || body.find ("<!", from) != std::string_view::npos)
            return {};

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, length));
        if (xml == nullptr || hasRepeatedAttribute (*xml))
            return {};
        return xml;
    }
}

DRVLProcessor::DRVLProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, DRVLParams::createLayout())
{
    for (int i = 0; i < DRVLParams::numParams; ++i)
    {
        raw[(size_t) i] = parameters.getRawParameterValue (DRVLParams::ids[i]);
        jassert (raw[(size_t) i] != nullptr);
    }

    parameters.addParameterListener (DRVLParams::type, this);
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
    currentSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    currentBlockSize = maximumBlockSize >= 1 ? maximumBlockSize : 1;

    engine.prepare (currentSampleRate, currentBlockSize, readSettings());
    prepared = true;
    reportLatency();
}

void DRVLProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const auto settings = readSettings();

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
    reportedLatency.exchange (samples);
    if (getLatencySamples() != samples)
        setLatencySamples (samples);
}

void DRVLProcessor::parameterChanged (const juce::String& id, float)
{
    if (id != DRVLParams::type)
        return;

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
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? juce::String (presets[(size_t) index].name)
                                                                  : juce::String();
}

void DRVLProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    currentProgram = index;
    userPresetName.clear();
    DRVLPresets::apply (DRVLPresets::all()[(size_t) index], parameters);
    parameterChanged (DRVLParams::type, 0.0f);
}

//==============================================================================
void DRVLProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = parameters.copyState();
    tree.setProperty (programAttribute, currentProgram, nullptr);

    // Every saved parameter carries the value the parameter holds. The tree alone can
    // lag behind: after restoring a state that lacked a parameter or held a value out
    // of its range, it keeps that entry as it came until the parameter next changes.
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            auto child = parameterEntry (tree, ranged->getParameterID());
            if (child.isValid())
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        }

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void DRVLProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = decodeState (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    // A value that is not a finite number cannot be restored; such a parameter keeps
    // its current value rather than turning the engine's settings into NaN.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        if (auto* p = parameters.getParameter (id))
        {
            const double v = param->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());
            if (! std::isfinite (v))
                param->setAttribute ("value", (double) p->convertFrom0to1 (p->getValue()));
        }
    }

    auto tree = juce::ValueTree::fromXml (*xml);

    // A parameter's entry is its first "PARAM" element. The parameter tree takes any
    // element that carries the ID, so other elements with a parameter's ID and later
    // repeats go; repeats would also be saved again with stale values.
    juce::StringArray listed;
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

    const int program = tree.getProperty (programAttribute, 0);
    tree.removeProperty (programAttribute, nullptr);

    parameters.replaceState (tree);
    currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto child = parameterEntry (tree, ranged->getParameterID());
        if (! child.isValid() || ! child.hasProperty ("value"))
            continue;

        const float target = ranged->convertTo0to1 ((float) (double) child.getProperty ("value"));
        if (! std::isfinite (target))
            continue;
        if (std::abs (target - ranged->getValue()) > 1.0e-6f)
            ranged->setValueNotifyingHost (target);
    }

    reportLatency();
}

juce::AudioProcessorEditor* DRVLProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DRVLProcessor();
}
