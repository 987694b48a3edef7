// The update card: its texts per state, its layout on hosts of several sizes
// (rendered to images), the Escape key and the rule that a stopped job's results
// are dropped.

#include "support/UpdateRig.h"

#include <juce_graphics/juce_graphics.h>

using namespace updatetest;

namespace
{
    // The expected titles end in this one ellipsis character, not three dots, so they match only
    // if the card uses the same character.
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    // Builds a release at version 1.2.0; the default notes are the text the offer card must show,
    // and empty name or notes exercise the fallback wording.
    Release dravel (const juce::String& name, const juce::String& notes = "A deeper sub octave.")
    {
        Release r;
        r.product = "Dravel";
        r.name = name;
        r.notes = notes;
        // parse returns an optional, and dereferencing it relies on "1.2.0" parsing.
        r.version = *Version::parse ("1.2.0");
        return r;
    }

    // Writes a rendered card as a PNG into the DRVL_TEST_OUTPUT_DIR folder; the old file is
    // deleted first because JUCE's FileOutputStream appends to an existing file instead of
    // replacing it.
    void saveForReview (const juce::Image& image, const juce::String& name)
    {
        const juce::File folder (DRVL_TEST_OUTPUT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

//==============================================================================
TEST (UpdateCardTexts, EachStateShowsItsOwnTitleMessageAndButtons)
{
    const auto release = dravel ("Pennock Dravel");

    // An empty button text is expected for a button that the state does not use.
    struct Case
    {
        CheckerState state;
        juce::String title, message, primary, secondary;
        bool notes, bar;
    };

    // Checking and downloading offer only Cancel, verifying has no buttons at all, and the notice
    // state shows the title and text handed to describeCard.
    const Case cases[] = {
        { CheckerState::checking, "Checking for updates" + ellipsis,
          "Asking the Quarlin update server for the latest version.", "", "Cancel", false, false },
        { CheckerState::noUpdate, "You're up to date (1.0.0)", "There is no newer version of Pennock Dravel.",
          "OK", "", false, false },
        { CheckerState::offer, "Version 1.2.0 is available", "You have 1.0.0. What's new:",
          "Download and install", "Later", true, false },
        { CheckerState::downloading, "Downloading Pennock Dravel 1.2.0" + ellipsis,
          "You can keep working while it downloads.", "", "Cancel", false, true },
        { CheckerState::verifying, "Checking the download" + ellipsis,
          "Making sure it is exactly the signed release.", "", "", false, true },
        { CheckerState::readyToInstall, "Close your DAW to finish",
          "The installer opens next. Save your session and quit your DAW (and any other app using Pennock Dravel) "
          "before you click Install -- a plug-in that is in use cannot be replaced.",
          "Open the installer", "Later", false, false },
        { CheckerState::installerOpen, "The installer is open",
          "Save your work, close your DAW, then follow the installer's steps. Pennock Dravel 1.2.0 is ready the "
          "next time you open your DAW.", "OK", "", false, false },
        { CheckerState::notice, "Some title", "Some text.", "Open download page", "Close", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        // The last two arguments are the notice title and text, which only the notice case is
        // expected to show.
        const auto content = describeCard (c.state, release, "1.0.0", "Some title", "Some text.");
        EXPECT_EQ (content.title, c.title);
        EXPECT_EQ (content.message, c.message);
        EXPECT_EQ (content.primary, c.primary);
        EXPECT_EQ (content.secondary, c.secondary);
        EXPECT_EQ (content.notesVisible, c.notes);
        EXPECT_EQ (content.barVisible, c.bar);
    }

    // The offer carries the release notes through unchanged, and idle has an empty title.
    EXPECT_EQ (describeCard (CheckerState::offer, release, "1.0.0", {}, {}).notes, "A deeper sub octave.");
    EXPECT_TRUE (describeCard (CheckerState::idle, release, "1.0.0", {}, {}).title.isEmpty());
}

TEST (UpdateCardTexts, AReleaseWithoutNameOrNotesReadsNaturally)
{
    // With no name or notes the texts fall back to "this plug-in" and a fixed line, so no sentence
    // is left with a gap.
    const auto unnamed = dravel ("", "");

    EXPECT_EQ (describeCard (CheckerState::noUpdate, unnamed, "1.0.0", {}, {}).message,
               "There is no newer version of this plug-in.");
    EXPECT_EQ (describeCard (CheckerState::downloading, unnamed, "1.0.0", {}, {}).title,
               "Downloading this plug-in 1.2.0" + ellipsis);
    EXPECT_TRUE (describeCard (CheckerState::installerOpen, unnamed, "1.0.0", {}, {}).message
                     .contains ("this plug-in 1.2.0 is ready"));
    EXPECT_EQ (describeCard (CheckerState::offer, unnamed, "1.0.0", {}, {}).notes, "(No release notes.)");
}

//==============================================================================
TEST (UpdateCardLayout, TheCardIsCentredAndItsPiecesStackOnHostsOfEverySize)
{
    // Forty repeats make the notes long enough to hit the notes box's height limit.
    const auto release = dravel ("Pennock Dravel", juce::String::repeatedString ("Deeper sub octave. ", 40));
    const CardStyle style;

    struct Size { int w, h; };
    // The sizes range from wider than the card's 492-pixel cap down to 320x220, so both the cap
    // and the shrinking are checked.
    const Size sizes[] = { { 960, 600 }, { 720, 450 }, { 1920, 1200 }, { 480, 320 }, { 320, 220 } };
    const CheckerState states[] = { CheckerState::offer, CheckerState::downloading, CheckerState::readyToInstall };

    for (const auto size : sizes)
    {
        for (const auto state : states)
        {
            SCOPED_TRACE (juce::String (size.w) + "x" + juce::String (size.h) + " state " + juce::String ((int) state));

            juce::Component host;
            host.setSize (size.w, size.h);
            // The card is given the host's whole area, as the overlay is.
            UpdateCard card;
            host.addAndMakeVisible (card);
            card.setContent (describeCard (state, release, "1.0.0", {}, {}));
            // Progress is set in every state, but only a state that shows the bar, downloading
            // here, displays it.
            card.setProgress (0.4, "0.1 of 0.3 MB");
            card.setBounds (host.getLocalBounds());

            // The card is min(host width, 492) wide less 16 pixels each side: a 960 host gives
            // 460, a 320 host gives 288.
            const auto a = juce::jmin (size.w, 492);
            const auto box = card.getCardBounds();
            EXPECT_EQ (box.getWidth(), a - 32);
            EXPECT_LE (box.getHeight(), size.h - 32);
            EXPECT_NEAR (box.getCentreX(), size.w / 2, 1);
            EXPECT_NEAR (box.getCentreY(), size.h / 2, 1);

            const auto& title = card.getTitle();
            // Content starts 22 pixels inside the card's left and top edges; the title width a -
            // 76 is the card width a - 32 less 22 on each side, e.g. 460 - 44 = 416.
            EXPECT_EQ (title.getX(), box.getX() + 22);
            EXPECT_EQ (title.getY(), box.getY() + 22);
            EXPECT_EQ (title.getWidth(), a - 76);
            // The message follows the title with an 8-pixel gap.
            EXPECT_EQ (card.getMessage().getY(), title.getBottom() + 8);

            // The rightmost button is the primary one when it shows.
            auto& primary = card.getPrimary();
            // Downloading has no primary button, so the secondary one must then take the rightmost
            // place.
            auto& secondary = card.getSecondary();
            auto& rightmost = primary.isVisible() ? primary : secondary;
            ASSERT_TRUE (rightmost.isVisible());
            EXPECT_EQ (rightmost.getRight(), box.getRight() - 22);
            EXPECT_EQ (rightmost.getBottom(), box.getBottom() - 22);
            EXPECT_EQ (rightmost.getHeight(), 34);
            // Below a 480-pixel host width the buttons may shrink under 96 pixels.
            if (size.w >= 480)
                EXPECT_GE (rightmost.getWidth(), 96);
            // Every visible button must lie inside the card's 22-pixel inner margin.
            for (auto* b : { &primary, &secondary })
                if (b->isVisible())
                    EXPECT_TRUE (box.reduced (22).contains (b->getBounds())) << b->getBounds().toString();
            if (primary.isVisible() && secondary.isVisible())
                EXPECT_EQ (secondary.getRight(), primary.getX() - 10);

            // Tracks the lowest text piece: the message, then the notes if shown, then the
            // progress label if the bar shows.
            auto lastPiece = card.getMessage().getBounds();

            if (card.getNotes().isVisible())
            {
                EXPECT_EQ (card.getNotes().getY(), card.getMessage().getBottom() + 10);
                // The notes box is never taller than 140 pixels.
                EXPECT_LE (card.getNotes().getHeight(), 140);
                lastPiece = card.getNotes().getBounds();
            }

            if (card.getBar().isVisible())
            {
                EXPECT_EQ (card.getBar().getHeight(), 18);
                EXPECT_EQ (card.getProgressLabel().getY(), card.getBar().getBottom() + 6);
                lastPiece = card.getProgressLabel().getBounds();
            }

            // Where the host leaves room, the texts end above the buttons.
            if (size.h >= 450)
                EXPECT_LE (lastPiece.getBottom(), rightmost.getY()) << lastPiece.toString();

            // The host is dimmed everywhere outside the card; the card is the panel colour.
            host.setOpaque (true);
            // The card is centred with at least 16 pixels of margin on every side, so (2, 2) is
            // always outside it and its alpha of about 0.55 is the dimming.
            const auto image = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
            const auto corner = image.getPixelAt (2, 2);
            EXPECT_NEAR (corner.getAlpha() / 255.0f, 0.55f, 0.02f);
            // A point 10 pixels inside the card's left edge, at its vertical centre, must be
            // exactly the default style's panel colour.
            EXPECT_EQ (image.getPixelAt (box.getX() + 10, box.getCentreY()), style.panel);

            // Each image is named after its host size and state so the renders can be told apart.
            saveForReview (image, "update-card-" + juce::String (size.w) + "x" + juce::String (size.h)
                                    + "-state" + juce::String ((int) state));
        }
    }
}

TEST (UpdateCardLayout, LongNotesScrollInsteadOfPushingTheButtonsOff)
{
    juce::Component host;
    host.setSize (960, 600);
    UpdateCard card;
    host.addAndMakeVisible (card);
    card.setBounds (host.getLocalBounds());
    // 200 lines of notes are far more than 140 pixels can hold.
    card.setContent (describeCard (CheckerState::offer, dravel ("Pennock Dravel", juce::String::repeatedString ("Line.\n", 200)),
                                   "1.0.0", {}, {}));

    // The notes box stays at its 140 cap, is read-only and holds taller text, so it scrolls while
    // the primary button stays below it.
    EXPECT_EQ (card.getNotes().getHeight(), 140);
    EXPECT_TRUE (card.getNotes().isReadOnly());
    EXPECT_GT (card.getNotes().getTextHeight(), card.getNotes().getHeight());
    EXPECT_LE (card.getNotes().getBottom(), card.getPrimary().getY());
}

//==============================================================================
using UpdateCardKeys = UpdateRig;

TEST_F (UpdateCardKeys, EscapeClosesTheCardUnlessTheDownloadIsBeingChecked)
{
    // Noticed states close at once.
    struct Case { const char* what; juce::var payload; CheckerState reached; };
    // Each payload ends in a different settled state: the same version gives noUpdate, offering()
    // gives the offer, and clearing the Linux entry gives the notice.
    const Case cases[] = {
        { "up to date", with (basePayload(), "products/Dravel/version", "1.0.0"), CheckerState::noUpdate },
        { "offer", offering(), CheckerState::offer },
        { "notice", with (basePayload(), "products/Dravel/platforms/linux-x86_64", {}), CheckerState::notice },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        publish (c.payload);
        // A new checker is built for each case; Escape must be reported as handled, return the
        // checker to idle and hide the overlay.
        makeChecker().checkNow();
        ASSERT_TRUE (waitForState (c.reached));
        EXPECT_TRUE (checker->getOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (checker->getState(), CheckerState::idle);
        EXPECT_FALSE (checker->getOverlay()->isVisible());
    }
}

TEST_F (UpdateCardKeys, EscapeStopsACheckAndADownloadButNotTheFinalCheck)
{
    // A manifest that trickles in keeps the checker busy checking.
    server.serve (endpoints::manifestPath, signedManifest (offering()), { 200, {}, 1, 100, -1 });
    makeChecker().checkNow();
    // Waits until the server has the one request, so Escape lands while the job is still reading.
    ASSERT_TRUE (waitFor ([&] { return server.requests().size() == 1; }));
    // The job generation is read before Escape, and a larger value afterwards is how the test sees
    // that the running job was stopped.
    const auto generation = checker->getJobGeneration();
    checker->getOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (checker->getState(), CheckerState::idle);
    EXPECT_GT (checker->getJobGeneration(), generation);   // the job was stopped

    // A slow download.
    juce::MemoryBlock big (3000000);
    // The offer states the exact size and SHA-256 of the 3 MB block, so the download would pass
    // its checks if it were let finish.
    publish (offering ((juce::int64) big.getSize(), sha256Hex (big)));
    serveInstaller (big, { 200, {}, 16384, 10, -1 });
    checker->checkNow();
    ASSERT_TRUE (waitForState (CheckerState::offer));
    checker->primaryClicked();
    // Escape comes after the first bytes arrive, and the partial download must then be gone from
    // the download folder.
    ASSERT_TRUE (waitFor ([&] { return checker->getProgress() > 0.0; }));
    checker->getOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (checker->getState(), CheckerState::idle);
    EXPECT_TRUE (downloads().findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());

    // The check right before opening cannot be escaped; other keys do nothing.
    serveInstaller (installerBytes);
    publish (offering());
    checker->checkNow();
    ASSERT_TRUE (waitForState (CheckerState::offer));
    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::readyToInstall));
    // The second click at readyToInstall starts the final size and checksum check before opening.
    checker->primaryClicked();
    ASSERT_EQ (checker->getState(), CheckerState::verifying);
    EXPECT_EQ (checker->getOverlay()->getProgressLabel().getText(), "Checking size and checksum" + ellipsis);
    EXPECT_TRUE (checker->getOverlay()->getBar().isVisible());
    // Escape during that check is ignored; a plain key like 'q' is reported as handled, the state
    // stays verifying, and the installer then opens exactly once.
    checker->getOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (checker->getOverlay()->keyPressed (juce::KeyPress ('q')));
    EXPECT_EQ (checker->getState(), CheckerState::verifying);
    ASSERT_TRUE (waitForState (CheckerState::installerOpen));
    EXPECT_EQ (launched.size(), 1);
}

//==============================================================================
class UpdateCardStale : public UpdateRig
{
protected:
    /** Waits for the job's thread to end without running the message loop, so that
        its results stay queued. */
    bool jobFinishedWithoutDelivering()
    {
        // The job gets 15 seconds to end before the wait gives up.
        const auto until = juce::Time::getMillisecondCounter() + 15000;

        while (checker->isJobRunning())
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;

            // Sleeps instead of pumping messages, so whatever the job posted to the message thread
            // stays undelivered.
            juce::Thread::sleep (5);
        }

        // Still checking means no result has reached the checker yet.
        return checker->getState() == CheckerState::checking;   // nothing delivered yet
    }
};

TEST_F (UpdateCardStale, AStoppedJobsResultIsDropped)
{
    publish (offering());
    makeChecker().checkNow();

    // Let the job finish and queue its result without delivering it.
    ASSERT_TRUE (jobFinishedWithoutDelivering());

    // The queued result is delivered only by the pumping after dismiss, and the checker must
    // ignore it: it stays idle with no release stored.
    checker->dismiss();
    pumpMessages (300);
    EXPECT_EQ (checker->getState(), CheckerState::idle);
    EXPECT_FALSE (checker->getOverlay()->isVisible());
    EXPECT_TRUE (checker->getRelease().name.isEmpty());
}

TEST_F (UpdateCardStale, AReplacedJobsResultIsDroppedAndTheNewOneCounts)
{
    publish (offering());
    makeChecker().checkNow();
    ASSERT_TRUE (jobFinishedWithoutDelivering());   // the "offer" result is queued now

    // The first job's offer result is still queued when the second check starts against an
    // up-to-date payload.
    checker->dismiss();
    publish (with (basePayload(), "products/Dravel/version", "1.0.0"));
    checker->checkNow();

    juce::Array<CheckerState> seen;
    // Collects each state seen on the polls; the old job's offer must never be among them.
    ASSERT_TRUE (waitFor ([&] { seen.addIfNotAlreadyThere (checker->getState()); return checker->getState() == CheckerState::noUpdate; }));
    // Extra pumping gives any late delivery from the old job time to arrive before the final
    // check.
    pumpMessages (200);
    EXPECT_EQ (checker->getState(), CheckerState::noUpdate);
    EXPECT_FALSE (seen.contains (CheckerState::offer));
}

TEST_F (UpdateCardStale, ResultsQueuedForADeletedCheckerAreIgnored)
{
    publish (offering());
    makeChecker().checkNow();
    ASSERT_TRUE (jobFinishedWithoutDelivering());

    // The checker is deleted with its result queued; delivery must not reach it, and its overlay
    // must be gone from the host.
    checker.reset();
    pumpMessages (300);
    EXPECT_EQ (host.getNumChildComponents(), 0);
}

TEST_F (UpdateCardStale, TheCardCoversItsHostAndFollowsItsSize)
{
    publish (offering());
    makeChecker().checkNow();
    auto* overlay = checker->getOverlay();
    ASSERT_NE (overlay, nullptr);

    host.setVisible (true);
    juce::TextButton behind ("behind");
    host.addAndMakeVisible (behind);
    behind.setBounds (10, 10, 100, 30);
    // A second checkNow while busy must bring the card back on top of the button added after it.
    checker->checkNow();   // busy: shows the card again, on top

    EXPECT_EQ (overlay->getBounds(), host.getLocalBounds());
    // The overlay must be the last child and the component found at (20, 20), where the button
    // lies underneath it.
    EXPECT_EQ (host.getComponentAt (20, 20), overlay);
    EXPECT_EQ (host.getIndexOfChildComponent (overlay), host.getNumChildComponents() - 1);

    // Resizing the host must resize the overlay with it.
    host.setSize (640, 400);
    EXPECT_EQ (overlay->getBounds(), host.getLocalBounds());
    ASSERT_TRUE (waitForState (CheckerState::offer));
}

TEST_F (UpdateCardStale, TheCardWearsTheLookAndFeelAndColoursItIsGiven)
{
    // The look-and-feel and CardStyle given to the checker must reach the overlay and its buttons;
    // the style is set before checkNow.
    juce::LookAndFeel_V4 look;
    publish (with (basePayload(), "products/Dravel/version", "1.0.0"));
    checker = std::make_unique<UpdateChecker> ("Dravel", "1.0.0", host, &look, services());
    CardStyle green;
    green.panel = juce::Colour (0xff103010);
    checker->setCardStyle (green);
    checker->checkNow();

    EXPECT_EQ (&checker->getOverlay()->getLookAndFeel(), &look);
    EXPECT_EQ (checker->getOverlay()->getStyle().panel, green.panel);
    EXPECT_EQ (&checker->getOverlay()->getPrimary().getLookAndFeel(), &look);
    ASSERT_TRUE (waitForState (CheckerState::noUpdate));
    // The overlay refers to the local look-and-feel, so the checker is reset before that object
    // goes out of scope.
    checker.reset();
}
