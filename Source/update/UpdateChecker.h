#pragma once

#include "Connection.h"
#include "Endpoints.h"
#include "Platform.h"
#include "UpdateCard.h"
#include "Verdict.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarlin::update
{
    /** Asks the update server whether a newer version exists and, if the user wants it,
        downloads the installer, verifies it against the signed update list and opens
        it. Every step shows on a card over the host component. Network, file and
        hashing work runs on one background job at a time; results come back as
        queued calls on the message thread and are dropped when their job has been
        stopped or replaced since. */
    class UpdateChecker : private juce::ComponentListener
    {
    public:
        using Overlay = UpdateCard;

        /** The outside world the checker talks to. The defaults are the plug-in's;
            tests replace them to reach a local server and to watch what would be
            opened. */
        struct Services
        {
            juce::String manifestUrl = endpoints::manifestUrl;
            endpoints::PublicKey publicKey = endpoints::publicKey;
            juce::String platformKey = platform::key();
            std::optional<Version> osVersion = thisOsVersion();
            juce::File downloadFolder = platform::downloadFolder();   // private to this user; see platform::preparePrivateFolder
            Connection::Route route;   // empty: the system's trust store, the addresses' own hosts
            std::function<juce::String (const juce::File&)> launchInstaller = platform::launchInstaller;   // an error, or ""
            std::function<void (const juce::URL&)> openInBrowser = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
        };

        static Services defaultServices();

        UpdateChecker (const juce::String& product, const juce::String& buildVersion,
                       juce::Component& host, juce::LookAndFeel* lookAndFeel = nullptr,
                       Services services = defaultServices());
        ~UpdateChecker() override;

        /** The card's colours; kept for a card made later. */
        void setCardStyle (const CardStyle& style);

        /** Starts a check, or shows the card again while a job runs. */
        void checkNow();

        /** The card's buttons and the Escape key. */
        void primaryClicked();
        void dismiss();
        void escapePressed();

        CheckerState getState() const noexcept              { return state; }
        const juce::String& getNoticeTitle() const noexcept { return noticeTitle; }
        const juce::String& getNoticeText() const noexcept  { return noticeText; }
        const juce::String& getInstallerFile() const noexcept { return installerFile; }
        const Release& getRelease() const noexcept          { return release; }
        double getProgress() const noexcept                 { return progress; }
        Overlay* getOverlay() const noexcept                { return overlay.get(); }
        int getJobGeneration() const noexcept               { return jobGeneration; }

        /** True while a job's thread is still running (its results may not be queued yet). */
        bool isJobRunning() const;

        /** The folder downloads go to (services.downloadFolder). */
        juce::File downloadFolder() const;

        /** An https address with no user information or odd characters, on port 443. */
        static bool urlAllowedForManifest (const juce::String& url);

        /** The installer's size and SHA-256 match the signed update list. A stop
            request ends the hashing early, as a mismatch. */
        static bool matchesInstaller (const juce::File& file, const Installer& installer,
                                      const std::function<bool()>& shouldStop = {});

        class Job;

    private:
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        void startJob (std::function<void (Job&)> work);
        void stopJob();
        static void post (Job& job, std::function<void (UpdateChecker&)> fn);

        void showCard();
        void configure();
        void refreshProgress();
        void close();
        void showNotice (const juce::String& title, const juce::String& text);
        void checked (const Verdict& verdict, const juce::String& platformKey, const std::optional<Version>& osVersion);
        void startDownload();
        void openInstaller();
        void installerChecked (bool passed, const juce::File& file);
        void openDownloadPage();
        void deleteDownload (const juce::File& folder) const;

        const juce::String product, buildVersion;
        juce::Component& host;
        juce::LookAndFeel* lookAndFeel = nullptr;
        const Services services;

        CheckerState state = CheckerState::idle;
        Release release;
        Installer installer;
        juce::StringArray allowedHosts;
        juce::String installerFile;
        double progress = 0.0;
        juce::int64 bytesDone = 0;
        juce::String noticeTitle, noticeText;
        CardStyle cardStyle;
        std::unique_ptr<Overlay> overlay;
        std::unique_ptr<Job> job;
        int jobGeneration = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
        JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
    };

    /** The background thread of one step. */
    class UpdateChecker::Job : public juce::Thread
    {
    public:
        Job (std::function<void (Job&)> workToDo, int generationAtStart, Connection::Route route,
             juce::WeakReference<UpdateChecker> checker)
            : juce::Thread ("Quarlin updater"),
              work (std::move (workToDo)), generation (generationAtStart),
              connection (std::move (route)), owner (std::move (checker)) {}

        void run() override  { work (*this); }

        std::function<void (Job&)> work;
        const int generation;
        Connection connection;
        const juce::WeakReference<UpdateChecker> owner;
    };
}
