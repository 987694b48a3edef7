#pragma once

#include "Fonts.h"
#include "Layout.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace spark
{
/** The round power key with "ENGAGE" beside it. Only the circle takes the mouse; a
    popup-menu click calls onMenu and never presses the key. */
class EngageKey : public juce::Button
{
public:
    explicit EngageKey (const Fonts&);
    ~EngageKey() override;

    void mouseDown (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;

    Layout layout() const;
    /** The circle's 34 x 34 square. */
    juce::Rectangle<float> circleSquare() const;

    const Fonts& fonts;
    bool lit = true;
    std::function<void()> onMenu;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngageKey)
};
} // namespace spark
