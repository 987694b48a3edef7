#include "Presets.h"

#include "Parameters.h"

const std::vector<DRVLPresets::Preset>& DRVLPresets::all()
{
    static const std::vector<Preset> table {
        { "Init", {}, "Every control at its default." },
    };
    return table;
}

bool DRVLPresets::isSessionSetting (const juce::String& id)
{
    return id == DRVLParams::bypass;
}

void DRVLPresets::apply (const Preset& preset, juce::AudioProcessorValueTreeState& state)
{
    for (auto* p : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || isSessionSetting (ranged->getParameterID()))
            continue;

        float target = ranged->getDefaultValue();
        for (const auto& [id, value] : preset.values)
            if (ranged->getParameterID() == id)
                target = ranged->convertTo0to1 (value);

        if (std::abs (ranged->getValue() - target) > 1.0e-7f)
        {
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (target);
            ranged->endChangeGesture();
        }
    }
}
