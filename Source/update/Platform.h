#pragma once

#include <juce_core/juce_core.h>

// Everything about the update checker that differs between operating systems.
namespace quarlin::update::platform
{
    /** The key of this build's installers in the update list. */
    juce::String key();

    /** The operating system's name as the texts use it, for a platform key:
        "macOS", "Windows" or "Linux". */
    juce::String osWord (const juce::String& platformKey);

    /** The file name a downloaded installer is saved under, for example
        "Dravel-1.2.0-linux-x86_64.tar.gz". */
    juce::String installerFileName (const juce::String& product, const juce::String& version,
                                    const juce::String& platformKey);

    /** The per-user folder that downloads go to: on Linux "Quarlin/Updates" in
        $XDG_CACHE_HOME (when that is an absolute path), else in ~/.cache; on macOS in
        ~/Library/Caches; elsewhere "Quarlin Updates" in the user's temporary folder.
        Not created here. */
    juce::File downloadFolder();

    /** Makes folder ready to hold a download that no other account can change: creates
        it and any missing parent with mode 0700, and then accepts it only when it is a
        folder (not a link), owned by this user, with no access for anyone else (a
        folder of ours that is open to others is closed to them first), and every folder
        above it is owned by this user or the system administrator and cannot be written
        to by others (unless, like /tmp, it keeps others from renaming what is not
        theirs). A file in it is then opened by a path only this user can change.
        Returns false when the folder is refused or cannot be made. */
    bool preparePrivateFolder (const juce::File& folder);

    /** Creates a new folder with mode 0700; false when it exists already or cannot be
        made. Nothing else ever has access to it, not even for a moment. */
    bool createPrivateFolder (const juce::File& folder);

    /** Hands the installer to the system (the package installer on macOS, the file
        itself on Windows, the desktop's opener on Linux). Returns an empty string on
        success, else an error such as "Linux would not open the installer". */
    juce::String launchInstaller (const juce::File& installer);
}
