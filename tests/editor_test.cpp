// The editor: tick rate and idling, meters and scene, keys in step, keyboard, menus,
// presets from files, the remembered size, and opening it while audio runs.
#include <gtest/gtest.h>

#include "JuceCompat.h"
#include "PluginProcessor.h"
#include "PresetFile.h"
#include "Presets.h"
#include "editor/SparkEditor.h"
#include "editor/WindowSize.h"
#include "editor/spark/Palette.h"
#include "JuceCompat.h"
#include "support/HostChecks.h"
#include "support/RenderHarness.h"

#include <thread>

namespace
{
struct EditorTest : ::testing::Test
{
    DRVLProcessor processor;
    double now = 10000.0;
    SparkEditor::Levels levels;
    std::vector<std::pair<juce::String, juce::String>> messages;
    std::vector<juce::String> opened;
    std::vector<juce::File> revealed;
    struct ChooserCall { juce::String title; bool save; juce::File initial; std::function<void (const juce::File&)> onFile; };
    std::vector<ChooserCall> choosers;
    juce::TemporaryFile folderHolder;
    juce::File presetFolder = folderHolder.getFile();
    juce::String settingsName = "DravelEditorTest" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    juce::Rectangle<int> screen { 0, 0, 3840, 2160 };   // the display's user area the editor sees
    std::unique_ptr<SparkEditor> editor;

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        editor = makeEditor();
    }

    void TearDown() override
    {
        editor.reset();
        presetFolder.deleteRecursively();
        windowsize::options (settingsName).getDefaultFile().deleteFile();
    }

    std::unique_ptr<SparkEditor> makeEditor()
    {
        SparkEditor::Services s;
        s.clockMs = [this] { return now; };
        s.takeLevels = [this] { auto l = levels; return l; };
        s.displayScale = [] { return 1.0; };
        s.userArea = [this] { return screen; };
        s.showMessage = [this] (const juce::String& t, const juce::String& m) { messages.emplace_back (t, m); };
        s.openUrl = [this] (const juce::URL& u) { opened.push_back (u.toString (false)); };
        s.revealFolder = [this] (const juce::File& f) { revealed.push_back (f); };
        s.chooseFile = [this] (const juce::String& t, bool save, const juce::File& initial, std::function<void (const juce::File&)> cb) {
            choosers.push_back ({ t, save, initial, std::move (cb) });
        };
        s.presetFolder = [this] { return presetFolder; };
        s.settingsName = settingsName;
        return std::make_unique<SparkEditor> (processor, s);
    }

    void tick (double ms = 33.0)
    {
        now += ms;
        editor->timerCallback();
    }

    void setParam (const char* id, float plainValue)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        p->endChangeGesture();
    }

    float plain (const char* id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void show()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    /** Items of a menu (and its submenus), by ID. */
    static void collect (const juce::PopupMenu& menu, std::map<int, juce::PopupMenu::Item>& out, juce::StringArray* order = nullptr)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            auto& item = it.getItem();
            if (item.itemID != 0)
                out[item.itemID] = item;
            if (order != nullptr && item.itemID != 0)
                order->add (item.text);
        }
    }
};
} // namespace

TEST (EditorTimer, RateFollowsIdlingAndPixelDensity)
{
    struct Case { bool idle; float scale; double display; int interval; };
    const Case cases[] = { { false, 1.5f, 2.0, 66 }, { false, 1.5f, 1.0, 33 }, { false, 1.0f, 1.0, 33 },
                           { false, 0.75f, 2.0, 33 }, { false, 1.0f, 1.6, 66 }, { true, 2.0f, 2.0, 250 }, { true, 1.0f, 1.0, 250 } };
    for (const auto& c : cases)
        EXPECT_EQ (SparkEditor::intervalFor (c.idle, c.scale, c.display), c.interval) << c.idle << " " << c.scale << " " << c.display;
}

TEST_F (EditorTest, TheTimerRunsOnlyWhileShowing)
{
    EXPECT_EQ (editor->getTimerRate(), 0);
    show();
    EXPECT_EQ (editor->getTimerRate(), 30);
    editor->setVisible (false);
    EXPECT_EQ (editor->getTimerRate(), 0);
}

TEST_F (EditorTest, ItIdlesOnlyAfterTheSceneHasDecayedAndWakesOnOnePeak)
{
    show();
    levels = { 0.5f, 0.5f, 0.6f, 0.6f, 0.3f, 0.3f };
    for (int i = 0; i < 10; ++i)
        tick();
    levels = {};
    for (int i = 0; i < 40; ++i) // 1.3 s of silence: quiet long enough, but the scene still glows
        tick();
    EXPECT_FALSE (editor->isIdle());
    for (int i = 0; i < 60; ++i)
        tick();
    EXPECT_TRUE (editor->isIdle());
    EXPECT_EQ (editor->getTimerRate(), 4);

    levels.outL = 0.01f;
    tick();
    EXPECT_FALSE (editor->isIdle());
    EXPECT_EQ (editor->getTimerRate(), 30);
}

TEST_F (EditorTest, TheFirstTickCountsAThirtiethAndAStallAQuarterSecond)
{
    tick (5000.0);
    EXPECT_DOUBLE_EQ (editor->getLastDt(), 1.0 / 30.0);
    tick (33.0);
    EXPECT_NEAR (editor->getLastDt(), 0.033, 1e-9);
    tick (7000.0);
    EXPECT_DOUBLE_EQ (editor->getLastDt(), 0.25);
    now -= 100.0; // a clock that went back counts as no time
    tick (0.0);
    EXPECT_DOUBLE_EQ (editor->getLastDt(), 0.0);
}

TEST_F (EditorTest, MetersAreFedOnAlternateTicksWithEveryPeakSeen)
{
    auto& in = editor->getMeter (false);
    levels = { 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f };
    tick();
    EXPECT_LE (in.levelL, -99.0f); // first tick: the scene's turn
    levels = {};
    tick();
    EXPECT_NEAR (in.levelL, -6.02f, 0.1f); // second tick: the peak of the first arrives
    EXPECT_NEAR (in.levelR, -12.04f, 0.1f);
}

TEST_F (EditorTest, TheSceneFollowsTheOctaveLevelsInFrames)
{
    levels = { 0, 0, 0.5f, 0.5f, 10e-3f, 0.3f }; // down -40 dB, up about -10 dB, out -6 dB
    tick();
    EXPECT_EQ (editor->getLeaf (0).levelFrame, 7); // up: (-10.5 + 48) / 40 = 0.94
    EXPECT_EQ (editor->getLeaf (1).levelFrame, 1); // down: (-40 + 48) / 40 = 0.2
    EXPECT_EQ (editor->getLeaf (0).glowFrame, 4);
    EXPECT_EQ (editor->getLogo().glowFrame, 8);

    levels = {};
    for (int i = 0; i < 60; ++i)
        tick();
    EXPECT_EQ (editor->getLeaf (0).levelFrame, 0);
    EXPECT_EQ (editor->getLogo().glowFrame, 0);
}

TEST_F (EditorTest, KeysFollowCompareUndoPresetsBypassAndType)
{
    editor->refreshKeys();
    EXPECT_TRUE (editor->keyNamed ("A")->lit);
    EXPECT_FALSE (editor->keyNamed ("B")->lit);
    EXPECT_FALSE (editor->keyNamed ("Undo")->isEnabled());
    EXPECT_FALSE (editor->keyNamed ("Redo")->isEnabled());
    EXPECT_EQ (editor->getPresetField().name, "Init");
    EXPECT_EQ (editor->getPresetField().tag, "FACTORY");
    EXPECT_TRUE (editor->getEngageKey().lit);

    setParam ("down", 0.2f);
    editor->refreshKeys();
    EXPECT_TRUE (editor->keyNamed ("Undo")->isEnabled());
    editor->headerKeyClicked ("Undo");
    EXPECT_NEAR (plain ("down"), 0.6f, 1e-6);
    EXPECT_TRUE (editor->keyNamed ("Redo")->isEnabled());

    editor->headerKeyClicked ("B");
    EXPECT_TRUE (editor->keyNamed ("B")->lit);
    EXPECT_FALSE (editor->keyNamed ("A")->lit);

    processor.setCurrentProgram (3);
    setParam ("bypass", 1.0f);
    editor->refreshKeys();
    EXPECT_EQ (editor->getPresetField().name, processor.getProgramName (3));
    EXPECT_FALSE (editor->getEngageKey().lit);
    EXPECT_EQ (editor->getTypeSwitch().selected, 1);
    EXPECT_EQ (editor->knobFor ("grit")->captionText (0.7), "FUZZ");
    EXPECT_EQ (editor->latencyLine(), "ZERO LATENCY");

    editor->toggleEngage();
    EXPECT_TRUE (editor->getEngageKey().lit);
    EXPECT_NEAR (plain ("bypass"), 0.0f, 1e-6);
}

TEST_F (EditorTest, TheLatencyLineTellsWhatTheHostMakesUp)
{
    const int L = processor.getReportedLatency();
    ASSERT_GT (L, 0);
    EXPECT_EQ (editor->latencyLine(), juce::String ((int) std::nearbyint (L * 1000.0 / 48000.0)) + " MS LATENCY, MADE UP BY YOUR DAW");

    DRVLProcessor unprepared;
    SparkEditor other (unprepared, {});
    EXPECT_EQ (other.latencyLine(), "LATENCY: SET BY YOUR DAW");
}

TEST_F (EditorTest, TheTypeSwitchSetsTheParameter)
{
    editor->getTypeSwitch().onChange (1);
    EXPECT_NEAR (plain ("type"), 1.0f, 1e-6);
    EXPECT_EQ (editor->latencyLine(), "ZERO LATENCY");
}

TEST_F (EditorTest, ShortcutsUndoAndRedoAndEscapeOnlyCancelsAPendingLearn)
{
    setParam ("up", 0.5f);
    const auto cmd = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', cmd, 'z')));
    EXPECT_NEAR (plain ("up"), 0.0f, 1e-6);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', cmd | juce::ModifierKeys::shiftModifier, 'Z')));
    EXPECT_NEAR (plain ("up"), 0.5f, 1e-6);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', cmd, 'z')));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('y', cmd, 'y')));
    EXPECT_NEAR (plain ("up"), 0.5f, 1e-6);

    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    editor->learnChosen ("down", 1);
    EXPECT_EQ (editor->getLearnTarget(), "down");
    editor->refreshAll();
    EXPECT_TRUE (editor->knobFor ("down")->learning);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (editor->getLearnTarget(), "");
    EXPECT_FALSE (editor->knobFor ("down")->learning);
    int cc = -1, ch = -1;
    EXPECT_FALSE (processor.getMidiLearn().getMappingFor ("down", cc, ch));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q')));
}

TEST_F (EditorTest, ShortcutsActTheSameInTheirMacWindowsAndX11Forms)
{
    // One key press arrives in three forms: macOS gives the letter as key code and
    // text; Windows gives the upper-case key code and no text; X11 gives the
    // lower-case key code and the control character as text (Ctrl+Z is 0x1A).
    const auto cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    enum Action { undo, redo };
    struct Case { const char* name; int keyCode; int mods; juce::juce_wchar text; Action action; };
    const Case cases[] = {
        { "Ctrl+Z macOS", 'z', cmd, 'z', undo },
        { "Ctrl+Z Windows", 'Z', cmd, 0, undo },
        { "Ctrl+Z X11", 'z', cmd, 0x1a, undo },
        { "Ctrl+Shift+Z macOS", 'z', cmd | shift, 'Z', redo },
        { "Ctrl+Shift+Z Windows", 'Z', cmd | shift, 0, redo },
        { "Ctrl+Shift+Z X11", 'z', cmd | shift, 0x1a, redo },
        { "Ctrl+Y macOS", 'y', cmd, 'y', redo },
        { "Ctrl+Y Windows", 'Y', cmd, 0, redo },
        { "Ctrl+Y X11", 'y', cmd, 0x19, redo },
    };
    for (const auto& c : cases)
    {
        // A fresh step to undo, or one undone step to redo.
        setParam ("up", 0.25f);
        setParam ("up", 0.75f);
        if (c.action == redo)
            processor.undo();
        const float before = plain ("up");
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (c.keyCode, c.mods, c.text))) << c.name;
        EXPECT_NEAR (plain ("up"), c.action == undo ? 0.25f : 0.75f, 1e-6) << c.name << " from " << before;
    }

    // The same letters without the command modifier, and other control characters, do nothing.
    const float held = plain ("up");
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', 0, 'z')));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('x', cmd, 0x18)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('Q', cmd, 0)));
    EXPECT_NEAR (plain ("up"), held, 1e-6);
}

TEST_F (EditorTest, PresetSteppingWrapsAroundTheMenuOrder)
{
    const auto& order = DRVLPresets::menuOrder();
    ASSERT_GE (order.size(), 3u);
    const int n = (int) order.size();

    processor.setCurrentProgram (order.back());
    editor->stepPreset (1);
    EXPECT_EQ (processor.getCurrentProgram(), order.front());
    editor->stepPreset (-1);
    EXPECT_EQ (processor.getCurrentProgram(), order.back());
    editor->headerKeyClicked ("Next preset");
    EXPECT_EQ (processor.getCurrentProgram(), order.front());
    editor->headerKeyClicked ("Previous preset");
    EXPECT_EQ (processor.getCurrentProgram(), order[(size_t) n - 1]);

    // With a user preset active, Next goes to the first program and Previous to the last.
    ASSERT_TRUE (editor->savePresetFile (presetFolder.getChildFile ("Mine.dravelpreset")));
    ASSERT_TRUE (editor->loadPresetFile (presetFolder.getChildFile ("Mine.dravelpreset")));
    EXPECT_EQ (editor->getPresetField().tag, "USER");
    EXPECT_EQ (editor->getPresetField().name, "Mine");
    editor->stepPreset (1);
    EXPECT_EQ (processor.getCurrentProgram(), order.front());
    EXPECT_EQ (editor->getPresetField().tag, "FACTORY");
    ASSERT_TRUE (editor->loadPresetFile (presetFolder.getChildFile ("Mine.dravelpreset")));
    editor->stepPreset (-1);
    EXPECT_EQ (processor.getCurrentProgram(), order.back());
}

TEST_F (EditorTest, ThePresetMenuListsFactoryProgramsByCategoryAndUserFilesNaturally)
{
    presetFolder.createDirectory();
    for (const char* name : { "b2", "B10", "a" })
        ASSERT_TRUE (editor->savePresetFile (presetFolder.getChildFile (juce::String (name) + ".dravelpreset")));
    presetFolder.getChildFile ("notes.txt").replaceWithText ("not a preset");

    std::map<int, juce::PopupMenu::Item> items;
    juce::StringArray order;
    collect (editor->buildMainMenu (false), items, &order);
    const auto& presets = DRVLPresets::all();
    for (size_t k = 0; k < presets.size(); ++k)
        ASSERT_EQ (items.count ((int) k + 1), 1u) << k;
    EXPECT_EQ (items[1].text, "Init");
    EXPECT_EQ (items[2].text, "Fake Bass Riff"); // the title after the category
    EXPECT_EQ (items.count (20001), 0u);          // the field's menu shows only presets

    ASSERT_EQ (editor->getUserPresetFiles().size(), 3);
    EXPECT_EQ (items[10000].text, "a");
    EXPECT_EQ (items[10001].text, "b2");
    EXPECT_EQ (items[10002].text, "B10");
    EXPECT_FALSE (items[10002].isTicked);

    ASSERT_TRUE (editor->loadPresetFile (presetFolder.getChildFile ("B10.dravelpreset")));
    items.clear();
    collect (editor->buildMainMenu (false), items);
    EXPECT_TRUE (items[10002].isTicked); // the loaded user preset is current
    EXPECT_FALSE (items[1].isTicked);    // and no factory program is

    std::map<int, juce::PopupMenu::Item> full;
    collect (editor->buildMainMenu (true), full);
    for (int id : { 20001, 20002, 20003, 20004, 20005 })
        EXPECT_EQ (full.count (id), 1u) << id;
    EXPECT_EQ (full[20002].text, juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"));

    editor->chooseMainItem (10001);
    EXPECT_EQ (processor.getUserPresetName(), "b2");
    editor->chooseMainItem (5);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    editor->chooseMainItem (20004);
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0], presetFolder);
}

TEST_F (EditorTest, AnEmptyPresetFolderSaysSo)
{
    std::map<int, juce::PopupMenu::Item> items;
    collect (editor->buildMainMenu (true), items);
    ASSERT_EQ (items.count (-1), 1u);
    EXPECT_EQ (items[-1].text, "No saved presets yet");
    EXPECT_FALSE (items[-1].isEnabled);
}

TEST_F (EditorTest, ChoosersSaveAndLoadThroughTheFileLayerAndReportRefusals)
{
    processor.setCurrentProgram (2);
    editor->chooseMainItem (20002);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Save preset");
    EXPECT_TRUE (choosers[0].save);
    EXPECT_EQ (choosers[0].initial.getParentDirectory(), presetFolder);
    EXPECT_TRUE (choosers[0].initial.hasFileExtension ("dravelpreset"));
    const auto target = presetFolder.getChildFile ("Saved.dravelpreset");
    choosers[0].onFile (target);
    EXPECT_TRUE (target.existsAsFile());

    editor->chooseMainItem (20003);
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_EQ (choosers[1].title, "Load preset");
    EXPECT_FALSE (choosers[1].save);
    const auto bad = presetFolder.getChildFile ("Broken.dravelpreset");
    bad.replaceWithText ("<Dravel");
    choosers[1].onFile (bad);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].first, "The preset was not loaded");
    EXPECT_TRUE (messages[0].second.isNotEmpty());

    const auto blocker = presetFolder.getChildFile ("blocker");
    blocker.replaceWithText ("a file where a folder would have to be");
    EXPECT_FALSE (editor->savePresetFile (blocker.getChildFile ("x.dravelpreset")));
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[1].first, "The preset was not saved");
}

TEST_F (EditorTest, TheSettingsMenuOffersSizesThatFitMidiNoticesAndAbout)
{
    editor->setScale (1.0f);
    std::map<int, juce::PopupMenu::Item> items;
    collect (editor->buildSettingsMenu(), items);
    for (int id : { 175, 200, 225, 250, 300 })
        ASSERT_EQ (items.count (id), 1u) << id;
    EXPECT_EQ (items[175].text, "75 %");
    EXPECT_TRUE (items[200].isTicked);
    for (int id : { 175, 200, 225, 250, 300 })
        EXPECT_EQ (items[id].isEnabled, editor->sizeFits ((float) (id - 100) / 100.0f) || id == 200) << id;
    EXPECT_FALSE (items[2].isEnabled); // nothing to clear yet
    EXPECT_EQ (items[1].text, juce::String::fromUTF8 ("About Pennock Dravel\xe2\x80\xa6"));

    editor->chooseSettingsItem (1);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].first, "Pennock Dravel");
    EXPECT_EQ (messages[0].second, "Version 1.0.0\nQuarlin\nhttps://www.quarlin.com");

    editor->chooseSettingsItem (225);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 750);

    editor->headerKeyClicked ("Help");
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], "https://www.quarlin.com/pennock-dravel-manual");
}

TEST_F (EditorTest, TheLearnMenuNamesTheMappingAndClearsIt)
{
    std::map<int, juce::PopupMenu::Item> items;
    collect (editor->learnMenuFor ("tone"), items);
    EXPECT_EQ (items[1].text, "MIDI Learn");
    EXPECT_EQ (items[2].text, "No MIDI controller mapped");
    EXPECT_FALSE (items[2].isEnabled);
    EXPECT_EQ (items[3].text, "Clear all MIDI mappings");
    EXPECT_EQ (editor->learnMenuFor ("nonsense").getNumItems(), 0);

    // Learn tone from CC 74 on channel 1, as a controller would send it.
    editor->learnChosen ("tone", 1);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 100), 0);
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    processor.processBlock (audio, midi);
    for (int i = 0; i < 50 && editor->getLearnTarget().isNotEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (editor->getLearnTarget(), "");

    items.clear();
    collect (editor->learnMenuFor ("tone"), items);
    EXPECT_EQ (items[2].text, "Forget CC 74 (channel 1)");
    std::map<int, juce::PopupMenu::Item> settings;
    collect (editor->buildSettingsMenu(), settings);
    EXPECT_TRUE (settings[2].isEnabled);

    editor->learnChosen ("tone", 2);
    int cc = -1, ch = -1;
    EXPECT_FALSE (processor.getMidiLearn().getMappingFor ("tone", cc, ch));
}

TEST_F (EditorTest, TheStoredScaleOpensTheEditorAtThatSize)
{
    struct Case { const char* stored; int width; };
    const Case cases[] = { { "3", 1920 }, { "0.5", 720 }, { "wide", 960 }, { "1.25", 1200 } };
    for (const auto& c : cases)
    {
        juce::PropertiesFile f (windowsize::options (settingsName));
        f.setValue ("windowScale", c.stored);
        ASSERT_TRUE (f.saveIfNeeded());
        auto e = makeEditor();
        EXPECT_EQ (e->getWidth(), c.width) << c.stored;
        EXPECT_EQ (e->getHeight(), c.width * 600 / 960) << c.stored;
    }
}

TEST_F (EditorTest, ADragResizeWritesTheSizeOnceHalfASecondAfterItEnds)
{
    const auto file = windowsize::options (settingsName).getDefaultFile();
    file.deleteFile();
    auto& saver = editor->getSizeSaver();
    // The user drags the window some time after it opened.
    editor->addToDesktop (0);
    editor->setVisible (true);
    now += 2000.0;
    for (int w = 984; w <= 1200; w += 24)
    {
        editor->setSize (w, w * 600 / 960);
        // Each resize (re)starts the half-second wait; nothing is written meanwhile.
        EXPECT_TRUE (saver.isTimerRunning());
        EXPECT_EQ (saver.getTimerInterval(), 500);
        EXPECT_FALSE (file.existsAsFile());
    }
    // The wait runs out once, after the last resize: one write, of the final size.
    saver.timerCallback();
    EXPECT_FALSE (saver.isTimerRunning());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FLOAT_EQ (windowsize::load (settingsName), 1.25f);
}

TEST_F (EditorTest, TheStoredScaleIsUsedOnlyWhenTheWindowFitsTheScreen)
{
    // A size remembered on a large display (or imposed once by a host) must not open a
    // window whose footer is off the screen: the largest menu size that fits is used.
    // A window fits when the user area is 960 s wide and 600 s + 32 high.
    struct Case { const char* stored; juce::Rectangle<int> area; int width; };
    const Case cases[] = {
        { "2", { 0, 0, 1920, 1200 }, 1440 },     // 1232 high would not fit: 150 %
        { "2", { 0, 0, 1920, 1232 }, 1920 },     // exactly fits
        { "2", { 0, 0, 2560, 1440 }, 1920 },
        { "1.25", { 0, 0, 1280, 720 }, 960 },    // 782 high would not fit: 100 %
        { "1.8", { 0, 0, 1600, 1140 }, 1440 },   // not a menu size; the next one down that fits
        { "1", { 0, 0, 800, 480 }, 720 },        // nothing fits: the smallest size
        { "1.5", {}, 1440 },                     // no display known: as stored
    };
    for (const auto& c : cases)
    {
        juce::PropertiesFile f (windowsize::options (settingsName));
        f.setValue ("windowScale", c.stored);
        ASSERT_TRUE (f.saveIfNeeded());
        screen = c.area;
        auto e = makeEditor();
        EXPECT_EQ (e->getWidth(), c.width) << c.stored << " on " << c.area.toString();
        // Opening smaller is not a choice of the user's: the stored size stays.
        EXPECT_FALSE (e->getSizeSaver().isTimerRunning()) << c.stored;
        EXPECT_FLOAT_EQ (windowsize::load (settingsName), (float) juce::String (c.stored).getDoubleValue()) << c.stored;
    }
}

TEST_F (EditorTest, ASizeTheHostImposesWhileTheWindowOpensIsNotRemembered)
{
    // Seen once: a host sized the new window to 200 % while it opened, and the
    // half-second save stored that as the user's choice for every host afterwards.
    // Sizes applied before the window shows, or while it settles after showing, are
    // the host's; drags later on, and the settings menu at any time, are the user's.
    const auto file = windowsize::options (settingsName).getDefaultFile();
    file.deleteFile();
    auto& saver = editor->getSizeSaver();

    editor->setSize (1920, 1200);                  // the host, before showing
    EXPECT_FALSE (saver.isTimerRunning());
    editor->addToDesktop (0);
    editor->setVisible (true);
    now += 300.0;
    editor->setSize (1536, 960);                   // the host again, while it settles
    EXPECT_FALSE (saver.isTimerRunning());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    EXPECT_FALSE (file.existsAsFile());

    editor->setScale (1.25f);                      // the settings menu: remembered at once
    EXPECT_TRUE (saver.isTimerRunning());
    saver.timerCallback();
    EXPECT_FLOAT_EQ (windowsize::load (settingsName), 1.25f);

    now += 2000.0;
    editor->setSize (1440, 900);                   // a drag once settled
    EXPECT_TRUE (saver.isTimerRunning());
    saver.timerCallback();
    EXPECT_FLOAT_EQ (windowsize::load (settingsName), 1.5f);
}

namespace
{
/** A software renderer that notes the on-screen height of every glyph it draws. */
class GlyphHeights : public jucecompat::GlyphWatchingRenderer
{
public:
    using GlyphWatchingRenderer::GlyphWatchingRenderer;

    void glyphsDrawn (int glyphs) override
    {
        const float h = getFont().getHeight() * getPhysicalPixelScaleFactor();
        if (h < smallest)
            smallest = h;
        count += glyphs;
    }

    float smallest = 1.0e9f;
    int count = 0;
};

float smallestText (juce::Component& c, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    GlyphHeights context (image);
    juce::Graphics g (context);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    EXPECT_GT (context.count, 100);
    return context.smallest;
}
} // namespace

TEST_F (EditorTest, NoTextIsSmallerThanEightPixelsOnScreenAt75Percent)
{
    // Both types: the grit caption and the latency line differ.
    for (int t : { 0, 1 })
    {
        setParam ("type", (float) t);
        editor->refreshKeys();
        editor->setScale (0.75f);
        EXPECT_GE (smallestText (*editor), 8.0f - 1.0e-3f) << "type " << t;
    }

    // At 100 % the design is drawn as it is: the smallest text is the meters' L and R.
    editor->setScale (1.0f);
    EXPECT_NEAR (smallestText (*editor), 7.5f, 0.01f);
    editor->setScale (2.0f);
    EXPECT_NEAR (smallestText (*editor), 15.0f, 0.02f);
}

TEST_F (EditorTest, MessageBoxesAreDrawnWithTheEditorsLook)
{
    // The real message box, as the editor opens it for a preset error and for About.
    auto& look = editor->getLookAndFeelObject();
    auto services = SparkEditor::defaultServices (*editor);
    auto* modal = juce::ModalComponentManager::getInstance();
    const int before = modal->getNumModalComponents();
    // JUCE 7 opens an asynchronous box at once, JUCE 8 from the message loop.
    const auto waitForBoxes = [modal] (int count) {
        for (int i = 0; i < 200 && modal->getNumModalComponents() < count; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };
    services.showMessage ("The preset was not loaded", "This file is not a Pennock Dravel preset.");
    waitForBoxes (before + 1);
    ASSERT_EQ (modal->getNumModalComponents(), before + 1);
    auto* alert = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
    ASSERT_NE (alert, nullptr);

    EXPECT_EQ (&alert->getLookAndFeel(), &look);
    EXPECT_EQ (alert->getLookAndFeel().getAlertWindowMessageFont().getTypefaceName(),
               look.fonts.get (false, 15.0f).getTypefaceName());

    const auto& pal = spark::palette();
    const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
    // The panel colour fills the box (a point clear of text and buttons) ...
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 6, image.getHeight() / 2), pal.panel);
    // ... and the accent bar sits at the left above the title.
    int barRows = 0;
    for (int y = 0; y < 60 && y < image.getHeight(); ++y)
        if (image.getPixelAt (34, y) == pal.accent && image.getPixelAt (21, y) == pal.accent)
            ++barRows;
    EXPECT_EQ (barRows, 2);
    // The OK button is the light primary key, not the framework's dark one.
    juce::Button* ok = nullptr;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "OK")
            ok = b;
    ASSERT_NE (ok, nullptr);
    const auto okPixel = image.getPixelAt (ok->getBounds().getCentreX(), ok->getBounds().getY() + 4);
    EXPECT_GT (okPixel.getPerceivedBrightness(), 0.8f);

    // The overwrite question (two buttons) takes the same path.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions().withTitle ("Replace the file?").withMessage ("It exists.")
                                      .withButton ("Replace").withButton ("Cancel").withAssociatedComponent (editor.get()),
                                  [] (int) {});
    waitForBoxes (before + 2);
    auto* question = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
    ASSERT_NE (question, nullptr);
    EXPECT_NE (question, alert);
    EXPECT_EQ (&question->getLookAndFeel(), &look);

    // Closing the editor closes what it opened, before its look goes away.
    editor.reset();
    EXPECT_EQ (modal->getNumModalComponents(), before);
    while (modal->getNumModalComponents() > before)   // only when the line above failed
        delete modal->getModalComponent (0);
}

TEST_F (EditorTest, ContentScalesAsAWholeAndLimitsKeepTheAspect)
{
    editor->setScale (2.0f);
    EXPECT_EQ (editor->getWidth(), 1920);
    EXPECT_EQ (editor->getContent().getTransform(), juce::AffineTransform::scale (2.0f));
    EXPECT_FLOAT_EQ (editor->getLookAndFeelObject().menuScale, 1.5f);
    editor->setScale (0.3f);
    EXPECT_EQ (editor->getWidth(), 720);
    auto* c = editor->getConstrainer();
    EXPECT_EQ (c->getMinimumWidth(), 720);
    EXPECT_EQ (c->getMaximumHeight(), 1200);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1.6);
}

TEST_F (EditorTest, RendersAtEverySizeInBothEngines)
{
    for (int type : { 0, 1 })
    {
        setParam ("type", (float) type);
        for (float s : { 0.75f, 1.0f, 2.0f })
        {
            editor->setScale (s);
            tick();
            const auto image = harness::render (*editor, 1.0f, juce::Colours::red);
            ASSERT_EQ (image.getWidth(), juce::roundToInt (960 * s));
            // Opaque everywhere: no background shows through, and the header is black.
            for (auto p : { juce::Point<int> (1, 1), juce::Point<int> (image.getWidth() / 2, image.getHeight() / 2),
                            juce::Point<int> (image.getWidth() - 2, image.getHeight() - 2) })
                EXPECT_NE (image.getPixelAt (p.x, p.y), juce::Colours::red) << s;
            EXPECT_EQ (image.getPixelAt (juce::roundToInt (120 * s), juce::roundToInt (30 * s)), juce::Colours::black);
        }
    }
}

namespace
{
/** Counts the repaints the editor and its children ask for. Every repaint() in the tree reaches the
    top-level component's cached image before the window; the window system's own exposures (another
    window closing over this one) do not, so they cannot be mistaken for the editor's. */
struct RepaintRequests : juce::CachedComponentImage
{
    int count = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}
};
}

TEST_F (EditorTest, NothingRepaintsWhenNothingChanged)
{
    show();
    // Keep the pointer off the window, so no hover can ask for a repaint.
    if (editor->getScreenBounds().contains (juce::Desktop::getMousePosition()))
        editor->setTopLeftPosition (juce::Desktop::getMousePosition().translated (20, 20));
    for (int i = 0; i < 4; ++i)
        tick();
    // Let what the first frames posted be delivered, however slow the machine.
    ASSERT_TRUE (hostchecks::deliverPostedMessages());

    auto* requests = new RepaintRequests();
    editor->setCachedComponentImage (requests);
    requests->count = 0;   // installing it asks for one repaint itself
    for (int i = 0; i < 30; ++i)
    {
        tick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    EXPECT_EQ (requests->count, 0);

    // The same count sees a change: a moved knob asks for its repaint.
    setParam ("tone", 3000.0f);
    tick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_GT (requests->count, 0);
    editor->setCachedComponentImage (nullptr);
}

TEST (EditorLifetime, OpeningAndClosingAHundredTimesWhileAudioRuns)
{
    DRVLProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random r (3);
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.2f * (r.nextFloat() - 0.5f));
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });
    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        static_cast<SparkEditor*> (editor.get())->timerCallback();
        if (i % 10 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        processor.editorBeingDeleted (editor.get());
    }
    running = false;
    audio.join();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_GT (blocks.load(), 0); // audio really ran alongside
}
