#include "Platform.h"

namespace quarlin::update::platform
{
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

    juce::String osWord (const juce::String& platformKey)
    {
        if (platformKey.startsWith ("mac"))
            return "macOS";

        if (platformKey.startsWith ("linux"))
            return "Linux";

        return "Windows";
    }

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
        const juce::StringArray command { "/usr/bin/open", "-b", "com.apple.installer", installer.getFullPathName() };
        const auto started = process.start (command, 0);
       #elif JUCE_WINDOWS
        const auto started = installer.startAsProcess();
       #else
        const juce::StringArray command { "xdg-open", installer.getFullPathName() };
        const auto started = process.start (command, 0);
       #endif

        return started ? juce::String() : osWord (key()) + " would not open the installer";
    }
}
