#pragma once

#include "KitTypes.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sparkkit
{
/** A row of segments, one of them selected. A click on another segment or the
    arrow keys select it and call onChange; nothing is reported when the selection
    does not change. The owner may set `selected` and repaint. */
class Segmented : public juce::Component
{
public:
    Segmented (const KitFonts&, Finish, juce::StringArray labels, juce::Colour accent);

    /** The segment under x, clamped to the existing ones. */
    int indexAt (float x) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void (int)> onChange;
    const KitFonts& fonts;
    Finish finish;
    juce::StringArray labels;
    juce::Colour accent;
    int selected = 0;
    int hovered = -1;

protected:
    void select (int index);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
} // namespace sparkkit
