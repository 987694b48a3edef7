#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The third-party notices, shown inside the editor over a dimmed backdrop. The
    text view exists only while the overlay is open, so the notices are not kept
    in memory otherwise. */
namespace quarlinnotices
{
class Overlay : public juce::Component
{
public:
    /** The notices text loader; the default reads the embedded notices resource. */
    explicit Overlay (std::function<juce::String()> loadText = {});
    ~Overlay() override;

    juce::Colour background { 0xff1c1e22 };
    juce::Colour text { 0xffe8e8e8 };
    juce::Colour link { 0xff3a78f2 };
    juce::Colour field { 0xff121417 };

    void open();
    void dismiss();

    /** The centred panel, in the overlay's coordinates. */
    juce::Rectangle<int> panelBounds() const;

    juce::TextEditor* getTextView() const noexcept { return textView.get(); }
    juce::TextButton* getCloseButton() const noexcept { return closeButton.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The embedded notices text (empty when the resource is missing). */
    static juce::String embeddedText();

private:
    std::function<juce::String()> loadText;
    std::unique_ptr<juce::TextEditor> textView;
    std::unique_ptr<juce::TextButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

/** Adds "Third-party notices…" to a menu; choosing it opens the overlay if it still exists. */
void addMenuItem (juce::PopupMenu&, Overlay&);
} // namespace quarlinnotices
