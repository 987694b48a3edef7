#pragma once

#include "Manifest.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

namespace quarlin::update
{
    /** The checker's states; checking, downloading and verifying are the busy ones. */
    enum class CheckerState
    {
        idle = 0,
        checking = 1,
        noUpdate = 2,
        offer = 3,
        downloading = 4,
        verifying = 5,
        readyToInstall = 6,
        installerOpen = 7,
        notice = 8
    };

    bool isBusy (CheckerState state) noexcept;

    /** What the card shows in one state. An empty text hides its label or button. */
    struct CardContent
    {
        juce::String title, message;
        bool notesVisible = false;
        juce::String notes;
        bool barVisible = false;
        juce::String primary, secondary;
    };

    /** The card's texts for a state of the checker. */
    CardContent describeCard (CheckerState state, const Release& release, const juce::String& buildVersion,
                              const juce::String& noticeTitle, const juce::String& noticeText);

    /** The card's few colours, kept apart so that the editor can restyle the card
        from its own palette. */
    struct CardStyle
    {
        juce::Colour scrim       { juce::Colours::black.withAlpha (0.55f) };
        juce::Colour panel       { 0xff121214 };
        juce::Colour text        { 0xfff4f4f4 };
        juce::Colour textDim     { 0xffa9abb0 };
        juce::Colour accent      { 0xff9a86ff };
        juce::Colour fieldFill   { 0xff1b1b1d };
        juce::Colour fieldEdge   { 0xff2e2e33 };
        juce::Colour primaryInk  { 0xff000000 };
    };

    /** The update card: a dimming layer over the whole host with a rounded panel in its
        middle. It keeps the keyboard and every click to itself while it shows, so the
        editor behind cannot be used. It only displays; the checker decides. */
    class UpdateCard : public juce::Component
    {
    public:
        /** The progress bar: a percentage while the size is known, a moving stripe
            while it is not. */
        class Bar : public juce::ProgressBar
        {
        public:
            explicit Bar (double& value) : juce::ProgressBar (value) {}
        };

        UpdateCard();
        ~UpdateCard() override;

        void setStyle (const CardStyle& newStyle);
        const CardStyle& getStyle() const noexcept { return style; }

        void setContent (const CardContent& content);

        /** fraction in 0..1, or empty for "unknown" (the bar then moves on its own). */
        void setProgress (std::optional<double> fraction, const juce::String& label);

        std::function<void()> onPrimary, onSecondary, onEscape;

        juce::Rectangle<int> getCardBounds() const noexcept { return card; }
        juce::Label& getTitle() noexcept                    { return title; }
        juce::Label& getMessage() noexcept                  { return message; }
        juce::TextEditor& getNotes() noexcept               { return notes; }
        Bar& getBar() noexcept                              { return bar; }
        juce::Label& getProgressLabel() noexcept            { return progressLabel; }
        juce::TextButton& getPrimary() noexcept             { return primary; }
        juce::TextButton& getSecondary() noexcept           { return secondary; }

        void paint (juce::Graphics&) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress&) override;
        void mouseDown (const juce::MouseEvent&) override {}

        static constexpr int maxWidth = 492;

    private:
        class Text : public juce::Label
        {
        public:
            void paint (juce::Graphics&) override;
            int heightFor (int width) const;
        };

        CardStyle style;
        Text title, message, progressLabel;
        juce::TextEditor notes;
        double barValue = 0.0;
        Bar bar { barValue };
        juce::TextButton primary, secondary;
        juce::Rectangle<int> card;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCard)
    };
}
