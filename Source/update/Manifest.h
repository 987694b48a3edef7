#pragma once

#include "Endpoints.h"
#include "Version.h"

#include <juce_core/juce_core.h>
#include <map>

namespace quarlin::update
{
    /** The format tag of the envelope; it is also the first line of the signed bytes. */
    inline constexpr const char* manifestFormat = "quarlin-update-manifest/1";

    /** One downloadable installer. */
    struct Installer
    {
        juce::String url;        // https address of the installer file
        juce::int64 size = 0;    // exact byte size of the file
        juce::String sha256;     // 64 lower-case hex digits
        juce::String minOs;      // lowest OS version that runs it, or empty
    };

    /** One product's newest release. */
    struct Release
    {
        juce::String product;
        juce::String name, notes, page;
        Version version;
        std::map<juce::String, Installer> platforms;
    };

    /** The signed update list. */
    struct Manifest
    {
        juce::String issued;
        juce::StringArray allowedHosts;
        std::map<juce::String, Release> products;
    };

    enum class Refusal
    {
        accepted = 0,
        notManifest = 1,
        notSigned = 2,
        badSignature = 3,
        badContent = 4
    };

    /** The result of opening an update list. */
    struct Opened
    {
        Refusal refusal = Refusal::accepted;
        juce::String reason;     // empty when accepted
        Manifest manifest;       // valid only when accepted
    };

    /** Checks the envelope, the signature and every member of the payload. A refusal
        anywhere discards the whole list. */
    Opened openManifest (const juce::String& document, const endpoints::PublicKey& key);

    namespace core_detail
    {
        Opened refuse (Refusal refusal, const juce::String& reason);

        /** Exactly 64 characters from "0123456789abcdef". */
        bool isHex64 (const juce::String& text);
    }
}
