/*
 * Builds update-list fixtures for the tests: a key pair per test process, a known-valid payload,
 * an editor that changes one member at a path, and helpers that serialise, sign and assemble
 * envelopes. Tests start from basePayload, change members with `with`, then sign the result with
 * signedManifest. Alternatively, they hand-build a malformed envelope from envelope and
 * signatureOf.
 */
#pragma once

#include "update/Manifest.h"
#include "update/Signing.h"

#include <juce_core/juce_core.h>

/** Update lists for the tests, signed with a throwaway key made per test process. */
namespace updatetest
{
    using namespace quarlin::update;

    inline const signing::KeyPair& testKeys()
    {
        /* As a function-local static, the key pair is made on first use and then shared by every
           test in the process. */
        static const auto keys = signing::makeKeyPair();
        return keys;
    }

    inline const juce::String someSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

    /** A valid payload: Dravel 1.2.0 with a Linux and a macOS installer on dl.quarlin.com. */
    inline juce::var basePayload()
    {
        /* The text is parsed afresh on each call, so every caller gets its own object. */
        return juce::JSON::parse (R"({
            "schema": 1,
            "issued": "2026-12-01",
            "allowed_hosts": ["dl.quarlin.com"],
            "products": {
                "Dravel": {
                    "name": "Pennock Dravel",
                    "version": "1.2.0",
                    "notes": "A deeper sub octave.",
                    "page": "https://www.quarlin.com/pennock-dravel",
                    "platforms": {
                        "linux-x86_64": {
                            "url": "https://dl.quarlin.com/dravel/Dravel-1.2.0-linux-x86_64.tar.gz",
                            "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
                            "size": 1234
                        },
                        "mac-universal": {
                            "url": "https://dl.quarlin.com/dravel/Dravel-1.2.0.pkg",
                            "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
                            "size": 4321,
                            "min_os": "12.0"
                        }
                    }
                }
            }
        })");
    }

    /** Sets (or, with a void value, removes) the member at a "/"-separated path,
        making objects on the way. Works on a deep copy. */
    inline juce::var with (const juce::var& root, const juce::String& path, const juce::var& value)
    {
        /* The deep clone leaves the caller's payload untouched, so edits never leak between tests. */
        auto copy = root.clone();
        auto names = juce::StringArray::fromTokens (path, "/", {});
        auto* object = copy.getDynamicObject();

        /* Every name except the last is walked, and any member that is not an object is replaced
           by an empty object. A root that is not an object leaves the copy unchanged. */
        for (int i = 0; i < names.size() - 1 && object != nullptr; ++i)
        {
            const juce::Identifier name (names[i]);

            if (! object->getProperty (name).isObject())
                object->setProperty (name, juce::var (new juce::DynamicObject()));

            object = object->getProperty (name).getDynamicObject();
        }

        if (object != nullptr)
        {
            /* A void value removes the final member; removing one that is absent changes nothing. */
            if (value.isVoid())
                object->removeProperty (names[names.size() - 1]);
            else
                object->setProperty (names[names.size() - 1], value);
        }

        return copy;
    }

    inline juce::MemoryBlock bytesOf (const juce::String& text)
    {
        /* The block holds the UTF-8 bytes without a terminating null. */
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    inline juce::String textOf (const juce::var& payload)
    {
        /* The true argument serialises the payload on a single line. */
        return juce::JSON::toString (payload, true);
    }

    /** The envelope of a payload signed with the test key (or the given one). */
    inline juce::String signedManifest (const juce::var& payload, const signing::KeyPair& keys = testKeys())
    {
        return signing::signManifest (bytesOf (textOf (payload)), keys);
    }

    inline juce::String envelope (const juce::var& format, const juce::var& payload, const juce::var& signature)
    {
        auto object = std::make_unique<juce::DynamicObject>();

        /* A void argument leaves that member out, so tests can build envelopes that lack any of
           the three. */
        if (! format.isVoid())    object->setProperty ("format", format);
        if (! payload.isVoid())   object->setProperty ("payload", payload);
        if (! signature.isVoid()) object->setProperty ("signature", signature);

        /* release hands the object to the var, which then owns it. */
        return juce::JSON::toString (juce::var (object.release()));
    }

    /** Base64 of the signature over tag + line feed + payload bytes. */
    inline juce::String signatureOf (const juce::String& tag, const juce::MemoryBlock& payload,
                                     const signing::KeyPair& keys = testKeys())
    {
        return signing::base64Encode (signing::sign (signing::signedMessage (tag, payload), keys));
    }
}
