// The signed update list: versions, signatures, every refusal, address and hash
// checks, the verdict, the platform names and the signing tool.

#include "support/HostileInputs.h"
#include "support/UpdateFixtures.h"
#include "update/Checks.h"
#include "update/Endpoints.h"
#include "update/Platform.h"
#include "update/UpdateChecker.h"
#include "update/Verdict.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <juce_cryptography/juce_cryptography.h>

using namespace updatetest;

namespace
{
    // Exercises the update path end to end: parsing and comparing versions, Ed25519 signing and
    // strict base64, opening a signed manifest envelope into either a Manifest or a Refusal with a
    // reason, checking installer and manifest addresses, hashing files, judging a verdict for this
    // build, naming platform files, and running the separate signing tool as a child process. Most
    // tests are table-driven, and each row runs through the same call inside SCOPED_TRACE so that
    // a failure names its row. The support fixtures build a base payload, sign it with the test
    // key pair and edit single fields by path, so each refused list differs from an accepted one
    // in one place. The expected Refusal shows which stage stopped a document: the envelope
    // (notManifest), the signature (notSigned, badSignature) or the signed content (badContent).
    // fromHex turns hex text into raw bytes for the signature and key comparisons.
    juce::MemoryBlock fromHex (const juce::String& hex)
    {
        juce::MemoryBlock block;
        block.loadFromHexString (hex);
        return block;
    }
}

//==============================================================================
TEST (UpdateVersion, ParsesOneToFourDottedNumbersAndNothingElse)
{
    // A null expected value marks text that must not parse. Otherwise the row gives the normalised
    // text that toString must print back.
    struct Case { const char* text; const char* expected; };   // nullptr: not a version
    // Taken together, the rows fix the grammar. There are one to four dot-separated parts of at
    // most six digits each, so "123456.0" passes and "1234567" fails. One optional leading v or V
    // is allowed, and surrounding spaces are trimmed. Leading zeros are dropped on printing, so
    // "01.002" prints "1.2". Signs, suffixes, empty parts and inner spaces are refused.
    const Case cases[] = {
        { "1.0.0", "1.0.0" }, { "v2.1", "2.1" }, { "V3.4", "3.4" }, { "10", "10" },
        { "  1.2.3.4 ", "1.2.3.4" }, { "123456.0", "123456.0" }, { "01.002", "1.2" },
        { "1.0.0-beta", nullptr }, { "1..2", nullptr }, { ".5", nullptr }, { "5.", nullptr },
        { "1.2.3.4.5", nullptr }, { "1234567", nullptr }, { "1.1234567", nullptr }, { "", nullptr },
        { "v", nullptr }, { "vv1", nullptr }, { "1,2", nullptr }, { "-1", nullptr }, { "+1", nullptr },
        { "1 .2", nullptr }, { "twelve", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto parsed = Version::parse (c.text);
        SCOPED_TRACE (c.text);

        // When a parse is expected, EXPECT_TRUE and the guarded dereference are kept separate, so
        // a missing value is reported instead of crashing the test.
        if (c.expected == nullptr)
            EXPECT_FALSE (parsed.has_value());
        else
        {
            EXPECT_TRUE (parsed.has_value());
            if (parsed.has_value())
                EXPECT_EQ (parsed->toString(), juce::String (c.expected));
        }
    }
}

TEST (UpdateVersion, ComparesPartByPartWithMissingPartsAsZero)
{
    struct Case { const char* a; const char* b; int expected; };
    // Missing trailing parts count as zero, so "1.2" equals "1.2.0". Parts compare as numbers, not
    // text, so "1.9" is below "1.10". The first part outranks all later ones, so "2" beats
    // "1.99.99".
    const Case cases[] = {
        { "1.2", "1.2.0", 0 }, { "1.0", "1.0.0.0", 0 }, { "1.2.1", "1.2", 1 }, { "1.9", "1.10", -1 },
        { "2", "1.99.99", 1 }, { "0.0.0.1", "0", 1 }, { "v1.0.0", "1", 0 }, { "999999", "999998.9", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + c.b);
        // Every row here is a valid version, so dereferencing the optional is sound.
        const auto a = *Version::parse (c.a), b = *Version::parse (c.b);
        EXPECT_EQ (a.compare (b), c.expected);
        // Swapping the operands must negate the result, which checks that compare is antisymmetric
        // as well as correct in one direction.
        EXPECT_EQ (b.compare (a), -c.expected);
    }
}

//==============================================================================
TEST (UpdateSignature, MatchesTheEd25519TestVectorsOfRfc8032)
{
    struct Case { const char* seed; const char* publicKey; const char* message; const char* signature; };
    // Each row holds a 32-byte seed, the public key it must derive, a message in hex (the first
    // row's is empty) and the exact 64-byte signature.
    const Case cases[] = {
        { "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
          "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
          "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b" },
        { "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
          "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
          "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00" },
        { "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
          "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
          "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seed);
        const auto keys = signing::keyPairFromSeedHex (c.seed);
        ASSERT_TRUE (keys.has_value());
        EXPECT_EQ (signing::toHex (keys->publicKey.data(), 32), juce::String (c.publicKey));

        const auto message = fromHex (c.message);
        const auto signature = fromHex (c.signature);
        // Ed25519 signing is deterministic, so the signature must match the vector byte for byte
        // and not merely verify.
        EXPECT_EQ (signing::sign (message, *keys), signature);
        EXPECT_TRUE (signing::verifies (message, signature, keys->publicKey));

        // Flipping a single bit in byte 10 of the signature must make verification fail.
        auto bent = signature;
        static_cast<char*> (bent.getData())[10] ^= 0x01;
        EXPECT_FALSE (signing::verifies (message, bent, keys->publicKey));

        // Appending one byte to the message must also fail, so verification covers the whole
        // message length.
        juce::MemoryBlock longer (message);
        longer.append ("x", 1);
        EXPECT_FALSE (signing::verifies (longer, signature, keys->publicKey));
    }
}

TEST (UpdateSignature, Base64IsStrictStandardBase64WithPadding)
{
    struct Case { const char* text; const char* expectedHex; };   // nullptr: refused
    // Only canonical, padded, standard-alphabet base64 decodes. "QQ" and "QQ=" lack full padding.
    // Leading spaces and trailing line breaks are refused. The URL-safe characters - and _ are
    // refused. Padding in the middle is refused. "QR==" is refused because its last character
    // leaves non-zero unused bits.
    const Case cases[] = {
        { "QQ==", "41" }, { "QUI=", "4142" }, { "QUJD", "414243" }, { "+/8=", "fbff" },
        { "QQ", nullptr }, { "QQ=", nullptr }, { "Q===", nullptr }, { " QQ==", nullptr },
        { "QQ==\n", nullptr }, { "QR==", nullptr }, { "-_8=", nullptr }, { "QQ==QQ==", nullptr },
        { "Q*==", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto decoded = signing::base64Decode (c.text);

        if (c.expectedHex == nullptr)
            EXPECT_FALSE (decoded.has_value());
        else
        {
            EXPECT_TRUE (decoded.has_value());
            if (decoded.has_value())
                EXPECT_EQ (*decoded, fromHex (c.expectedHex));
        }
    }

    // Empty text decodes to an empty block, not to a refusal. The envelope check for an empty
    // payload therefore has to refuse it on its own.
    EXPECT_EQ (signing::base64Decode ("")->getSize(), 0u);
}

//==============================================================================
TEST (UpdateManifest, AnAcceptedListKeepsEveryField)
{
    // The base payload is signed with the test key and opened with the matching public key, so it
    // should pass every stage.
    const auto opened = openManifest (signedManifest (basePayload()), testKeys().publicKey);

    ASSERT_EQ (opened.refusal, Refusal::accepted) << opened.reason;
    // An accepted list carries an empty reason. Callers can treat a non-empty reason as a refusal.
    EXPECT_TRUE (opened.reason.isEmpty());
    EXPECT_EQ (opened.manifest.issued, "2026-12-01");
    EXPECT_EQ (opened.manifest.allowedHosts, juce::StringArray { "dl.quarlin.com" });
    ASSERT_EQ (opened.manifest.products.count ("Dravel"), 1u);

    const auto& release = opened.manifest.products.at ("Dravel");
    EXPECT_EQ (release.product, "Dravel");
    EXPECT_EQ (release.name, "Pennock Dravel");
    EXPECT_EQ (release.notes, "A deeper sub octave.");
    EXPECT_EQ (release.page, "https://www.quarlin.com/pennock-dravel");
    EXPECT_EQ (release.version.toString(), "1.2.0");
    ASSERT_EQ (release.platforms.size(), 2u);

    const auto& mac = release.platforms.at ("mac-universal");
    EXPECT_EQ (mac.url, "https://dl.quarlin.com/dravel/Dravel-1.2.0.pkg");
    EXPECT_EQ (mac.size, 4321);
    EXPECT_EQ (mac.sha256, someSha);
    EXPECT_EQ (mac.minOs, "12.0");
    // An installer whose min_os is left out keeps an empty minOs rather than being refused.
    EXPECT_TRUE (release.platforms.at ("linux-x86_64").minOs.isEmpty());
}

TEST (UpdateManifest, EachFaultyListIsRefusedWithItsOwnReason)
{
    const auto payload = basePayload();
    const auto bytes = bytesOf (textOf (payload));
    const auto b64 = signing::base64Encode (bytes);
    // The good signature covers the format tag together with the payload bytes, which the "signed
    // for another tag" row depends on.
    const auto goodSig = signatureOf (manifestFormat, bytes);
    const juce::String tag = manifestFormat;
    const auto otherTag = "quarlin-update-manifest/2";

    // A payload changed after signing, with the original signature.
    const auto tampered = signing::base64Encode (bytesOf (textOf (with (payload, "products/Dravel/version", "9.0.0"))));
    // A payload signed for another format tag.
    const auto otherTagSig = signatureOf (otherTag, bytes);
    // A fresh key pair signs the right bytes, but the test public key cannot verify the result.
    const auto otherKeySig = signatureOf (tag, bytes, signing::makeKeyPair());
    // Builds a base64 signature of n zero bytes, used to probe the 64-byte length rule separately
    // from the verify step.
    const auto sigOfSize = [&] (size_t n) { return signing::base64Encode (juce::MemoryBlock (n, true)); };
    // Signs arbitrary text as the payload without building it from a var, so a payload that is not
    // JSON still gets a valid signature.
    const auto rawSigned = [] (const juce::String& text)
    {
        const auto b = bytesOf (text);
        return envelope (manifestFormat, signing::base64Encode (b), signatureOf (manifestFormat, b));
    };

    // Re-signs the base payload with one field changed. The refusal then comes from the content
    // checks, not from the signature.
    const auto edited = [&] (const juce::String& path, const juce::var& value)
    {
        return signedManifest (with (payload, path, value));
    };

    const juce::String linuxKey = "products/Dravel/platforms/linux-x86_64/";
    const juce::String notManifest = "not a Quarlin update manifest";
    const juce::String notBase64 = "the update list's payload is not base64";
    const juce::String malformed = "the update list's signature is malformed";
    const juce::String noVerify = "the update list's signature does not verify";
    const juce::String noHosts = "the update list names no download hosts";
    const juce::String notAllowed = "Dravel linux-x86_64: the installer is not https on an allowed host";
    const juce::String noSize = "Dravel linux-x86_64: no size";

    struct Case { const char* what; juce::String document; Refusal refusal; juce::String reason; };
    // Rows are grouped by stage. The first groups break the envelope: bad JSON, a missing or wrong
    // format tag (the tag is matched case-sensitively), and a missing or non-text payload. Next
    // come a missing, malformed or non-verifying signature. The last groups reach the signed
    // content. The allowed hosts must include at least one exact lower-case text entry. Sizes must
    // be positive whole numbers no larger than 4294967296. A sha256 must be 64 lower-case hex
    // digits. A present min_os must parse as a version.
    const Case cases[] = {
        { "not JSON", "{\"format\": ", Refusal::notManifest, notManifest },
        { "a JSON array", "[1, 2]", Refusal::notManifest, notManifest },
        { "no format", envelope ({}, b64, goodSig), Refusal::notManifest, notManifest },
        { "another format", envelope (otherTag, b64, otherTagSig), Refusal::notManifest, notManifest },
        { "format with capitals", envelope ("Quarlin-update-manifest/1", b64, goodSig), Refusal::notManifest, notManifest },
        { "payload a number", envelope (tag, 42, goodSig), Refusal::notManifest, notManifest },
        { "no payload", envelope (tag, {}, goodSig), Refusal::notManifest, notManifest },
        { "no signature", envelope (tag, b64, {}), Refusal::notSigned, "the update list is not signed" },
        { "empty signature", envelope (tag, b64, ""), Refusal::notSigned, "the update list is not signed" },
        { "empty payload", envelope (tag, "", goodSig), Refusal::notManifest, notBase64 },
        { "payload not base64", envelope (tag, "not*base64", goodSig), Refusal::notManifest, notBase64 },
        { "payload without padding", envelope (tag, b64.trimCharactersAtEnd ("="), goodSig), Refusal::notManifest,
          b64.endsWith ("=") ? notBase64 : noVerify },
        { "payload with a line break", envelope (tag, b64.substring (0, 8) + "\n" + b64.substring (8), goodSig), Refusal::notManifest, notBase64 },
        { "signature not base64", envelope (tag, b64, "%%%%"), Refusal::badSignature, malformed },
        { "signature of 63 bytes", envelope (tag, b64, sigOfSize (63)), Refusal::badSignature, malformed },
        { "signature of 65 bytes", envelope (tag, b64, sigOfSize (65)), Refusal::badSignature, malformed },
        { "signature of zeros", envelope (tag, b64, sigOfSize (64)), Refusal::badSignature, noVerify },
        { "signed by another key", envelope (tag, b64, otherKeySig), Refusal::badSignature, noVerify },
        { "tampered payload", envelope (tag, tampered, goodSig), Refusal::badSignature, noVerify },
        { "signed for another tag", envelope (tag, b64, otherTagSig), Refusal::badSignature, noVerify },
        { "payload not JSON", rawSigned ("schema 1"), Refusal::badContent, "unknown update list schema" },
        { "schema 2", edited ("schema", 2), Refusal::badContent, "unknown update list schema" },
        { "schema as text", edited ("schema", "1"), Refusal::badContent, "unknown update list schema" },
        { "no schema", edited ("schema", {}), Refusal::badContent, "unknown update list schema" },
        { "host with capitals only", edited ("allowed_hosts", juce::Array<juce::var> { "DL.quarlin.com" }), Refusal::badContent, noHosts },
        { "hosts empty", edited ("allowed_hosts", juce::Array<juce::var> {}), Refusal::badContent, noHosts },
        { "hosts not text", edited ("allowed_hosts", juce::Array<juce::var> { 5, "" }), Refusal::badContent, noHosts },
        { "hosts missing", edited ("allowed_hosts", {}), Refusal::badContent, noHosts },
        { "products missing", edited ("products", {}), Refusal::badContent, "the update list has no products" },
        { "products a list", edited ("products", juce::Array<juce::var> { 1 }), Refusal::badContent, "the update list has no products" },
        { "empty name", edited ("products/Dravel/name", ""), Refusal::badContent, "Dravel: no name or version" },
        { "pre-release version", edited ("products/Dravel/version", "1.3.0-beta"), Refusal::badContent, "Dravel: no name or version" },
        { "seven-digit version part", edited ("products/Dravel/version", "1.1234567"), Refusal::badContent, "Dravel: no name or version" },
        { "page over http", edited ("products/Dravel/page", "http://www.quarlin.com/"), Refusal::badContent, "Dravel: the page is not https" },
        { "no platforms", edited ("products/Dravel/platforms", {}), Refusal::badContent, "Dravel: no platforms" },
        { "installer over http", edited (linuxKey + "url", "http://dl.quarlin.com/a.tar.gz"), Refusal::badContent, notAllowed },
        { "installer on port 8443", edited (linuxKey + "url", "https://dl.quarlin.com:8443/a.tar.gz"), Refusal::badContent, notAllowed },
        { "installer with user information", edited (linuxKey + "url", "https://me@dl.quarlin.com/a.tar.gz"), Refusal::badContent, notAllowed },
        { "installer host with a percent sign", edited (linuxKey + "url", "https://dl%2equarlin.com/a.tar.gz"), Refusal::badContent, notAllowed },
        { "installer with a control character", edited (linuxKey + "url", "https://dl.quarlin.com\x01/a.tar.gz"), Refusal::badContent, notAllowed },
        { "installer with a line feed", edited (linuxKey + "url", "https://dl.quarlin.com/a\n.tar.gz"), Refusal::badContent, notAllowed },
        { "installer on another host", edited (linuxKey + "url", "https://other.example/a.tar.gz"), Refusal::badContent, notAllowed },
        { "size 0", edited (linuxKey + "size", 0), Refusal::badContent, noSize },
        { "size as text", edited (linuxKey + "size", "1234"), Refusal::badContent, noSize },
        { "size with a fraction", edited (linuxKey + "size", 12.5), Refusal::badContent, noSize },
        { "size 4294967297", edited (linuxKey + "size", (juce::int64) 4294967297LL), Refusal::badContent, noSize },
        { "size negative", edited (linuxKey + "size", -5), Refusal::badContent, noSize },
        { "size missing", edited (linuxKey + "size", {}), Refusal::badContent, noSize },
        { "sha256 in capitals", edited (linuxKey + "sha256", someSha.toUpperCase()), Refusal::badContent, "Dravel linux-x86_64: no sha256" },
        { "sha256 too short", edited (linuxKey + "sha256", someSha.dropLastCharacters (1)), Refusal::badContent, "Dravel linux-x86_64: no sha256" },
        { "min_os in words", edited (linuxKey + "min_os", "twelve"), Refusal::badContent, "Dravel linux-x86_64: min_os is not a version" },
    };

    // Every row must give exactly its refusal and reason text, so two faults that share a Refusal
    // kind are still told apart by wording.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto opened = openManifest (c.document, testKeys().publicKey);
        EXPECT_EQ (opened.refusal, c.refusal);
        EXPECT_EQ (opened.reason, c.reason);
        // Any refusal must leave the manifest empty, so nothing from a half-checked list can leak
        // out to the caller.
        EXPECT_TRUE (opened.manifest.products.empty());
        EXPECT_TRUE (opened.manifest.allowedHosts.isEmpty());
    }
}

TEST (UpdateManifest, BorderlineButValidListsAreAccepted)
{
    const auto payload = basePayload();
    const juce::String linuxKey = "products/Dravel/platforms/linux-x86_64/";

    struct Case { const char* what; juce::var payload; };
    // These rows sit just inside the limits of the refused cases. 4294967296 is accepted where
    // 4294967297 was not. Port 443 and a host in capitals pass. Empty products, platforms, page
    // and notes pass. The schema may be written as 1.0. Bad host entries are skipped when a good
    // one remains, and unknown members are ignored.
    const Case cases[] = {
        { "size 4294967296", with (payload, linux + "size", (juce::int64) 4294967296LL) },
        { "size 1", with (payload, linux + "size", 1) },
        { "empty min_os", with (payload, linux + "min_os", "") },
        { "installer on port 443", with (payload, linux + "url", "https://dl.quarlin.com:443/a.tar.gz") },
        { "installer host in capitals", with (payload, linux + "url", "https://DL.Quarlin.com/a.tar.gz") },
        { "empty products", with (payload, "products", juce::var (new juce::DynamicObject())) },
        { "empty platforms", with (payload, "products/Dravel/platforms", juce::var (new juce::DynamicObject())) },
        { "empty page and notes", with (with (payload, "products/Dravel/page", ""), "products/Dravel/notes", "") },
        { "schema 1.0", with (payload, "schema", 1.0) },
        { "one good host beside bad ones", with (payload, "allowed_hosts", juce::Array<juce::var> { "DL.quarlin.com", 7, "dl.quarlin.com" }) },
        { "unknown members", with (payload, "products/Dravel/colour", "violet") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row is re-signed, so only the content rules decide the outcome.
        const auto opened = openManifest (signedManifest (c.payload), testKeys().publicKey);
        EXPECT_EQ (opened.refusal, Refusal::accepted) << opened.reason;
    }

    // cases[9] is the mixed host list. Only its exact lower-case entry survives, so the row's
    // index must follow any reordering of the table.
    const auto hosts = openManifest (signedManifest (cases[9].payload), testKeys().publicKey);
    EXPECT_EQ (hosts.manifest.allowedHosts, juce::StringArray { "dl.quarlin.com" });
}

TEST (UpdateManifest, AListSignedWithTheBuiltInKeyIsTheOnlyOneThePlugInAccepts)
{
    // The test key is not the built-in key. A list signed by the test fixtures must therefore fail
    // verification against the key built into the product.
    const auto opened = openManifest (signedManifest (basePayload()), endpoints::publicKey);
    EXPECT_EQ (opened.refusal, Refusal::badSignature);
    // refuse carries the reason text through and leaves the manifest empty, which the
    // empty-manifest checks in the refusal table rely on.
    EXPECT_EQ (core_detail::refuse (Refusal::badContent, "why").reason, "why");
    EXPECT_TRUE (core_detail::refuse (Refusal::badContent, "why").manifest.products.empty());
}

//==============================================================================
TEST (UpdateAddress, InstallerAddressesMustBeHttpsOnAnAllowedHost)
{
    const juce::StringArray hosts { "dl.quarlin.com", "cdn.quarlin.com" };

    struct Case { const char* url; bool allowed; };
    // The rules fixed here: the scheme must be exactly lower-case https; the port may be left out
    // or be 443, but not empty or non-numeric; no user information may appear, including through a
    // backslash trick; the host may hold no percent escapes; spaces, tabs, control characters and
    // DEL are refused anywhere; and the host must equal a listed host, ignoring case, not merely
    // contain or end with one. An @ after ? or # lies outside the host and is allowed.
    const Case cases[] = {
        { "https://dl.quarlin.com/a.tar.gz", true },
        { "https://cdn.quarlin.com/a.tar.gz", true },
        { "https://dl.quarlin.com:443/a", true },
        { "https://DL.QUARLIN.COM/a", true },
        { "https://dl.quarlin.com", true },
        { "https://dl.quarlin.com?x=@other.example", true },
        { "https://dl.quarlin.com#@other.example", true },
        { "https://dl.quarlin.com:8443/a", false },
        { "https://dl.quarlin.com:/a", false },
        { "https://dl.quarlin.com:44a/a", false },
        { "HTTPS://dl.quarlin.com/a", false },
        { "http://dl.quarlin.com/a", false },
        { "ftp://dl.quarlin.com/a", false },
        { "https://me@dl.quarlin.com/a", false },
        { "https://dl.quarlin.com@other.example/a", false },
        { "https://dl.quarlin.com\\@other.example/a", false },
        { "https://dl%2Equarlin.com/a", false },
        { "https://dl.quarlin.com /a", false },
        { "https://dl.quarlin.com/a b", false },
        { "https://dl.quarlin.com/a\r\nHost: other.example", false },
        { "https://dl.quarlin.com/\ta", false },
        { "https://dl.quarlin.com\x01/a", false },
        { "https://dl.quarlin.com/a\x7f", false },
        { "https://other.example/dl.quarlin.com", false },
        { "https://dl.quarlin.com.other.example/a", false },
        { "https://quarlin.com/a", false },
        { "https:///a", false },
        { "https://", false },
        { "https://:443/a", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        // Carriage returns and line feeds are escaped so that the trace of the header-injection
        // row stays on one readable line.
        SCOPED_TRACE (juce::String (c.url).replace ("\r", "\\r").replace ("\n", "\\n"));
        EXPECT_EQ (urlAllowed (c.url, hosts), c.allowed);
    }

    // An empty host list allows nothing.
    EXPECT_FALSE (urlAllowed ("https://dl.quarlin.com/a", {}));
    // Listed hosts are not lower-cased before comparing, so a list entry in capitals matches no
    // address. This matches the manifest rule that drops such entries.
    EXPECT_FALSE (urlAllowed ("https://dl.quarlin.com/a", { "DL.quarlin.com" }));
}

TEST (UpdateAddress, TheManifestAddressNeedsHttpsPort443AndNoUserInformation)
{
    struct Case { const char* url; bool allowed; };
    // The manifest address has no host list. It needs https, no port or port 443, no user
    // information, no spaces and a non-empty host, and the host's case does not matter.
    const Case cases[] = {
        { endpoints::manifestUrl, true },
        { "https://updates.quarlin.com:443/updates/manifest.json", true },
        { "https://Updates.Quarlin.com/updates/manifest.json", true },
        { "http://updates.quarlin.com/updates/manifest.json", false },
        { "https://updates.quarlin.com:8443/updates/manifest.json", false },
        { "https://me@updates.quarlin.com/updates/manifest.json", false },
        { "https://updates.quarlin.com/updates/manifest json", false },
        { "https:///updates/manifest.json", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (UpdateChecker::urlAllowedForManifest (c.url), c.allowed);
    }

    // The built-in manifest address must be the update server joined with the manifest path, so
    // the two constants cannot drift apart.
    EXPECT_EQ (juce::String (endpoints::manifestUrl), juce::String (endpoints::updateServer) + endpoints::manifestPath);
}

//==============================================================================
TEST (UpdateHash, Sha256OfAFileIsItsLowerCaseHexDigest)
{
    juce::TemporaryFile temp;
    const auto file = temp.getFile();

    file.replaceWithText ("abc");
    // This is the standard SHA-256 digest of "abc", written in lower-case hex with no separators.
    EXPECT_EQ (sha256Of (file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    file.replaceWithText ("");
    // The digest of an empty file is still a full 64-digit digest, not an empty string.
    EXPECT_EQ (sha256Of (file), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Several read chunks, checked against an independent implementation.
    juce::MemoryBlock big (200000);
    // A fixed seed keeps the 200000 bytes the same on every run. The buffer is large enough to
    // need more than one read chunk.
    juce::Random random (7);
    random.fillBitsRandomly (big.getData(), big.getSize());
    file.replaceWithData (big.getData(), big.getSize());
    // juce::SHA256's hex string separates bytes with spaces, so they are removed before comparing.
    EXPECT_EQ (sha256Of (file), juce::SHA256 (big).toHexString().removeCharacters (" "));

    // A missing file and a directory both give an empty string rather than a digest. Callers must
    // treat empty as failure.
    EXPECT_EQ (sha256Of (file.getSiblingFile ("no such file")), "");
    EXPECT_EQ (sha256Of (file.getParentDirectory()), "");
}

TEST (UpdateHash, OnlySixtyFourLowerCaseHexDigitsAreAHash)
{
    // isHex64 accepts exactly 64 characters from 0-9 and a-f. Capitals, a 65th digit and letters
    // beyond f are refused.
    EXPECT_TRUE (core_detail::isHex64 (someSha));
    EXPECT_FALSE (core_detail::isHex64 (someSha.toUpperCase()));
    EXPECT_FALSE (core_detail::isHex64 (someSha + "0"));
    EXPECT_FALSE (core_detail::isHex64 (someSha.replaceCharacter ('a', 'g')));
    EXPECT_FALSE (core_detail::isHex64 (""));
}

//==============================================================================
namespace
{
    // Builds an unsigned Manifest directly, with one product at the given version and the given
    // installers. The verdict tests therefore skip signing and check only evaluate's logic. The
    // version text must parse, because it is dereferenced.
    Manifest manifestWith (const char* version, std::map<juce::String, Installer> platforms)
    {
        Release release;
        release.product = "Dravel";
        release.name = "Pennock Dravel";
        release.version = *Version::parse (version);
        release.platforms = std::move (platforms);

        Manifest manifest;
        manifest.allowedHosts = { "dl.quarlin.com" };
        manifest.products["Dravel"] = release;
        return manifest;
    }

    Installer installerNeeding (const char* minOs)
    {
        // Fields in order: url, size, sha256, minOs. Only minOs varies between the verdict rows.
        return { "https://dl.quarlin.com/a", 10, someSha, minOs };
    }
}

TEST (UpdateVerdict, JudgesTheListForThisBuildPlatformAndSystem)
{
    const auto current = *Version::parse ("1.0.0");
    const std::optional<Version> unknownOs;

    struct Case
    {
        const char* what;
        Manifest manifest;
        juce::String product, platform;
        std::optional<Version> os;
        VerdictKind expected;
    };

    // The rows trace evaluate's order. The product is looked up case-sensitively, giving
    // unknownProduct when absent. A release that is not newer than 1.0.0 is upToDate, using
    // part-wise comparison so "1.0" counts as the same. A newer release with no installer for this
    // platform is noInstaller. An installer whose minimum is above the system version is osTooOld.
    // An unknown system version or an empty minimum counts as available.
    const Case cases[] = {
        { "product missing", manifestWith ("2.0", {}), "Sparrow", "linux-x86_64", unknownOs, VerdictKind::unknownProduct },
        { "product name in other case", manifestWith ("2.0", {}), "dravel", "linux-x86_64", unknownOs, VerdictKind::unknownProduct },
        { "no products at all", Manifest(), "Dravel", "linux-x86_64", unknownOs, VerdictKind::unknownProduct },
        { "same version in fewer parts", manifestWith ("1.0", {}), "Dravel", "linux-x86_64", unknownOs, VerdictKind::upToDate },
        { "older release", manifestWith ("0.9.9", {}), "Dravel", "linux-x86_64", unknownOs, VerdictKind::upToDate },
        { "newer, installer here", manifestWith ("1.0.1", { { "linux-x86_64", installerNeeding ("") } }), "Dravel", "linux-x86_64", unknownOs, VerdictKind::available },
        { "newer, no installer for here", manifestWith ("1.1", { { "mac-universal", installerNeeding ("") } }), "Dravel", "linux-x86_64", unknownOs, VerdictKind::noInstaller },
        { "newer, no installers at all", manifestWith ("1.1", {}), "Dravel", "linux-x86_64", unknownOs, VerdictKind::noInstaller },
        { "system too old", manifestWith ("1.1", { { "mac-universal", installerNeeding ("12.0") } }), "Dravel", "mac-universal", Version::parse ("11.7.2"), VerdictKind::osTooOld },
        { "system just new enough", manifestWith ("1.1", { { "mac-universal", installerNeeding ("12.0") } }), "Dravel", "mac-universal", Version::parse ("12"), VerdictKind::available },
        { "system version unknown", manifestWith ("1.1", { { "mac-universal", installerNeeding ("12.0") } }), "Dravel", "mac-universal", unknownOs, VerdictKind::available },
        { "no minimum", manifestWith ("1.1", { { "mac-universal", installerNeeding ("") } }), "Dravel", "mac-universal", Version::parse ("10.9"), VerdictKind::available },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto verdict = evaluate (c.manifest, c.product, current, c.platform, c.os);
        EXPECT_EQ (verdict.kind, c.expected);
        // Whatever the verdict, it echoes the current build's version.
        EXPECT_EQ (verdict.current.toString(), "1.0.0");

        const auto known = c.manifest.products.count (c.product) > 0;
        // The release is copied into the verdict only when the product was found; otherwise its
        // name stays empty.
        EXPECT_EQ (verdict.release.name, known ? juce::String ("Pennock Dravel") : juce::String());

        // An installer is attached only when one exists for this platform, that is for available
        // and osTooOld. For the other verdicts its url stays empty.
        const auto hasInstaller = c.expected == VerdictKind::available || c.expected == VerdictKind::osTooOld;
        EXPECT_EQ (verdict.installer.url.isNotEmpty(), hasInstaller);
    }
}

TEST (UpdateVerdict, TheSystemVersionIsTheLastNumberInTheSystemName)
{
    struct Case { const char* name; const char* expected; };
    // The name is split into words, and the last word that parses as a version wins. "beta" and
    // "x" are skipped, so "Foo 10 11.0 x" gives 11.0. A word with trailing letters such as
    // "1.2abc" is not a version, and a name with no version gives none.
    const Case cases[] = {
        { "Mac OSX 14.2.1", "14.2.1" }, { "Windows 10", "10" }, { "macOS 13.1 beta", "13.1" },
        { "Linux", nullptr }, { "", nullptr }, { "Foo 1.2abc", nullptr }, { "Foo 10 11.0 x", "11.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto version = osVersionFromName (c.name);
        EXPECT_EQ (version.has_value(), c.expected != nullptr);

        if (version.has_value() && c.expected != nullptr)
            EXPECT_EQ (version->toString(), juce::String (c.expected));
    }

    // thisOsVersion is checked only for agreeing with parsing the running system's name, because
    // the actual value depends on the machine.
    EXPECT_EQ (thisOsVersion().has_value(), osVersionFromName (juce::SystemStats::getOperatingSystemName()).has_value());
}

//==============================================================================
TEST (UpdatePlatform, NamesInstallersAndSystemsPerPlatform)
{
    struct Case { const char* key; const char* file; const char* os; };
    // Each platform key maps to its own installer file name pattern and to a display word for its
    // system.
    const Case cases[] = {
        { "mac-universal", "Dravel-1.2.0.pkg", "macOS" },
        { "windows-x64", "Dravel-1.2.0-Setup.exe", "Windows" },
        { "linux-x86_64", "Dravel-1.2.0-linux-x86_64.tar.gz", "Linux" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (platform::installerFileName ("Dravel", "1.2.0", c.key), juce::String (c.file));
        EXPECT_EQ (platform::osWord (c.key), juce::String (c.os));
    }

   #if JUCE_LINUX
    // The key of the running platform is checked only on Linux, where its expected value is known.
    EXPECT_EQ (platform::key(), "linux-x86_64");
   #endif
}

//==============================================================================
namespace
{
    struct ToolRun { int exitCode; juce::String output; };

    // Runs the signing tool, whose path comes from the build, with the given arguments. It returns
    // the combined output and the exit code, or -1 with no output if the process could not start.
    // The finish wait is capped at 10000 ms so a hung tool cannot stall the suite.
    ToolRun runTool (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        juce::StringArray command { DRVL_SIGN_MANIFEST_EXE };
        command.addArray (args);

        if (! process.start (command))
            return { -1, {} };

        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return { (int) process.getExitCode(), output };
    }
}

namespace
{
    /** A scratch folder for the signing tool's key, payload and manifest, removed
        afterwards even when a test stops early. */
    class ToolFolder
    {
    public:
        struct Paths
        {
            juce::File folder, key, payload, manifest;
        };

        // The folder is created at the temporary file's unique path. The constructor assumes
        // nothing exists there yet.
        ToolFolder() { folder.createDirectory(); }
        ~ToolFolder() { folder.deleteRecursively(); }

        Paths paths() const
        {
            // Only paths are computed here. Tests create the files themselves, and the tool writes
            // the manifest.
            return { folder, folder.getChildFile ("private.key"), folder.getChildFile ("payload.json"),
                     folder.getChildFile ("manifest.json") };
        }

    private:
        // This member is declared before folder on purpose, because folder is initialised from it.
        // Reordering the two would read the name before it is built.
        juce::TemporaryFile name;
        juce::File folder = name.getFile();
    };
}

TEST (UpdateSigningTool, SignsAPayloadThatThePlugInAcceptsWithTheMatchingKey)
{
    const ToolFolder files;
    // The bindings refer to the temporary Paths, which lives as long as the reference.
    const auto& [folder, key, payload, manifest] = files.paths();

    const auto made = runTool ({ "keygen", key.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    // keygen prints the new public key in hex, and 64 hex digits make 32 bytes.
    const auto publicHex = made.output.trim();
    ASSERT_EQ (publicHex.length(), 64);

    EXPECT_NE (runTool ({ "keygen", key.getFullPathName() }).exitCode, 0);   // never overwrites a key
    // public-key must print the same hex from the stored private key, so a key can be recovered
    // from its file.
    EXPECT_EQ (runTool ({ "public-key", key.getFullPathName() }).output.trim(), publicHex);

    payload.replaceWithText (textOf (basePayload()));
    const auto signedRun = runTool ({ "sign", key.getFullPathName(), payload.getFullPathName(), manifest.getFullPathName() });
    ASSERT_EQ (signedRun.exitCode, 0) << signedRun.output;

    endpoints::PublicKey publicKey {};
    // publicHex has 64 digits, so raw holds exactly the 32 bytes copied into the key.
    const auto raw = fromHex (publicHex);
    std::memcpy (publicKey.data(), raw.getData(), 32);

    const auto opened = openManifest (manifest.loadFileAsString(), publicKey);
    EXPECT_EQ (opened.refusal, Refusal::accepted) << opened.reason;
    // The same manifest fails under the test key, showing that the tool signed with the newly made
    // key and not a built-in one.
    EXPECT_EQ (openManifest (manifest.loadFileAsString(), testKeys().publicKey).refusal, Refusal::badSignature);
}

TEST (UpdateSigningTool, RefusesPayloadsAndKeysThePlugInWouldNotAccept)
{
    const ToolFolder files;
    const auto& [folder, key, payload, manifest] = files.paths();
    ASSERT_EQ (runTool ({ "keygen", key.getFullPathName() }).exitCode, 0);

    // The tool runs the plug-in's own content checks before signing. A size of 0 must be refused
    // with the same reason text that openManifest would give.
    payload.replaceWithText (textOf (with (basePayload(), "products/Dravel/platforms/linux-x86_64/size", 0)));
    const auto refused = runTool ({ "sign", key.getFullPathName(), payload.getFullPathName(), manifest.getFullPathName() });
    // Exit code 1 means a refused payload or key, and no manifest file may be left behind.
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.output.contains ("Dravel linux-x86_64: no size")) << refused.output;
    EXPECT_FALSE (manifest.exists());

    const auto badKey = folder.getChildFile ("bad.key");
    // The bad key is given owner-only permissions so that it passes the permission check and fails
    // on its content instead.
    badKey.replaceWithText ("not a key");
    ::chmod (badKey.getFullPathName().toRawUTF8(), 0600);
    payload.replaceWithText (textOf (basePayload()));
    const auto keyRefused = runTool ({ "sign", badKey.getFullPathName(), payload.getFullPathName(), manifest.getFullPathName() });
    EXPECT_EQ (keyRefused.exitCode, 1);
    EXPECT_TRUE (keyRefused.output.contains ("does not hold 64 hex digits")) << keyRefused.output;
    EXPECT_FALSE (manifest.exists());

    // Missing arguments give exit code 2, kept distinct from the refusal code 1.
    EXPECT_EQ (runTool ({ "sign" }).exitCode, 2);}

TEST (UpdateSigningTool, TheKeyIsWrittenForItsOwnerAloneAndNoOtherKeyIsUsed)
{
    const ToolFolder files;
    const auto& [folder, key, payload, manifest] = files.paths();
    ASSERT_EQ (runTool ({ "keygen", key.getFullPathName() }).exitCode, 0);

    struct stat info {};
    ASSERT_EQ (::stat (key.getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 0777 keeps just the permission bits, which must allow the owner alone to read
    // and write.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    payload.replaceWithText (textOf (basePayload()));
    struct Case { mode_t mode; bool used; };
    // A key is used only when no group or other permission bits are set. Both 0600 and 0400 pass,
    // and any bit readable by others refuses it.
    for (const auto c : { Case { 0600, true }, Case { 0400, true }, Case { 0640, false }, Case { 0604, false },
                          Case { 0644, false }, Case { 0444, false } })
    {
        ::chmod (key.getFullPathName().toRawUTF8(), c.mode);
        // The previous row's output is removed so that existsAsFile reports only this run.
        manifest.deleteFile();
        const auto run = runTool ({ "sign", key.getFullPathName(), payload.getFullPathName(), manifest.getFullPathName() });
        EXPECT_EQ (run.exitCode == 0, c.used) << std::oct << c.mode << " " << run.output;
        EXPECT_EQ (manifest.existsAsFile(), c.used) << std::oct << c.mode;
        if (! c.used)
            EXPECT_TRUE (run.output.contains ("can be read by other users")) << run.output;
    }
}

TEST (UpdateHash, HashingStopsWhenAskedAndGivesNoDigest)
{
    juce::TemporaryFile temp;
    juce::MemoryBlock bytes (1 << 20);
    temp.getFile().replaceWithData (bytes.getData(), bytes.getSize());

    int asked = 0;
    // The callback counts each time it is asked and asks to stop on its fourth call. A stopped
    // hash gives an empty string, not a partial digest.
    EXPECT_EQ (sha256Of (temp.getFile(), [&] { return ++asked > 3; }), "");
    EXPECT_EQ (asked, 4);   // stopped after three of sixteen chunks
    // A callback that never asks to stop leaves the full 64-digit digest.
    EXPECT_EQ (sha256Of (temp.getFile(), [] { return false; }).length(), 64);
}

TEST (UpdateEndpoints, TheBuiltInKeyAndBuildVersionAreWhatTheBuildWasGiven)
{
    // toHex prints lower-case, so the build's key hex is lower-cased before comparing.
    EXPECT_EQ (signing::toHex (endpoints::publicKey.data(), endpoints::publicKey.size()),
               juce::String (DRVL_UPDATE_PUBLIC_KEY_HEX).toLowerCase());

    const auto build = Version::parse (DRVL_VERSION_STRING);
    ASSERT_TRUE (build.has_value());
    EXPECT_EQ (build->toString(), juce::String (DRVL_VERSION_STRING)); // parses and prints back whole

    // Each built-in address must pass the manifest address rules, so a badly configured build
    // fails here rather than at run time.
    for (auto* address : { endpoints::website, endpoints::updateServer, endpoints::manifestUrl })
        EXPECT_TRUE (UpdateChecker::urlAllowedForManifest (address)) << address;
}

TEST (UpdateManifest, NumbersLongerThanAnyFieldAreRefusedBeforeParsing)
{
    // JUCE's JSON reader would overflow a 64-bit integer on these digits.
    const juce::String digits = juce::String::repeatedString ("9", 25);
    // Only a refusal with some non-empty reason is required, because which stage catches the long
    // number is left open.
    const auto envelopeOpened = quarlin::update::openManifest ("{\"format\": " + digits + "}", quarlin::update::endpoints::publicKey);
    EXPECT_NE (envelopeOpened.refusal, quarlin::update::Refusal::accepted);
    EXPECT_TRUE (envelopeOpened.reason.isNotEmpty());

    // Nor an exponent with more digits than an int holds.
    const auto exponentOpened = quarlin::update::openManifest ("[1e6207226279]", quarlin::update::endpoints::publicKey);
    // An exponent too large for an int must also be refused before the JSON reader sees it.
    EXPECT_NE (exponentOpened.refusal, quarlin::update::Refusal::accepted);
}

//==============================================================================
namespace
{
    /** Opens text on a thread with a 512 KiB stack, the size macOS gives a host's
        secondary threads. */
    Opened openOnSmallStack (const juce::String& text)
    {
        // The job carries a pointer to the input and a slot for the result, because a capture-free
        // lambda is needed to convert it to pthread_create's function pointer.
        struct Job { const juce::String* text; Opened opened; } job { &text, {} };
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        // 512 * 1024 = 524288 bytes. Deep input must therefore be refused without deep recursion.
        pthread_attr_setstacksize (&attributes, 512 * 1024);
        pthread_t thread;
        const auto started = pthread_create (&thread, &attributes, [] (void* p) -> void* {
            auto& j = *static_cast<Job*> (p);
            j.opened = openManifest (*j.text, testKeys().publicKey);
            return nullptr;
        }, &job);
        pthread_attr_destroy (&attributes);
        EXPECT_EQ (started, 0);
        // The result is read only after the join, so the thread has finished writing it. If the
        // thread did not start, a default Opened is returned.
        if (started == 0)
            pthread_join (thread, nullptr);
        return job.opened;
    }

    /** The base payload with one more member holding value (ignored when valid). */
    juce::String signedWithExtra (const juce::String& value)
    {
        // Drops the leading brace of the base payload's text and inserts the extra member first.
        // This assumes the text begins with an object's opening brace once leading space is
        // trimmed.
        const auto payload = "{\"extra\": " + value + ", " + textOf (basePayload()).trimStart().substring (1);
        return signing::signManifest (bytesOf (payload), testKeys());
    }
}

TEST (UpdateManifest, ListsTooDeepOrTooWideAreRefusedBeforeParsingEvenOnASmallStack)
{
    const juce::String notManifest = "not a Quarlin update manifest";
    const juce::String badSchema = "unknown update list schema";
    // deepObject (3) gives {"a":{"a":{"a":0}}}, nesting n objects around one zero.
    const auto deepObject = [] (int n) {
        return juce::String::repeatedString ("{\"a\":", n) + "0" + juce::String::repeatedString ("}", n);
    };
    // Objects of members named n<first>..n<first + count - 1>, side by side in an array.
    const auto objects = [] (int objectCount, int membersEach) {
        juce::MemoryOutputStream out;
        out << "[";
        for (int o = 0; o < objectCount; ++o)
        {
            out << (o > 0 ? ",{" : "{");
            for (int m = 0; m < membersEach; ++m)
                out << (m > 0 ? "," : "") << "\"n" << (o * membersEach + m) << "\":0";
            out << "}";
        }
        out << "]";
        return out.toString();
    };

    struct Case { const char* name; juce::String text; juce::String reason; };
    // Limits hit in the envelope give the notManifest reason. Limits hit inside a signed payload
    // are reported as an unknown schema, because the payload is refused before its fields are
    // read. The envelope row is one object holding 16 arrays, one level past the limit. The others
    // each exceed one limit: 10000 values, 257 members or 1100 distinct names.
    const Case cases[] = {
        { "1 MiB of [", hostile::jsonBrackets (1 << 20), notManifest },
        { "5000 bytes of [", hostile::jsonBrackets (5000), notManifest },
        { "objects 100000 deep", deepObject (100000), notManifest },
        { "the envelope's payload 17 deep", "{\"format\":\"quarlin-update-manifest/1\",\"payload\":"
                                              + juce::String::repeatedString ("[", 16) + "\"x\"" + juce::String::repeatedString ("]", 16) + "}",
          notManifest },
        { "an envelope with 10000 members", hostile::jsonWideObject (10000), notManifest },
        { "a signed payload 1000 deep", signedWithExtra (hostile::jsonBrackets (1000) + juce::String::repeatedString ("]", 1000)), badSchema },
        { "a signed payload with 10000 values", signedWithExtra ("[" + juce::String::repeatedString ("0,", 9999) + "0]"), badSchema },
        { "a signed payload with an object of 257 members", signedWithExtra (objects (1, 257)), badSchema },
        { "a signed payload with 1100 member names", signedWithExtra (objects (5, 220)), badSchema },
    };
    for (const auto& c : cases)
    {
        // Every case runs on the small stack, so a parser that recursed once per level would crash
        // here instead of refusing.
        const auto opened = openOnSmallStack (c.text);
        EXPECT_NE (opened.refusal, Refusal::accepted) << c.name;
        EXPECT_EQ (opened.reason, c.reason) << c.name;
    }

    // What the limits still allow: 16 levels, 8192 values in all, 256 members in an
    // object and 1024 member names (the list's own names among them).
    struct Allowed { const char* name; juce::String value; };
    // Each row stays just inside one limit once the list's own levels, values and names are added.
    // The last row repeats the same 200 names across 30 objects plus an empty one, showing that
    // names are counted once each however often they recur.
    const Allowed allowed[] = {
        { "nested to the limit", juce::String::repeatedString ("[", 14) + juce::String::repeatedString ("]", 14) },
        { "as many values as allowed", "[" + juce::String::repeatedString ("0,", 8100) + "0]" },
        { "an object of 256 members", objects (1, 256) },
        { "1000 member names", objects (4, 250) },
        { "the same names in many objects", "[" + juce::String::repeatedString (objects (1, 200).substring (1).dropLastCharacters (1) + ",", 30) + "{}]" },
    };
    for (const auto& a : allowed)
    {
        const auto opened = openOnSmallStack (signedWithExtra (a.value));
        // The extra member is ignored, so these lists must be accepted, and any refusal prints its
        // reason.
        EXPECT_EQ (opened.refusal, Refusal::accepted) << a.name << ": " << opened.reason;
    }
}
