#include "WindowSize.h"

#include "NumberText.h"
#include "SafeXml.h"
#include "Utf8.h"

#include <cmath>

namespace windowsize
{
namespace
{
    constexpr const char* key = "windowScale";

    /** JUCE's properties reader tries its binary formats first (a list of names it
        searches once for each entry, a compressed stream of any size) and then parses
        XML without limits; it sees only a small file that is whole plain XML of its
        own kind within the limits of drvl::SafeXml. A missing file is fine. */
    bool isReadable (const juce::File& file)
    {
        if (! file.exists())
            return true;
        constexpr juce::int64 largest = 65536;
        const auto size = file.getSize();
        if (! file.existsAsFile() || size <= 0 || size > largest)
            return false;

        juce::MemoryBlock data;
        {
            juce::FileInputStream in (file);
            if (! in.openedOk())
                return false;
            in.readIntoMemoryBlock (data, largest + 1);
        }
        const auto* bytes = static_cast<const char*> (data.getData());
        if (data.getSize() == 0 || (juce::int64) data.getSize() > largest || ! drvl::isWellFormedUtf8 (bytes, data.getSize()))
            return false;
        const auto text = juce::String::fromUTF8 (bytes, (int) data.getSize());
        const auto root = drvl::SafeXml::parse (text);
        return root != nullptr && text.trimStart().startsWithChar ('<') && root->getTagName() == "PROPERTIES";
    }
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
    const auto opts = options (appName);
    if (! isReadable (opts.getDefaultFile()))
        return 1.0f;
    juce::PropertiesFile file (opts);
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
    const auto opts = options (appName);
    // A file we cannot read safely holds nothing we could keep; a fresh one replaces it.
    if (! isReadable (opts.getDefaultFile()))
        opts.getDefaultFile().deleteFile();
    juce::PropertiesFile file (opts);
    if (file.getValue (key) == text)
        return;
    file.setValue (key, text);
    file.saveIfNeeded();
}
} // namespace windowsize
