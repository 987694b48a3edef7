#pragma once

#include "Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace spark
{
/** The dark look of the standard parts the editor opens: popup menus, tooltips,
    alert boxes with their buttons, text editors and labels. Popup menus follow
    `menuScale`; alerts and tooltips do not scale. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LookAndFeel (Fonts);
    ~LookAndFeel() override;

    juce::MouseCursor getMouseCursorFor (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    /** An alert window that draws with this look: a window on the desktop has no
        parent to inherit a look from, so the window is given this one. It is closed
        when this look goes away. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    /** The alert windows made by this look that are still open. */
    juce::Array<juce::AlertWindow*> openAlerts() const;
    /** The alert box's panel, accent bar and text in `bounds`. */
    void drawAlertPanel (juce::Graphics&, juce::Rectangle<int> bounds, juce::Rectangle<int> textArea,
                         juce::TextLayout&);
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void fillTextEditorBackground (juce::Graphics&, int w, int h, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int w, int h, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int w, int h) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& name) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int w, int h, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    juce::Font getLabelFont (juce::Label&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> mouse,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int w, int h) override;

    /** Light with dark text: toggled on, component ID "primary", or text "Save"/"OK". */
    static bool isPrimary (juce::Button&);

    /** Bold title up to the first line break, the rest dimmer, wrapped at 320. */
    juce::TextLayout tooltipLayout (const juce::String& text) const;

    /** The menu scale for an editor of this width: width / 960 within [0.75, 1.5]. */
    static float menuScaleFor (int editorWidth);

    Fonts fonts;
    float menuScale = 1.0f;

private:
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> alerts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace spark
