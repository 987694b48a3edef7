#pragma once

#include "Endpoints.h"

#include <juce_core/juce_core.h>
#include <optional>

namespace quarlin::update
{
    /** Ed25519 signing and checking of the update list (libsodium), and the strict
        standard Base64 that carries payload and signature. The plug-in only checks;
        the signing tool and the tests sign. */
    namespace signing
    {
        using SecretKey = std::array<std::uint8_t, 64>;

        struct KeyPair
        {
            endpoints::PublicKey publicKey {};
            SecretKey secretKey {};
        };

        /** A fresh random key pair. */
        KeyPair makeKeyPair();

        /** The key pair of a 32-byte seed written as 64 hex digits (the private-key
            file's content); empty when the text is not that. */
        std::optional<KeyPair> keyPairFromSeedHex (const juce::String& text);

        /** The 64 hex digits of the key pair's seed. */
        juce::String seedHex (const KeyPair& keys);

        juce::String toHex (const void* data, size_t size);

        /** The bytes that are signed: the format tag, a line feed, the payload. */
        juce::MemoryBlock signedMessage (const juce::String& formatTag, const juce::MemoryBlock& payload);

        juce::MemoryBlock sign (const juce::MemoryBlock& message, const KeyPair& keys);
        bool verifies (const juce::MemoryBlock& message, const juce::MemoryBlock& signature,
                       const endpoints::PublicKey& key);

        /** Standard Base64 with padding. */
        juce::String base64Encode (const juce::MemoryBlock& bytes);

        /** Standard Base64 with padding, nothing else (no white space, no missing or
            stray padding, no unused bits set); empty when the text is not that. */
        std::optional<juce::MemoryBlock> base64Decode (const juce::String& text);

        /** The envelope of a payload signed with the given keys: a JSON object with
            "format", "payload" and "signature". */
        juce::String signManifest (const juce::MemoryBlock& payload, const KeyPair& keys);
    }
}
