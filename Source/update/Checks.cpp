/*
 * Two checks for the updater: urlAllowed accepts an address only when its scheme, authority and
 * port pass fixed rules and its host is in a given list, and sha256Of streams a file through
 * libsodium's incremental SHA-256, stopping early on request.
 */
#include "Checks.h"

#include <sodium.h>

namespace quarlin::update
{
    bool urlAllowed (const juce::String& url, const juce::StringArray& allowedHosts)
    {
        if (! url.startsWith ("https://"))
            return false;

        auto authority = url.fromFirstOccurrenceOf ("://", false, false)
                            .upToFirstOccurrenceOf ("/", false, false)
                            .upToFirstOccurrenceOf ("?", false, false)
                            .upToFirstOccurrenceOf ("#", false, false);

        if (authority.isEmpty() || authority.containsAnyOf ("@\\ %"))
            return false;

        // No control character anywhere: a line break or tab could split a request,
        // and other control characters have no place in an address.
        for (auto c : url)
            if (c < 0x20 || c == 0x7f || c == ' ')
                return false;

        auto host = authority.toLowerCase();
        juce::String port;

        if (host.containsChar (':'))
        {
            port = host.fromLastOccurrenceOf (":", false, false);
            host = host.upToLastOccurrenceOf (":", false, false);

            // A trailing colon with nothing after it, as in "a.example:", leaves the port empty
            // and is refused.
            if (port.isEmpty() || ! port.containsOnly ("0123456789"))
                return false;
        }

        // The port is compared as text, so "0443" is refused even though it names 443; the host
        // must match an entry exactly, case included.
        return (port.isEmpty() || port == "443")
            && host.isNotEmpty()
            && allowedHosts.contains (host, false);
    }

    juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk() || file.isDirectory())
            return {};

        if (sodium_init() < 0)
            return {};

        crypto_hash_sha256_state state;
        crypto_hash_sha256_init (&state);

        juce::HeapBlock<unsigned char> chunk (65536);

        for (;;)
        {
            // shouldStop is asked before every chunk, the first included, so a stop request costs
            // at most one 64 KiB read.
            if (shouldStop != nullptr && shouldStop())
                return {};

            const auto got = in.read (chunk.get(), 65536);

            if (got < 0)
                return {};

            if (got == 0)
                break;

            crypto_hash_sha256_update (&state, chunk.get(), (unsigned long long) got);
        }

        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final (&state, digest);
        return juce::String::toHexString (digest, (int) sizeof (digest), 0);
    }
}
