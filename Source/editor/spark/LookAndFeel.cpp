/*
 * Restyles the standard JUCE widgets the editor opens with the shared palette and fonts. The
 * constructor registers palette colours under widget colour IDs, while the overrides draw buttons,
 * text editors, popup menus, alerts and tooltips directly. Popup-menu drawing and sizing multiply
 * by the public menuScale field, for which menuScaleFor() derives a value from an editor width.
 * Alert windows made here are tracked through safe pointers so the destructor can close any still
 * open.
 */
#include "LookAndFeel.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>
#include "JuceCompat.h"

namespace spark
{
using juce::Colour;
using juce::Rectangle;

LookAndFeel::LookAndFeel (Fonts f) : fonts (std::move (f))
{
    const auto& p = palette();
    // Widgets that read these IDs from their look, such as labels and scroll bars, take the
    // palette without a custom draw method.
    const std::pair<int, Colour> registered[] = {
        { juce::PopupMenu::backgroundColourId, p.panel },
        { juce::PopupMenu::textColourId, p.text },
        { juce::PopupMenu::headerTextColourId, p.textDim },
        { juce::PopupMenu::highlightedBackgroundColourId, p.text },
        { juce::PopupMenu::highlightedTextColourId, p.textOnLight },
        { juce::AlertWindow::backgroundColourId, p.panel },
        { juce::AlertWindow::textColourId, p.text },
        { juce::AlertWindow::outlineColourId, p.panelEdge },
        { juce::TextButton::buttonColourId, p.keyFill },
        { juce::TextButton::buttonOnColourId, p.text },
        { juce::TextButton::textColourOffId, p.text },
        { juce::TextButton::textColourOnId, p.textOnLight },
        { juce::TextEditor::backgroundColourId, p.keyFill },
        { juce::TextEditor::textColourId, p.text },
        { juce::TextEditor::outlineColourId, p.panelEdge },
        { juce::TextEditor::focusedOutlineColourId, p.accent },
        { juce::TextEditor::highlightColourId, p.accent.withAlpha (0.3f) },
        { juce::CaretComponent::caretColourId, p.accent },
        { juce::ScrollBar::thumbColourId, p.textDim.withAlpha (0.5f) },
        { juce::ResizableWindow::backgroundColourId, p.panel },
        { juce::Label::textColourId, p.text },
        { juce::TooltipWindow::backgroundColourId, p.panel },
        { juce::TooltipWindow::textColourId, p.text },
        { juce::TooltipWindow::outlineColourId, p.panelEdge },
    };
    for (auto& [id, colour] : registered)
        setColour (id, colour);
}

LookAndFeel::~LookAndFeel()
{
    // An open alert would otherwise outlive the look it draws with (the editor that
    // owns this look is closing): close it, which its modal state allows.
    for (auto& a : alerts)
        if (auto* alert = a.getComponent())
        {
            // The window is detached from this look before it is deleted, so it no longer refers
            // to an object being destroyed.
            alert->setLookAndFeel (nullptr);
            delete alert;
        }
}

float LookAndFeel::menuScaleFor (int editorWidth)
{
    // E.g. 1200 px gives 1.25, 600 px gives 0.625 raised to 0.75, and 1920 px gives 2 lowered to
    // 1.5.
    return juce::jlimit (0.75f, 1.5f, (float) editorWidth / 960.0f);
}

juce::MouseCursor LookAndFeel::getMouseCursorFor (juce::Component& c)
{
    // Buttons, combo boxes and sliders, subclasses included, get a pointing hand; every other
    // component keeps the base cursor.
    if (dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr
        || dynamic_cast<juce::Slider*> (&c) != nullptr)
        return juce::MouseCursor::PointingHandCursor;
    return juce::LookAndFeel_V4::getMouseCursorFor (c);
}

bool LookAndFeel::isPrimary (juce::Button& b)
{
    // Matches by visible text, so any button labelled exactly Save or OK, an alert's included,
    // draws as primary.
    return b.getToggleState() || b.getComponentID() == "primary"
           || b.getButtonText() == "Save" || b.getButtonText() == "OK";
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const Colour&,
                                        bool highlighted, bool down)
{
    const auto& p = palette();
    const bool primary = isPrimary (b);
    // The colour JUCE passes in is ignored and the fill comes from the palette: pressing darkens
    // by 15 %, hover darkens a primary by 8 % or lifts a plain key to keyFillHover.
    auto fill = primary ? p.text : p.keyFill;
    if (down)
        fill = fill.darker (0.15f);
    else if (highlighted)
        fill = primary ? fill.darker (0.08f) : p.keyFillHover;

    auto bounds = b.getLocalBounds().toFloat();
    // Inset by 1 so the 1-pixel outline stays inside the bounds; width and height clamp at zero
    // for buttons under 2 pixels.
    Rectangle<float> r (bounds.getX() + 1.0f, bounds.getY() + 1.0f,
                        juce::jmax (0.0f, bounds.getWidth() - 2.0f), juce::jmax (0.0f, bounds.getHeight() - 2.0f));
    g.setColour (fill);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (primary ? p.text : p.keyEdge);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // 55 % of the button height, capped at 15: a 20-pixel button gets 11, a 30-pixel one gets 15.
    return fonts.get (true, juce::jmin (0.55f * (float) buttonHeight, 15.0f));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const auto& p = palette();
    g.setFont (getTextButtonFont (b, b.getHeight()));
    g.setColour (isPrimary (b) ? p.textOnLight : p.text);
    const int w = b.getWidth(), h = b.getHeight();
    // Margins of 6 at the sides and 2 at top and bottom, clamped to zero for tiny buttons, with
    // the text kept to one line.
    g.drawFittedText (b.getButtonText(), 6, 2, w < 13 ? 0 : w - 12, juce::jmax (0, h - 4),
                      juce::Justification::centred, 1);
}

void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const Rectangle<int>& textArea,
                                juce::TextLayout& text)
{
    // No icon is drawn; the panel fills the alert's whole bounds.
    drawAlertPanel (g, alert.getLocalBounds(), textArea, text);
}

void LookAndFeel::drawAlertPanel (juce::Graphics& g, Rectangle<int> area, Rectangle<int> textArea,
                                  juce::TextLayout& text)
{
    const auto& p = palette();
    auto bounds = area.toFloat();
    g.setColour (p.panel);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (p.panelEdge);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);
    g.setColour (p.accent);
    // A 28 by 2 accent bar at x 20, its top 6 above the top of the text area.
    g.fillRect (20.0f, (float) textArea.getY() - 6.0f, 28.0f, 2.0f);
    g.setColour (p.text);
    text.draw (g, textArea.toFloat());
}

juce::AlertWindow* LookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                   const juce::String& button1, const juce::String& button2,
                                                   const juce::String& button3, juce::MessageBoxIconType icon,
                                                   int numButtons, juce::Component* associatedComponent)
{
    auto* alert = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon, numButtons,
                                                     associatedComponent);
    alert->setLookAndFeel (this);
    // Dead entries are pruned on each creation, so the list holds only windows that still exist
    // plus the new one.
    alerts.erase (std::remove_if (alerts.begin(), alerts.end(), [] (const auto& a) { return a == nullptr; }), alerts.end());
    alerts.emplace_back (alert);
    return alert;
}

juce::Array<juce::AlertWindow*> LookAndFeel::openAlerts() const
{
    juce::Array<juce::AlertWindow*> open;
    for (const auto& a : alerts)
        if (a != nullptr)
            open.add (a.getComponent());
    return open;
}

int LookAndFeel::getAlertBoxWindowFlags()
{
    // Only the taskbar flag is set, so the alert's peer gets no other window styles.
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

// Alert text uses fixed sizes independent of menuScale: 17 bold for titles, 15 for messages, 14
// for the rest.
juce::Font LookAndFeel::getAlertWindowTitleFont() { return fonts.get (true, 17.0f); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return fonts.get (false, 15.0f); }
juce::Font LookAndFeel::getAlertWindowFont() { return fonts.get (false, 14.0f); }

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int w, int h, juce::TextEditor&)
{
    g.setColour (palette().keyFill);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor)
{
    const auto& p = palette();
    // hasKeyboardFocus (true) also counts focus held by a child, so the accent outline stays while
    // the editor's inner parts have focus.
    g.setColour (editor.hasKeyboardFocus (true) ? p.accent : p.panelEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 5.0f, 1.2f);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    const auto& p = palette();
    g.fillAll (p.panel);
    g.setColour (p.panelEdge);
    g.drawRect (0, 0, w, h, 1);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutText,
                                     const juce::Drawable*, const Colour*)
{
    const auto& p = palette();
    const float s = menuScale;
    const auto a = area.toFloat();

    if (isSeparator)
    {
        g.setColour (p.separator);
        // A 1-pixel line centred in the separator row, indented 10 × scale on each side.
        g.fillRect (a.getX() + 10.0f * s, a.getY() + (a.getHeight() - 1.0f) / 2.0f,
                    juce::jmax (0.0f, a.getWidth() - 20.0f * s), 1.0f);
        return;
    }

    // The row body, inset 3 × scale horizontally and 1 vertically; a disabled row gets no light
    // fill even when highlighted.
    const Rectangle<float> r (a.getX() + 3.0f * s, a.getY() + 1.0f,
                              juce::jmax (0.0f, a.getWidth() - 6.0f * s), juce::jmax (0.0f, a.getHeight() - 2.0f));
    const bool lightRow = isActive && isHighlighted;
    if (lightRow)
    {
        g.setColour (p.text);
        g.fillRoundedRectangle (r, 4.0f * s);
    }

    // Dark ink on the light highlight, main ink otherwise, and dim at 55 % alpha for disabled
    // items.
    const auto ink = isActive ? (isHighlighted ? p.textOnLight : p.text) : p.textDim.withAlpha (0.55f);

    // A left column 22 × scale wide, or the whole row if narrower, holds the tick dot; the label
    // starts after it.
    const float t = juce::jmin (r.getWidth(), 22.0f * s);
    if (isTicked)
    {
        g.setColour (lightRow ? p.textOnLight : p.accent);
        g.fillEllipse (Rectangle<float> (7.0f * s, 7.0f * s).withCentre ({ r.getX() + t / 2.0f, r.getCentreY() }));
    }

    const float x0 = r.getX() + t;
    float rem = r.getWidth() - t;

    if (hasSubMenu)
    {
        const float gw = juce::jmin (rem, 24.0f * s);
        // The chevron sits in a right gutter of up to 24 × scale; at scale 1 its centre lies 15
        // left of the row's right edge, and the gutter is then taken off the text width.
        const float cx = x0 + rem - gw + juce::jmax (0.0f, gw - 6.0f * s) / 2.0f, cy = r.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (cx - 2.5f * s, cy - 4.5f * s);
        chevron.lineTo (cx + 2.5f * s, cy);
        chevron.lineTo (cx - 2.5f * s, cy + 4.5f * s);
        g.setColour (ink);
        g.strokePath (chevron, juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        rem -= gw;
    }

    g.setColour (ink);
    // Ticked items draw bold; the label keeps 2 × scale margins at both ends and may squeeze to 90
    // % width before it is cut.
    g.setFont (fonts.get (isTicked, 15.0f * s));
    g.drawFittedText (text,
                      juce::roundToInt (x0 + 2.0f * s), juce::roundToInt (r.getY()),
                      juce::roundToInt (juce::jmax (0.0f, juce::jmax (0.0f, rem - 2.0f * s) - 2.0f * s)),
                      juce::roundToInt (r.getHeight()),
                      juce::Justification::centredLeft, 1, 0.9f);

    if (shortcutText.isNotEmpty())
    {
        g.setFont (fonts.get (false, 13.0f * s));
        g.setColour (ink.withMultipliedAlpha (0.7f));
        // The shortcut is right-justified over the label's band, 6 × scale inside each end, at 70
        // % of the ink's alpha, with an ellipsis when too long.
        g.drawText (shortcutText, Rectangle<float> (x0 + 6.0f * s, r.getY(), juce::jmax (0.0f, rem - 12.0f * s), r.getHeight()),
                    juce::Justification::centredRight, true);
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const Rectangle<int>& area, const juce::String& name)
{
    const float s = menuScale;
    g.setColour (palette().textDim);
    g.setFont (fonts.get (true, 11.5f * s, 0.12f));
    // Indented 21 × scale, starting 6 × scale below the top with 2 × scale left at the bottom; the
    // name is shown upper-case.
    const Rectangle<float> r ((float) area.getX() + 21.0f * s, (float) area.getY() + 6.0f * s,
                              juce::jmax (0.0f, (float) area.getWidth() - 21.0f * s),
                              juce::jmax (0.0f, (float) area.getHeight() - 8.0f * s));
    g.drawFittedText (name.toUpperCase(), r.toNearestInt(), juce::Justification::centredLeft, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return fonts.get (false, 15.0f * menuScale);
}

void LookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int w, int h, bool isScrollUpArrow)
{
    const auto& p = palette();
    g.fillAll (p.panel);
    const float cx = (float) w / 2.0f, cy = (float) h / 2.0f;
    // For the up arrow the base lies 2.5 below centre and the apex 2.5 above, so it points up; the
    // down arrow swaps both.
    const float base = isScrollUpArrow ? 2.5f : -2.5f;
    juce::Path triangle;
    triangle.addTriangle (cx - 5.0f, cy + base, cx + 5.0f, cy + base, cx, cy - base);
    g.setColour (p.textDim);
    g.fillPath (triangle);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                             int& idealWidth, int& idealHeight)
{
    const float s = menuScale;
    if (isSeparator)
    {
        // Separators are 9 × scale tall with a fixed ideal width of 50.
        idealWidth = 50;
        idealHeight = juce::roundToInt (9.0f * s);
        return;
    }
    if (standardHeight < 0)
    {
        // A section header: the menu adds half the height and a quarter of the width.
        const auto font = fonts.get (true, 11.5f * s, 0.12f);
        // At scale 1 this is 16, which the menu's half-height addition makes 24; the 0.8 factor
        // likewise cancels the quarter-width addition.
        idealHeight = juce::roundToInt (24.0f * s * 2.0f / 3.0f);
        idealWidth = juce::roundToInt (0.8f * (30.0f * s + jucecompat::stringWidth (font, text.toUpperCase())));
        return;
    }
    idealHeight = juce::roundToInt (28.0f * s);
    // Measured in the bold face because ticked items draw bold, so a label fits either way; 70 ×
    // scale leaves room for the tick column, insets, margins and submenu gutter.
    idealWidth = juce::roundToInt (70.0f * s + jucecompat::stringWidth (fonts.get (true, 15.0f * s), text));
}

int LookAndFeel::getPopupMenuBorderSize()
{
    return juce::roundToInt (6.0f * menuScale);
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    auto font = label.getFont();
    // Only labels still using the default sans-serif face are remapped to the plug-in fonts,
    // keeping boldness and height; an explicit typeface is left as set.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return fonts.get (font.isBold(), font.getHeight());
    return font;
}

juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text) const
{
    const auto& p = palette();
    const int brk = text.indexOfChar ('\n');
    const auto title = brk < 0 ? text : text.substring (0, brk);
    // substring (brk) keeps the line break, so the body starts on its own line; text with no break
    // becomes all title.
    const auto body = brk < 0 ? juce::String() : text.substring (brk);

    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (title, fonts.get (true, 14.0f), p.text);
    if (body.isNotEmpty())
        s.append (body, fonts.get (false, 13.5f), p.textDim);

    juce::TextLayout layout;
    // Lines are wrapped at a width of 320.
    layout.createLayout (s, 320.0f);
    return layout;
}

Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> mouse,
                                              Rectangle<int> parent)
{
    const auto layout = tooltipLayout (text);
    // Padding of 12 on each side horizontally and 8 vertically, matching the insets drawTooltip()
    // draws the text in.
    const int w = (int) std::ceil (layout.getWidth()) + 24;
    const int h = (int) std::ceil (layout.getHeight()) + 16;

    // Opens right of and below the cursor when it is in the parent's left and upper halves, else
    // left of and above it; e.g. in an 800-wide parent a cursor at x 700 puts a 200-wide tooltip
    // at x 488.
    int x = mouse.x <= parent.getCentreX() ? mouse.x + 24 : mouse.x - w - 12;
    int y = mouse.y <= parent.getCentreY() ? mouse.y + 6 : mouse.y - h - 6;
    // Then clamped into the parent with its size capped to the parent, so an oversize tooltip is
    // pinned to the parent's top-left.
    x = juce::jlimit (parent.getX(), parent.getX() + juce::jmax (0, parent.getWidth() - w), x);
    y = juce::jlimit (parent.getY(), parent.getY() + juce::jmax (0, parent.getHeight() - h), y);
    return { x, y, juce::jmin (parent.getWidth(), w), juce::jmin (parent.getHeight(), h) };
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int w, int h)
{
    const auto& p = palette();
    g.setColour (p.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 6.0f);
    g.setColour (p.panelEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 6.0f, 1.0f);
    // The layout is rebuilt from the text rather than stored, so bounds and drawing stay in step.
    tooltipLayout (text).draw (g, { 12.0f, 8.0f, (float) juce::jmax (0, w - 24), (float) juce::jmax (0, h - 16) });
}
} // namespace spark
