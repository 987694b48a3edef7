/*
 * Wraps libsodium for Ed25519 key pairs, detached signatures and standard Base64, and builds the
 * signed envelope of an update list. Most entry points first ask sodiumReady, which runs
 * sodium_init once per process. The bytes signed are the format tag, a line feed and the raw
 * payload, built by signedMessage, so signing and checking must both go through it.
 */
#include "Signing.h"
#include "Manifest.h"

#include <sodium.h>

namespace quarlin::update::signing
{
    namespace
    {
        bool sodiumReady()
        {
            // A function-local static runs sodium_init once, thread-safely, and keeps its result
            // for every later call.
            static const bool ready = sodium_init() >= 0;
            return ready;
        }
    }

    KeyPair makeKeyPair()
    {
        KeyPair keys;
        if (sodiumReady())
            crypto_sign_keypair (keys.publicKey.data(), keys.secretKey.data());
        return keys;
    }

    std::optional<KeyPair> keyPairFromSeedHex (const juce::String& text)
    {
        // Surrounding white space and upper-case digits are accepted, so a key file ending in a
        // newline still reads.
        const auto hex = text.trim().toLowerCase();

        if (hex.length() != 64 || ! hex.containsOnly ("0123456789abcdef") || ! sodiumReady())
            return std::nullopt;

        juce::MemoryBlock seed;
        seed.loadFromHexString (hex);

        // The seed must be exactly crypto_sign_SEEDBYTES after conversion, or no key pair is made.
        if (seed.getSize() != crypto_sign_SEEDBYTES)
            return std::nullopt;

        KeyPair keys;
        crypto_sign_seed_keypair (keys.publicKey.data(), keys.secretKey.data(),
                                  static_cast<const unsigned char*> (seed.getData()));
        return keys;
    }

    juce::String seedHex (const KeyPair& keys)
    {
        // libsodium keeps the seed in the first 32 bytes of the 64-byte secret key, so only those
        // bytes are written out.
        return toHex (keys.secretKey.data(), crypto_sign_SEEDBYTES);
    }

    juce::String toHex (const void* data, size_t size)
    {
        // A group size of 0 writes the digits with no separators.
        return juce::String::toHexString (data, (int) size, 0);
    }

    juce::MemoryBlock signedMessage (const juce::String& formatTag, const juce::MemoryBlock& payload)
    {
        juce::MemoryOutputStream out;
        out << formatTag;
        out.writeByte ('\n');
        out.write (payload.getData(), payload.getSize());
        return out.getMemoryBlock();
    }

    juce::MemoryBlock sign (const juce::MemoryBlock& message, const KeyPair& keys)
    {
        juce::MemoryBlock signature (crypto_sign_BYTES, true);

        if (sodiumReady())
            crypto_sign_detached (static_cast<unsigned char*> (signature.getData()), nullptr,
                                  static_cast<const unsigned char*> (message.getData()), message.getSize(),
                                  keys.secretKey.data());
        return signature;
    }

    bool verifies (const juce::MemoryBlock& message, const juce::MemoryBlock& signature,
                   const endpoints::PublicKey& key)
    {
        // A signature of any other length is refused before libsodium sees it.
        return sodiumReady()
            && signature.getSize() == crypto_sign_BYTES
            && crypto_sign_verify_detached (static_cast<const unsigned char*> (signature.getData()),
                                            static_cast<const unsigned char*> (message.getData()),
                                            message.getSize(), key.data()) == 0;
    }

    juce::String base64Encode (const juce::MemoryBlock& bytes)
    {
        if (! sodiumReady())
            return {};

        // The encoded length counts the terminating nul, so the buffer can be read as a C string.
        const auto length = sodium_base64_ENCODED_LEN (bytes.getSize(), sodium_base64_VARIANT_ORIGINAL);
        juce::HeapBlock<char> text (length);
        sodium_bin2base64 (text.get(), length, static_cast<const unsigned char*> (bytes.getData()),
                           bytes.getSize(), sodium_base64_VARIANT_ORIGINAL);
        return juce::String (text.get());
    }

    std::optional<juce::MemoryBlock> base64Decode (const juce::String& text)
    {
        if (! sodiumReady())
            return std::nullopt;

        const auto ascii = text.toStdString();

        // Padded Base64 comes in groups of four characters, so any other length is refused early.
        if (ascii.size() % 4 != 0)
            return std::nullopt;

        // Three bytes per group of four, plus three spare, is room for any valid text.
        juce::MemoryBlock bytes (ascii.size() / 4 * 3 + 3);
        size_t length = 0;
        const char* end = nullptr;

        // No characters are ignored, and end must reach the last character, so stray text anywhere
        // is refused.
        if (sodium_base642bin (static_cast<unsigned char*> (bytes.getData()), bytes.getSize(),
                               ascii.data(), ascii.size(), nullptr, &length, &end,
                               sodium_base64_VARIANT_ORIGINAL) != 0
            || end != ascii.data() + ascii.size())
            return std::nullopt;

        // Shrinks to the bytes actually decoded, which padding makes fewer than the reserved size.
        bytes.setSize (length);
        return bytes;
    }

    juce::String signManifest (const juce::MemoryBlock& payload, const KeyPair& keys)
    {
        auto envelope = std::make_unique<juce::DynamicObject>();
        envelope->setProperty ("format", manifestFormat);
        envelope->setProperty ("payload", base64Encode (payload));
        envelope->setProperty ("signature", base64Encode (sign (signedMessage (manifestFormat, payload), keys)));
        // Compact JSON on one line plus a line feed; the signature covers the tag and the raw
        // payload, not this JSON text.
        return juce::JSON::toString (juce::var (envelope.release()), false) + "\n";
    }
}
