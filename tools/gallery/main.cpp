// dravel-gallery: draws every editor widget in each of its states into one PNG.
//
//   dravel-gallery OUTPUT.png [SCALE]     SCALE is 1 (default), 1.5 or 2
#include "NumberText.h"
#include "RenderHarness.h"
#include "editor/kit/ChoiceKeys.h"
#include "editor/kit/Draw.h"
#include "editor/kit/KitKnob.h"
#include "editor/spark/DarkKey.h"
#include "editor/spark/EngageKey.h"
#include "editor/spark/LedMeter.h"
#include "editor/spark/LookAndFeel.h"
#include "editor/spark/Palette.h"
#include "editor/spark/PresetField.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <X11/Xlib.h>

#include <iostream>
#include <memory>

namespace
{
using Cells = std::vector<std::pair<juce::String, juce::Image>>;

// Only the first two typefaces are copied, so the kit widgets draw with the same embedded fonts as
// the editor's own widgets.
sparkkit::KitFonts kitFontsFrom (const spark::Fonts& fonts)
{
    sparkkit::KitFonts kit;
    kit.typefaces[0] = fonts.typefaces[0];
    kit.typefaces[1] = fonts.typefaces[1];
    return kit;
}

/** A knob drawn in a chosen state without a mouse: the painter and layout a live
    knob uses, on the editor's background. */
class KnobStill : public juce::Component
{
public:
    // `fonts` is kept by reference, so the caller's KitFonts must outlive the knob.
    KnobStill (const sparkkit::KitFonts& f, sparkkit::KnobSize s, float d, juce::String name, float p,
               sparkkit::State st, juce::String low = {}, juce::String high = {}, juce::String caption = {})
        : fonts (f), painter (sparkkit::Finish::pearl, s, spark::palette().accent), size (s), diameter (d),
          proportion (p), state (st)
    {
        texts.label = std::move (name);
        // A medium knob labelled Tone shows 200 · 40^p Hz. For example, p = 0.62 gives about 1970
        // HZ and p = 1 gives 8000 HZ. Every other knob shows its proportion in percent.
        texts.value = s == sparkkit::KnobSize::medium && texts.label == "Tone"
                          ? juce::String (juce::roundToInt (200.0f * std::pow (40.0f, p))) + " HZ"
                          : juce::String (juce::roundToInt (p * 100.0f)) + " %";
        texts.low = std::move (low);
        texts.high = std::move (high);
        texts.caption = std::move (caption);
        // Leaves room round the dial for the label, range texts and caption: a 150 px knob makes a
        // 270 × 240 component.
        setSize (juce::roundToInt (d) + 120, juce::roundToInt (d) + 90);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (spark::palette().background);
        // The dial sits 4 px below the centre of the component.
        const juce::Point<float> c ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f + 4.0f);
        painter.draw (g, c, diameter, proportion, state);
        // knobLayout places the texts around the same centre and diameter the painter used, in the
        // same state, so labels line up with the dial.
        for (auto& item : sparkkit::knobLayout (fonts, sparkkit::Finish::pearl, size, c, diameter, texts, state,
                                                painter.accent, sparkkit::KnobPainter::insideInk()))
            item.draw (g);
    }

private:
    const sparkkit::KitFonts& fonts;
    sparkkit::KnobPainter painter;
    sparkkit::KnobSize size;
    float diameter, proportion;
    sparkkit::State state;
    sparkkit::KnobTexts texts;
};

/** A framework element painted by the look-and-feel on the editor's background. */
class Backdrop : public juce::Component
{
public:
    Backdrop (std::function<void (juce::Graphics&)> p, int w, int h) : painter (std::move (p)) { setSize (w, h); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (spark::palette().background);
        painter (g);
    }

private:
    std::function<void (juce::Graphics&)> painter;
};

// Wraps the widget in a holder padded by `pad` on every side and renders that on the editor
// background, so the widget does not touch the image edge. The widget is removed again before the
// holder goes out of scope, leaving it with no parent.
juce::Image renderWithin (juce::Component& c, float scale, int pad = 8)
{
    juce::Component holder;
    holder.setSize (c.getWidth() + 2 * pad, c.getHeight() + 2 * pad);
    holder.addAndMakeVisible (c);
    c.setTopLeftPosition (pad, pad);
    auto image = harness::render (holder, scale, spark::palette().background);
    holder.removeChildComponent (&c);
    return image;
}

void addKnobs (Cells& cells, const sparkkit::KitFonts& kit, float scale)
{
    using sparkkit::KnobSize;
    // Each state sets one flag. The exception is pressed, which also sets hover, as a press only
    // comes while the pointer is over the knob.
    sparkkit::State idle, hover, pressed, disabled, learn, focus;
    hover.hover = true;
    pressed.hover = pressed.pressed = true;
    disabled.disabled = true;
    learn.learn = true;
    focus.focus = true;

    struct Case
    {
        const char* caption;
        float proportion;
        sparkkit::State state;
    };
    const Case cases[] = { { "at 0", 0.0f, idle },          { "at 50 %", 0.5f, idle },
                           { "at 100 %", 1.0f, idle },      { "hovered", 0.62f, hover },
                           { "pressed", 0.62f, pressed },   { "disabled", 0.62f, disabled },
                           { "learning", 0.62f, learn },    { "focused", 0.62f, focus } };

    for (auto& c : cases)
    {
        KnobStill knob (kit, KnobSize::large, 150.0f, "Down", c.proportion, c.state, "OFF", "FULL", "SUB");
        // No background is passed here because KnobStill fills its own.
        cells.push_back ({ juce::String ("large knob ") + c.caption, harness::render (knob, scale) });
    }
    for (auto& c : cases)
    {
        // The label is Tone only when the proportion is over 0.55, that is for the 0.62 cases and
        // for "at 100 %", so those show hertz. The 0 and 50 % cells are labelled Dry and show
        // percent.
        KnobStill knob (kit, KnobSize::medium, 64.0f, c.proportion > 0.55f ? "Tone" : "Dry", c.proportion, c.state);
        cells.push_back ({ juce::String ("medium knob ") + c.caption, harness::render (knob, scale) });
    }

    // The small knob with its own compact layout, as the editor places it. Hover
    // and press need a real mouse, so only the states the owner sets are shown.
    for (auto& c : cases)
    {
        // The hovered and focused cases are skipped, leaving six small-knob cells.
        if (c.state.hover || c.state.focus)
            continue;
        juce::Component holder;
        holder.setSize (120, 80);
        // The knob is centred at (60, 40) in its 120 × 80 holder with a 22 px diameter, and the
        // holder is what gets rendered.
        drvlkit::KitKnob knob (kit, sparkkit::Finish::pearl, KnobSize::small, "Mix", spark::palette().accent,
                               { 60.0f, 40.0f }, 22.0f);
        knob.setRange (0.0, 1.0);
        knob.setValue (c.proportion, juce::dontSendNotification);
        knob.valueText = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
        knob.learning = c.state.learn;
        knob.setEnabled (! c.state.disabled);
        holder.addAndMakeVisible (knob);
        cells.push_back ({ juce::String ("small knob ") + c.caption, harness::render (holder, scale, spark::palette().background) });
    }
}

void addKeys (Cells& cells, const spark::Fonts& fonts, float scale)
{
    const std::pair<const char*, spark::Icon> icons[] = {
        { "Menu", spark::Icon::menu },         { "Save", spark::Icon::save }, { "Previous preset", spark::Icon::previous },
        { "Next preset", spark::Icon::next },  { "Undo", spark::Icon::undo }, { "Redo", spark::Icon::redo },
        { "Settings", spark::Icon::settings }, { "Help", spark::Icon::help }
    };
    // These icon keys are given no text label, only their name and icon.
    for (auto& [name, icon] : icons)
    {
        spark::DarkKey key (fonts, name, icon, {});
        key.setSize (28, 28);
        cells.push_back ({ name, renderWithin (key, scale) });
    }

    struct Look
    {
        const char* caption;
        bool lit, enabled;
        juce::Button::ButtonState state;
    };
    const Look looks[] = { { "unlit", false, true, juce::Button::buttonNormal },
                           { "lit", true, true, juce::Button::buttonNormal },
                           { "hovered", false, true, juce::Button::buttonOver },
                           { "pressed", false, true, juce::Button::buttonDown },
                           { "disabled", false, false, juce::Button::buttonNormal } };
    for (auto& look : looks)
    {
        // A single-letter key is 28 px wide and the three-character "A>B" key is 44 px. Each look
        // therefore gives two key cells and one undo cell, fifteen cells in all.
        for (auto label : { "A", "A>B" })
        {
            spark::DarkKey key (fonts, label, spark::Icon::none, label);
            key.setSize (juce::String (label).length() > 1 ? 44 : 28, 28);
            key.lit = look.lit;
            key.setEnabled (look.enabled);
            key.setState (look.state);
            cells.push_back ({ juce::String ("key ") + label + " " + look.caption, renderWithin (key, scale) });
        }
        spark::DarkKey undo (fonts, "Undo", spark::Icon::undo, {});
        undo.setSize (28, 28);
        undo.setEnabled (look.enabled);
        undo.lit = look.lit;
        undo.setState (look.state);
        cells.push_back ({ juce::String ("undo ") + look.caption, renderWithin (undo, scale) });
    }

    for (auto hovered : { false, true })
    {
        spark::PresetField field (fonts);
        field.setSize (216, 28);
        field.name = "Sub Foundation";
        field.tag = "Factory";
        if (hovered)
            field.setState (juce::Button::buttonOver);
        cells.push_back ({ hovered ? "preset field hovered" : "preset field", renderWithin (field, scale) });
    }
    spark::PresetField longName (fonts);
    longName.setSize (216, 28);
    longName.name = "My very long user preset name for the big room";
    longName.tag = "User";
    cells.push_back ({ "preset field, long name", renderWithin (longName, scale) });

    // `lit` is what tells engaged from bypassed.
    for (auto [caption, lit, state] : { std::tuple { "engaged", true, juce::Button::buttonNormal },
                                        std::tuple { "bypassed", false, juce::Button::buttonNormal },
                                        std::tuple { "bypassed, hovered", false, juce::Button::buttonOver },
                                        std::tuple { "engaged, pressed", true, juce::Button::buttonDown } })
    {
        spark::EngageKey key (fonts);
        key.setSize (136, 40);
        key.lit = lit;
        key.setState (state);
        cells.push_back ({ juce::String ("engage ") + caption, renderWithin (key, scale) });
    }
}

void addMeters (Cells& cells, const spark::Fonts& fonts, float scale)
{
    // The pairs are left and right levels in decibels. Since -100 is passed as the floor,
    // decibelsToGain turns -100 into a gain of 0, showing an empty meter, and 0 dB gives full
    // scale, 1.0.
    for (auto [left, right] : { std::pair { -100.0f, -100.0f }, std::pair { -30.0f, -36.0f },
                                std::pair { -12.0f, -9.5f }, std::pair { 0.0f, -1.0f } })
    {
        spark::LedMeter meter (fonts, "IN");
        meter.setSize (120, 56);
        meter.push (juce::Decibels::decibelsToGain (left, -100.0f), juce::Decibels::decibelsToGain (right, -100.0f), 0.0);
        cells.push_back ({ "meter " + juce::String (left, 0) + " / " + juce::String (right, 0) + " dB",
                           renderWithin (meter, scale) });
    }
}

void addSwitches (Cells& cells, const sparkkit::KitFonts& kit, float scale)
{
    struct Look
    {
        const char* caption;
        // `hovered` is -1 in the looks where no key is hovered. Otherwise it is the index of the
        // hovered choice.
        int selected, hovered;
        bool enabled;
    };
    for (auto look : { Look { "clean", 0, -1, true }, Look { "pedal", 1, -1, true },
                       Look { "clean, pedal hovered", 0, 1, true }, Look { "disabled", 1, -1, false } })
    {
        drvlkit::ChoiceKeys keys (kit, sparkkit::Finish::pearl, "Type", { "CLEAN\nPOLYPHONIC", "PEDAL\nANALOG" },
                                  spark::palette().accent);
        keys.setSize (300, 56);
        keys.selected = look.selected;
        keys.hovered = look.hovered;
        keys.setEnabled (look.enabled);
        cells.push_back ({ juce::String ("type switch ") + look.caption, renderWithin (keys, scale) });
    }
}

void addFrameworkParts (Cells& cells, spark::LookAndFeel& lf, float scale)
{
    struct Row
    {
        juce::String text, shortcut;
        // Rows are filled positionally in this field order. So "Factory presets" is a header,
        // "Init" is ticked, "Sub Foundation" is highlighted, "User presets" has a submenu, `{ {},
        // {}, true }` is a separator and Redo is inactive.
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false, header = false;
    };
    const std::vector<Row> rows = {
        { "Factory presets", {}, false, true, false, false, false, true },
        { "Init", {}, false, true, false, true },
        { "Sub Foundation", {}, false, true, true },
        { "Bright Organ", {} },
        { "User presets", {}, false, true, false, false, true },
        { {}, {}, true },
        { "Undo", "Ctrl+Z" },
        { "Redo", "Ctrl+Shift+Z", false, false },
        { "Check for updates...", {} },
    };

    // All row heights are measured first so the background can be drawn at the menu's full height
    // before any item. `lf` is captured by reference, so menuScale is read at paint time, when
    // each render happens.
    auto menuPainter = [&lf, rows] (juce::Graphics& g)
    {
        const int w = juce::roundToInt (260.0f * lf.menuScale), border = lf.getPopupMenuBorderSize();
        int h = 2 * border;
        std::vector<int> heights;
        for (auto& row : rows)
        {
            int iw = 0, ih = 0;
            lf.getIdealPopupMenuItemSize (row.text, row.separator, row.header ? -1 : 28, iw, ih);
            // Header rows get half as much again as their ideal height, for example 20 px becomes
            // 30 px. Other items ask for the standard 28 px.
            heights.push_back (row.header ? ih + ih / 2 : ih);
            h += heights.back();
        }
        // The saved state undoes the 8 px origin shift once the menu is drawn.
        g.saveState();
        g.setOrigin (8, 8);
        lf.drawPopupMenuBackground (g, w, h);
        int y = border;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            auto& row = rows[i];
            const juce::Rectangle<int> area (0, y, w, heights[i]);
            if (row.header)
                lf.drawPopupMenuSectionHeader (g, area, row.text);
            else
                lf.drawPopupMenuItem (g, area, row.separator, row.active, row.highlighted, row.ticked, row.subMenu,
                                      row.text, row.shortcut, nullptr, nullptr);
            y += heights[i];
        }
        g.restoreState();
    };
    for (float s : { 0.75f, 1.0f, 1.5f })
    {
        lf.menuScale = s;
        // The extra 16 px is the 8 px margin on each side that matches the origin shift in the
        // painter.
        Backdrop menu (menuPainter, juce::roundToInt (260 * s) + 16, juce::roundToInt (262 * s) + 16);
        cells.push_back ({ "popup menu at " + juce::String (s, 2), harness::render (menu, scale) });
    }
    // Resets the scale so the tooltip and alert windows below draw at 1.0.
    lf.menuScale = 1.0f;

    const juce::String tip ("DOWN\nThe copy an octave under your sound. In PEDAL it also brings in two octaves under, "
                            "at half. The whole sound stays at your track's loudness. 0 to 100 %.");
    // The tooltip is laid out at (10, 10) within a 960 × 600 area. Only its width and height are
    // used, to size the backdrop and the drawing.
    const auto bounds = lf.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 960, 600 });
    Backdrop tooltip ([&lf, tip, bounds] (juce::Graphics& g)
                      {
                          g.setOrigin (8, 8);
                          lf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
                      },
                      bounds.getWidth() + 16, bounds.getHeight() + 16);
    cells.push_back ({ "tooltip", harness::render (tooltip, scale) });

    // The real alert windows the editor opens: made by the look-and-feel, as
    // AlertWindow::showAsync makes them, and drawn here instead of on the desktop.
    struct AlertCase { const char* caption; const char* title; const char* message; juce::StringArray buttons; };
    const AlertCase alerts[] = {
        { "alert: preset error", "The preset was not loaded",
          "The file \"Wide Sub.dravelpreset\" is not a Pennock Dravel preset. Nothing was changed.", { "OK" } },
        { "alert: about", "Pennock Dravel", "Version 1.0.0\nQuarlin\nhttps://www.quarlin.com", { "OK" } },
        { "alert: question", "Replace the file?",
          "\"Wide Sub.dravelpreset\" already exists. Replacing it overwrites its contents.", { "Replace", "Cancel" } },
    };
    for (const auto& a : alerts)
    {
        // StringArray returns an empty string for an index out of range, so a one-button alert
        // passes an empty second button. The last count decides how many buttons are actually
        // added.
        std::unique_ptr<juce::AlertWindow> window (lf.createAlertWindow (a.title, a.message, a.buttons[0], a.buttons[1], {},
                                                                         juce::MessageBoxIconType::NoIcon,
                                                                         a.buttons.size(), nullptr));
        // The window is taken off the desktop so it is only rendered into the image and never
        // shown on screen.
        window->removeFromDesktop();
        cells.push_back ({ a.caption, renderWithin (*window, scale) });
    }
}

/** Every widget where the editor places it on its 960 x 600 canvas (without the
    scene art), for judging the whole. */
juce::Image editorMock (const spark::Fonts& fonts, const sparkkit::KitFonts& kit, float scale)
{
    juce::Component canvas;
    canvas.setSize (960, 600);
    // Owns every placed widget until the render. It is declared after `canvas`, so it is destroyed
    // first and the widgets leave the canvas before it goes.
    std::vector<std::unique_ptr<juce::Component>> parts;
    auto place = [&] (std::unique_ptr<juce::Component> c)
    {
        canvas.addAndMakeVisible (*c);
        parts.push_back (std::move (c));
    };
    // All top-bar keys sit at y = 6 and are 28 px high. Only the x position, width and lit flag
    // differ.
    auto key = [&] (const char* name, spark::Icon icon, const char* label, int x, int w, bool lit = false)
    {
        auto k = std::make_unique<spark::DarkKey> (fonts, name, icon, label);
        k->setBounds (x, 6, w, 28);
        k->lit = lit;
        place (std::move (k));
    };
    key ("Menu", spark::Icon::menu, "", 240, 28);
    key ("Save", spark::Icon::save, "", 272, 28);
    auto field = std::make_unique<spark::PresetField> (fonts);
    field->name = "Sub Foundation";
    field->tag = "Factory";
    field->setBounds (304, 6, 216, 28);
    place (std::move (field));
    key ("Previous preset", spark::Icon::previous, "", 524, 28);
    key ("Next preset", spark::Icon::next, "", 556, 28);
    // Only A is lit, marking it as the selected slot.
    key ("A", spark::Icon::none, "A", 684, 28, true);
    key ("B", spark::Icon::none, "B", 716, 28);
    key ("A>B", spark::Icon::none, "A>B", 748, 44);
    key ("Undo", spark::Icon::undo, "", 804, 28);
    key ("Redo", spark::Icon::redo, "", 836, 28);
    key ("Settings", spark::Icon::settings, "", 876, 28);
    key ("Help", spark::Icon::help, "", 908, 28);

    auto percent = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    struct KnobPlace { const char* name; sparkkit::KnobSize size; float d; juce::Point<float> c; double value; const char* caption; };
    // Each knob's centre and diameter are given in canvas coordinates to KitKnob, together with
    // its starting value.
    for (auto k : { KnobPlace { "Down", sparkkit::KnobSize::large, 150.0f, { 168.0f, 318.0f }, 0.72, "Sub" },
                    KnobPlace { "Up", sparkkit::KnobSize::large, 150.0f, { 792.0f, 318.0f }, 0.35, "Shimmer" },
                    KnobPlace { "Dry", sparkkit::KnobSize::medium, 64.0f, { 168.0f, 484.0f }, 0.8, "" },
                    KnobPlace { "Tone", sparkkit::KnobSize::medium, 64.0f, { 480.0f, 452.0f }, 0.55, "" },
                    KnobPlace { "Grit", sparkkit::KnobSize::medium, 64.0f, { 792.0f, 484.0f }, 0.2, "Edge" },
                    KnobPlace { "Mix", sparkkit::KnobSize::small, 22.0f, { 178.0f, 572.0f }, 1.0, "" } })
    {
        auto knob = std::make_unique<drvlkit::KitKnob> (kit, sparkkit::Finish::pearl, k.size, k.name,
                                                        spark::palette().accent, k.c, k.d);
        knob->setRange (0.0, 1.0);
        knob->setValue (k.value, juce::dontSendNotification);
        if (juce::String (k.name) == "Tone")
            knob->valueText = [] (double v)
            {
                // Uses the same 200 · 40^v curve as the stills, but switches to kilohertz with one
                // decimal from 1000 Hz up. For example, v = 0.55 gives about 1521 Hz, shown as
                // "1.5 KHZ".
                const double hz = 200.0 * std::pow (40.0, v);
                return hz >= 1000.0 ? juce::String (hz / 1000.0, 1) + " KHZ" : juce::String (juce::roundToInt (hz)) + " HZ";
            };
        else
            knob->valueText = percent;
        if (juce::String (k.caption).isNotEmpty())
        {
            const juce::String caption (k.caption);
            // The caption is fixed, whatever the knob's value.
            knob->captionText = [caption] (double) { return caption; };
        }
        // Only the large knobs show the OFF and FULL range ends.
        if (k.size == sparkkit::KnobSize::large)
        {
            knob->texts.low = "OFF";
            knob->texts.high = "FULL";
        }
        place (std::move (knob));
    }

    auto type = std::make_unique<drvlkit::ChoiceKeys> (kit, sparkkit::Finish::pearl, "Type",
                                                       juce::StringArray { "CLEAN\nPOLYPHONIC", "PEDAL\nANALOG" },
                                                       spark::palette().accent);
    type->setBounds (330, 174, 300, 56);
    place (std::move (type));

    auto meterIn = std::make_unique<spark::LedMeter> (fonts, "IN");
    meterIn->setBounds (24, 544, 120, 56);
    // These are linear gains, not decibels, passed the same way as the meter cells, with 0.0 as
    // the last argument.
    meterIn->push (0.25f, 0.2f, 0.0);
    auto meterOut = std::make_unique<spark::LedMeter> (fonts, "OUT");
    meterOut->setBounds (212, 544, 120, 56);
    meterOut->push (0.7f, 0.9f, 0.0);
    place (std::move (meterIn));
    place (std::move (meterOut));

    auto engage = std::make_unique<spark::EngageKey> (fonts);
    engage->setBounds (800, 552, 136, 40);
    place (std::move (engage));

    // The canvas is rendered on the editor background, so the gaps between widgets show plain
    // background rather than the scene art.
    return harness::render (canvas, scale, spark::palette().background);
}
} // namespace

namespace
{
// Not a JUCE application, so no X error handler of JUCE's: without this, Xlib's
// default one ends the program on the first failed request (a window-manager
// property missing under Xvfb when an alert window is made).
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char* argv[])
{
    // Installed before the JUCE GUI start-up so that it is in place for every X request from then
    // on.
    XSetErrorHandler (ignoreXError);
    juce::ScopedJuceInitialiser_GUI juce;
    // An option ("--help") is never taken for a file name.
    if (argc < 2 || argc > 3 || argv[1][0] == '-')
    {
        const bool help = argc == 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h");
        (help ? std::cout : std::cerr) << "usage: dravel-gallery OUTPUT.png [SCALE]\n  SCALE is a number from 0.5 to 4 (default 1)\n";
        return help ? 0 : 2;
    }
    float scale = 1.0f;
    if (argc == 3)
    {
        const juce::String arg (argv[2]);
        scale = (float) drvl::readDouble (arg);
        // Anything other than digits and dots is rejected, such as "-1" or "2e0", as is any value
        // outside 0.5 to 4.
        if (! arg.containsOnly ("0123456789.") || scale < 0.5f || scale > 4.0f)
        {
            std::cerr << "dravel-gallery: the scale \"" << argv[2] << "\" is not a number from 0.5 to 4.\n";
            return 2;
        }
    }

    const auto fonts = spark::Fonts::embedded();
    const auto kit = kitFontsFrom (fonts);
    spark::LookAndFeel lf (fonts);
    // Made the default so that widgets with no look-and-feel of their own, including the alert
    // windows, draw in the editor's style. It is cleared at 720, before `lf` is destroyed, so the
    // default never points at a dead object.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);

    Cells cells;
    cells.push_back ({ "editor", editorMock (fonts, kit, scale) });
    addKnobs (cells, kit, scale);
    addKeys (cells, fonts, scale);
    addMeters (cells, fonts, scale);
    addSwitches (cells, kit, scale);
    addFrameworkParts (cells, lf, scale);

    // The whole canvas comes first, above the grid of single widgets.
    auto header = cells.front().second;
    cells.erase (cells.begin());
    // The sheet is 1600 px wide at scale 1 and grows with the scale. Its background matches the
    // fill of the final image.
    const auto grid = harness::sheet (cells, juce::roundToInt (1600 * scale), juce::Colour (0xff0b0b0d), spark::palette().textDim);
    // There is a 16 px margin left and right of the header, 16 px above it and a 16 px gap below
    // it before the grid. The width is whichever of grid and padded header is wider.
    juce::Image out (juce::Image::ARGB, juce::jmax (grid.getWidth(), header.getWidth() + 32),
                     grid.getHeight() + header.getHeight() + 32, true);
    {
        // Graphics lives in its own scope so drawing is finished before the image is written.
        juce::Graphics g (out);
        g.fillAll (juce::Colour (0xff0b0b0d));
        g.drawImageAt (header, 16, 16);
        g.drawImageAt (grid, 0, header.getHeight() + 32);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // The path is read as UTF-8 so non-ASCII names are kept, and a relative path is taken from the
    // working directory.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! harness::writePng (out, file))
    {
        std::cerr << "dravel-gallery: cannot write \"" << file.getFullPathName() << "\".\n";
        // A failed write exits with 1, which tells it apart from a usage error's 2.
        return 1;
    }
    std::cout << "wrote \"" << file.getFullPathName() << "\" (" << out.getWidth() << " x " << out.getHeight() << ")\n";
    return 0;
}
