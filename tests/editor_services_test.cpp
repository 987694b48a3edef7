// The editor's small services: the remembered window scale and the notices overlay.
#include <gtest/gtest.h>

#include "editor/NoticesOverlay.h"
#include "editor/WindowSize.h"
#include "support/HostileInputs.h"

namespace
{
// Copies only the UTF-8 bytes and not the terminating null, so a file written from the block holds
// exactly the text and nothing after it.
juce::MemoryBlock bytesOfText (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** A settings file of its own per test, removed afterwards. */
struct WindowSizeTest : ::testing::Test
{
    // A random hex suffix gives each test its own settings name, so tests never read a file that
    // another run left behind. TearDown deletes it afterwards.
    juce::String app = "DravelTest" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    // The path comes from the same windowsize::options that load and save use, so the tests and
    // the code under test always agree on the file.
    juce::File file() const { return windowsize::options (app).getDefaultFile(); }
    void TearDown() override { file().deleteFile(); }

    // Writes the raw string under the key that load reads. This skips save's clamping and
    // formatting, so junk such as "abc" reaches load exactly as given.
    void store (const juce::String& raw)
    {
        juce::PropertiesFile f (windowsize::options (app));
        f.setValue ("windowScale", raw);
        ASSERT_TRUE (f.saveIfNeeded());
    }
};
} // namespace

TEST_F (WindowSizeTest, TheFileLivesInTheUsersConfigurationFolder)
{
    const auto f = file();
    EXPECT_EQ (f.getFileName(), app + ".settings");
    EXPECT_EQ (f.getParentDirectory().getFileName(), "Quarlin");
   #if JUCE_LINUX
    // Only on Linux is the folder above the settings folder checked to be the user's application
    // data directory.
    EXPECT_EQ (f.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
   #endif
}

TEST_F (WindowSizeTest, NothingStoredMeansOneHundredPercent)
{
    EXPECT_EQ (windowsize::load (app), 1.0f);
}

TEST_F (WindowSizeTest, StoredValuesAreClampedAndJunkMeansOneHundredPercent)
{
    struct Case { const char* raw; float expected; };
    // The clamping range is 0.75 to 2.0: "3" becomes 2.0 and "0.5" becomes 0.75. "nan", "inf",
    // empty text, and text with trailing words such as "1.5 wide" are all rejected, not partly
    // parsed.
    const Case cases[] = { { "3", 2.0f }, { "0.5", 0.75f }, { "1.25", 1.25f }, { "abc", 1.0f },
                           { "nan", 1.0f }, { "inf", 1.0f }, { "", 1.0f }, { "1.5 wide", 1.0f } };
    for (const auto& c : cases)
    {
        // Each case overwrites the same file, so no earlier value can leak into the next
        // expectation.
        store (c.raw);
        EXPECT_FLOAT_EQ (windowsize::load (app), c.expected) << "'" << c.raw << "'";
    }
}

TEST_F (WindowSizeTest, ASettingsFileTooCostlyToReadMeansOneHundredPercentAndIsReplacedOnSave)
{
    // JUCE's reader tries binary formats first: a list of names it searches once for
    // each entry, and a compressed stream of any size.
    juce::MemoryBlock looping;
    {
        juce::MemoryOutputStream out (looping, false);
        out.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));   // the binary format's mark
        // 0x7fffffff is the entry count that the reader would trust, but only one name and value
        // pair follows it.
        out.writeInt (0x7fffffff);
        out.writeString ("windowScale");
        out.writeString ("1.5");
    }
    // A valid file holding 1.5. Each hostile case below is this text with one change, so each
    // rejection comes from that change alone.
    const juce::String stored = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"windowScale\" val=\"1.5\"/></PROPERTIES>\n";

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "10000 attributes in one element", bytesOfText (hostile::settingsWithManyAttributes (10000)) },
        { "nested 100000 deep", bytesOfText (stored.replace ("<PROPERTIES>", "<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000)
                                                                             + juce::String::repeatedString ("</a>", 100000))) },
        { "larger than 64 KiB", bytesOfText (stored.replace ("val=", juce::String::repeatedString (" ", 70000) + "val=")) },
        { "the binary format", looping },
        { "another root", bytesOfText (stored.replace ("PROPERTIES", "SETTINGS")) },
    };
    for (const auto& c : cases)
    {
        // The settings folder may not exist yet, and replaceWithData needs it to.
        file().getParentDirectory().createDirectory();
        ASSERT_TRUE (file().replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_EQ (windowsize::load (app), 1.0f) << c.name;

        // A save after a rejected file must write a readable file in its place, so the following
        // load returns 1.25 and not 1.0.
        windowsize::save (app, 1.25f);
        EXPECT_FLOAT_EQ (windowsize::load (app), 1.25f) << c.name;
    }

    // Within the limits the same file is read.
    file().replaceWithText (stored);
    // The unchanged text loads as 1.5. This shows that the limits reject only the hostile forms.
    EXPECT_FLOAT_EQ (windowsize::load (app), 1.5f);
}

TEST_F (WindowSizeTest, SavingWritesFourDecimalsClampedAndReadsBack)
{
    windowsize::save (app, 1.25f);
    EXPECT_TRUE (file().loadFileAsString().contains ("1.2500"));
    EXPECT_FLOAT_EQ (windowsize::load (app), 1.25f);

    // 9.0 is clamped before writing, so the file holds "2.0000".
    windowsize::save (app, 9.0f);
    EXPECT_TRUE (file().loadFileAsString().contains ("2.0000"));
}

TEST_F (WindowSizeTest, AnUnchangedScaleDoesNotRewriteTheFile)
{
    windowsize::save (app, 1.5f);
    const auto written = file().getLastModificationTime();
    // The time is moved back 60 seconds, so any rewrite changes the time even when the file system
    // records times coarsely.
    file().setLastModificationTime (written - juce::RelativeTime::seconds (60));
    const auto backdated = file().getLastModificationTime();
    windowsize::save (app, 1.5f);
    EXPECT_EQ (file().getLastModificationTime(), backdated);
    windowsize::save (app, 1.75f);
    EXPECT_NE (file().getLastModificationTime(), backdated);
}

TEST (SaveSize, RunsItsActionOnceWhenTheTimerRunsOutAfterTheLastRestart)
{
    windowsize::SaveSize saver;
    int runs = 0;
    saver.action = [&] { ++runs; };
    // Restarting it over and over (a drag-resize) does not run it.
    for (int i = 0; i < 5; ++i)
    {
        // Each startTimer call restarts the 500 ms countdown. Five restarts 20 ms apart span about
        // 100 ms, so the countdown never runs out.
        saver.startTimer (500);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    EXPECT_EQ (runs, 0);
    // Running out, as the timer would 500 ms after the last resize, runs it once and stops.
    saver.timerCallback();
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (saver.isTimerRunning());
}

namespace
{
struct OverlayTest : ::testing::Test
{
    juce::Component host;
    // The provider returns a heading and 400 lines, which is enough text for the view to scroll.
    quarlinnotices::Overlay overlay { [] { return juce::String ("NOTICES TOP\n") + juce::String::repeatedString ("line\n", 400); } };

    void SetUp() override
    {
        host.setSize (960, 600);
        // addChildComponent leaves the overlay hidden until open is called.
        host.addChildComponent (overlay);
        overlay.setBounds (host.getLocalBounds());
    }

    // The text view is released from the message loop, so the loop must run before the view is
    // found gone.
    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    void click (juce::Point<int> at)
    {
        // The event names the overlay as its component and position, and mouseDown is called
        // directly, so no hit-testing decides where the click lands.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys(), 1.0f,
                                  0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay, juce::Time::getCurrentTime(), at.toFloat(),
                                  juce::Time::getCurrentTime(), 1, false);
        overlay.mouseDown (e);
    }
};
} // namespace

TEST_F (OverlayTest, ThePanelIsCentredWithinItsLimits)
{
    struct Case { int w, h; juce::Rectangle<int> panel; };
    // At 960x600 the panel is capped at 720 wide and centred: (960-720)/2 = 120, with 20 px
    // margins top and bottom. At 300x220 the 20 px margins remain. At 100x100 the 200x160 minimum
    // is centred and overhangs: (100-200)/2 = -50.
    const Case cases[] = { { 960, 600, { 120, 20, 720, 560 } }, { 300, 220, { 20, 20, 260, 180 } },
                           { 100, 100, { -50, -30, 200, 160 } } };
    for (const auto& c : cases)
    {
        overlay.setSize (c.w, c.h);
        EXPECT_EQ (overlay.panelBounds(), c.panel) << c.w << "x" << c.h;
    }
}

TEST_F (OverlayTest, OpeningShowsTheTextFromTheTopWithACloseButton)
{
    EXPECT_EQ (overlay.getTextView(), nullptr);
    overlay.open();
    ASSERT_NE (overlay.getTextView(), nullptr);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.getTextView()->getText().startsWith ("NOTICES TOP"));
    EXPECT_TRUE (overlay.getTextView()->isReadOnly());
    // The panel is (120, 20, 720, 560). The text view is inset 16 px on each side, giving 720 - 32
    // = 688 wide. The button's right edge, 728 + 96 = 824, is also 16 px inside the panel.
    EXPECT_EQ (overlay.getTextView()->getBounds(), juce::Rectangle<int> (136, 64, 688, 460));
    EXPECT_EQ (overlay.getCloseButton()->getBounds(), juce::Rectangle<int> (728, 534, 96, 28));
    EXPECT_EQ (overlay.getCloseButton()->getButtonText(), "Close");
}

TEST_F (OverlayTest, EscapeClosesAndReleasesTheText)
{
    overlay.open();
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.isVisible());
    settle();
    EXPECT_EQ (overlay.getTextView(), nullptr);
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
}

TEST_F (OverlayTest, AClickOnTheDimmedAreaClosesAndOneOnThePanelDoesNot)
{
    overlay.open();
    // x = 60 lies left of the panel's x of 120, so it is in the dimmed margin. x = 480 is the
    // panel's centre.
    click ({ 60, 300 }); // the dimmed margin left of the panel
    EXPECT_FALSE (overlay.isVisible());

    overlay.open();
    click ({ 480, 300 });
    EXPECT_TRUE (overlay.isVisible());
}

TEST_F (OverlayTest, ReopeningAfterScrollingShowsTheTopAgain)
{
    overlay.open();
    overlay.getTextView()->moveCaretToEnd();
    overlay.dismiss();
    settle();
    overlay.open();
    EXPECT_EQ (overlay.getTextView()->getCaretPosition(), 0);
    // Position 4,4 maps to index 0 only if the view's scroll is back at the top.
    EXPECT_EQ (overlay.getTextView()->getTextIndexAt (4, 4), 0); // the first line is in view
}

TEST_F (OverlayTest, AMenuItemOpensItAndOutlivesNothing)
{
    juce::PopupMenu menu;
    quarlinnotices::addMenuItem (menu, overlay);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, juce::String::fromUTF8 ("Third-party notices\xe2\x80\xa6"));
    it.getItem().action();
    EXPECT_TRUE (overlay.isVisible());

    // The action does nothing once the overlay is gone.
    auto gone = std::make_unique<quarlinnotices::Overlay>();
    juce::PopupMenu other;
    quarlinnotices::addMenuItem (other, *gone);
    // The overlay is destroyed before the action runs. There is no expectation afterwards:
    // reaching the end without a crash is the check.
    gone.reset();
    juce::PopupMenu::MenuItemIterator it2 (other);
    ASSERT_TRUE (it2.next());
    it2.getItem().action();
}

TEST (Notices, TheEmbeddedTextNamesThePlugIn)
{
    EXPECT_TRUE (quarlinnotices::Overlay::embeddedText().startsWith ("Pennock Dravel"));
}
