#pragma once

#include "Fonts.h"
#include "Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace spark
{
/** The wide field with the current preset's name and its tag ("FACTORY", "USER").
    A click opens the preset menu through onClick. */
class PresetField : public juce::Button
{
public:
    explicit PresetField (const Fonts&);

    Layout layout() const;

    const Fonts& fonts;
    juce::String name;
    juce::String tag;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetField)
};
} // namespace spark
