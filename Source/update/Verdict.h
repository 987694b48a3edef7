#pragma once

#include "Manifest.h"

namespace quarlin::update
{
    enum class VerdictKind
    {
        upToDate = 0,
        available = 1,
        unknownProduct = 2,
        noInstaller = 3,
        osTooOld = 4
    };

    /** What the update list means for the running build. */
    struct Verdict
    {
        VerdictKind kind = VerdictKind::unknownProduct;
        Version current;
        Release release;       // empty when the product is unknown
        Installer installer;   // empty when there is none
    };

    Verdict evaluate (const Manifest& manifest, const juce::String& product, const Version& current,
                      const juce::String& platform, const std::optional<Version>& osVersion);

    /** The last number-like word of the operating system's name, or empty. */
    std::optional<Version> thisOsVersion();

    /** The same scan on a given operating-system name. */
    std::optional<Version> osVersionFromName (const juce::String& osName);
}
