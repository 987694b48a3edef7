/*
 * Answers the update checker's operating-system questions: which installer key this build reads
 * from the list, what a download is called and where it goes, and how it is handed to the system.
 * downloadFolder only names the folder, and preparePrivateFolder must accept it before a download
 * is written into it. On POSIX systems that check works through mkdir, lstat, chmod and realpath;
 * elsewhere JUCE's folder calls stand in.
 */
#include "Platform.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <climits>
 #include <cstdlib>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace quarlin::update::platform
{
    // Chosen at compile time; BSD and any other build that is neither macOS nor Windows reads the
    // Linux key.
    juce::String key()
    {
       #if JUCE_MAC
        return "mac-universal";
       #elif JUCE_WINDOWS
        return "windows-x64";
       #else
        return "linux-x86_64";
       #endif
    }

    // Goes by prefix only, so any other key, an empty one included, is called Windows.
    juce::String osWord (const juce::String& platformKey)
    {
        if (platformKey.startsWith ("mac"))
            return "macOS";

        if (platformKey.startsWith ("linux"))
            return "Linux";

        return "Windows";
    }

    // Example: "Dravel", "1.2.0" and "linux-x86_64" give "Dravel-1.2.0-linux-x86_64.tar.gz"; a mac
    // key gives "Dravel-1.2.0.pkg" and any other key "Dravel-1.2.0-Setup.exe".
    juce::String installerFileName (const juce::String& product, const juce::String& version,
                                    const juce::String& platformKey)
    {
        const auto stem = product + "-" + version;

        if (platformKey.startsWith ("mac"))
            return stem + ".pkg";

        if (platformKey.startsWith ("linux"))
            return stem + "-" + platformKey + ".tar.gz";

        return stem + "-Setup.exe";
    }

    juce::String launchInstaller (const juce::File& installer)
    {
        juce::ChildProcess process;

       #if JUCE_MAC
        // Opens the file in the system package installer by its bundle id, whatever app the .pkg
        // extension is tied to.
        const juce::StringArray command { "/usr/bin/open", "-b", "com.apple.installer", installer.getFullPathName() };
        const auto started = process.start (command, 0);
       #elif JUCE_WINDOWS
        const auto started = installer.startAsProcess();
       #else
        const juce::StringArray command { "xdg-open", installer.getFullPathName() };
        const auto started = process.start (command, 0);
       #endif

        // Success only means the command started; the failure text names this build's OS.
        return started ? juce::String() : osWord (key()) + " would not open the installer";
    }

    juce::File downloadFolder()
    {
       #if JUCE_LINUX || JUCE_BSD
        // A relative or unset XDG_CACHE_HOME falls back to ~/.cache.
        const auto* cache = std::getenv ("XDG_CACHE_HOME");
        const auto base = cache != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (cache))
                              ? juce::File (juce::String::fromUTF8 (cache))
                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
        return base.getChildFile ("Quarlin").getChildFile ("Updates");
       #elif JUCE_MAC
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile ("Library/Caches/Quarlin/Updates");
       #else
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Quarlin Updates");
       #endif
    }

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    bool createPrivateFolder (const juce::File& folder)
    {
        // mkdir never follows a link and fails on anything that exists; the process's
        // file-creation mask can only take permissions away.
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0;
    }

    namespace
    {
        // A folder above ours: nobody but us and the administrator may rename or
        // replace what is in it.
        bool isSafeAncestor (const struct stat& info)
        {
            const bool trustedOwner = info.st_uid == ::geteuid() || info.st_uid == 0;
            const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
            // A folder that group or others may write passes only with the sticky bit, as on /tmp,
            // where only an entry's owner may rename or delete it.
            return S_ISDIR (info.st_mode) && trustedOwner && (! othersMayWrite || (info.st_mode & S_ISVTX) != 0);
        }
    }

    bool preparePrivateFolder (const juce::File& folder)
    {
        if (folder == juce::File())
            return false;

        // Missing folders are made top-down, each private from the start.
        juce::Array<juce::File> missing;
        // Walks up to the first folder that exists, the root or a link, inserting at index 0 so
        // the list runs top-down; nothing is ever created through a link.
        for (auto f = folder; ! f.exists() && ! f.isRoot() && ! f.isSymbolicLink(); f = f.getParentDirectory())
            missing.insert (0, f);
        for (const auto& f : missing)
            if (! createPrivateFolder (f) && errno != EEXIST)
                return false;

        const auto path = folder.getFullPathName();
        struct stat info {};
        // lstat does not follow links, so a link in the folder's place fails S_ISDIR.
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
            return false;
        // 077 masks the group and other bits; when any is set, chmod closes them and a second
        // lstat must show that it took.
        if ((info.st_mode & 077) != 0
            && (::chmod (path.toRawUTF8(), 0700) != 0 || ::lstat (path.toRawUTF8(), &info) != 0
                || ! S_ISDIR (info.st_mode) || (info.st_mode & 077) != 0))
            return false;

        // Every folder above, as written (a link on the way must be ours or root's, in
        // a folder that is safe itself) and as the system resolves the path.
        for (auto f = folder.getParentDirectory();; f = f.getParentDirectory())
        {
            if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
                return false;
            const bool link = S_ISLNK (info.st_mode);
            // A link's own mode is not used, so only its owner is checked; the folder holding it
            // is checked on the next turn.
            if (link ? (info.st_uid != ::geteuid() && info.st_uid != 0) : ! isSafeAncestor (info))
                return false;
            if (f.isRoot())
                break;
        }
        char resolved[PATH_MAX];
        // realpath resolves every link above, so the chain of folders the system really uses is
        // checked as well.
        if (::realpath (folder.getParentDirectory().getFullPathName().toRawUTF8(), resolved) == nullptr)
            return false;
        for (auto f = juce::File (juce::String::fromUTF8 (resolved));; f = f.getParentDirectory())
        {
            if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0 || ! isSafeAncestor (info))
                return false;
            if (f.isRoot())
                break;
        }
        return true;
    }
   #else
    bool createPrivateFolder (const juce::File& folder)
    {
        // Refuses a folder that already exists, as the POSIX version does.
        return ! folder.exists() && folder.createDirectory().wasOk();
    }

    bool preparePrivateFolder (const juce::File& folder)
    {
        // Only refuses a link and requires a folder to exist afterwards; no ownership or mode is
        // checked.
        return ! folder.isSymbolicLink() && folder.createDirectory().wasOk() && folder.isDirectory();
    }
   #endif
}
