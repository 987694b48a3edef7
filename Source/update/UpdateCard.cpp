/*
 * Draws the update checker's card over a scrim and turns each checker state into its words and
 * buttons. describeCard maps a state and release to a CardContent; setContent shows only the parts
 * that have text and then lays them out again, because resized measures the wrapped text to size
 * the card. setProgress feeds the bar between content changes, and clicks and Escape leave through
 * the onPrimary, onSecondary and onEscape callbacks.
 */
#include "UpdateCard.h"
#include "JuceCompat.h"

namespace quarlin::update
{
    // Checking, downloading and verifying are the states with work in flight; every other state
    // counts as not busy.
    bool isBusy (CheckerState state) noexcept
    {
        return state == CheckerState::checking || state == CheckerState::downloading
            || state == CheckerState::verifying;
    }

    CardContent describeCard (CheckerState state, const Release& release, const juce::String& buildVersion,
                              const juce::String& noticeTitle, const juce::String& noticeText)
    {
        // U+2026 is the single ellipsis character, built from its code point.
        const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
        // A release with no name falls back to a generic phrase so that the messages still read.
        const auto name = release.name.isNotEmpty() ? release.name : juce::String ("this plug-in");
        const auto version = release.version.toString();

        CardContent c;

        switch (state)
        {
            // Idle leaves every field empty, so setContent hides every part of the card.
            case CheckerState::idle:
                break;

            case CheckerState::checking:
                c.title = "Checking for updates" + ellipsis;
                c.message = "Asking the Quarlin update server for the latest version.";
                c.secondary = "Cancel";
                break;

            case CheckerState::noUpdate:
                c.title = "You're up to date (" + buildVersion + ")";
                c.message = "There is no newer version of " + name + ".";
                c.primary = "OK";
                break;

            case CheckerState::offer:
                c.title = "Version " + version + " is available";
                c.message = "You have " + buildVersion + ". What's new:";
                c.notesVisible = true;
                c.notes = release.notes.isNotEmpty() ? release.notes : juce::String ("(No release notes.)");
                c.primary = "Download and install";
                c.secondary = "Later";
                break;

            case CheckerState::downloading:
                c.title = "Downloading " + name + " " + version + ellipsis;
                c.message = "You can keep working while it downloads.";
                c.barVisible = true;
                c.secondary = "Cancel";
                break;

            case CheckerState::verifying:
                c.title = "Checking the download" + ellipsis;
                c.message = "Making sure it is exactly the signed release.";
                c.barVisible = true;
                break;

            case CheckerState::readyToInstall:
                c.title = "Close your DAW to finish";
                c.message = "The installer opens next. Save your session and quit your DAW (and any other app using "
                          + name + ") before you click Install -- a plug-in that is in use cannot be replaced.";
                c.primary = "Open the installer";
                c.secondary = "Later";
                break;

            case CheckerState::installerOpen:
                c.title = "The installer is open";
                c.message = "Save your work, close your DAW, then follow the installer's steps. " + name + " "
                          + version + " is ready the next time you open your DAW.";
                c.primary = "OK";
                break;

            // Title and text come from the caller; only the two buttons are fixed.
            case CheckerState::notice:
                c.title = noticeTitle;
                c.message = noticeText;
                c.primary = "Open download page";
                c.secondary = "Close";
                break;
        }

        return c;
    }

    //==============================================================================
    int UpdateCard::Text::heightFor (int width) const
    {
        // Empty text takes no height, so a hidden label collapses in resized.
        if (getText().isEmpty())
            return 0;

        juce::AttributedString s (getText());
        s.setFont (getFont());
        s.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        // The width is at least 1 so a card shrunk to nothing still gets a layout; 4 pixels go on
        // top of the rounded-up height.
        layout.createLayout (s, (float) juce::jmax (1, width));
        return (int) std::ceil (layout.getHeight()) + 4;
    }

    // Wrapped exactly as heightFor measured it, never squeezed.
    void UpdateCard::Text::paint (juce::Graphics& g)
    {
        juce::AttributedString s (getText());
        s.setFont (getFont());
        s.setColour (findColour (juce::Label::textColourId));
        s.setWordWrap (juce::AttributedString::byWord);
        s.setJustification (getJustificationType());
        juce::TextLayout layout;
        // Laid out at the label's own width, which resized set to the width heightFor measured, so
        // the lines break in the same places.
        layout.createLayout (s, (float) getWidth());
        layout.draw (g, getLocalBounds().toFloat());
    }

    namespace
    {
        void setScrollBarColours (juce::Component& c, juce::Colour thumb)
        {
            // Scroll bars are found by type anywhere beneath the component, at any depth.
            if (auto* bar = dynamic_cast<juce::ScrollBar*> (&c))
                bar->setColour (juce::ScrollBar::thumbColourId, thumb);

            for (auto* child : c.getChildren())
                setScrollBarColours (*child, thumb);
        }
    }

    UpdateCard::UpdateCard()
    {
        setWantsKeyboardFocus (true);
        // Clicks anywhere on the component are caught, so nothing behind the card receives them.
        setInterceptsMouseClicks (true, true);

        title.setFont (jucecompat::font (19.0f, true));
        message.setFont (jucecompat::font (14.5f));
        progressLabel.setFont (jucecompat::font (13.0f));
        title.setJustificationType (juce::Justification::topLeft);
        message.setJustificationType (juce::Justification::topLeft);
        progressLabel.setJustificationType (juce::Justification::centredLeft);

        notes.setMultiLine (true, true);
        notes.setReadOnly (true);
        notes.setScrollbarsShown (true);
        notes.setCaretVisible (false);
        notes.setFont (jucecompat::font (14.0f));

        primary.setComponentID ("primary");
        secondary.setComponentID ("secondary");

        for (auto* b : { &primary, &secondary })
        {
            b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            b->setWantsKeyboardFocus (true);
        }

        // Either callback may be left unset; a click then does nothing.
        primary.onClick   = [this] { if (onPrimary != nullptr) onPrimary(); };
        secondary.onClick = [this] { if (onSecondary != nullptr) onSecondary(); };

        // Every part starts hidden; setContent decides which ones show.
        for (auto* c : std::initializer_list<juce::Component*> { &title, &message, &notes, &bar, &progressLabel, &primary, &secondary })
            addChildComponent (c);

        // Applies the current style's colours once all the children exist.
        setStyle (style);
    }

    UpdateCard::~UpdateCard() = default;

    void UpdateCard::setStyle (const CardStyle& newStyle)
    {
        style = newStyle;

        title.setColour (juce::Label::textColourId, style.text);
        message.setColour (juce::Label::textColourId, style.textDim);
        progressLabel.setColour (juce::Label::textColourId, style.textDim);

        notes.setColour (juce::TextEditor::backgroundColourId, style.fieldFill);
        notes.setColour (juce::TextEditor::textColourId, style.text);
        notes.setColour (juce::TextEditor::outlineColourId, style.fieldEdge);
        notes.setColour (juce::TextEditor::focusedOutlineColourId, style.accent);
        // Text already in the editor keeps its old colour unless recoloured, so it is recoloured
        // along with the default.
        notes.applyColourToAllText (style.text);
        // The thumb is the dim text colour at half opacity.
        setScrollBarColours (notes, style.textDim.withAlpha (0.5f));

        bar.setColour (juce::ProgressBar::backgroundColourId, style.fieldFill);
        bar.setColour (juce::ProgressBar::foregroundColourId, style.accent);

        secondary.setColour (juce::TextButton::buttonColourId, style.fieldFill);
        secondary.setColour (juce::TextButton::textColourOffId, style.text);
        primary.setColour (juce::TextButton::buttonColourId, style.text);
        // The primary button is inverted: the text colour fills it and primaryInk draws its label.
        primary.setColour (juce::TextButton::textColourOffId, style.primaryInk);

        for (auto* b : { &primary, &secondary })
            b->setColour (juce::ComboBox::outlineColourId, style.fieldEdge);

        repaint();
    }

    void UpdateCard::setContent (const CardContent& content)
    {
        auto show = [] (juce::Label& label, const juce::String& text)
        {
            label.setText (text, juce::dontSendNotification);
            // A label with empty text is hidden, which makes resized give it no height.
            label.setVisible (text.isNotEmpty());
        };

        show (title, content.title);
        show (message, content.message);

        notes.setText (content.notes, false);
        // Recoloured after every setText so the notes always use the style's text colour.
        notes.applyColourToAllText (style.text);
        notes.setVisible (content.notesVisible);
        // New notes are shown from the top, not where the previous text was scrolled.
        notes.moveCaretToTop (false);

        bar.setVisible (content.barVisible);
        // The progress label shows only with the bar, and only once setProgress has given it text.
        progressLabel.setVisible (content.barVisible && progressLabel.getText().isNotEmpty());

        primary.setButtonText (content.primary);
        primary.setVisible (content.primary.isNotEmpty());
        secondary.setButtonText (content.secondary);
        secondary.setVisible (content.secondary.isNotEmpty());

        // Laid out at once, since visibility and text decide every height.
        resized();
        repaint();
    }

    void UpdateCard::setProgress (std::optional<double> fraction, const juce::String& label)
    {
        // A missing fraction is stored as -1.0; a present one is clamped into 0 to 1, so 1.7
        // becomes 1.0.
        barValue = fraction.has_value() ? juce::jlimit (0.0, 1.0, *fraction) : -1.0;
        progressLabel.setText (label, juce::dontSendNotification);
        progressLabel.setVisible (bar.isVisible() && label.isNotEmpty());
        bar.repaint();
    }

    void UpdateCard::paint (juce::Graphics& g)
    {
        // The scrim fills the whole component before the card is drawn on top.
        g.fillAll (style.scrim);

        // card stays empty until resized has run, so only the scrim shows before then.
        if (card.isEmpty())
            return;

        const auto r = card.toFloat();
        g.setColour (style.panel);
        g.fillRoundedRectangle (r, 10.0f);
        g.setColour (style.panel.contrasting (0.18f));
        // Half a pixel in, so the one-pixel edge falls on whole pixels.
        g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);
    }

    void UpdateCard::resized()
    {
        const auto w = getWidth(), h = getHeight();
        // Example: with a at 500 (width or maxWidth, whichever is smaller) the card is 468 wide,
        // leaving 16 on each side, and the text gets 424, leaving 22 of padding on each side
        // inside the card.
        const auto a = juce::jmin (w, maxWidth);
        const auto cardWidth = juce::jmax (0, a - 32);
        const auto tw = juce::jmax (0, a - 76);

        const auto th = title.isVisible() ? title.heightFor (tw) : 0;
        const auto mh = message.isVisible() ? message.heightFor (tw) : 0;
        const auto anyButton = primary.isVisible() || secondary.isVisible();

        // Height needed: title, an 8-pixel gap and the message, 54 for a button row, 56 for bar
        // and label (14+18+6+18), and 44 for the top and bottom padding.
        auto m = (mh > 0 ? th + mh + 8 : th) + (anyButton ? 54 : 0) + (bar.isVisible() ? 56 : 0) + 44;
        const auto room = h - 32;
        auto notesHeight = 0;

        if (notes.isVisible())
        {
            // Notes get the room that is left, at most 150 less a 10-pixel gap, and 48 when under
            // 58 remain; e.g. room 400 and m 200 give min(200, 150) - 10 = 140, and m grows by
            // 150.
            notesHeight = room - m >= 58 ? juce::jmin (room - m, 150) - 10 : 48;
            m += notesHeight + 10;
        }

        // Clamped to the room, so on a short host the card cuts off its lower parts rather than
        // leave the component.
        m = juce::jmax (0, juce::jmin (m, room));
        // Centred in the component; room is the height less 32, a 16-pixel margin above and below.
        card = juce::Rectangle<int> (cardWidth, m).withCentre (getLocalBounds().getCentre());

        // The content area starts 22 pixels in from the card's left and top and is tw wide.
        auto inside = juce::Rectangle<int> (card.getX() + 22, card.getY() + 22, tw, juce::jmax (0, card.getHeight() - 44));

        title.setBounds (inside.removeFromTop (th));

        if (mh > 0)
        {
            inside.removeFromTop (8);
            message.setBounds (inside.removeFromTop (mh));
        }

        if (notes.isVisible())
        {
            inside.removeFromTop (10);
            notes.setBounds (inside.removeFromTop (notesHeight));
        }

        // Bar and label always take their full rows, whether or not the label has text.
        if (bar.isVisible())
        {
            inside.removeFromTop (14);
            bar.setBounds (inside.removeFromTop (18));
            inside.removeFromTop (6);
            progressLabel.setBounds (inside.removeFromTop (18));
        }

        // Buttons sit right-aligned on the bottom row; on a host too narrow for their
        // best widths they share the row instead of leaving the card.
        juce::Array<juce::TextButton*> shown;
        int wanted = 0;

        for (auto* b : { &primary, &secondary })
        {
            if (b->isVisible())
            {
                shown.add (b);
                wanted += juce::jmax (96, b->getBestWidthForHeight (34) + 24);
            }
        }

        const auto gaps = juce::jmax (0, shown.size() - 1) * 10;
        // Scales only when the best widths plus gaps exceed tw; e.g. buttons wanting 150 and 120
        // with tw 200 give (200 - 10) / 270, about 0.70.
        const auto scale = wanted + gaps > tw && wanted > 0 ? (double) juce::jmax (0, tw - gaps) / wanted : 1.0;
        auto right = card.getRight() - 22;
        const auto rowTop = card.getBottom() - 22 - 34;

        // Placed right to left, so primary, when shown, sits at the right edge and secondary to
        // its left.
        for (auto* b : shown)
        {
            // The same best width as in the first pass, times scale, so the widths plus gaps fit
            // within tw.
            const auto bw = (int) (juce::jmax (96, b->getBestWidthForHeight (34) + 24) * scale);
            b->setBounds (right - bw, rowTop, bw, 34);
            right -= bw + 10;
        }
    }

    bool UpdateCard::keyPressed (const juce::KeyPress& key)
    {
        if (key == juce::KeyPress::escapeKey && onEscape != nullptr)
            onEscape();

        return true;   // the editor behind gets no keys while the card shows
    }
}
