#pragma once

#include "Segmented.h"

namespace drvlkit
{
/** The plug-in's segmented switch: a tooltip per segment, and a popup-menu click
    that calls onMenu instead of selecting. */
class ChoiceKeys : public sparkkit::Segmented, public juce::SettableTooltipClient
{
public:
    ChoiceKeys (const sparkkit::KitFonts&, sparkkit::Finish, const juce::String& name,
                const juce::StringArray& labels, juce::Colour accent);

    juce::String getTooltip() override;
    /** The tooltip over the segment at x: its own tip, or the common one. */
    juce::String tooltipAt (float x);
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onMenu;
    juce::StringArray tips;
    juce::StringArray choiceLabels;
    bool menuClick = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceKeys)
};
} // namespace drvlkit
