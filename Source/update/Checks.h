#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace quarlin::update
{
    /** True for an https address on one of the allowed hosts, on port 443 or none,
        with no user information and no characters that could make two parsers
        read different hosts. */
    bool urlAllowed (const juce::String& url, const juce::StringArray& allowedHosts);

    /** Lower-case hex SHA-256 of the whole file, or empty when it cannot be read or
        when shouldStop (asked between 64 KiB chunks) returns true. */
    juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop = {});
}
