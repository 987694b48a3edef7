/*
 * Shows the third-party notices as a modal panel over its parent: a dimmed backdrop, a rounded
 * panel with a title, a read-only monospaced text view and a Close button. The text comes from the
 * loader given to the constructor, or else from the embedded resource. open() builds the two
 * children when they are absent, and dismiss() hides the overlay and frees them later on the
 * message thread. addMenuItem() ties a popup-menu entry to open(). Clicking outside the panel,
 * pressing Escape or pressing Close all lead to dismiss().
 */
#include "NoticesOverlay.h"

#include "QuarlinNoticesData.h"
#include "JuceCompat.h"

namespace quarlinnotices
{
namespace
{
    constexpr const char* noticesFileName = "THIRD-PARTY-NOTICES.txt";
}

// Scans the embedded resources by their original file name. It returns an empty string if no name
// matches or if the resource gives back null.
juce::String Overlay::embeddedText()
{
    for (int i = 0; i < QuarlinNoticesData::namedResourceListSize; ++i)
    {
        if (juce::String (QuarlinNoticesData::originalFilenames[i]) == noticesFileName)
        {
            int size = 0;
            if (const auto* data = QuarlinNoticesData::getNamedResource (QuarlinNoticesData::namedResourceList[i], size))
                return juce::String::fromUTF8 (data, size);
        }
    }
    return {};
}

// An empty loader falls back to the embedded text.
Overlay::Overlay (std::function<juce::String()> loader)
    : loadText (loader ? std::move (loader) : std::function<juce::String()> (&Overlay::embeddedText))
{
    // Keyboard focus lets Escape reach keyPressed. Taking clicks lets mouseDown see clicks outside
    // the panel, so they never reach the editor behind.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

Overlay::~Overlay() = default;

// Each side is clamped and then shrunk by 40, and the panel is centred. For example a width of
// 1000 gives 760 − 40 = 720 at x = 140.
juce::Rectangle<int> Overlay::panelBounds() const
{
    const int w = getWidth(), h = getHeight();
    const int pw = juce::jlimit (240, 760, w) - 40;
    const int ph = juce::jlimit (200, 600, h) - 40;
    return { (w - pw) / 2, (h - ph) / 2, pw, ph };
}

void Overlay::open()
{
    // The children, and a fresh call to loadText, are only made when dismiss has freed them or on
    // the first open.
    if (textView == nullptr)
    {
        textView = std::make_unique<juce::TextEditor>();
        textView->setMultiLine (true, false);
        textView->setReadOnly (true);
        textView->setCaretVisible (false);
        textView->setScrollbarsShown (true);
        textView->setColour (juce::TextEditor::backgroundColourId, field);
        textView->setColour (juce::TextEditor::textColourId, text);
        textView->setColour (juce::TextEditor::outlineColourId, text.withAlpha (0.2f));
        textView->setColour (juce::TextEditor::focusedOutlineColourId, text.withAlpha (0.2f));
        textView->setFont (jucecompat::font (juce::Font::getDefaultMonospacedFontName(), 12.0f));
        textView->setText (loadText(), false);
        textView->moveCaretToTop (false);
        addAndMakeVisible (*textView);

        closeButton = std::make_unique<juce::TextButton> ("Close");
        closeButton->setColour (juce::TextButton::buttonColourId, link);
        closeButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        closeButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        closeButton->onClick = [this] { dismiss(); };
        addAndMakeVisible (*closeButton);
    }

    // The children may have just been created, so they are laid out before showing.
    resized();
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void Overlay::dismiss()
{
    setVisible (false);
    // The children are freed later rather than here, because dismiss runs inside the Close
    // button's onClick. The SafePointer covers the overlay being deleted first, and the visibility
    // check keeps the children if open() ran again before the callback.
    juce::Component::SafePointer<Overlay> safe (this);
    juce::MessageManager::callAsync ([safe] {
        if (safe != nullptr && ! safe->isVisible())
        {
            safe->textView.reset();
            safe->closeButton.reset();
        }
    });
}

void Overlay::paint (juce::Graphics& g)
{
    // Dims the whole overlay, then draws the panel and its title in the panel's top 40 pixels.
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto panel = panelBounds();
    g.setColour (background);
    g.fillRoundedRectangle (panel.toFloat(), 8.0f);
    g.setColour (text);
    g.setFont (jucecompat::font (15.0f, true));
    g.drawText ("Third-party notices", panel.getX() + 16, panel.getY(), panel.getWidth() - 32, 40,
                juce::Justification::centredLeft, true);
}

void Overlay::resized()
{
    // resized can run before open() or after dismiss() has freed the children.
    if (textView == nullptr || closeButton == nullptr)
        return;
    const auto p = panelBounds();
    // The text starts 44 below the panel top and leaves 56 at the bottom for the 28-high button.
    textView->setBounds (p.getX() + 16, p.getY() + 44, p.getWidth() - 32, p.getHeight() - 100);
    closeButton->setBounds (p.getRight() - 112, p.getBottom() - 46, 96, 28);
}

void Overlay::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks on the backdrop close the overlay.
    if (! panelBounds().contains (e.getPosition()))
        dismiss();
}

bool Overlay::keyPressed (const juce::KeyPress& key)
{
    // Only Escape is consumed; other keys go on to other components.
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    return false;
}

void addMenuItem (juce::PopupMenu& menu, Overlay& overlay)
{
    // If the overlay is gone by the time the item is chosen, the entry does nothing.
    juce::Component::SafePointer<Overlay> safe (&overlay);
    menu.addItem (juce::String::fromUTF8 ("Third-party notices\xe2\x80\xa6"), [safe] {
        if (safe != nullptr)
            safe->open();
    });
}
} // namespace quarlinnotices
