/*
 * Drives the update flow from the message thread. checkNow fetches and opens the signed manifest
 * on a background Job, and checked turns the verdict into a card state. startDownload fetches the
 * installer into a fresh private folder and checks its size and SHA-256, and openInstaller checks
 * it again just before launching it. Every step goes through startJob, which stops any earlier job
 * and bumps jobGeneration; workers report only through post, whose queued calls run only while the
 * checker exists and the generation is unchanged. The state, release, installer and notice fields
 * feed describeCard each time showCard redraws the overlay, whose buttons and Escape key come back
 * as primaryClicked, dismiss and escapePressed.
 */
#include "UpdateChecker.h"

#include "Utf8.h"
#include "Checks.h"
#include "Platform.h"

#include <sodium.h>

namespace quarlin::update
{
    namespace
    {
        // Size limit handed to the manifest request: 1048576 bytes, that is 1 MiB.
        constexpr juce::int64 manifestLimit = 1048576;
        // How long stopJob lets juce::Thread::stopThread wait for a job's thread to finish.
        constexpr int stopTimeoutMs = 8000;
        // Download progress is posted at most about once per 80 ms, plus the first and the final
        // callback, so the message queue is not flooded with updates.
        constexpr double progressIntervalMs = 80.0;

        const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

        const juce::String couldNotCheck = "Couldn't check for updates";
        const juce::String notVerifiedTitle = "The download could not be verified";
        const juce::String notVerifiedText = "It did not match the signed update information, so it was deleted and "
                                             "not opened. Try again, or get the installer from the download page.";

        // A fresh folder of its own for each download, inside the private download
        // folder, so the file that is verified is the file that is opened: no other
        // account can change anything on its path.
        juce::File makeDownloadFolder (const juce::File& root, const juce::String& product)
        {
            // An empty juce::File means failure; startDownload compares the result against
            // juce::File() to detect it.
            if (! platform::preparePrivateFolder (root))
                return {};

            // A random name that another process cannot guess (and a thread-safe source).
            juce::int64 random = 0;
            // sodium_init returns 0 or 1 once the library is ready and -1 on failure, so ">= 0"
            // also covers later calls; only on failure does juce::Random supply the number.
            if (sodium_init() >= 0)
                randombytes_buf (&random, sizeof (random));
            else
                random = juce::Random().nextInt64();

            // For example, product "p" and a random value of 255 give the name "p-ff", which the
            // "product-*" pattern in startDownload matches on the next download.
            const auto name = product + "-" + juce::String::toHexString (random);
            // If the name already exists a numbered variant is chosen, so an existing folder is
            // never reused; false leaves the number without brackets.
            auto folder = root.getNonexistentChildFile (name, {}, false);

            if (! platform::createPrivateFolder (folder))
                return {};
            return folder;
        }
    }

    // A default-constructed Services, so the in-class initialisers in the header supply the
    // endpoints, key, platform, folder and launchers.
    UpdateChecker::Services UpdateChecker::defaultServices()
    {
        return {};
    }

    UpdateChecker::UpdateChecker (const juce::String& productId, const juce::String& version,
                                  juce::Component& hostComponent, juce::LookAndFeel* laf, Services s)
        : product (productId), buildVersion (version), host (hostComponent), lookAndFeel (laf),
          services (std::move (s))
    {
        // Listening to the host lets componentMovedOrResized keep the overlay the size of the
        // host.
        host.addComponentListener (this);
    }

    UpdateChecker::~UpdateChecker()
    {
        // The job is stopped first, so no worker thread is still running while the members it
        // reports to are torn down.
        stopJob();
        host.removeComponentListener (this);

        if (overlay != nullptr)
        {
            host.removeChildComponent (overlay.get());
            overlay.reset();
        }

        // Clearing the master reference makes every WeakReference held by queued posts return
        // null, so calls that run after destruction do nothing.
        masterReference.clear();
    }

    juce::File UpdateChecker::downloadFolder() const
    {
        return services.downloadFolder;
    }

    bool UpdateChecker::urlAllowedForManifest (const juce::String& url)
    {
        // The address's own host is the only allowed one: what is left to check is
        // https, no user information, no odd characters and port 443 or none.
        auto domain = url.fromFirstOccurrenceOf ("://", false, false)
                         .upToFirstOccurrenceOf ("/", false, false)
                         .upToFirstOccurrenceOf ("?", false, false)
                         .upToFirstOccurrenceOf ("#", false, false)
                         .toLowerCase();

        // Only the text after the last colon is dropped, which is where the port sits.
        if (domain.containsChar (':'))
            domain = domain.upToLastOccurrenceOf (":", false, false);

        return urlAllowed (url, juce::StringArray { domain });
    }

    // The cheap checks come first: a missing file or a wrong size fails without reading the file.
    // The expected hash is lowercased before the comparison, so the manifest's hex digits may be
    // in either case.
    bool UpdateChecker::matchesInstaller (const juce::File& file, const Installer& expected,
                                          const std::function<bool()>& shouldStop)
    {
        return file.existsAsFile()
            && file.getSize() == expected.size
            && sha256Of (file, shouldStop) == expected.sha256.toLowerCase();
    }

    void UpdateChecker::setCardStyle (const CardStyle& style)
    {
        // Kept here as well, so that an overlay created later in showCard gets the same colours.
        cardStyle = style;

        if (overlay != nullptr)
            overlay->setStyle (style);
    }

    bool UpdateChecker::isJobRunning() const
    {
        return job != nullptr && job->isThreadRunning();
    }

    //==============================================================================
    void UpdateChecker::startJob (std::function<void (Job&)> work)
    {
        // Only one job exists at a time. Bumping the generation before creating the new job marks
        // anything still queued from older jobs as stale.
        stopJob();
        ++jobGeneration;
        job = std::make_unique<Job> (std::move (work), jobGeneration, services.route,
                                     juce::WeakReference<UpdateChecker> (this));
        job->startThread();
    }

    void UpdateChecker::stopJob()
    {
        if (job == nullptr)
            return;

        // Both the thread flag and the connection are set, because each worker checks isCancelled
        // and threadShouldExit after its requests.
        job->signalThreadShouldExit();
        job->connection.cancel();
        job->stopThread (stopTimeoutMs);
        job.reset();
        // A second bump, so results the stopped job queued just before stopping are dropped even
        // when no new job follows.
        ++jobGeneration;
    }

    void UpdateChecker::post (Job& j, std::function<void (UpdateChecker&)> fn)
    {
        // Only the weak owner and the generation are captured, not the Job, because the Job may be
        // destroyed before the queued call runs on the message thread.
        juce::MessageManager::callAsync ([owner = j.owner, generation = j.generation, fn = std::move (fn)]
        {
            if (auto* checker = owner.get())
                if (checker->jobGeneration == generation)
                    fn (*checker);
        });
    }

    //==============================================================================
    void UpdateChecker::checkNow()
    {
        // A running step is not restarted; the card is only brought back.
        if (isBusy (state))
        {
            showCard();
            return;
        }

        // The build's own version is parsed before anything touches the network, and a bad one
        // ends in a notice.
        const auto current = Version::parse (buildVersion);

        if (! current.has_value())
        {
            showNotice (couldNotCheck, "This build's version (" + buildVersion + ") is not a version number.");
            return;
        }

        // Results of any earlier check are cleared, so a stale installer, allowed hosts or file
        // path cannot carry over into the new flow.
        release = {};
        installer = {};
        allowedHosts.clear();
        installerFile.clear();
        state = CheckerState::checking;
        showCard();

        // Everything the worker needs is captured by value, so the thread never reads the
        // checker's members.
        startJob ([url = services.manifestUrl, key = services.publicKey, platformKey = services.platformKey,
                   osVersion = services.osVersion, build = *current, productId = product] (Job& j)
        {
            const auto noAnswer = [] (const juce::String& error)
            {
                return "No answer from the update server (" + error + "). Check your internet connection and "
                       "try again, or get the latest version from the download page.";
            };

            // The address is checked before anything is sent to it.
            if (! urlAllowedForManifest (url))
            {
                post (j, [text = noAnswer ("the update address is not https")] (UpdateChecker& c)
                      { c.showNotice (couldNotCheck, text); });
                return;
            }

            const auto got = j.connection.get (url, manifestLimit);

            // A stopped job returns silently; stopJob has already bumped the generation, so a post
            // would be dropped in any case.
            if (j.connection.isCancelled() || j.threadShouldExit())
                return;

            // Any status other than 200, or any error text, is reported as no answer.
            if (got.status != 200 || got.error.isNotEmpty())
            {
                post (j, [text = noAnswer (got.error)] (UpdateChecker& c) { c.showNotice (couldNotCheck, text); });
                return;
            }

            const auto* bytes = static_cast<const char*> (got.body.getData());
            const auto size = (int) got.body.getSize();
            // Strictly well-formed UTF-8 only: JUCE's own check lets overlong forms through.
            const auto text = drvl::isWellFormedUtf8 (bytes, (size_t) size) ? juce::String::fromUTF8 (bytes, size)
                                                                            : juce::String();
            const auto opened = openManifest (text, key);

            // When the manifest is refused, the flow ends here and no installer address is ever
            // used.
            if (opened.refusal != Refusal::accepted)
            {
                post (j, [reason = opened.reason] (UpdateChecker& c)
                {
                    c.showNotice (couldNotCheck, "The update information could not be verified (" + reason
                                                 + "), so nothing was downloaded. Please get the latest version from "
                                                   "the download page.");
                });
                return;
            }

            // evaluate runs on the worker thread; only the resulting Verdict, which is a value, is
            // posted back.
            const auto verdict = evaluate (opened.manifest, productId, build, platformKey, osVersion);

            // The allowed hosts come from the signed manifest and are stored on the message
            // thread; startDownload later checks the installer's address against them.
            post (j, [verdict, hosts = opened.manifest.allowedHosts, platformKey, osVersion] (UpdateChecker& c)
            {
                c.allowedHosts = hosts;
                c.checked (verdict, platformKey, osVersion);
            });
        });
    }

    void UpdateChecker::checked (const Verdict& verdict, const juce::String& platformKey,
                                 const std::optional<Version>& osVersion)
    {
        // Stored for every kind of verdict; for an unknown product both are the empty defaults
        // from evaluate.
        release = verdict.release;
        installer = verdict.installer;
        const auto os = platform::osWord (platformKey);
        const auto version = release.version.toString();

        switch (verdict.kind)
        {
            // An unknown product and an up-to-date build both show the same "no update" card.
            case VerdictKind::upToDate:
            case VerdictKind::unknownProduct:
                state = CheckerState::noUpdate;
                showCard();
                break;

            case VerdictKind::available:
                state = CheckerState::offer;
                showCard();
                break;

            case VerdictKind::noInstaller:
                showNotice ("Version " + version + " is available",
                            "There is no installer for " + os + " in this update yet. Please get it from the download page.");
                break;

            case VerdictKind::osTooOld:
                // The computer's version is mentioned only when it could be read; otherwise the
                // sentence stops after "or later".
                showNotice ("Version " + version + " needs a newer " + os,
                            "It needs " + os + " " + installer.minOs + " or later"
                              + (osVersion.has_value() ? ", and this computer has " + osVersion->toString() : juce::String())
                              + ". The version you have keeps working.");
                break;
        }
    }

    //==============================================================================
    void UpdateChecker::startDownload()
    {
        // The address check runs here, before the job starts, against the hosts from the last
        // check; the worker only reports the outcome.
        const auto allowed = urlAllowed (installer.url, allowedHosts);

        // Reset so the bar starts from zero rather than from a previous download.
        progress = 0.0;
        bytesDone = 0;
        state = CheckerState::downloading;
        showCard();

        startJob ([allowed, wanted = installer, productId = product, version = release.version.toString(),
                   platformKey = services.platformKey, root = downloadFolder()] (Job& j)
        {
            if (! allowed)
            {
                post (j, [] (UpdateChecker& c)
                      { c.showNotice ("Download refused", "The installer's address is not one we trust."); });
                return;
            }

            const auto failed = [&j] (const juce::String& error)
            {
                post (j, [error] (UpdateChecker& c)
                {
                    c.showNotice ("The download didn't finish",
                                  "The update could not be downloaded (" + error + "). Nothing was installed. "
                                  "Try again, or get the installer from the download page.");
                });
            };

            // Earlier downloads of this product go first; links are removed, never followed.
            if (platform::preparePrivateFolder (root))
                for (auto& old : root.findChildFiles (juce::File::findDirectories, false, productId + "-*"))
                    old.deleteRecursively (false);

            const auto folder = makeDownloadFolder (root, productId);
            const auto file = folder.getChildFile (platform::installerFileName (productId, version, platformKey));

            // An empty folder means makeDownloadFolder failed. The isAChildOf check catches a file
            // name from installerFileName that would lead outside root.
            if (folder == juce::File() || ! file.isAChildOf (root))
            {
                failed ("could not write to " + root.getFullPathName());
                return;
            }

            // Throttling state used only by the progress callback below.
            auto lastPost = 0.0;
            auto first = true;

            const auto got = j.connection.download (wanted.url, file, wanted.size, [&] (juce::int64 total)
            {
                if (j.threadShouldExit())
                    return false;

                const auto now = juce::Time::getMillisecondCounterHiRes();

                // With callbacks at 0, 30 and 90 ms, the ones at 0 (first) and 90 (90 − 0 ≥ 80)
                // post and 30 does not. The callback where total reaches the expected size always
                // posts, so the bar ends full.
                if (first || now - lastPost >= progressIntervalMs || total == wanted.size)
                {
                    first = false;
                    lastPost = now;
                    post (j, [total, size = wanted.size] (UpdateChecker& c)
                    {
                        c.bytesDone = total;
                        // A fraction of the expected size, for example 5,000,000 of 20,000,000
                        // bytes gives 0.25. A size of zero gives 0 instead of dividing by zero.
                        c.progress = size > 0 ? (double) total / (double) size : 0.0;
                        c.refreshProgress();
                    });
                }

                return true;
            });

            // A stopped download leaves no partial file behind.
            if (j.connection.isCancelled() || j.threadShouldExit())
            {
                folder.deleteRecursively (false);
                return;
            }

            if (got.status != 200 || got.error.isNotEmpty())
            {
                folder.deleteRecursively (false);
                failed (got.error);
                return;
            }

            // The card switches to verifying while the worker goes on hashing the file.
            post (j, [] (UpdateChecker& c)
            {
                c.state = CheckerState::verifying;
                c.showCard();
            });

            if (matchesInstaller (file, wanted, [&j] { return j.threadShouldExit(); }))
            {
                // Only the path is kept; openInstaller hashes the file again before it is
                // launched.
                post (j, [path = file.getFullPathName()] (UpdateChecker& c)
                {
                    c.installerFile = path;
                    c.state = CheckerState::readyToInstall;
                    c.showCard();
                });
            }
            else
            {
                // A mismatched file is deleted with its folder, so no unverified installer stays
                // on disk.
                folder.deleteRecursively (false);
                post (j, [] (UpdateChecker& c) { c.showNotice (notVerifiedTitle, notVerifiedText); });
            }
        });
    }

    //==============================================================================
    void UpdateChecker::openInstaller()
    {
        // The file is checked again because time has passed since the download. The card shows
        // verifying until installerChecked runs.
        state = CheckerState::verifying;
        showCard();

        startJob ([file = juce::File (installerFile), wanted = installer] (Job& j)
        {
            const auto passed = matchesInstaller (file, wanted, [&j] { return j.threadShouldExit(); });
            post (j, [passed, file] (UpdateChecker& c) { c.installerChecked (passed, file); });
        });
    }

    void UpdateChecker::installerChecked (bool passed, const juce::File& file)
    {
        if (! passed)
        {
            // deleteDownload removes the folder only when it sits directly inside the download
            // folder.
            deleteDownload (file.getParentDirectory());
            installerFile.clear();
            showNotice (notVerifiedTitle, notVerifiedText);
            return;
        }

        // launchInstaller returns an error text, or an empty one on success; a missing launcher is
        // treated as an error.
        const auto error = services.launchInstaller != nullptr ? services.launchInstaller (file)
                                                               : juce::String ("nothing can open the installer");

        if (error.isNotEmpty())
        {
            showNotice ("The installer didn't open",
                        error + ". It is saved at " + file.getFullPathName()
                          + " -- you can open it from there, or get it from the download page.");
            return;
        }

        state = CheckerState::installerOpen;
        showCard();
    }

    // Removes one of our own download folders; anything else is left alone.
    void UpdateChecker::deleteDownload (const juce::File& folder) const
    {
        // Only a direct child of the download folder is removed, so a path from elsewhere is never
        // deleted.
        if (folder.isAChildOf (downloadFolder()) && folder.getParentDirectory() == downloadFolder())
            folder.deleteRecursively (false);
    }

    void UpdateChecker::openDownloadPage()
    {
        const auto page = release.page.startsWith ("https://") ? release.page : juce::String (endpoints::website);

        if (services.openInBrowser != nullptr)
            services.openInBrowser (juce::URL (page));
    }

    //==============================================================================
    void UpdateChecker::primaryClicked()
    {
        // The primary button acts on the state. In a notice it opens the download page and closes;
        // in checking, downloading and verifying it cancels the job; otherwise it just closes.
        switch (state)
        {
            case CheckerState::offer:          startDownload(); break;
            case CheckerState::readyToInstall: openInstaller(); break;
            case CheckerState::notice:         openDownloadPage(); close(); break;
            case CheckerState::checking:
            case CheckerState::downloading:
            case CheckerState::verifying:      stopJob(); close(); break;
            case CheckerState::idle:
            case CheckerState::noUpdate:
            case CheckerState::installerOpen:  close(); break;
        }
    }

    void UpdateChecker::dismiss()
    {
        // Stopping only busy jobs keeps an already downloaded, ready installer file untouched.
        if (isBusy (state))
            stopJob();

        close();
    }

    void UpdateChecker::escapePressed()
    {
        // Escape follows the card's texts. Where a secondary button shows, Escape acts like it.
        // Checking and downloading can always be cancelled. Verifying ignores Escape, and every
        // other state just closes.
        const auto content = describeCard (state, release, buildVersion, noticeTitle, noticeText);

        if (content.secondary.isNotEmpty())
            dismiss();
        else if (state == CheckerState::checking || state == CheckerState::downloading)
            dismiss();
        else if (state != CheckerState::verifying)
            close();
    }

    void UpdateChecker::close()
    {
        // Closing hides the overlay but keeps it for reuse; a running job is not stopped here.
        state = CheckerState::idle;

        if (overlay != nullptr)
            overlay->setVisible (false);
    }

    void UpdateChecker::showNotice (const juce::String& title, const juce::String& text)
    {
        noticeTitle = title;
        noticeText = text;
        state = CheckerState::notice;
        showCard();
    }

    //==============================================================================
    void UpdateChecker::showCard()
    {
        // The overlay is created on first use. Its callbacks capture this, which holds because the
        // checker owns the overlay and removes it in the destructor.
        if (overlay == nullptr)
        {
            overlay = std::make_unique<Overlay>();
            overlay->setStyle (cardStyle);

            if (lookAndFeel != nullptr)
                overlay->setLookAndFeel (lookAndFeel);

            overlay->onPrimary = [this] { primaryClicked(); };
            overlay->onSecondary = [this] { dismiss(); };
            overlay->onEscape = [this] { escapePressed(); };
        }

        // The idle state never shows a card.
        if (state == CheckerState::idle)
        {
            overlay->setVisible (false);
            return;
        }

        // The overlay is added only once; addChildComponent leaves it hidden until setVisible
        // below.
        if (overlay->getParentComponent() != &host)
            host.addChildComponent (overlay.get());

        overlay->setBounds (host.getLocalBounds());
        overlay->setVisible (true);
        // The overlay is raised above its siblings without taking focus; configure sets the focus
        // after the content is filled in.
        overlay->toFront (false);
        configure();
    }

    void UpdateChecker::configure()
    {
        // The content is rebuilt from the current state on every call, so the card always matches
        // state, release and the notice texts.
        overlay->setContent (describeCard (state, release, buildVersion, noticeTitle, noticeText));
        refreshProgress();
        overlay->resized();
        overlay->repaint();

        // Focus goes to the primary button when it shows, otherwise to the card, so keys go to the
        // card and not to the editor behind.
        if (overlay->isShowing())
        {
            if (overlay->getPrimary().isVisible())
                overlay->getPrimary().grabKeyboardFocus();
            else
                overlay->grabKeyboardFocus();
        }
    }

    void UpdateChecker::refreshProgress()
    {
        if (overlay == nullptr)
            return;

        // For example, 5,200,000 of 20,000,000 bytes reads "5.2 of 20.0 MB". Verifying passes
        // nullopt, which makes the bar move on its own.
        if (state == CheckerState::downloading)
            overlay->setProgress (progress, juce::String ((double) bytesDone / 1e6, 1) + " of "
                                              + juce::String ((double) installer.size / 1e6, 1) + " MB");
        else if (state == CheckerState::verifying)
            overlay->setProgress (std::nullopt, "Checking size and checksum" + ellipsis);
        else
            overlay->setProgress (0.0, {});
    }

    void UpdateChecker::componentMovedOrResized (juce::Component&, bool, bool wasResized)
    {
        // Moves do not matter, because the overlay fills the host's local bounds, which change
        // only with its size.
        if (wasResized && overlay != nullptr)
            overlay->setBounds (host.getLocalBounds());
    }
}
