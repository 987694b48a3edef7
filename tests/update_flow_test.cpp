// The update checker against a real HTTPS server on 127.0.0.1: check, offer,
// download, verify, open, every failure on the way, and the security rules.

#include "support/UpdateRig.h"
#include "update/Checks.h"

#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;

namespace
{
    // Builds the notice for a failed manifest request with the cause in brackets, so the cases
    // compare the whole sentence.
    const juce::String noAnswerText (const juce::String& error)
    {
        return "No answer from the update server (" + error + "). Check your internet connection and try again, "
               "or get the latest version from the download page.";
    }

    // The same for a failed installer download, whose text also says nothing was installed.
    const juce::String downloadFailedText (const juce::String& error)
    {
        return "The update could not be downloaded (" + error + "). Nothing was installed. Try again, or get the "
               "installer from the download page.";
    }

    // The fixed text for an installer whose size or checksum did not match.
    const juce::String notVerifiedText = "It did not match the signed update information, so it was deleted and not "
                                         "opened. Try again, or get the installer from the download page.";
}

using UpdateFlow = UpdateRig;
using UpdateSecurity = UpdateRig;

//==============================================================================
TEST_F (UpdateFlow, ANewerReleaseIsOfferedDownloadedVerifiedAndOpened)
{
    publish (offering());
    serveInstaller (installerBytes);
    makeChecker().checkNow();

    // checkNow shows the card at once in the checking state, as a child of the host given to the
    // checker, before any reply arrives.
    EXPECT_EQ (checker->getState(), CheckerState::checking);
    ASSERT_NE (checker->getOverlay(), nullptr);
    EXPECT_TRUE (checker->getOverlay()->isVisible());
    EXPECT_EQ (checker->getOverlay()->getParentComponent(), &host);

    // On failure the notice text is printed to show why no offer came.
    ASSERT_TRUE (waitForState (CheckerState::offer)) << checker->getNoticeText();
    EXPECT_EQ (checker->getRelease().version.toString(), "1.2.0");
    EXPECT_EQ (checker->getOverlay()->getTitle().getText(), "Version 1.2.0 is available");

    // The first click on the offer switches to downloading at once, before any bytes arrive.
    checker->primaryClicked();
    EXPECT_EQ (checker->getState(), CheckerState::downloading);
    ASSERT_TRUE (waitForState (CheckerState::readyToInstall)) << checker->getNoticeText();
    // Progress ends at exactly 1.0 once the file is complete.
    EXPECT_DOUBLE_EQ (checker->getProgress(), 1.0);

    const juce::File file (checker->getInstallerFile());
    // The installer keeps its served file name and sits in its own folder, named with the product
    // prefix, directly inside the download folder.
    EXPECT_EQ (file.getFileName(), "Dravel-1.2.0-linux-x86_64.tar.gz");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), downloads());
    EXPECT_TRUE (file.getParentDirectory().getFileName().startsWith ("Dravel-"));
    juce::MemoryBlock saved;
    file.loadFileAsData (saved);
    EXPECT_EQ (saved, installerBytes);

    // The next click checks the file again before opening it; launched stays empty until that
    // check passes.
    checker->primaryClicked();
    EXPECT_EQ (checker->getState(), CheckerState::verifying);
    EXPECT_TRUE (launched.isEmpty());   // not before the second check
    ASSERT_TRUE (waitForState (CheckerState::installerOpen)) << checker->getNoticeText();
    // The launcher was given exactly one path, the installer's.
    EXPECT_EQ (launched, juce::StringArray { file.getFullPathName() });

    // A click on the installerOpen card closes it.
    checker->primaryClicked();
    EXPECT_EQ (checker->getState(), CheckerState::idle);
    EXPECT_FALSE (checker->getOverlay()->isVisible());
}

TEST_F (UpdateFlow, ListsWithNothingNewerShowTheUpToDateCard)
{
    struct Case { const char* what; juce::var payload; };
    // "1.0" against the running 1.0.0, an older version and no entry for the product all count as
    // nothing newer.
    const Case cases[] = {
        { "same version", with (basePayload(), "products/Dravel/version", "1.0") },
        { "older version", with (basePayload(), "products/Dravel/version", "0.9.5") },
        { "product missing", with (basePayload(), "products/Dravel", {}) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        publish (c.payload);
        makeChecker().checkNow();
        ASSERT_TRUE (waitForState (CheckerState::noUpdate)) << checker->getNoticeText();
        EXPECT_EQ (checker->getOverlay()->getTitle().getText(), "You're up to date (1.0.0)");
    }
}

TEST_F (UpdateFlow, ReleasesThatCannotBeInstalledHereExplainWhy)
{
    const auto macOnly = with (basePayload(), "products/Dravel/platforms/linux-x86_64", {});

    struct Case
    {
        const char* what;
        juce::var payload;
        juce::String platformKey;
        std::optional<Version> os;
        juce::String title, text;
    };

    // The platform key and OS version come from Services, so one payload without a Linux entry
    // stands for three computers; on the Mac key with OS 11.6 the notice says a newer macOS is
    // needed instead of pointing to the download page.
    const Case cases[] = {
        { "no Linux installer", macOnly, "linux-x86_64", {},
          "Version 1.2.0 is available",
          "There is no installer for Linux in this update yet. Please get it from the download page." },
        { "macOS too old", macOnly, "mac-universal", Version::parse ("11.6"),
          "Version 1.2.0 needs a newer macOS",
          "It needs macOS 12.0 or later, and this computer has 11.6. The version you have keeps working." },
        { "no Windows installer", macOnly, "windows-x64", {},
          "Version 1.2.0 is available",
          "There is no installer for Windows in this update yet. Please get it from the download page." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        publish (c.payload);
        // The callback adjusts the Services the checker is built with.
        makeChecker ("1.0.0", [&] (UpdateChecker::Services& s) { s.platformKey = c.platformKey; s.osVersion = c.os; }).checkNow();
        ASSERT_TRUE (waitForState (CheckerState::notice));
        EXPECT_EQ (checker->getNoticeTitle(), c.title);
        EXPECT_EQ (checker->getNoticeText(), c.text);
    }
}

TEST_F (UpdateFlow, ManifestFailuresEndInANoticeThatNamesTheCause)
{
    // One byte over the 1 MiB reply limit of 1048576 bytes.
    const auto big = juce::String::repeatedString ("x", 1048577);
    // A second key pair, so the manifest is properly signed but not with the key the checker
    // expects.
    const auto otherKeys = signing::makeKeyPair();

    struct Case
    {
        const char* what;
        std::function<void()> serve;
        juce::String text;
    };

    // HTTP statuses and an oversized reply read as no answer; a wrong signature or a body that is
    // not a manifest reads as could not be verified.
    const Case cases[] = {
        { "redirect", [&] { server.serve (endpoints::manifestPath, juce::String(), { 302, "https://updates.quarlin.com/elsewhere.json" }); },
          noAnswerText ("the update server answered 302") },
        { "missing", [&] { server.serve (endpoints::manifestPath, "gone", { 404 }); },
          noAnswerText ("the update server answered 404") },
        { "reply over 1 MiB", [&] { server.serve (endpoints::manifestPath, big); },
          noAnswerText ("the reply was too large") },
        { "signed by someone else", [&] { server.serve (endpoints::manifestPath, signedManifest (basePayload(), otherKeys)); },
          "The update information could not be verified (the update list's signature does not verify), so nothing "
          "was downloaded. Please get the latest version from the download page." },
        { "not a manifest", [&] { server.serve (endpoints::manifestPath, "<html>captive portal</html>"); },
          "The update information could not be verified (not a Quarlin update manifest), so nothing was downloaded. "
          "Please get the latest version from the download page." },
        { "1 MiB of [ (the job thread would run out of stack in JUCE's reader)",
          [&] { server.serve (endpoints::manifestPath, juce::String::repeatedString ("[", 1048576)); },
          "The update information could not be verified (not a Quarlin update manifest), so nothing was downloaded. "
          "Please get the latest version from the download page." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.serve();
        makeChecker().checkNow();
        ASSERT_TRUE (waitForState (CheckerState::notice));
        EXPECT_EQ (checker->getNoticeTitle(), "Couldn't check for updates");
        EXPECT_EQ (checker->getNoticeText(), c.text);
        // Every manifest failure offers the download page as the primary button.
        EXPECT_EQ (checker->getOverlay()->getPrimary().getButtonText(), "Open download page");
    }

    // The redirect target was never requested: no logged request contains its path.
    EXPECT_FALSE (server.requests().joinIntoString ("\n").contains ("elsewhere"));
}

TEST_F (UpdateFlow, AServerWithAnUntrustedCertificateIsNotBelieved)
{
    // The same server, but trusting only the system's certificate store.
    publish (offering());
    // Clearing caBundle leaves only the system store, which has no trust in the test server, so
    // the connection fails as an unverified certificate.
    makeChecker ("1.0.0", [&] (UpdateChecker::Services& s) { s.route.caBundle = juce::File(); }).checkNow();
    ASSERT_TRUE (waitForState (CheckerState::notice));
    EXPECT_EQ (checker->getNoticeText(), noAnswerText ("the update server's certificate could not be verified"));
}

TEST_F (UpdateFlow, ABuildVersionThatIsNoVersionAsksNothing)
{
    publish (offering());
    // "one" does not parse as a version, so the notice is set at once, and no request reaches the
    // server even after pumping.
    makeChecker ("one").checkNow();

    EXPECT_EQ (checker->getState(), CheckerState::notice);
    EXPECT_EQ (checker->getNoticeTitle(), "Couldn't check for updates");
    EXPECT_EQ (checker->getNoticeText(), "This build's version (one) is not a version number.");
    pumpMessages (200);
    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (UpdateFlow, DownloadsThatGoWrongLeaveNoFileBehind)
{
    // n and sha describe the installer as served; "longer" is one byte more, for the oversized and
    // wrong-checksum cases.
    const auto n = (juce::int64) installerBytes.getSize();
    const auto sha = sha256Hex (installerBytes);
    juce::MemoryBlock longer (installerBytes);
    longer.append ("!", 1);

    struct Case
    {
        const char* what;
        juce::var payload;
        juce::MemoryBlock served;
        TestHttpsReply reply;
        juce::String title, text;
    };

    const juce::String didNotFinish = "The download didn't finish";
    // With n bytes served, declaring n + 1 gives "n of n+1 bytes"; the cut-off reply gives "n of
    // n+5"; a body longer than declared, a 404 and a checksum of the longer block each fail with
    // their own text.
    const Case cases[] = {
        { "one byte short", offering (n + 1, sha), installerBytes, {}, didNotFinish,
          downloadFailedText ("the download stopped part way (" + juce::String (n) + " of " + juce::String (n + 1) + " bytes)") },
        { "connection closed early", offering (n + 5, sha), installerBytes, { 200, {}, 65536, 0, n + 5 }, didNotFinish,
          downloadFailedText ("the download stopped part way (" + juce::String (n) + " of " + juce::String (n + 5) + " bytes)") },
        { "larger than declared", offering (n, sha), longer, {}, didNotFinish,
          downloadFailedText ("the download is larger than the update list says") },
        { "installer missing", offering (n, sha), installerBytes, { 404 }, didNotFinish,
          downloadFailedText ("the update server answered 404") },
        { "wrong checksum", offering (n, sha256Hex (longer)), installerBytes, {},
          "The download could not be verified", notVerifiedText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        publish (c.payload);
        serveInstaller (c.served, c.reply);
        makeChecker().checkNow();
        ASSERT_TRUE (waitForState (CheckerState::offer)) << checker->getNoticeText();
        checker->primaryClicked();
        ASSERT_TRUE (waitForState (CheckerState::notice));
        EXPECT_EQ (checker->getNoticeTitle(), c.title);
        EXPECT_EQ (checker->getNoticeText(), c.text);
        // No installer path is kept after a failure.
        EXPECT_TRUE (checker->getInstallerFile().isEmpty());
        // Only the download folder itself is left in temp, so the partial file and its folder were
        // removed.
        EXPECT_EQ (everythingInTemp(), juce::StringArray { "Quarlin Updates" });
    }
    // No case may launch anything.
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (UpdateFlow, CancellingADownloadStopsItAndRemovesItsFolder)
{
    juce::MemoryBlock big (4000000);
    // Seed 3 fills the 4 MB with the same bytes on every run.
    juce::Random (3).fillBitsRandomly (big.getData(), big.getSize());
    publish (offering ((juce::int64) big.getSize(), sha256Hex (big)));
    serveInstaller (big, { 200, {}, 16384, 10, -1 });   // about 2.5 s in all

    makeChecker().checkNow();
    ASSERT_TRUE (waitForState (CheckerState::offer));
    checker->primaryClicked();
    ASSERT_TRUE (waitFor ([&] { return checker->getProgress() > 0.0; }));
    // Progress is strictly between 0 and 1, so the cancel lands in the middle of the download.
    EXPECT_LT (checker->getProgress(), 1.0);
    ASSERT_TRUE (downloads().isDirectory());

    const auto label = checker->getOverlay()->getProgressLabel().getText();
    // The label reads a plain number followed by " of 4.0 MB".
    EXPECT_TRUE (label.endsWith (" of 4.0 MB")) << label;
    EXPECT_TRUE (label.upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789.")) << label;
    EXPECT_TRUE (checker->getOverlay()->getBar().isVisible());

    const auto started = juce::Time::getMillisecondCounter();
    // dismiss must return well within 2 seconds although a read is blocked on the slow server.
    checker->dismiss();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);   // the blocked read was cut short

    EXPECT_EQ (checker->getState(), CheckerState::idle);
    // Pumping must not bring a failure notice from the stopped job.
    pumpMessages (300);
    EXPECT_EQ (checker->getState(), CheckerState::idle);   // no notice follows
    EXPECT_FALSE (checker->getOverlay()->isVisible());
    // Cancelling removes the installer's folder, leaving only the download folder.
    EXPECT_EQ (everythingInTemp(), juce::StringArray { "Quarlin Updates" });
}

TEST_F (UpdateFlow, AskingAgainDuringADownloadOnlyShowsTheCard)
{
    juce::MemoryBlock big (2000000);
    publish (offering ((juce::int64) big.getSize(), sha256Hex (big)));
    serveInstaller (big, { 200, {}, 16384, 10, -1 });

    makeChecker().checkNow();
    ASSERT_TRUE (waitForState (CheckerState::offer));
    checker->primaryClicked();
    ASSERT_TRUE (waitFor ([&] { return checker->getProgress() > 0.0; }));

    // The generation and request count are taken before asking again; both must stay the same, as
    // checkNow during a download only shows the card.
    const auto generation = checker->getJobGeneration();
    const auto asked = server.requests().size();
    checker->checkNow();

    EXPECT_EQ (checker->getState(), CheckerState::downloading);
    EXPECT_EQ (checker->getJobGeneration(), generation);
    EXPECT_TRUE (checker->getOverlay()->isVisible());
    ASSERT_TRUE (waitForState (CheckerState::readyToInstall));
    EXPECT_EQ (server.requests().size(), asked);
}

TEST_F (UpdateFlow, AnInstallerChangedOnDiskIsDeletedInsteadOfOpened)
{
    downloadToReady();
    const juce::File file (checker->getInstallerFile());

    juce::MemoryBlock other (installerBytes);
    // One bit at offset 1000 is flipped after the download passed its checks, so only the check
    // before opening can catch it.
    static_cast<char*> (other.getData())[1000] ^= 0x20;
    ASSERT_TRUE (file.replaceWithData (other.getData(), other.getSize()));

    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::notice));
    EXPECT_EQ (checker->getNoticeTitle(), "The download could not be verified");
    EXPECT_EQ (checker->getNoticeText(), notVerifiedText);
    // The file and its folder are both removed, and nothing is launched.
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (file.getParentDirectory().exists());
    EXPECT_TRUE (checker->getInstallerFile().isEmpty());
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (UpdateFlow, AnInstallerTheSystemWillNotOpenStaysWhereItIs)
{
    // The test sets launchError, and the expected notice starts with that text and then gives the
    // saved path.
    launchError = "Linux would not open the installer";
    downloadToReady();
    const auto path = checker->getInstallerFile();

    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::notice));
    EXPECT_EQ (checker->getNoticeTitle(), "The installer didn't open");
    EXPECT_EQ (checker->getNoticeText(), "Linux would not open the installer. It is saved at " + path
                                         + " -- you can open it from there, or get it from the download page.");
    // After a failed open the file stays, so it can be opened by hand.
    EXPECT_TRUE (juce::File (path).existsAsFile());
}

TEST_F (UpdateFlow, TheDownloadPageIsTheReleasePageOrElseTheWebSite)
{
    struct Case { const char* what; juce::var payload; juce::String expected; };
    // With a release page in the payload the button opens that page; with an empty one it opens
    // endpoints::website.
    const Case cases[] = {
        { "release page", with (basePayload(), "products/Dravel/platforms/linux-x86_64", {}), "https://www.quarlin.com/pennock-dravel" },
        { "no page", with (with (basePayload(), "products/Dravel/platforms/linux-x86_64", {}), "products/Dravel/page", ""), endpoints::website },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        browsed.clear();
        publish (c.payload);
        makeChecker().checkNow();
        ASSERT_TRUE (waitForState (CheckerState::notice));
        // On a notice the primary button opens the page in a browser and closes the card.
        checker->primaryClicked();
        EXPECT_EQ (checker->getState(), CheckerState::idle);
        ASSERT_EQ (browsed.size(), 1);
        EXPECT_EQ (browsed[0], c.expected);
    }
}

//==============================================================================
TEST_F (UpdateSecurity, NoRedirectIsFollowed)
{
    publish (offering());
    // The installer answers 302 to a path the same server also serves; the download must fail
    // instead of following it.
    serveInstaller (installerBytes, { 302, "https://dl.quarlin.com/moved.tar.gz" });
    server.serve ("/moved.tar.gz", installerBytes);

    makeChecker().checkNow();
    ASSERT_TRUE (waitForState (CheckerState::offer));
    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::notice));
    EXPECT_EQ (checker->getNoticeText(), downloadFailedText ("the update server answered 302"));

    // The server sees only the manifest and the first installer path, never the redirect target.
    EXPECT_EQ (server.requests(), (juce::StringArray { "updates.quarlin.com " + juce::String (endpoints::manifestPath),
                                                       "dl.quarlin.com " + installerPath }));
}

TEST_F (UpdateSecurity, OnlyTheUpdateServerAndTheListedHostsAreAsked)
{
    downloadToReady();
    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::installerOpen));

    // A full download makes exactly two requests: the manifest from the update host and the
    // installer from the download host.
    EXPECT_EQ (server.requests(), (juce::StringArray { "updates.quarlin.com " + juce::String (endpoints::manifestPath),
                                                       "dl.quarlin.com " + installerPath }));

    // A list that points the installer anywhere else is refused before any download.
    publish (with (offering(), "products/Dravel/platforms/linux-x86_64/url", "https://other.example" + installerPath));
    // An installer address on a host outside the allowed ones is refused while the manifest is
    // read, before any download starts.
    checker->checkNow();
    ASSERT_TRUE (waitForState (CheckerState::notice));
    EXPECT_TRUE (checker->getNoticeText().contains ("Dravel linux-x86_64: the installer is not https on an allowed host"));

    // Every request made during the whole test went to one of the two allowed hosts.
    for (auto& request : server.requests())
        EXPECT_TRUE (request.startsWith ("updates.quarlin.com ") || request.startsWith ("dl.quarlin.com ")) << request;
}

TEST_F (UpdateSecurity, AManifestAddressThatIsNotHttpsIsNeverAsked)
{
    publish (offering());
    // An https address with the explicit port 8443 is still refused with the not-https reason, and
    // no request is made.
    makeChecker ("1.0.0", [] (UpdateChecker::Services& s)
                 { s.manifestUrl = "https://updates.quarlin.com:8443/updates/manifest.json"; }).checkNow();
    ASSERT_TRUE (waitForState (CheckerState::notice));
    EXPECT_EQ (checker->getNoticeText(), noAnswerText ("the update address is not https"));
    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (UpdateSecurity, NothingIsOpenedUnlessSizeAndChecksumMatchAgainBeforeOpening)
{
    // Each tamper runs between readyToInstall and the opening click: a changed, longer, shorter or
    // missing file, or a folder in its place.
    struct Case { const char* what; std::function<void (const juce::File&)> tamper; };
    const Case cases[] = {
        { "one byte changed", [&] (const juce::File& f)
          {
              juce::MemoryBlock b (installerBytes);
              static_cast<char*> (b.getData())[7] ^= 1;
              f.replaceWithData (b.getData(), b.getSize());
          } },
        { "one byte added", [] (const juce::File& f) { f.appendData ("x", 1); } },
        { "truncated", [&] (const juce::File& f) { f.replaceWithData (installerBytes.getData(), installerBytes.getSize() - 1); } },
        { "deleted", [] (const juce::File& f) { f.deleteFile(); } },
        { "replaced by a folder", [] (const juce::File& f) { f.deleteFile(); f.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        downloadToReady();
        const juce::File file (checker->getInstallerFile());
        c.tamper (file);
        checker->primaryClicked();
        ASSERT_TRUE (waitForState (CheckerState::notice));
        EXPECT_EQ (checker->getNoticeTitle(), "The download could not be verified");
        // A failed check removes the installer's folder, whatever the tamper left in it.
        EXPECT_FALSE (file.getParentDirectory().exists());
    }

    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (UpdateSecurity, NothingIsWrittenOutsideTheQuarlinUpdatesFolder)
{
    downloadToReady();
    // After one download temp holds exactly three entries: the download folder, one installer
    // folder and the installer.
    const auto first = juce::File (checker->getInstallerFile()).getRelativePathFrom (temp);
    EXPECT_EQ (everythingInTemp(), (juce::StringArray { "Quarlin Updates",
                                                         juce::File (checker->getInstallerFile()).getParentDirectory().getRelativePathFrom (temp),
                                                         first }));

    // A second download replaces the first one's folder.
    checker->checkNow();
    // The second download gets a new path and the count stays at three, so the first folder was
    // removed.
    ASSERT_TRUE (waitForState (CheckerState::offer));
    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::readyToInstall));
    const auto second = juce::File (checker->getInstallerFile()).getRelativePathFrom (temp);
    EXPECT_NE (first, second);
    EXPECT_EQ (everythingInTemp().size(), 3);
    EXPECT_TRUE (everythingInTemp().contains (second));

    // The plug-in's own services use the user's private cache folder.
    juce::Component otherHost;
    // Without Services the checker uses the platform's download folder, and the default services
    // carry the real manifest address with no custom CA and no connection override.
    UpdateChecker plain ("Dravel", "1.0.0", otherHost);
    EXPECT_EQ (plain.downloadFolder(), platform::downloadFolder());
    EXPECT_EQ (UpdateChecker::defaultServices().manifestUrl, "https://updates.quarlin.com/updates/manifest.json");
    EXPECT_TRUE (UpdateChecker::defaultServices().route.caBundle == juce::File());
    EXPECT_TRUE (UpdateChecker::defaultServices().route.connectTo.isEmpty());
}

TEST_F (UpdateSecurity, OtherFoldersInTheDownloadFolderAreLeftAlone)
{
    // A leftover folder with the checker's prefix must be cleared; a folder with another prefix
    // must be left alone.
    const auto mine = downloads().getChildFile ("Dravel-0123");
    const auto theirs = downloads().getChildFile ("Sparrow-4567");
    mine.getChildFile ("old.tar.gz").create();
    theirs.getChildFile ("keep.tar.gz").create();

    // A link named like one of ours is removed as a link; what it points to stays.
    const auto outside = temp.getChildFile ("outside");
    outside.getChildFile ("precious.txt").create();
    // A link with the checker's prefix points outside the download folder; removing it must not
    // delete the file it leads to.
    ASSERT_TRUE (outside.createSymbolicLink (downloads().getChildFile ("Dravel-link"), true));

    downloadToReady();

    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (theirs.getChildFile ("keep.tar.gz").existsAsFile());
    EXPECT_TRUE (outside.getChildFile ("precious.txt").existsAsFile());
}

//==============================================================================
namespace
{
    // Builds the https manifest address on the given host name.
    juce::String manifestAt (const juce::String& host)
    {
        return "https://" + host + endpoints::manifestPath;
    }
}

TEST (UpdateConnection, KeepsRepliesUpToTheLimitAndRefusesOneByteMore)
{
    TestHttpsServer server;
    ASSERT_TRUE (server.isRunning());

    struct Case { juce::int64 size; juce::String error; };
    // Exactly 1 MiB is kept; one byte more gives the error with an empty body even though the
    // status is 200; an empty reply is fine.
    const Case cases[] = { { 1048576, "" }, { 1048577, "the reply was too large" }, { 0, "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        server.serve (endpoints::manifestPath, juce::String::repeatedString ("m", (int) c.size));
        Connection connection (server.route());
        // A reply over the limit is dropped whole rather than cut short.
        const auto got = connection.get (endpoints::manifestUrl, 1048576);
        EXPECT_EQ (got.status, 200);
        EXPECT_EQ (got.error, c.error);
        EXPECT_EQ ((juce::int64) got.body.getSize(), c.error.isEmpty() ? c.size : 0);
    }
}

TEST (UpdateConnection, CertificatesAreCheckedForTheHostName)
{
    TestHttpsServer server;
    ASSERT_TRUE (server.isRunning());
    server.serve (endpoints::manifestPath, "hello");

    struct Case { const char* what; juce::String url; bool trustTestCa; juce::String error; };
    // Plain http gives the offline message, not the certificate one, even with the test CA
    // trusted.
    const Case cases[] = {
        { "trusted, right name", manifestAt ("updates.quarlin.com"), true, "" },
        { "trusted CA, name not on the certificate", manifestAt ("elsewhere.quarlin.com"), true,
          "the update server's certificate could not be verified" },
        { "system store only", manifestAt ("updates.quarlin.com"), false,
          "the update server's certificate could not be verified" },
        { "plain http", "http://updates.quarlin.com" + juce::String (endpoints::manifestPath), true,
          "no answer from the update server (are you online?)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto route = server.route();
        if (! c.trustTestCa)
            route.caBundle = juce::File();

        Connection connection (route);
        const auto got = connection.get (c.url, 1000);
        EXPECT_EQ (got.error, c.error);
        // The body is returned only on success.
        EXPECT_EQ (got.body.toString(), c.error.isEmpty() ? juce::String ("hello") : juce::String());
    }
}

TEST (UpdateConnection, ACancelFromAnotherThreadEndsABlockedReadAtOnce)
{
    TestHttpsServer server;
    ASSERT_TRUE (server.isRunning());
    server.serve (endpoints::manifestPath, juce::String::repeatedString ("m", 1000), { 200, {}, 1, 200, -1 });

    Connection connection (server.route());
    Connection::Got got;
    std::atomic<bool> done { false };
    // get runs on a second thread so that this thread can cancel it mid-read; after 300 ms it is
    // expected to be still blocked.
    std::thread reader ([&] { got = connection.get (endpoints::manifestUrl, 1 << 20); done = true; });

    juce::Thread::sleep (300);
    EXPECT_FALSE (done.load());
    const auto started = juce::Time::getMillisecondCounter();
    // cancel must end the blocked read within 500 ms with "cancelled" and an empty body.
    connection.cancel();
    reader.join();

    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 500u);
    EXPECT_EQ (got.error, "cancelled");
    EXPECT_EQ (got.body.getSize(), 0u);
    // Cancelling lasts: a later get on the same Connection fails at once.
    EXPECT_EQ (connection.get (endpoints::manifestUrl, 1 << 20).error, "cancelled");   // stays cancelled
}

TEST_F (UpdateSecurity, ADownloadFolderThatIsALinkIsNotWrittenThrough)
{
    const auto elsewhere = temp.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // The download folder is a link to a real folder; the write is refused with "could not write
    // to" and the real folder stays empty.
    ASSERT_TRUE (elsewhere.createSymbolicLink (downloads(), true));

    publish (offering());
    serveInstaller (installerBytes);
    makeChecker().checkNow();
    ASSERT_TRUE (waitForState (CheckerState::offer));
    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::notice));

    EXPECT_EQ (checker->getNoticeText(), downloadFailedText ("could not write to " + downloads().getFullPathName()));
    EXPECT_TRUE (elsewhere.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

//==============================================================================
TEST (UpdateDownloadFolder, IsQuarlinUpdatesInTheUsersCacheFolder)
{
    // The value is copied into a String at once, since later setenv calls may invalidate the
    // pointer getenv returned; it is put back at the end because the environment is shared by the
    // whole test process.
    const auto* saved = std::getenv ("XDG_CACHE_HOME");
    const juce::String before = saved != nullptr ? juce::String::fromUTF8 (saved) : juce::String();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { const char* value; juce::File expected; };
    // An absolute value gets the fixed subfolders appended; a relative, empty or unset value falls
    // back to .cache in the home folder.
    const Case cases[] = {
        { "/srv/cache", juce::File ("/srv/cache/Quarlin/Updates") },
        { "relative/cache", home.getChildFile (".cache/Quarlin/Updates") },   // not absolute: ignored
        { "", home.getChildFile (".cache/Quarlin/Updates") },
        { nullptr, home.getChildFile (".cache/Quarlin/Updates") },
    };
    for (const auto& c : cases)
    {
        if (c.value != nullptr)
            ::setenv ("XDG_CACHE_HOME", c.value, 1);
        else
            ::unsetenv ("XDG_CACHE_HOME");
        EXPECT_EQ (platform::downloadFolder(), c.expected) << (c.value != nullptr ? c.value : "(unset)");
    }

    // Restores the saved value, or removes the variable if it was unset before.
    if (saved != nullptr)
        ::setenv ("XDG_CACHE_HOME", before.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CACHE_HOME");
}

TEST_F (UpdateSecurity, ADownloadFolderOtherAccountsCanChangeIsRefused)
{
    // Another account is played by a user ID no one has; giving a folder to it needs
    // the administrator, as the test machines run.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another account";
    constexpr uid_t stranger = 12345;

    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& temp)> make;   // gives the download folder
    };
    // The checker must refuse a folder owned by another user ID, open or private; a parent owned
    // by another ID; a parent of ours anyone can write to; and a path through a link that lies in
    // a world-writable folder.
    const Case cases[] = {
        { "the folder belongs to another account, open to all",
          [] (const juce::File& t) {
              const auto f = t.getChildFile ("Quarlin Updates");
              f.createDirectory();
              ::chmod (f.getFullPathName().toRawUTF8(), 0777);
              ::chown (f.getFullPathName().toRawUTF8(), stranger, stranger);
              return f;
          } },
        { "the folder belongs to another account, private to it",
          [] (const juce::File& t) {
              const auto f = t.getChildFile ("Quarlin Updates");
              f.createDirectory();
              ::chmod (f.getFullPathName().toRawUTF8(), 0700);
              ::chown (f.getFullPathName().toRawUTF8(), stranger, stranger);
              return f;
          } },
        { "a folder above it belongs to another account",
          [] (const juce::File& t) {
              const auto above = t.getChildFile ("theirs");
              above.createDirectory();
              ::chmod (above.getFullPathName().toRawUTF8(), 0755);
              ::chown (above.getFullPathName().toRawUTF8(), stranger, stranger);
              return above.getChildFile ("Quarlin Updates");
          } },
        { "a folder above it is ours but anyone can write to it",
          [] (const juce::File& t) {
              const auto above = t.getChildFile ("open");
              above.createDirectory();
              ::chmod (above.getFullPathName().toRawUTF8(), 0777);
              return above.getChildFile ("Quarlin Updates");
          } },
        { "a link on the way lies in a folder anyone can write to",
          [] (const juce::File& t) {
              const auto real = t.getChildFile ("real");
              real.createDirectory();
              const auto open = t.getChildFile ("open");
              open.createDirectory();
              ::chmod (open.getFullPathName().toRawUTF8(), 0777);
              real.createSymbolicLink (open.getChildFile ("cache"), true);
              return open.getChildFile ("cache").getChildFile ("Quarlin Updates");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // temp is rebuilt for each case so that nothing from one setup carries into the next.
        temp.deleteRecursively();
        ASSERT_TRUE (temp.createDirectory());
        const auto folder = c.make (temp);

        publish (offering());
        serveInstaller (installerBytes);
        makeChecker ("1.0.0", [&] (UpdateChecker::Services& s) { s.downloadFolder = folder; }).checkNow();
        ASSERT_TRUE (waitForState (CheckerState::offer));
        checker->primaryClicked();
        ASSERT_TRUE (waitForState (CheckerState::notice));

        // Each case must end with "could not write to" the folder, nothing written under it and
        // nothing launched.
        EXPECT_EQ (checker->getNoticeText(), downloadFailedText ("could not write to " + folder.getFullPathName()));
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
        EXPECT_TRUE (launched.isEmpty());
    }
}

TEST_F (UpdateSecurity, TheDownloadFolderIsMadePrivateAndAnOpenOneOfOursIsClosed)
{
    // Made from nothing, parents included: 0700 all the way.
    const auto fresh = temp.getChildFile ("cache").getChildFile ("Quarlin").getChildFile ("Updates");
    // preparePrivateFolder creates missing parents too, and each of the three new levels must have
    // mode 0700.
    ASSERT_TRUE (platform::preparePrivateFolder (fresh));
    for (auto f : { fresh, fresh.getParentDirectory(), fresh.getParentDirectory().getParentDirectory() })
    {
        struct stat info {};
        // lstat looks at the entry itself rather than at a link's target.
        ASSERT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << f.getFullPathName();
    }

    // One of ours left open to everyone is closed before anything goes in.
    ASSERT_TRUE (downloads().createDirectory());
    ::chmod (downloads().getFullPathName().toRawUTF8(), 0777);
    // The download must reset our existing 0777 folder to 0700 and create the installer's folder
    // as 0700.
    downloadToReady();
    struct stat info {};
    ASSERT_EQ (::lstat (downloads().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    ASSERT_EQ (::lstat (juce::File (checker->getInstallerFile()).getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}
