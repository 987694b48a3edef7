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

    /** Hands the installer to the system (the package installer on macOS, the file
        itself on Windows, the desktop's opener on Linux). Returns an empty string on
        success, else an error such as "Linux would not open the installer". */
    juce::String launchInstaller (const juce::File& installer);
}
