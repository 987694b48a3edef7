#include "WindowSize.h"

#include "NumberText.h"

#include <cmath>

namespace windowsize
{
namespace
{
    constexpr const char* key = "windowScale";
}

juce::PropertiesFile::Options options (const juce::String& appName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = appName;
    o.folderName = "Quarlin";
    o.filenameSuffix = ".settings";
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = 0;
    o.commonToAllUsers = false;
   #if JUCE_LINUX || JUCE_BSD
    // The framework would put the folder straight into the home folder; per-user
    // settings belong in the configuration folder ($XDG_CONFIG_HOME, ~/.config).
    o.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                       .getChildFile ("Quarlin")
                       .getFullPathName();
   #endif
    return o;
}

float load (const juce::String& appName)
{
    juce::PropertiesFile file (options (appName));
    if (! file.containsKey (key))
        return 1.0f;

    const auto text = file.getValue (key).trim();
    const double v = drvl::readDouble (text);
    const bool isNumber = text.isNotEmpty() && text.containsOnly ("0123456789.+-eE") && std::isfinite (v);
    if (! isNumber)
        return 1.0f;
    return juce::jlimit (minScale, maxScale, (float) v);
}

void save (const juce::String& appName, float scale)
{
    const auto text = juce::String ((double) juce::jlimit (minScale, maxScale, std::isfinite (scale) ? scale : 1.0f), 4);
    juce::PropertiesFile file (options (appName));
    if (file.getValue (key) == text)
        return;
    file.setValue (key, text);
    file.saveIfNeeded();
}
} // namespace windowsize
