/*
 * A segmented switch with a tooltip for each segment and a popup-menu click path. A popup click
 * calls onMenu on mouse-down, and the matching mouse-up is swallowed, so opening the menu never
 * changes the selected segment.
 */
#include "ChoiceKeys.h"
#include "../spark/PopupClick.h"

namespace drvlkit
{
ChoiceKeys::ChoiceKeys (const sparkkit::KitFonts& f, sparkkit::Finish fin, const juce::String& name,
                        const juce::StringArray& labelList, juce::Colour accentColour)
    : sparkkit::Segmented (f, fin, labelList, accentColour), choiceLabels (labelList)
{
    setName (name);
    setTitle (name);
}

juce::String ChoiceKeys::getTooltip()
{
    // The mouse position is relative to this component, so it lines up with the x that indexAt
    // uses.
    return tooltipAt ((float) getMouseXYRelative().x);
}

juce::String ChoiceKeys::tooltipAt (float x)
{
    const int i = indexAt (x);
    // An index outside the tips list falls back to the common tooltip, for example with fewer tips
    // than segments.
    return juce::isPositiveAndBelow (i, tips.size()) ? tips[i] : juce::SettableTooltipClient::getTooltip();
}

void ChoiceKeys::mouseDown (const juce::MouseEvent& e)
{
    menuClick = spark::isPopupClick (e.mods);
    if (menuClick && onMenu)
        onMenu();
}

void ChoiceKeys::mouseUp (const juce::MouseEvent& e)
{
    // Only a plain click reaches the base class to select a segment. The flag is cleared
    // afterwards, so the next click starts fresh.
    if (! menuClick)
        sparkkit::Segmented::mouseUp (e);
    menuClick = false;
}
} // namespace drvlkit
