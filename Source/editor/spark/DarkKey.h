#pragma once

#include "Fonts.h"
#include "Icon.h"
#include "Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace spark
{
/** Rounded key of the header, showing an icon or a short label. `lit` draws it light
    (the current A/B slot). Clicks arrive through the button's onClick. */
class DarkKey : public juce::Button
{
public:
    DarkKey (const Fonts&, juce::String name, Icon icon, juce::String label);
    ~DarkKey() override;

    Layout layout() const;

    const Fonts& fonts;
    Icon icon;
    juce::String label;
    bool lit = false;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Colour ink() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DarkKey)
};

/** The body shared by keys and the preset field: the bounds moved by half a pixel. */
juce::Rectangle<float> keyBody (juce::Rectangle<int> localBounds);
} // namespace spark
