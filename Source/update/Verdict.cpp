/*
 * Turns a verified manifest into a Verdict for one product, build and platform, and reads a
 * version from the operating system's name. evaluate checks in order that the product is listed,
 * its version is newer, the platform has an installer and the OS meets the minimum; the first
 * check that fails decides the kind.
 */
#include "Verdict.h"

namespace quarlin::update
{
    Verdict evaluate (const Manifest& manifest, const juce::String& product, const Version& current,
                      const juce::String& platform, const std::optional<Version>& osVersion)
    {
        Verdict verdict;
        verdict.current = current;

        const auto found = manifest.products.find (product);

        // An unlisted product keeps the default kind, unknownProduct, with an empty release.
        if (found == manifest.products.end())
            return verdict;

        verdict.release = found->second;

        // An equal or older listed version counts as up to date.
        if (verdict.release.version.compare (current) <= 0)
        {
            verdict.kind = VerdictKind::upToDate;
            return verdict;
        }

        const auto installer = verdict.release.platforms.find (platform);

        if (installer == verdict.release.platforms.end())
        {
            verdict.kind = VerdictKind::noInstaller;
            return verdict;
        }

        verdict.installer = installer->second;
        verdict.kind = VerdictKind::available;

        // The OS check applies only when both versions are known and minOs parses; otherwise the
        // verdict stays available.
        if (osVersion.has_value() && verdict.installer.minOs.isNotEmpty())
            if (const auto minimum = Version::parse (verdict.installer.minOs))
                if (osVersion->compare (*minimum) < 0)
                    verdict.kind = VerdictKind::osTooOld;

        return verdict;
    }

    std::optional<Version> osVersionFromName (const juce::String& osName)
    {
        const auto words = juce::StringArray::fromTokens (osName, " ", {});

        // Scans from the last word back: "X 10.15 Y" yields 10.15.
        for (int i = words.size(); --i >= 0;)
            if (juce::CharacterFunctions::isDigit (words[i][0]))
                return Version::parse (words[i]);

        return std::nullopt;
    }

    std::optional<Version> thisOsVersion()
    {
        return osVersionFromName (juce::SystemStats::getOperatingSystemName());
    }
}
