/*
 * The plug-in's editor: a design-sized content component holds the knobs, header keys, type
 * switch, meters and engage key, and resized() scales it as a whole with a transform, so every
 * child keeps its bounds in design coordinates. Host-facing actions go through a Services bundle:
 * clock, meter reading, display queries, dialogs, file choosing, preset folder. A caller may fill
 * any of these, and defaultServices supplies the rest. A timer feeds the meters, the leaf and logo
 * glow, and refreshAll, which polls processor state and repaints only what changed; the timer
 * slows when the output has been quiet. Menus run asynchronously behind SafePointer guards, and
 * their item ids encode the chosen action.
 */
#include "SparkEditor.h"

#include "PluginProcessor.h"
#include "PresetFile.h"
#include "Presets.h"
#include "spark/Palette.h"
#include "update/Endpoints.h"

#include <cmath>
#include "JuceCompat.h"

namespace
{
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// One knob's layout and texts; id is looked up as a parameter id by makeKnob, and centre and
// diameter are in design coordinates.
struct KnobSpec
{
    const char* id;
    const char* label;
    sparkkit::KnobSize size;
    float diameter;
    juce::Point<float> centre;
    const char* tooltip;
};

// Each entry becomes one knob through makeKnob, in this order; every id must exist in the
// processor's parameter tree, since makeKnob asserts the lookup and then dereferences it.
const KnobSpec knobSpecs[] = {
    { "down", "Down", sparkkit::KnobSize::large, 150.0f, { 168.0f, 318.0f },
      "DOWN\nThe copy an octave under your sound. In PEDAL it also brings in two octaves under, at half. The whole sound stays at your track's loudness. 0 to 100 %." },
    { "up", "Up", sparkkit::KnobSize::large, 150.0f, { 792.0f, 318.0f },
      "UP\nThe copy an octave over your sound: clean and bright in CLEAN, ringing and metallic in PEDAL. 0 to 100 %." },
    { "dry", "Dry", sparkkit::KnobSize::medium, 64.0f, { 168.0f, 484.0f },
      "DRY\nYour own sound under the octaves. Turn it down to hear the octaves alone. 0 to 100 %." },
    { "tone", "Tone", sparkkit::KnobSize::medium, 64.0f, { 480.0f, 452.0f },
      "TONE\nHow dark or bright the octaves are: low for a round sub, high for a full copy. 200 Hz to 8 kHz." },
    { "grit", "Grit", sparkkit::KnobSize::medium, 64.0f, { 792.0f, 484.0f },
      "GRIT\nPEDAL only: fuzz on the octave up, from edge to a full sixties fuzz. 0 to 100 %." },
    { "mix", "Mix", sparkkit::KnobSize::small, 22.0f, { 178.0f, 572.0f },
      "MIX\nThe effect against your dry track. 0 to 100 %." },
};

// One header key; name is both the component name, which keyNamed searches, and the string
// headerKeyClicked dispatches on; y and height are fixed at 6 and 28 in the constructor.
struct KeySpec
{
    const char* name;
    spark::Icon icon;
    const char* label;
    int x, width;
    const char* tooltip;
};

// Names here must match the strings tested in headerKeyClicked; a name it does not test only
// triggers refreshKeys.
const KeySpec keySpecs[] = {
    { "Menu", spark::Icon::menu, "", 240, 28, "MENU\nPresets, reset to default, save and load preset files, check for updates." },
    { "Save", spark::Icon::save, "", 272, 28, "SAVE\nSave these settings as a preset file." },
    { "Previous preset", spark::Icon::previous, "", 524, 28, "PREVIOUS PRESET" },
    { "Next preset", spark::Icon::next, "", 556, 28, "NEXT PRESET" },
    { "A", spark::Icon::none, "A", 684, 28, "A\nEdit settings A." },
    { "B", spark::Icon::none, "B", 716, 28, "B\nEdit settings B." },
    { "A>B", spark::Icon::none, "A>B", 748, 44, "A>B\nOn A: copy A to B. On B: copy A over these settings." },
    { "Undo", spark::Icon::undo, "", 804, 28, "UNDO\nCtrl+Z" },
    { "Redo", spark::Icon::redo, "", 836, 28, "REDO\nCtrl+Shift+Z or Ctrl+Y" },
    { "Settings", spark::Icon::settings, "", 876, 28,
      "SETTINGS\nWindow size, MIDI mappings, third-party notices and about." },
    { "Help", spark::Icon::help, "", 908, 28, "HELP\nOpens the manual." },
};

// Maps a 0..1 value to whole percent: 0.456 gives nearbyint(45.6) = 46, so "46 %".
juce::String percentText (double v) { return juce::String ((int) std::nearbyint (v * 100.0)) + " %"; }

// Linear amplitude to decibels with a floor of -100 dB, which zero or negative input also gets;
// 0.1 gives -20 dB.
float decibels (float x) { return x > 0.0f ? juce::jmax (20.0f * std::log10 (x), -100.0f) : -100.0f; }

/** The letter a shortcut names, in lower case, or 0. The key code carries it on every
    platform; the text character does not: with Ctrl held, X11 gives the control
    character (Ctrl+Z is 0x1A), and Shift makes it upper case. The text character is
    used only when the key code is not a letter. */
juce::juce_wchar shortcutLetter (const juce::KeyPress& key)
{
    // Only ASCII letters count, so a key code outside A to Z falls through to the text character.
    auto isLetter = [] (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto code = (juce::juce_wchar) key.getKeyCode();
    if (isLetter (code))
        return juce::CharacterFunctions::toLowerCase (code);
    const auto text = key.getTextCharacter();
    if (isLetter (text))
        return juce::CharacterFunctions::toLowerCase (text);
    if (text >= 1 && text <= 26)            // a control character: Ctrl+A is 1, Ctrl+Z is 26
        return (juce::juce_wchar) ('a' + text - 1);
    // Neither the key code nor the character names a letter, so no shortcut matches.
    return 0;
}

// Relies on the default round-to-nearest mode of nearbyint, where halves go to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven (double x) { return (int) std::nearbyint (x); }

/** The display a component is on (or would be on), or the main display. */
const juce::Displays::Display* displayFor (const juce::Component& c)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // A hidden component has no useful screen bounds, so a 1x1 rectangle at the screen origin
    // stands in and picks the display covering it.
    const auto area = c.isShowing() ? c.getScreenBounds() : juce::Rectangle<int> (0, 0, 1, 1);
    for (const auto& d : displays.displays)
        if (d.totalArea.intersects (area))
            return &d;
    // May be null when no display is known; both callers in defaultServices check for that.
    return displays.getPrimaryDisplay();
}
} // namespace

//==============================================================================
SparkEditor::Services SparkEditor::defaultServices (SparkEditor& editor)
{
    // The lambdas capture the editor by reference, so these services are valid only while that
    // editor lives; the constructor copies them into its own services.
    Services s;
    s.clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // Called once per timer tick; the brace order has to follow the member order of Levels.
    s.takeLevels = [&editor] {
        auto& e = editor.processor.getEngine();
        using E = drvl::OctaveEngine;
        return Levels { e.takeMeter (E::inputLeft), e.takeMeter (E::inputRight), e.takeMeter (E::outputLeft),
                        e.takeMeter (E::outputRight), e.takeMeter (E::downLevel), e.takeMeter (E::upLevel) };
    };
    s.displayScale = [&editor] {
        const auto* d = displayFor (editor);
        // No display found means a scale of 1.0, which intervalFor then treats as an unscaled
        // screen.
        return d != nullptr ? d->scale : 1.0;
    };
    s.userArea = [&editor] {
        const auto* d = displayFor (editor);
        // An empty rectangle here makes sizeFits accept every scale.
        return d != nullptr ? d->userArea : juce::Rectangle<int>();
    };
    s.showMessage = [&editor] (const juce::String& title, const juce::String& message) {
        juce::MessageBoxOptions options;
        options = options.withTitle (title).withMessage (message).withIconType (juce::MessageBoxIconType::NoIcon)
                      .withAssociatedComponent (&editor).withButton ("OK");
        // A callback, even one that does nothing, keeps the box asynchronous: JUCE 8
        // runs a modal loop for a box shown without one.
        juce::AlertWindow::showAsync (options, [] (int) {});
    };
    s.openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    s.revealFolder = [] (const juce::File& folder) {
       #if JUCE_LINUX || JUCE_BSD
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
            folder.startAsProcess();
       #else
        folder.startAsProcess();
       #endif
    };
    s.chooseFile = [&editor] (const juce::String& title, bool save, const juce::File& initial,
                              std::function<void (const juce::File&)> onFile) {
        // The chooser is held by the editor so it outlives this call while the dialog is open; a
        // new call replaces any previous chooser.
        editor.chooser = std::make_unique<juce::FileChooser> (title, initial, "*.dravelpreset");
        const int flags = save ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting)
                               : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
        juce::Component::SafePointer<SparkEditor> safe (&editor);
        editor.chooser->launchAsync (flags, [safe, onFile] (const juce::FileChooser& fc) {
            // A cancelled dialog yields an empty File, so onFile runs only for a real choice and
            // only while the editor still exists.
            if (safe != nullptr && fc.getResult() != juce::File())
                onFile (fc.getResult());
        });
    };
    s.presetFolder = [] { return DRVLPresetFile::defaultFolder(); };
    return s;
}

// An empty Services leaves every entry to the defaults filled in below.
SparkEditor::SparkEditor (DRVLProcessor& p) : SparkEditor (p, Services {}) {}

SparkEditor::SparkEditor (DRVLProcessor& p, Services s)
    : AudioProcessorEditor (p),
      processor (p),
      services (std::move (s)),
      fonts (spark::Fonts::embedded()),
      logo (art, fonts, "DRAVEL"),
      leafUp (art, 0),
      leafDown (art, 1),
      presetField (fonts),
      meterIn (fonts, "IN"),
      meterOut (fonts, "OUT"),
      engageKey (fonts)
{
    // Any service a caller left empty is the plug-in's own.
    auto defaults = defaultServices (*this);
    // Each service is replaced only when empty, so a caller can override any subset and keep the
    // rest.
    if (! services.clockMs)      services.clockMs = defaults.clockMs;
    if (! services.takeLevels)   services.takeLevels = defaults.takeLevels;
    if (! services.displayScale) services.displayScale = defaults.displayScale;
    if (! services.userArea)     services.userArea = defaults.userArea;
    if (! services.showMessage)  services.showMessage = defaults.showMessage;
    if (! services.openUrl)      services.openUrl = defaults.openUrl;
    if (! services.revealFolder) services.revealFolder = defaults.revealFolder;
    if (! services.chooseFile)   services.chooseFile = defaults.chooseFile;
    if (! services.presetFolder) services.presetFolder = defaults.presetFolder;

    kitFonts.typefaces[0] = fonts.typefaces[0];
    kitFonts.typefaces[1] = fonts.typefaces[1];
    // A missing image leaves wordmark invalid, and Content::paint then skips drawing it.
    wordmark = SceneArt::image ("quarlin-wordmark-white.png");

    // The look-and-feel is owned here; the destructor detaches it from the editor and the tooltip
    // window before the pointer frees it.
    lookAndFeel = std::make_unique<spark::LookAndFeel> (fonts);
    setLookAndFeel (lookAndFeel.get());
    tooltipWindow.setLookAndFeel (lookAndFeel.get());

    addAndMakeVisible (content);
    // content always stays at design size; only its transform changes with the window size.
    content.setBounds (0, 0, designWidth, designHeight);
    logo.setBounds (284, 46, 392, 102);
    leafUp.setBounds (SceneGeometry::up.toNearestInt());
    leafDown.setBounds (SceneGeometry::down.toNearestInt());
    content.addAndMakeVisible (logo);
    content.addAndMakeVisible (leafUp);
    content.addAndMakeVisible (leafDown);

    for (const auto& k : knobSpecs)
    {
        auto& knob = makeKnob (k.id, k.size, k.label, k.diameter, k.centre, k.tooltip);
        const juce::String id (k.id);
        // Tone shows its own value text from DRVLParams; every other knob shows percent.
        if (id == "tone")
            knob.valueText = [] (double v) { return DRVLParams::toneText ((float) v); };
        else
            knob.valueText = percentText;
        if (id == "down" || id == "up")
        {
            // The caption reads the processor's current dry setting at each call, so down and up
            // captions follow dry without being reassigned.
            knob.captionText = [this] (double v) { return DRVLParams::levelName ((float) v, processor.readSettings().dry); };
            knob.texts.low = "OFF";
            knob.texts.high = "FULL";
        }
        else if (id == "grit")
        {
            // The grit caption depends on the type setting and is reassigned on every refreshKeys
            // as well.
            knob.captionText = [this] (double v) { return DRVLParams::gritName ((float) v, processor.readSettings().type); };
        }
    }

    typeSwitch = std::make_unique<drvlkit::ChoiceKeys> (kitFonts, finish, "Type",
                                                        juce::StringArray { "CLEAN\nPOLYPHONIC", "PEDAL\nANALOG" },
                                                        spark::palette().accent);
    typeSwitch->tips = { "TYPE\nCLEAN: every note and chord moved an octave, clean, like a polyphonic octave pedal. Works on vocals, synths and full loops. It brings latency, which your DAW makes up.",
                         "TYPE\nPEDAL: the analog octave divider and octave-up fuzz of guitar and bass pedals. One note at a time, with zero latency, so you can play through it." };
    typeSwitch->setTooltip ("TYPE\nCLEAN or PEDAL octaves.");
    typeSwitch->setBounds (typeBox);
    // The choice index is converted to the parameter's normalised range inside one gesture, so the
    // host records a single change.
    typeSwitch->onChange = [this] (int i) {
        if (auto* param = processor.getParameterTree().getParameter ("type"))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->convertTo0to1 ((float) i));
            param->endChangeGesture();
        }
        refreshKeys();
    };
    // Right-clicking the switch opens the MIDI learn menu for the type parameter.
    typeSwitch->onMenu = [this] { showLearnMenu ("type"); };
    content.addAndMakeVisible (*typeSwitch);

    for (const auto& k : keySpecs)
    {
        auto key = std::make_unique<spark::DarkKey> (fonts, k.name, k.icon, k.label);
        key->setBounds (k.x, 6, k.width, 28);
        key->setTooltip (k.tooltip);
        const juce::String name (k.name);
        // name is captured by value, so the closure keeps working after keySpecs iteration ends.
        key->onClick = [this, name] { headerKeyClicked (name); };
        content.addAndMakeVisible (*key);
        keys.push_back (std::move (key));
    }
    presetField.setName ("Preset");
    presetField.setBounds (304, 6, 216, 28);
    presetField.setTooltip ("PRESET\nThe preset these settings came from. Click for the list.");
    // Clicking the preset name opens the short menu, with presets only and none of the file or
    // update commands.
    presetField.onClick = [this] { showPresetMenu (false, presetField); };
    content.addAndMakeVisible (presetField);

    meterIn.setBounds (24, 544, 120, 56);
    meterOut.setBounds (212, 544, 120, 56);
    engageKey.setBounds (800, 552, 136, 40);
    engageKey.setTooltip ("ENGAGE\nThe effect on or off (the host's bypass).");
    engageKey.onClick = [this] { toggleEngage(); };
    engageKey.onMenu = [this] { showLearnMenu ("bypass"); };
    content.addAndMakeVisible (meterIn);
    content.addAndMakeVisible (meterOut);
    content.addAndMakeVisible (engageKey);

    // May be null; refreshKeys then shows the effect as engaged.
    bypassParam = processor.getParameterTree().getParameter ("bypass");
    // The editor listens to every parameter, and the destructor removes itself from each one
    // again.
    for (auto* param : processor.getParameters())
        param->addListener (this);
    setWantsKeyboardFocus (true);

    // callAsync moves the handling onto the message thread, and the SafePointer drops it when the
    // editor has been destroyed by the time it runs.
    processor.getMidiLearn().onStateChange = [safe = juce::Component::SafePointer<SparkEditor> (this)] {
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->learnStateChanged();
        });
    };

    setOpaque (true);
    setResizable (true, false);
    // Both limits have the 1.6 ratio that the constrainer also enforces, so every allowed size
    // scales the design evenly.
    setResizeLimits (720, 450, 1920, 1200);
    getConstrainer()->setFixedAspectRatio (1.6);

    const auto& pal = spark::palette();
    notices.background = pal.panel;
    notices.text = pal.text;
    notices.link = pal.text;
    notices.field = pal.keyFill;
    // Added hidden; resized keeps it covering the whole editor, and quarlinnotices opens it from
    // the settings menu.
    addChildComponent (notices);

    updateChecker = std::make_unique<quarlin::update::UpdateChecker> ("Dravel", DRVL_VERSION_STRING, *this);

    // One backdrop shade per listed knob, pushed in the order of this list; mix gets none.
    for (const char* id : { "down", "up", "dry", "grit", "tone" })
        for (const auto& k : knobSpecs)
            if (juce::String (k.id) == id)
            {
                // tone sits at y 462 with radius 80, the large knobs (down, up) at y 332 with
                // radius 150, and the other medium knobs (dry, grit) at y 484 with radius 90.
                const float shadeY = juce::String (id) == "tone" ? 462.0f : (k.size == sparkkit::KnobSize::large ? 332.0f : 484.0f);
                const float radius = juce::String (id) == "tone" ? 80.0f : (k.size == sparkkit::KnobSize::large ? 150.0f : 90.0f);
                art.shades.push_back ({ k.centre.x, shadeY, radius });
            }

    // Sets the lit keys, preset field, type switch and latency text before the first paint.
    refreshKeys();

    // The remembered size only when the window fits the screen at it: a size stored
    // on a larger display (or imposed by a host once) must not open a window whose
    // footer is off the screen.
    const float start = startScale (windowsize::load (services.settingsName));
    // restored is still false here, so the resized() this setSize causes never schedules saving
    // the size.
    setSize (juce::roundToInt (designWidth * start), juce::roundToInt (designHeight * start));
    // Runs when the 500 ms save timer fires, storing the scale the window has by then.
    saveSize.action = [this] { windowsize::save (services.settingsName, scale()); };
    restored = true;
    // Starts the timer only if the editor is already showing; otherwise visibilityChanged starts
    // it.
    applyTimerRate();
}

SparkEditor::~SparkEditor()
{
    // Both timers stop first so no callback reaches members during teardown.
    saveSize.stopTimer();
    stopTimer();
    for (auto* param : processor.getParameters())
        param->removeListener (this);
    auto& learn = processor.getMidiLearn();
    learn.onStateChange = nullptr;
    // A learn is cancelled only if this editor started one, so one the manager entered without a
    // target is left to it.
    if (learnTarget.isNotEmpty() && learn.getState() != MidiLearnManager::idle)
        learn.cancel();
    updateChecker.reset();
    // The attachments are dropped here, explicitly, so they are gone before the knobs they bind
    // whatever the member order.
    attachments.clear();
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Creates one knob bound to a parameter, wires undo suppression and the learn menu, and stores it
// together with its id.
drvlkit::KitKnob& SparkEditor::makeKnob (const char* id, sparkkit::KnobSize size, const juce::String& label, float diameter,
                                         juce::Point<float> centre, const juce::String& tooltip)
{
    auto knob = std::make_unique<drvlkit::KitKnob> (kitFonts, finish, size, label, spark::palette().accent, centre, diameter);
    knob->setTooltip (tooltip);

    // Quick wheel steps join one undo step: the history takes no checkpoint while raised.
    auto& history = processor.getUndoHistory();
    knob->raiseUndoSuppression = [&history] { history.suppress(); };
    knob->lowerUndoSuppression = [&history] { history.resume(); };

    auto* param = processor.getParameterTree().getParameter (id);
    jassert (param != nullptr);
    attachments.push_back (std::make_unique<juce::SliderParameterAttachment> (*param, *knob, nullptr));
    // Alt with double-click resets to the default: the normalised default is converted back to the
    // slider's real range.
    knob->setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()), juce::ModifierKeys::altModifier);
    const juce::String pid (id);
    knob->onMenu = [this, pid] { showLearnMenu (pid); };
    content.addAndMakeVisible (*knob);
    // knobIds and knobs grow together, so index i in each names the same knob; knobFor and
    // refreshAll depend on that.
    knobIds.push_back (pid);
    knobs.push_back (std::move (knob));
    return *knobs.back();
}

//==============================================================================
int SparkEditor::intervalFor (bool isIdle, float s, double displayScale)
{
    const int rate = isIdle ? 4 : (s * displayScale > 1.5 ? 15 : 30);
    return 1000 / rate;
}

void SparkEditor::applyTimerRate()
{
    // A hidden editor runs no timer; visibilityChanged and parentHierarchyChanged call this again
    // to restart it.
    if (! isShowing())
    {
        stopTimer();
        return;
    }
    const int interval = intervalFor (idle, scale(), services.displayScale());
    // The timer is restarted only when it is off or the interval differs, so repeated calls do not
    // reset its phase.
    if (! isTimerRunning() || getTimerInterval() != interval)
        startTimer (interval);
}

void SparkEditor::resized()
{
    const float s = scale();
    // Scaling content instead of relaying out means every child keeps its design bounds.
    content.setTransform (juce::AffineTransform::scale (s));
    notices.setBounds (getLocalBounds());
    // Menus follow the window scale but are kept between 75 % and 150 % of their design height.
    lookAndFeel->menuScale = juce::jlimit (0.75f, 1.5f, s);

    // Below 100 % the smallest captions grow so that no text is under 8 pixels on
    // screen; at 100 % and above the design stays as drawn.
    const float minHeight = s < 1.0f ? minTextPixels / s : 0.0f;
    fonts.minHeight = kitFonts.minHeight = minHeight;

    // Only a size the user chose is remembered: the menu's sizes at once, and drags
    // once the window has settled. A host that sizes the window while it opens (a
    // wrapper following its own window, a display scale applied late) would otherwise
    // store its size as the user's, and every later launch would open at it.
    noteShowing();
    // shownAtMs stays negative until the editor first shows, so no resize is settled before that.
    const bool settled = shownAtMs >= 0.0 && services.clockMs() - shownAtMs >= hostSettleMs;
    // Each resize restarts the 500 ms timer, so a drag saves only its final size.
    if (restored && (userSizing || settled))
        saveSize.startTimer (500);
    else
        saveSize.stopTimer();
    applyTimerRate();
}

// Records the first moment the editor is showing; later calls leave the time as it is.
void SparkEditor::noteShowing()
{
    if (shownAtMs < 0.0 && isShowing())
        shownAtMs = services.clockMs();
}

void SparkEditor::visibilityChanged() { noteShowing(); applyTimerRate(); }
void SparkEditor::parentHierarchyChanged() { noteShowing(); applyTimerRate(); }

// Clamps to the window-size range and marks the resize as the user's, so resized() saves it even
// before the host has settled.
void SparkEditor::setScale (float s)
{
    s = juce::jlimit (windowsize::minScale, windowsize::maxScale, s);
    const juce::ScopedValueSetter<bool> chosen (userSizing, true);
    setSize (juce::roundToInt (designWidth * s), juce::roundToInt (designHeight * s));
}

// Whether the design at scale s fits the display's user area, with 32 pixels of height beyond the
// design required; an unknown area counts as fitting.
bool SparkEditor::sizeFits (float s) const
{
    const auto area = services.userArea();
    if (area.isEmpty())
        return true;
    return area.getWidth() >= designWidth * s && area.getHeight() >= designHeight * s + 32.0f;
}

// Keeps the stored scale if it fits; otherwise walks windowsize::scales from the end and takes the
// first entry below stored that fits, else the minimum scale.
float SparkEditor::startScale (float stored) const
{
    if (sizeFits (stored))
        return stored;
    for (auto it = windowsize::scales.rbegin(); it != windowsize::scales.rend(); ++it)
        if ((float) *it < stored && sizeFits ((float) *it))
            return (float) *it;
    return windowsize::minScale;
}

//==============================================================================
void SparkEditor::timerCallback()
{
    const double now = services.clockMs();
    // The tick length is clamped to 0 to 0.25 s so a stall does not make decays jump, and the
    // first tick assumes 1/30 s.
    const double dt = lastTick > 0.0 ? juce::jlimit (0.0, 0.25, (now - lastTick) / 1000.0) : 1.0 / 30.0;
    lastTick = now;
    lastDt = dt;

    const auto l = services.takeLevels();
    const auto fdt = (float) dt;
    // Peak hold with an exponential fall of time constant 0.3 s: after 0.1 s the held level is
    // multiplied by exp(-0.333), about 0.72, unless the new peak is higher.
    levelOut = juce::jmax (levelOut * std::exp (-fdt / 0.3f), juce::jmax (l.outL, l.outR));
    // The octave levels fall faster, at 4 per second (0.25 s constant), so the leaves follow the
    // octaves more tightly than the logo follows the output.
    levelUp = juce::jmax (levelUp * std::exp (-4.0f * fdt), l.up);
    levelDown = juce::jmax (levelDown * std::exp (-4.0f * fdt), l.down);

    // Peaks collected since the last meter push, so readings from ticks that skip the meters are
    // not lost.
    inL = juce::jmax (inL, l.inL);
    inR = juce::jmax (inR, l.inR);
    outL = juce::jmax (outL, l.outL);
    outR = juce::jmax (outR, l.outR);
    meterSeconds += dt;

    // While active the meters get every second tick and the leaves and logo the others; when idle
    // both run on every tick.
    bool fedMeters = idle;
    if (! idle)
        fedMeters = (tickCount++ % 2) == 1;
    if (fedMeters)
    {
        meterIn.push (inL, inR, meterSeconds);
        meterOut.push (outL, outR, meterSeconds);
        inL = inR = outL = outR = 0.0f;
        meterSeconds = 0.0;
    }

    // About -70 dB: 20 log10(3.16e-4) is -70.0.
    constexpr float quiet = 3.16e-4f;
    bool nowIdle;
    if (juce::jmax (l.outL, l.outR) > quiet)
    {
        quietSeconds = 0.0;
        nowIdle = false;
    }
    else
    {
        quietSeconds += dt;
        // Idle only after more than one second of quiet output and once all three decaying levels
        // have fallen below the threshold, so the glow fades out before the timer slows.
        nowIdle = quietSeconds > 1.0 && levelOut < quiet && levelUp < quiet && levelDown < quiet;
    }
    if (nowIdle != idle)
    {
        idle = nowIdle;
        // A change of idle state changes the interval intervalFor returns.
        applyTimerRate();
    }

    if (! fedMeters || idle)
    {
        // Output glow maps -42 dB to 0 and -6 dB to 1; a held output of 0.1 is -20 dB, giving 22 /
        // 36, about 0.61.
        const float o = juce::jlimit (0.0f, 1.0f, (decibels (levelOut) + 42.0f) / 36.0f);
        // The octave levels map -48 dB to 0 and -8 dB to 1.
        const float u = juce::jlimit (0.0f, 1.0f, (decibels (levelUp) + 48.0f) / 40.0f);
        const float d = juce::jlimit (0.0f, 1.0f, (decibels (levelDown) + 48.0f) / 40.0f);

        auto drive = [] (motion::PondLeaf& leaf, float level, float glow) {
            leaf.level = level;
            leaf.glow = glow;
            // Level is quantised to eight frames (0 to 7) and glow to five (0 to 4); a level of
            // 0.61 gives 4.27, so frame 4. A leaf repaints only when either frame changes.
            const int lf = roundHalfEven (7.0 * level), gf = roundHalfEven (4.0 * glow);
            if (lf != leaf.levelFrame || gf != leaf.glowFrame)
            {
                leaf.levelFrame = lf;
                leaf.glowFrame = gf;
                leaf.repaint();
            }
        };
        drive (leafUp, u, o);
        drive (leafDown, d, o);

        logo.glowLevel = o;
        // Nine logo frames: a glow of 0.61 gives 4.88, so frame 5.
        const int frame = roundHalfEven (8.0 * o);
        if (frame != logo.glowFrame)
        {
            logo.glowFrame = frame;
            logo.repaint();
        }
    }

    refreshAll();
}

void SparkEditor::refreshAll()
{
    // exchange reads and clears the flag in one step, so a change flagged between a read and a
    // clear is not lost.
    if (paramsDirty.exchange (false))
        for (auto& k : knobs)
            k->repaint();

    refreshKeys();

    const auto state = processor.getMidiLearn().getState();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // A knob shows learning while it is the learn target and the manager has not reached done.
        const bool learning = learnTarget == knobIds[i] && state != MidiLearnManager::done;
        if (knobs[i]->learning != learning)
        {
            knobs[i]->learning = learning;
            knobs[i]->repaint();
        }
    }
}

void SparkEditor::refreshKeys()
{
    const bool onA = processor.getActiveSlot() == DRVLProcessor::Slot::a;
    // Exactly one of A and B is lit, following the processor's active compare slot.
    for (auto [name, lit] : { std::pair<const char*, bool> { "A", onA }, { "B", ! onA } })
        if (auto* key = keyNamed (name); key != nullptr && key->lit != lit)
        {
            key->lit = lit;
            key->repaint();
        }

    auto& history = processor.getUndoHistory();
    if (auto* undoKey = keyNamed ("Undo"))
        undoKey->setEnabled (history.firstDifferentFromNow() >= 0);
    if (auto* redoKey = keyNamed ("Redo"))
        redoKey->setEnabled (history.canRedo());

    const auto name = presetName();
    // A named user preset is tagged USER; otherwise the field shows the current program as
    // FACTORY.
    const juce::String tag = processor.getUserPresetName().isNotEmpty() ? "USER" : "FACTORY";
    if (presetField.name != name || presetField.tag != tag)
    {
        presetField.name = name;
        presetField.tag = tag;
        presetField.repaint();
    }

    // Engaged means the bypass parameter is below half, or there is no bypass parameter.
    const bool engaged = bypassParam == nullptr || bypassParam->getValue() < 0.5f;
    if (engageKey.lit != engaged)
    {
        engageKey.lit = engaged;
        engageKey.repaint();
    }

    // The stored type is clamped to the switch's labels, so an out-of-range value still selects a
    // valid key.
    const int selected = juce::jlimit (0, typeSwitch->labels.size() - 1, processor.readSettings().type);
    if (typeSwitch->selected != selected)
    {
        typeSwitch->selected = selected;
        typeSwitch->repaint();
    }

    if (auto* grit = knobFor ("grit"))
        grit->captionText = [this] (double v) { return DRVLParams::gritName ((float) v, processor.readSettings().type); };

    const auto line = latencyLine();
    if (line != latencyText)
    {
        latencyText = line;
        // Repaints only the latency strip of content, in design coordinates, covering the
        // rectangle Content::layout gives that line.
        content.repaint (typeBox.getX() - 60, 236, typeBox.getWidth() + 120, 20);
    }
}

juce::String SparkEditor::latencyLine() const
{
    const auto settings = processor.readSettings();
    // Any type above 0 (PEDAL) reports zero latency.
    if (settings.type > 0)
        return "ZERO LATENCY";
    const int L = processor.getReportedLatency();
    if (processor.isPrepared() && L > 0)
    {
        const double rate = processor.getEngine().getSampleRate() > 0.0 ? processor.getEngine().getSampleRate() : 48000.0;
        // Latency in samples becomes milliseconds: 2048 samples at 48000 Hz is 42.67 ms, shown as
        // 43; an unknown rate counts as 48000.
        return juce::String (roundHalfEven (L * 1000.0 / rate)) + " MS LATENCY, MADE UP BY YOUR DAW";
    }
    return "LATENCY: SET BY YOUR DAW";
}

juce::String SparkEditor::presetName() const
{
    const auto user = processor.getUserPresetName();
    if (user.isNotEmpty())
        return user;
    // getProgramName and getCurrentProgram are non-const on the processor, hence the cast in this
    // const method.
    auto& p = const_cast<DRVLProcessor&> (processor);
    return p.getProgramName (p.getCurrentProgram());
}

// Linear search by component name, which the constructor set from KeySpec::name.
spark::DarkKey* SparkEditor::keyNamed (const juce::String& name) const
{
    for (auto& k : keys)
        if (k->getName() == name)
            return k.get();
    return nullptr;
}

drvlkit::KitKnob* SparkEditor::knobFor (const juce::String& id) const
{
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobIds[i] == id)
            return knobs[i].get();
    return nullptr;
}

//==============================================================================
void SparkEditor::setParamNormalised (const char* id, float normalised)
{
    if (auto* param = processor.getParameterTree().getParameter (id))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (normalised);
        param->endChangeGesture();
    }
}

void SparkEditor::toggleParam (const char* id)
{
    if (auto* param = processor.getParameterTree().getParameter (id))
        setParamNormalised (id, param->getValue() < 0.5f ? 1.0f : 0.0f);
    // Runs even when the parameter is missing, so the keys still match processor state.
    refreshKeys();
}

void SparkEditor::cancelLearn()
{
    learnTarget.clear();
    auto& learn = processor.getMidiLearn();
    if (learn.getState() != MidiLearnManager::idle)
        learn.cancel();
}

bool SparkEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape is consumed only while a learn is pending; otherwise it passes on to the host.
    if (key == juce::KeyPress::escapeKey && learnTarget.isNotEmpty())
    {
        cancelLearn();
        refreshAll();
        return true;
    }

    const auto mods = key.getModifiers();
    if (mods.isCommandDown())
    {
        const auto c = shortcutLetter (key);
        // Z undoes; Shift+Z and Y redo. shortcutLetter lower-cases the letter, so Shift does not
        // hide the Z.
        if (c == 'z' || c == 'y')
        {
            if (c == 'z' && ! mods.isShiftDown())
                processor.undo();
            else
                processor.redo();
            refreshKeys();
            return true;
        }
    }
    return false;
}

void SparkEditor::headerKeyClicked (const juce::String& name)
{
    if (name == "Menu")                 { if (auto* k = keyNamed ("Menu")) showPresetMenu (true, *k); }
    else if (name == "Save")            launchSaveChooser();
    else if (name == "Previous preset") stepPreset (-1);
    else if (name == "Next preset")     stepPreset (1);
    else if (name == "A")               processor.selectCompareSlot (DRVLProcessor::Slot::a);
    else if (name == "B")               processor.selectCompareSlot (DRVLProcessor::Slot::b);
    else if (name == "A>B")             processor.copyAToB();
    else if (name == "Undo")            processor.undo();
    else if (name == "Redo")            processor.redo();
    else if (name == "Settings")        showSettingsMenu();
    else if (name == "Help")            services.openUrl (juce::URL (juce::String (quarlin::update::endpoints::website) + "/pennock-dravel-manual"));
    // Runs after every action so keys and fields reflect the result at once.
    refreshKeys();
}

void SparkEditor::stepPreset (int delta)
{
    const auto& order = DRVLPresets::menuOrder();
    const int n = (int) order.size();
    if (n == 0)
        return;

    int next;
    if (processor.getUserPresetName().isNotEmpty())
    {
        // From a user preset, stepping back goes to the last entry of the menu order and stepping
        // forward goes to the first.
        next = delta < 1 ? order.back() : order.front();
    }
    else
    {
        const auto it = std::find (order.begin(), order.end(), processor.getCurrentProgram());
        // A current program missing from the menu order counts as position 0.
        const int p = it != order.end() ? (int) (it - order.begin()) : 0;
        // Wraps in both directions: with n = 10, p = 0 and delta = -1, (10 + (-1 % 10)) % 10 gives
        // 9, the last entry.
        next = order[(size_t) ((n + (p + delta) % n) % n)];
    }
    processor.setCurrentProgram (next);
    refreshKeys();
}

//==============================================================================
juce::PopupMenu::Options SparkEditor::menuOptions (juce::Component& anchor)
{
    return juce::PopupMenu::Options().withTargetComponent (this)
        .withStandardItemHeight (juce::roundToInt (28.0f * lookAndFeel->menuScale))
        .withTargetScreenArea (anchor.getScreenBounds());
}

// Builds the preset menu: factory ids are index + 1, user files 10000 + file index, and with full
// the commands 20001 to 20005.
juce::PopupMenu SparkEditor::buildMainMenu (bool full)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());

    const bool userActive = processor.getUserPresetName().isNotEmpty();
    const auto& presets = DRVLPresets::all();
    juce::StringArray categories;
    std::vector<juce::PopupMenu> submenus;
    for (size_t k = 0; k < presets.size(); ++k)
    {
        const auto& preset = presets[k];
        // A factory preset is ticked only while no user preset is active.
        const bool ticked = ! userActive && (int) k == processor.getCurrentProgram();
        const auto category = DRVLPresets::categoryOf (preset);
        if (category.isEmpty())
        {
            menu.addItem ((int) k + 1, preset.name, true, ticked);
            continue;
        }
        int index = categories.indexOf (category);
        if (index < 0)
        {
            categories.add (category);
            submenus.emplace_back();
            index = categories.size() - 1;
        }
        // Names of the form "category / name" go into that category's submenu showing only the
        // part after " / "; submenus follow the order in which their categories first appear.
        submenus[(size_t) index].addItem ((int) k + 1, juce::String (preset.name).fromFirstOccurrenceOf (" / ", false, false),
                                          true, ticked);
    }
    menu.addSeparator();
    for (int i = 0; i < categories.size(); ++i)
        menu.addSubMenu (categories[i], submenus[(size_t) i]);

    // The file list is rebuilt each time the menu is built, so ids 10000 + i index this snapshot
    // in chooseMainItem.
    userPresetFiles.clear();
    const auto folder = services.presetFolder();
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.dravelpreset", juce::File::findFiles))
            userPresetFiles.add (entry.getFile());
    // Natural order ignoring case, so "Bass 2" comes before "Bass 10".
    std::sort (userPresetFiles.begin(), userPresetFiles.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName(), false) < 0;
    });

    juce::PopupMenu user;
    for (int i = 0; i < userPresetFiles.size(); ++i)
    {
        const auto name = userPresetFiles[i].getFileNameWithoutExtension();
        // Ticked when the file name without extension equals the active user preset name.
        user.addItem (10000 + i, name, true, name == processor.getUserPresetName());
    }
    if (userPresetFiles.isEmpty())
        user.addItem (-1, "No saved presets yet", false);
    menu.addSeparator();
    menu.addSubMenu ("User", user);

    if (full)
    {
        menu.addSeparator();
        menu.addItem (20001, "Reset to default");
        menu.addItem (20002, "Save preset" + ellipsis);
        menu.addItem (20003, "Load preset" + ellipsis);
        menu.addItem (20004, "Open presets folder");
        menu.addSeparator();
        menu.addItem (20005, "Check for updates" + ellipsis);
    }
    return menu;
}

void SparkEditor::chooseMainItem (int id)
{
    // A dismissed menu returns 0, which is ignored here.
    if (id < 1)
        return;
    // Ids 1 to 9999 are factory programs, tested first; user files start at 10000.
    if (id <= 9999)
        processor.setCurrentProgram (id - 1);
    else if (id == 20001)
        processor.resetToDefaults();
    else if (id == 20002)
        launchSaveChooser();
    else if (id == 20003)
        launchLoadChooser();
    else if (id == 20004)
        services.revealFolder (ensurePresetFolder());
    else if (id == 20005)
        updateChecker->checkNow();
    else if (id >= 10000 && id - 10000 < userPresetFiles.size())
        loadPresetFile (userPresetFiles[id - 10000]);
    refreshKeys();
}

// full adds the commands; the preset field passes false and the Menu key true.
void SparkEditor::showPresetMenu (bool full, juce::Component& anchor)
{
    juce::Component::SafePointer<SparkEditor> safe (this);
    buildMainMenu (full).showMenuAsync (menuOptions (anchor), [safe] (int id) {
        if (safe != nullptr)
            safe->chooseMainItem (id);
    });
}

juce::PopupMenu SparkEditor::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());
    const float s = scale();

    juce::PopupMenu sizes;
    for (double sc : windowsize::scales)
    {
        // Item ids are percent + 100, so 125 % becomes 225; chooseSettingsItem reverses this.
        const int percent = juce::roundToInt (sc * 100.0);
        const bool ticked = std::abs (s - sc) < 0.01;
        // A size is enabled when the window fits the screen at it, and the current size is always
        // enabled.
        sizes.addItem (percent + 100, juce::String (percent) + " %", ticked || sizeFits ((float) sc), ticked);
    }
    menu.addSubMenu ("Window size", sizes);

    menu.addSeparator();
    menu.addSectionHeader ("MIDI");
    menu.addItem (-1, "Right-click a control to learn it", false);
    bool anyMapping = false;
    for (auto* param : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
        {
            int cc = -1, ch = -1;
            // Once a mapping is found, the || skips the remaining queries.
            anyMapping = anyMapping || processor.getMidiLearn().getMappingFor (withId->paramID, cc, ch);
        }
    menu.addItem (2, "Clear all MIDI mappings", anyMapping);

    menu.addSeparator();
    // The notices entry opens the overlay kept as a hidden child of this editor.
    quarlinnotices::addMenuItem (menu, notices);

    menu.addSeparator();
    menu.addItem (1, "About Pennock Dravel" + ellipsis);
    menu.addItem (-1, "Version " + juce::String (DRVL_VERSION_STRING), false);
    return menu;
}

void SparkEditor::chooseSettingsItem (int id)
{
    if (id < 1)
        return;
    // 1 is About, 2 clears mappings, and 101 and up are window sizes: 225 gives 1.25, clamped to
    // 0.75 to 2.0.
    if (id == 1)
        showAbout();
    else if (id == 2)
        processor.getMidiLearn().clearAllMappings();
    else if (id >= 101)
        setScale (juce::jlimit (0.75f, 2.0f, (float) (id - 100) / 100.0f));
}

void SparkEditor::showSettingsMenu()
{
    auto* anchor = keyNamed ("Settings");
    juce::Component::SafePointer<SparkEditor> safe (this);
    // Without the Settings key the menu anchors on the editor itself.
    buildSettingsMenu().showMenuAsync (menuOptions (anchor != nullptr ? *anchor : static_cast<juce::Component&> (*this)),
                                       [safe] (int id) {
                                           if (safe != nullptr)
                                               safe->chooseSettingsItem (id);
                                       });
}

// Learn menu ids: 1 start learning, 2 forget the mapping, 3 clear all mappings, 4 cancel; an
// unknown id gives an empty menu, which showLearnMenu does not show.
juce::PopupMenu SparkEditor::learnMenuFor (const juce::String& id)
{
    juce::PopupMenu menu;
    auto* param = processor.getParameterTree().getParameter (id);
    if (param == nullptr)
        return menu;
    menu.setLookAndFeel (lookAndFeel.get());
    menu.addSectionHeader (param->getName (32));
    if (learnTarget == id)
        menu.addItem (4, "Cancel MIDI Learn");
    else
        menu.addItem (1, "MIDI Learn");
    int cc = -1, ch = -1;
    if (processor.getMidiLearn().getMappingFor (id, cc, ch))
        menu.addItem (2, "Forget CC " + juce::String (cc) + " (channel " + juce::String (ch) + ")");
    else
        menu.addItem (2, "No MIDI controller mapped", false);
    menu.addSeparator();
    menu.addItem (3, "Clear all MIDI mappings");
    return menu;
}

void SparkEditor::showLearnMenu (const juce::String& id)
{
    auto menu = learnMenuFor (id);
    if (menu.getNumItems() == 0)
        return;
    // The menu opens at the mouse, since it is reached by right-clicking a control.
    const auto at = juce::Desktop::getMousePosition();
    juce::Component::SafePointer<SparkEditor> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this)
                            .withStandardItemHeight (juce::roundToInt (28.0f * lookAndFeel->menuScale))
                            .withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                        [safe, id] (int item) {
                            if (safe != nullptr)
                                safe->learnChosen (id, item);
                        });
}

void SparkEditor::learnChosen (const juce::String& id, int item)
{
    auto& learn = processor.getMidiLearn();
    // Sets the target before starting, so learnStateChanged knows which parameter a captured
    // controller belongs to.
    if (item == 1 && id.isNotEmpty())
    {
        learnTarget = id;
        learn.startLearn();
    }
    else if (item == 2 && id.isNotEmpty())
        learn.removeMapping (id);
    else if (item == 3)
        learn.clearAllMappings();
    else if (item == 4)
    {
        learnTarget.clear();
        if (learn.getState() != MidiLearnManager::idle)
            learn.cancel();
    }
    // Updates the learning highlight on the knobs at once instead of waiting for the timer.
    refreshAll();
}

void SparkEditor::learnStateChanged()
{
    auto& learn = processor.getMidiLearn();
    switch (learn.getState())
    {
        case MidiLearnManager::idle: learnTarget.clear(); break;
        // A captured controller is bound to the pending target; with no target it is cancelled
        // rather than bound.
        case MidiLearnManager::captured:
            if (learnTarget.isNotEmpty())
                learn.completeLearn (learnTarget);
            else
                learn.cancel();
            break;
        case MidiLearnManager::done: learnTarget.clear(); break;
        case MidiLearnManager::listening: break;
    }
    refreshAll();
}

//==============================================================================
juce::File SparkEditor::ensurePresetFolder()
{
    // The folder is created if needed and returned either way; callers do not check whether
    // creating it worked.
    auto folder = services.presetFolder();
    folder.createDirectory();
    return folder;
}

juce::String SparkEditor::currentPresetNameForFile()
{
    const auto user = processor.getUserPresetName();
    return user.isNotEmpty() ? user : processor.getProgramName (processor.getCurrentProgram());
}

void SparkEditor::launchSaveChooser()
{
    const auto folder = ensurePresetFolder();
    // The save dialog opens in the preset folder with a file name suggested from the active
    // preset's name.
    const auto initial = folder.getChildFile (DRVLPresetFile::suggestedFileName (currentPresetNameForFile()) + ".dravelpreset");
    juce::Component::SafePointer<SparkEditor> safe (this);
    services.chooseFile ("Save preset", true, initial, [safe] (const juce::File& f) {
        if (safe != nullptr)
            safe->savePresetFile (f);
    });
}

void SparkEditor::launchLoadChooser()
{
    juce::Component::SafePointer<SparkEditor> safe (this);
    services.chooseFile ("Load preset", false, ensurePresetFolder(), [safe] (const juce::File& f) {
        if (safe != nullptr)
            safe->loadPresetFile (f);
    });
}

// Shows the failure message from DRVLPresetFile and returns whether the save worked.
bool SparkEditor::savePresetFile (const juce::File& file)
{
    const auto result = DRVLPresetFile::save (processor, file);
    if (! result.ok)
        services.showMessage ("The preset was not saved", result.message);
    refreshKeys();
    return result.ok;
}

// Same as savePresetFile but loading, which can change the preset name and settings refreshKeys
// shows.
bool SparkEditor::loadPresetFile (const juce::File& file)
{
    const auto result = DRVLPresetFile::load (processor, file);
    if (! result.ok)
        services.showMessage ("The preset was not loaded", result.message);
    refreshKeys();
    return result.ok;
}

void SparkEditor::showAbout()
{
    services.showMessage ("Pennock Dravel", "Version " + juce::String (DRVL_VERSION_STRING) + "\nQuarlin\n"
                                                + juce::String (quarlin::update::endpoints::website));
}

//==============================================================================
spark::Layout SparkEditor::Content::layout() const
{
    const auto& pal = spark::palette();
    const auto& f = editor.fonts;
    spark::Layout l;

    auto width = [] (const juce::Font& font, const juce::String& text) { return jucecompat::stringWidth (font, text); };
    // Shrinks the title from 9.5 in steps of 0.25 until "PENNOCK DRAVEL" fits between x 24 and
    // 258, stopping at 7.5 even if still too wide.
    float size = 9.5f;
    while (size > 7.5f
           && 24.0f + width (f.get (true, size, 0.1f), "PENNOCK ") + width (f.get (false, size, 0.1f), "DRAVEL") > 234.0f)
        size -= 0.25f;

    const auto bold = f.get (true, size, 0.1f), regular = f.get (false, size, 0.1f);
    // Rounding up and adding one pixel keeps the bold word from being clipped by its box.
    const float w1 = std::ceil (width (bold, "PENNOCK")) + 1.0f;
    const float x2 = 24.0f + w1 + width (regular, " ");
    l.add ({ "PENNOCK", bold, { 24.0f, 21.0f, w1, 14.0f }, juce::Justification::centredLeft, pal.text });
    l.add ({ "DRAVEL", regular, { x2, 21.0f, 234.0f - x2, 14.0f }, juce::Justification::centredLeft, pal.textDim });

    const auto box = typeBox.toFloat();
    l.add ({ "TYPE", f.get (true, 11.0f, 0.18f), { box.getX(), 150.0f, box.getWidth(), 16.0f }, juce::Justification::centred,
             pal.text.withAlpha (0.85f) });
    // The latency line is 120 units wider than the type box so its longer texts fit; refreshKeys
    // repaints this strip when the text changes.
    l.add ({ editor.latencyText, f.get (false, 10.5f, 0.12f), { box.getX() - 60.0f, 238.0f, box.getWidth() + 120.0f, 15.0f },
             juce::Justification::centred, pal.textDim });
    return l;
}

void SparkEditor::Content::paint (juce::Graphics& g)
{
    const auto& pal = spark::palette();
    // The art backdrop goes first; the header band (0 to 40) and footer band (544 to 600) are
    // filled over it.
    editor.art.draw (g, {});
    g.setColour (pal.background);
    g.fillRect (0, 0, 960, 40);
    g.fillRect (0, 544, 960, 56);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    // Thin lines separating the footer's groups, at x 346 and 786.
    g.fillRect (346, 554, 1, 36);
    g.fillRect (786, 554, 1, 36);

    if (editor.wordmark.isValid())
    {
        // The wordmark is drawn 10 units tall with its aspect kept: a 400 x 50 image becomes 80
        // wide.
        const float w = (float) editor.wordmark.getWidth() * 10.0f / (float) editor.wordmark.getHeight();
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (editor.wordmark, { 24.0f, 8.0f, w, 10.0f });
    }
    layout().draw (g);
}
