/*
 * A Google Test fixture that runs a real update checker against a local HTTPS server standing in
 * for the update host. The fixture controls the installer bytes, the download folder and the
 * launch and browse actions. SetUp requires a running server and makes the installer bytes. A test
 * publishes a signed list, serves the installer, builds the checker with makeChecker, pumps
 * messages until a state arrives, then inspects launched, browsed and the temporary folder.
 */
#pragma once

#include "HostChecks.h"
#include "HttpsServer.h"
#include "UpdateFixtures.h"
#include "update/Checks.h"
#include "update/Endpoints.h"
#include "update/UpdateChecker.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace updatetest
{
    inline const juce::String installerPath = "/dravel/Dravel-1.2.0-linux-x86_64.tar.gz";
    /* The URL keeps the production host, and the path alone selects what the local server returns. */
    inline const juce::String installerUrl = "https://dl.quarlin.com" + installerPath;

    /** Runs the message loop until the condition holds or the time is up. */
    inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 15000)
    {
        return hostchecks::pumpUntil (condition, timeoutMs);
    }

    inline void pumpMessages (int ms)
    {
        hostchecks::pumpMessages (ms);
    }

    /** A checker on a plain host component, talking to the local HTTPS server as if it
        were the update server (the addresses stay the production ones), saving into a
        private temporary folder and recording what it would open. */
    class UpdateRig : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            /* An assertion failure in SetUp stops the test before its body runs. */
            ASSERT_TRUE (server.isRunning()) << "the test HTTPS server did not start";
            temp.createDirectory();
            host.setSize (800, 500);

            /* The fixed seed makes the 300000 installer bytes, and therefore their size and hash,
               the same in every run. */
            juce::Random random (42);
            installerBytes.setSize (300000);
            random.fillBitsRandomly (installerBytes.getData(), installerBytes.getSize());
        }

        void TearDown() override
        {
            /* The checker is destroyed before its download folder is deleted. */
            checker.reset();
            temp.deleteRecursively();
        }

        UpdateChecker::Services services()
        {
            UpdateChecker::Services s;
            s.manifestUrl = endpoints::manifestUrl;
            s.publicKey = testKeys().publicKey;
            s.platformKey = "linux-x86_64";
            s.downloadFolder = downloads();
            s.route = server.route();
            /* Launching only records the path and returns whatever the test placed in launchError;
               browsing only records the URL. */
            s.launchInstaller = [this] (const juce::File& f) { launched.add (f.getFullPathName()); return launchError; };
            s.openInBrowser = [this] (const juce::URL& url) { browsed.add (url.toString (true)); };
            return s;
        }

        /* adjust lets a test change any service before construction. Each call replaces the
           previous checker. */
        UpdateChecker& makeChecker (const juce::String& buildVersion = "1.0.0",
                                    std::function<void (UpdateChecker::Services&)> adjust = {})
        {
            auto s = services();
            if (adjust != nullptr)
                adjust (s);
            checker = std::make_unique<UpdateChecker> ("Dravel", buildVersion, host, nullptr, s);
            return *checker;
        }

        static juce::String sha256Hex (const juce::MemoryBlock& bytes)
        {
            /* The bytes pass through a temporary file because sha256Of takes a file; the file goes
               when t leaves scope. */
            juce::TemporaryFile t;
            t.getFile().replaceWithData (bytes.getData(), bytes.getSize());
            return sha256Of (t.getFile());
        }

        /** The base list, offering 1.2.0 for Linux as the installer served here. */
        juce::var offering (juce::int64 size, const juce::String& sha) const
        {
            /* Each `with` returns a new copy, so the edits chain; the other platform entry stays
               as in the base payload. */
            auto p = with (basePayload(), "products/Dravel/platforms/linux-x86_64/url", installerUrl);
            p = with (p, "products/Dravel/platforms/linux-x86_64/size", size);
            return with (p, "products/Dravel/platforms/linux-x86_64/sha256", sha);
        }

        /* Size and hash match the served installerBytes exactly, so a download of them matches the
           list. */
        juce::var offering() const { return offering ((juce::int64) installerBytes.getSize(), sha256Hex (installerBytes)); }

        void publish (const juce::var& payload, const TestHttpsReply& reply = {})
        {
            server.serve (endpoints::manifestPath, signedManifest (payload), reply);
        }

        void serveInstaller (const juce::MemoryBlock& bytes, const TestHttpsReply& reply = {})
        {
            server.serve (installerPath, bytes, reply);
        }

        bool waitForState (CheckerState s, int timeoutMs = 15000)
        {
            /* The lambda captures s by reference, which holds because it runs only inside this
               waitFor call. */
            return waitFor ([&] { return checker->getState() == s; }, timeoutMs);
        }

        /** Checks, and downloads the offered installer up to "ready to install". */
        void downloadToReady()
        {
            publish (offering());
            serveInstaller (installerBytes);
            makeChecker().checkNow();
            /* The notice text is printed on failure to show where the checker stopped. */
            ASSERT_TRUE (waitForState (CheckerState::offer)) << checker->getNoticeText();
            checker->primaryClicked();
            ASSERT_TRUE (waitForState (CheckerState::readyToInstall)) << checker->getNoticeText();
        }

        /* The returned path lies inside temp and is not created here. */
        juce::File downloads() const { return temp.getChildFile ("Quarlin Updates"); }

        /** Every file and folder below the private temporary folder, relative to it. */
        juce::StringArray everythingInTemp() const
        {
            juce::StringArray names;
            /* The search is recursive. The false argument makes the sort case-sensitive, so the
               result does not depend on directory order. */
            for (auto& f : temp.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
                names.add (f.getRelativePathFrom (temp));
            names.sort (false);
            return names;
        }

        TestHttpsServer server;
        /* tempName only supplies an unused unique path, which temp then uses as a folder created
           in SetUp. tempName must stay declared before temp, because temp is initialised from it. */
        juce::TemporaryFile tempName;
        juce::File temp { tempName.getFile() };
        juce::Component host;
        juce::MemoryBlock installerBytes;
        juce::StringArray launched, browsed;
        juce::String launchError;
        std::unique_ptr<UpdateChecker> checker;
    };
}
