#pragma once

#include "NoticesOverlay.h"
#include "WindowSize.h"
#include "kit/ChoiceKeys.h"
#include "kit/KitKnob.h"
#include "scene/Motion.h"
#include "scene/SceneArt.h"
#include "spark/DarkKey.h"
#include "spark/EngageKey.h"
#include "spark/Fonts.h"
#include "spark/LedMeter.h"
#include "spark/LookAndFeel.h"
#include "spark/PresetField.h"
#include "update/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

class DRVLProcessor;

/** The plug-in's window: a 960 x 600 design canvas scaled as a whole, with the knobs
    and TYPE switch bound to the parameters, header keys in step with presets, compare
    and undo, meters and the pond scene driven by the audio levels, and the menus. */
class SparkEditor : public juce::AudioProcessorEditor,
                    private juce::Timer,
                    private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int designWidth = 960, designHeight = 600;
    /** No text is drawn smaller than this many pixels on screen. */
    static constexpr float minTextPixels = 8.0f;
    /** Resizes within this long after the window first shows are the host's, not the user's. */
    static constexpr double hostSettleMs = 1500.0;
    static constexpr sparkkit::Finish finish = sparkkit::Finish::pearl;
    static inline const juce::Rectangle<int> typeBox { 330, 174, 300, 56 };

    /** The six levels the audio side accumulates, each taken once. */
    struct Levels
    {
        float inL = 0, inR = 0, outL = 0, outR = 0, down = 0, up = 0;
    };

    /** What the editor needs from the outside world; tests replace these. */
    struct Services
    {
        std::function<double()> clockMs;                                 // high-resolution milliseconds
        std::function<Levels()> takeLevels;                              // default: the engine's meters
        std::function<double()> displayScale;                            // the display's scale factor
        std::function<juce::Rectangle<int>()> userArea;                  // the display's user area (empty: unknown)
        std::function<void (const juce::String&, const juce::String&)> showMessage; // title, text
        std::function<void (const juce::URL&)> openUrl;
        std::function<void (const juce::File&)> revealFolder;
        std::function<juce::File()> presetFolder;                        // the user preset folder
        juce::String settingsName = "Dravel";                            // the window-size settings file
        /** Runs a file chooser; calls back with the chosen file (never for a cancel). */
        std::function<void (const juce::String& title, bool save, const juce::File& initial,
                            std::function<void (const juce::File&)>)> chooseFile;
    };

    explicit SparkEditor (DRVLProcessor&);
    SparkEditor (DRVLProcessor&, Services);
    ~SparkEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    // Ticks, refreshes and texts.
    void timerCallback() override;
    void refreshKeys();
    void refreshAll();
    juce::String latencyLine() const;
    juce::String presetName() const;

    // Commands.
    void toggleParam (const char* id);
    void toggleEngage() { toggleParam ("bypass"); }
    void setScale (float s);
    bool sizeFits (float s) const;
    /** The stored scale when the window fits the display at it, else the largest
        menu size that fits (75 % when none does). */
    float startScale (float stored) const;
    drvlkit::KitKnob* knobFor (const juce::String& id) const;
    void cancelLearn();
    void headerKeyClicked (const juce::String& name);
    void stepPreset (int delta);

    // Menus: built, then chosen by item ID.
    juce::PopupMenu buildMainMenu (bool full);
    juce::PopupMenu buildSettingsMenu();
    juce::PopupMenu learnMenuFor (const juce::String& id);
    void chooseMainItem (int id);
    void chooseSettingsItem (int id);
    void learnChosen (const juce::String& id, int item);
    void learnStateChanged();
    void showPresetMenu (bool full, juce::Component& anchor);
    void showSettingsMenu();
    void showLearnMenu (const juce::String& id);

    void launchSaveChooser();
    void launchLoadChooser();
    bool savePresetFile (const juce::File&);
    bool loadPresetFile (const juce::File&);
    void showAbout();

    // What tests and tools look at.
    int getTimerRate() const noexcept { return isTimerRunning() ? 1000 / getTimerInterval() : 0; }
    bool isIdle() const noexcept { return idle; }
    double getLastDt() const noexcept { return lastDt; }
    const juce::String& getLearnTarget() const noexcept { return learnTarget; }
    spark::DarkKey* keyNamed (const juce::String& name) const;
    spark::PresetField& getPresetField() noexcept { return presetField; }
    spark::EngageKey& getEngageKey() noexcept { return engageKey; }
    drvlkit::ChoiceKeys& getTypeSwitch() noexcept { return *typeSwitch; }
    motion::PondLeaf& getLeaf (int index) noexcept { return index == 0 ? leafUp : leafDown; }
    motion::LogoView& getLogo() noexcept { return logo; }
    spark::LedMeter& getMeter (bool output) noexcept { return output ? meterOut : meterIn; }
    quarlinnotices::Overlay& getNotices() noexcept { return notices; }
    quarlin::update::UpdateChecker& getUpdateChecker() noexcept { return *updateChecker; }
    const juce::Array<juce::File>& getUserPresetFiles() const noexcept { return userPresetFiles; }
    juce::Component& getContent() noexcept { return content; }
    spark::LookAndFeel& getLookAndFeelObject() noexcept { return *lookAndFeel; }
    windowsize::SaveSize& getSizeSaver() noexcept { return saveSize; }

    /** Timer interval for the rate rule: 250 ms idle, 66 ms on dense displays, else 33 ms. */
    static int intervalFor (bool idle, float scale, double displayScale);

    static Services defaultServices (SparkEditor&);

private:
    class Content : public juce::Component
    {
    public:
        explicit Content (SparkEditor& e) : editor (e) { setOpaque (true); }
        void paint (juce::Graphics&) override;
        spark::Layout layout() const;
        SparkEditor& editor;
    };

    void parameterValueChanged (int, float) override { paramsDirty = true; }
    void parameterGestureChanged (int, bool) override {}

    drvlkit::KitKnob& makeKnob (const char* id, sparkkit::KnobSize, const juce::String& label, float diameter,
                                juce::Point<float> centre, const juce::String& tooltip);
    void applyTimerRate();
    float scale() const { return (float) getWidth() / (float) designWidth; }
    void setParamNormalised (const char* id, float normalised);
    juce::PopupMenu::Options menuOptions (juce::Component& anchor);
    juce::String currentPresetNameForFile();
    juce::File ensurePresetFolder();

    DRVLProcessor& processor;
    Services services;
    spark::Fonts fonts;
    sparkkit::KitFonts kitFonts;
    SceneArt art;
    juce::Image wordmark;
    Content content { *this };
    motion::LogoView logo;
    motion::PondLeaf leafUp, leafDown;
    std::vector<std::unique_ptr<drvlkit::KitKnob>> knobs;
    std::vector<juce::String> knobIds;
    std::unique_ptr<drvlkit::ChoiceKeys> typeSwitch;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> attachments;
    std::vector<std::unique_ptr<spark::DarkKey>> keys;
    spark::PresetField presetField;
    spark::LedMeter meterIn, meterOut;
    spark::EngageKey engageKey;
    juce::TooltipWindow tooltipWindow { this, 700 };
    juce::AudioProcessorParameter* bypassParam = nullptr;
    std::atomic<bool> paramsDirty { false };
    juce::String learnTarget;

    double lastTick = 0.0, lastDt = 0.0;
    float levelOut = 0, levelUp = 0, levelDown = 0;
    float inL = 0, inR = 0, outL = 0, outR = 0;
    double meterSeconds = 0.0;
    int tickCount = 0;
    double quietSeconds = 0.0;
    bool idle = false;

    windowsize::SaveSize saveSize;
    bool restored = false;
    bool userSizing = false;          // set while a size the user chose is applied
    double shownAtMs = -1.0;          // when the window first showed
    void noteShowing();
    quarlinnotices::Overlay notices;
    std::unique_ptr<quarlin::update::UpdateChecker> updateChecker;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Array<juce::File> userPresetFiles;
    juce::String latencyText;
    std::unique_ptr<spark::LookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SparkEditor)
};
