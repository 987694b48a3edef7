// The release on a user's machine: the update check offers, downloads and verifies
// the real release archive, which then installs and loads; and on a system without
// libcurl the plug-in still works and the check says why it cannot connect.

#include "support/UpdateRig.h"
#include "support/Vst3Host.h"
#include "update/CurlLibrary.h"

using namespace updatetest;

using ReleaseUpdate = UpdateRig;

#ifdef DRVL_RELEASE_ARCHIVE   // builds that ship (not the sanitizer builds)
namespace
{
    juce::File releaseArchive() { return juce::File (DRVL_RELEASE_ARCHIVE); }

    /** Runs a command to its end; its output on failure. */
    juce::String runCommand (const juce::StringArray& command, int timeoutMs = 60000)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return "could not start " + command[0];
        const auto output = process.readAllProcessOutput();
        if (! process.waitForProcessToFinish (timeoutMs))
            return command[0] + " did not finish";
        return process.getExitCode() == 0 ? juce::String() : command[0] + " failed: " + output;
    }
}

TEST_F (ReleaseUpdate, TheReleaseArchiveIsOfferedDownloadedVerifiedInstalledAndLoads)
{
    ASSERT_TRUE (releaseArchive().existsAsFile()) << releaseArchive().getFullPathName();
    juce::MemoryBlock archive;
    ASSERT_TRUE (releaseArchive().loadFileAsData (archive));

    auto payload = with (basePayload(), "products/Dravel/version", DRVL_VERSION_STRING);
    payload = with (payload, "products/Dravel/platforms/linux-x86_64/url", installerUrl);
    payload = with (payload, "products/Dravel/platforms/linux-x86_64/size", (juce::int64) archive.getSize());
    payload = with (payload, "products/Dravel/platforms/linux-x86_64/sha256", sha256Hex (archive));
    publish (payload);
    serveInstaller (archive);

    makeChecker ("0.9.0").checkNow();
    ASSERT_TRUE (waitForState (CheckerState::offer)) << checker->getNoticeText();
    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::readyToInstall, 60000)) << checker->getNoticeText();
    checker->primaryClicked();
    ASSERT_TRUE (waitForState (CheckerState::installerOpen)) << checker->getNoticeText();
    ASSERT_EQ (launched.size(), 1);

    // What the desktop's opener would be handed: the verified archive, byte for byte.
    const juce::File downloaded (launched[0]);
    juce::MemoryBlock saved;
    ASSERT_TRUE (downloaded.loadFileAsData (saved));
    EXPECT_EQ (saved, archive);

    // Kept for the clean-system checks, which install exactly this file.
    const auto kept = juce::File (DRVL_TEST_OUTPUT_DIR).getChildFile ("update-download").getChildFile (releaseArchive().getFileName());
    kept.getParentDirectory().createDirectory();
    ASSERT_TRUE (downloaded.copyFileTo (kept));

    // Unpacked and installed as the user would, into a home of its own.
    const auto home = temp.getChildFile ("home");
    const auto unpacked = temp.getChildFile ("unpacked");
    ASSERT_TRUE (home.createDirectory() && unpacked.createDirectory());
    ASSERT_EQ (runCommand ({ "tar", "-xzf", downloaded.getFullPathName(), "-C", unpacked.getFullPathName() }), juce::String());
    const auto folder = unpacked.getChildFile (releaseArchive().getFileNameWithoutExtension().upToLastOccurrenceOf (".tar", false, false));
    ASSERT_EQ (runCommand ({ "env", "HOME=" + home.getFullPathName(), "XDG_DATA_HOME=",
                             folder.getChildFile ("install.sh").getFullPathName() }), juce::String());

    const auto installed = home.getChildFile (".vst3/PennockDravel.vst3");
    ASSERT_TRUE (installed.isDirectory());
    juce::String error;
    auto plugin = vst3host::load (installed, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "Pennock Dravel");

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) (block * 512 + i) / 48000.0f));
        plugin->processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (peak, 0.1f);   // the installed plug-in plays (the dry sound at least)
    plugin->releaseResources();
}
#endif

TEST_F (ReleaseUpdate, WithoutLibcurlTheCheckSaysItCannotConnectAndNothingElseChanges)
{
    publish (offering());
    makeChecker ("1.0.0", [] (UpdateChecker::Services& s) { s.route.curlLibraries = { "libcurl-that-is-not-here.so.4" }; })
        .checkNow();
    ASSERT_TRUE (waitForState (CheckerState::notice));
    EXPECT_EQ (checker->getNoticeTitle(), "Couldn't check for updates");
    EXPECT_TRUE (checker->getNoticeText().contains ("cannot connect: libcurl, which the update check connects with, is not installed"))
        << checker->getNoticeText();
    EXPECT_TRUE (everythingInTemp().isEmpty());

    // The same check with the system's libcurl gets through.
    makeChecker().checkNow();
    ASSERT_TRUE (waitForState (CheckerState::offer)) << checker->getNoticeText();
}

TEST (CurlLibrary, OpensTheSystemsLibcurlAtRunTimeAndRefusesWhatIsNotLibcurl)
{
    const auto* system = quarlin::update::CurlLibrary::open();
    ASSERT_NE (system, nullptr);
    EXPECT_GE (system->version, 0x074400u);   // 7.68, the oldest with every call used
    EXPECT_TRUE (quarlin::update::CurlLibrary::defaultNames().contains (system->path));

    // Missing, and present but not libcurl: both count as no libcurl.
    EXPECT_EQ (quarlin::update::CurlLibrary::open ({ "libcurl-that-is-not-here.so.4" }), nullptr);
    EXPECT_EQ (quarlin::update::CurlLibrary::open ({ "libm.so.6" }), nullptr);
    // A list with a usable library further down finds it.
    EXPECT_NE (quarlin::update::CurlLibrary::open ({ "libm.so.6", system->path }), nullptr);
}
