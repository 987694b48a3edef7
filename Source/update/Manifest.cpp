#include "Manifest.h"

#include "Utf8.h"
#include "Checks.h"
#include "Signing.h"

#include <array>
#include <string_view>
#include <unordered_set>

namespace quarlin::update
{
    namespace
    {
        // String members read as text: missing reads as empty, a number as its
        // decimal text.
        juce::String textOf (const juce::var& object, const char* name)
        {
            const auto& value = object[name];
            return value.isVoid() || value.isUndefined() ? juce::String() : value.toString();
        }

        // "size" counts only as a JSON integer; anything else reads as 0.
        juce::int64 sizeOf (const juce::var& object)
        {
            const auto& value = object["size"];
            return value.isInt() || value.isInt64() ? (juce::int64) value : 0;
        }

        bool isSchemaOne (const juce::var& value)
        {
            if (value.isInt() || value.isInt64())
                return (juce::int64) value == 1;

            return value.isDouble() && (double) value == 1.0;
        }

        constexpr juce::int64 largestInstaller = 4294967296LL;

        // An update list nests five deep (payload, products, release, platforms,
        // installer) and holds a few values per release.
        constexpr int maxJsonDepth = 16;
        constexpr int maxJsonItems = 8192;
        // A release, installer or the products object holds a few members, and a whole
        // list uses a few dozen names (the format's keys, product identifiers, platform
        // keys). JUCE finds each member's name by walking the object's members, and
        // files each new name in its global sorted pool, so both costs grow with the
        // square of these counts.
        constexpr int maxJsonMembers = 256;
        constexpr int maxJsonNames = 1024;
    }

    namespace core_detail
    {
        Opened refuse (Refusal refusal, const juce::String& reason)
        {
            Opened opened;
            opened.refusal = refusal;
            opened.reason = reason;
            return opened;
        }

        bool isHex64 (const juce::String& text)
        {
            return text.length() == 64 && text.containsOnly ("0123456789abcdef");
        }
    }

    using core_detail::refuse;

    namespace
    {
        /** JSON text parsed with JUCE, except that text beyond what any update list of
            ours holds gives nothing, found in one pass before JUCE reads it:
            - a number no field of ours can hold: JUCE's reader overflows on more than
              18 integer digits or more than 8 exponent digits;
            - arrays and objects nested deeper than maxJsonDepth: JUCE's reader recurses
              once per level and would run out of stack;
            - more than maxJsonItems values in arrays and objects (counted by their
              separators): JUCE looks each member up in a list and pools every name;
            - more than maxJsonMembers members in one object, or more than maxJsonNames
              different member names in the whole text (names compared as written).
            Strings are skipped, so digits, brackets and commas in Base64, hashes or
            names never count. */
        juce::var parseJson (const juce::String& text)
        {
            bool inString = false, escaped = false, inExponent = false, afterString = false;
            int run = 0, depth = 0, items = 0;
            std::array<int, maxJsonDepth + 1> members {};
            std::unordered_set<std::string_view> names;
            const char* stringStart = nullptr;
            std::string_view lastString;
            juce::juce_wchar previous = 0;
            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const auto c = *p;
                if (inString)
                {
                    if (escaped)
                        escaped = false;
                    else if (c == '\\')
                        escaped = true;
                    else if (c == '"')
                    {
                        inString = false;
                        afterString = true;
                        lastString = std::string_view (stringStart, (size_t) (p.getAddress() - stringStart));
                    }
                    continue;
                }
                if (c == ':' && afterString)
                {
                    if (++members[(size_t) depth] > maxJsonMembers)
                        return {};
                    if (names.insert (lastString).second && (int) names.size() > maxJsonNames)
                        return {};
                }
                if (! juce::CharacterFunctions::isWhitespace (c))
                    afterString = false;

                if (c == '"')
                {
                    inString = true;
                    stringStart = p.getAddress() + 1;
                    run = 0;
                    inExponent = false;
                }
                else if (c == '[' || c == '{' || c == ',')
                {
                    if (c != ',' && ++depth > maxJsonDepth)
                        return {};
                    if (++items > maxJsonItems)
                        return {};
                    if (c == '{')
                        members[(size_t) depth] = 0;
                    run = 0;
                    inExponent = false;
                }
                else if (c == ']' || c == '}')
                {
                    depth = juce::jmax (0, depth - 1);
                    run = 0;
                    inExponent = false;
                }
                else if (juce::CharacterFunctions::isDigit (c))
                {
                    if (++run > (inExponent ? 8 : 18))
                        return {};
                }
                else
                {
                    const bool sign = (c == '+' || c == '-') && (previous == 'e' || previous == 'E');
                    if (c == 'e' || c == 'E')
                        inExponent = true;
                    else if (! sign)
                        inExponent = false;
                    run = 0;
                }
                previous = c;
            }
            return juce::JSON::parse (text);
        }
    } // namespace

    Opened openManifest (const juce::String& document, const endpoints::PublicKey& key)
    {
        const auto envelope = parseJson (document);
        const juce::String notManifest = "not a Quarlin update manifest";

        if (! envelope.isObject() || ! envelope["format"].isString()
            || envelope["format"].toString() != manifestFormat)
            return refuse (Refusal::notManifest, notManifest);

        if (! envelope["payload"].isString())
            return refuse (Refusal::notManifest, notManifest);

        if (! envelope.hasProperty ("signature") || textOf (envelope, "signature").isEmpty())
            return refuse (Refusal::notSigned, "the update list is not signed");

        const auto payloadText = envelope["payload"].toString();
        const auto payload = signing::base64Decode (payloadText);

        if (payloadText.isEmpty() || ! payload.has_value() || payload->getSize() == 0)
            return refuse (Refusal::notManifest, "the update list's payload is not base64");

        const auto signature = signing::base64Decode (textOf (envelope, "signature"));

        if (! signature.has_value() || signature->getSize() != 64)
            return refuse (Refusal::badSignature, "the update list's signature is malformed");

        if (! signing::verifies (signing::signedMessage (manifestFormat, *payload), *signature, key))
            return refuse (Refusal::badSignature, "the update list's signature does not verify");

        const auto* bytes = static_cast<const char*> (payload->getData());
        const auto size = payload->getSize();
        const auto body = drvl::isWellFormedUtf8 (bytes, size)
                              ? parseJson (juce::String::fromUTF8 (bytes, (int) size))
                              : juce::var();

        if (! body.isObject() || ! isSchemaOne (body["schema"]))
            return refuse (Refusal::badContent, "unknown update list schema");

        Opened opened;
        auto& manifest = opened.manifest;
        manifest.issued = textOf (body, "issued");

        if (const auto* hosts = body["allowed_hosts"].getArray())
            for (const auto& host : *hosts)
                if (host.isString() && host.toString().isNotEmpty()
                    && host.toString() == host.toString().toLowerCase())
                    manifest.allowedHosts.add (host.toString());

        if (manifest.allowedHosts.isEmpty())
            return refuse (Refusal::badContent, "the update list names no download hosts");

        auto* products = body["products"].getDynamicObject();

        if (products == nullptr || body["products"].isArray())
            return refuse (Refusal::badContent, "the update list has no products");

        for (const auto& member : products->getProperties())
        {
            const auto id = member.name.toString();
            const auto& object = member.value;

            Release release;
            release.product = id;
            release.name = textOf (object, "name");
            release.notes = textOf (object, "notes");
            release.page = textOf (object, "page");
            const auto version = Version::parse (textOf (object, "version"));

            if (release.name.isEmpty() || ! version.has_value())
                return refuse (Refusal::badContent, id + ": no name or version");

            release.version = *version;

            if (release.page.isNotEmpty() && ! release.page.startsWith ("https://"))
                return refuse (Refusal::badContent, id + ": the page is not https");

            auto* platforms = object["platforms"].getDynamicObject();

            if (platforms == nullptr || object["platforms"].isArray())
                return refuse (Refusal::badContent, id + ": no platforms");

            for (const auto& platform : platforms->getProperties())
            {
                const auto label = id + " " + platform.name.toString();
                const auto& entry = platform.value;

                Installer installer;
                installer.url = textOf (entry, "url");
                installer.sha256 = textOf (entry, "sha256");
                installer.minOs = textOf (entry, "min_os");
                installer.size = sizeOf (entry);

                if (! urlAllowed (installer.url, manifest.allowedHosts))
                    return refuse (Refusal::badContent, label + ": the installer is not https on an allowed host");

                if (installer.size < 1 || installer.size > largestInstaller)
                    return refuse (Refusal::badContent, label + ": no size");

                if (! core_detail::isHex64 (installer.sha256))
                    return refuse (Refusal::badContent, label + ": no sha256");

                if (installer.minOs.isNotEmpty() && ! Version::parse (installer.minOs).has_value())
                    return refuse (Refusal::badContent, label + ": min_os is not a version");

                release.platforms[platform.name.toString()] = installer;
            }

            manifest.products[id] = release;
        }

        return opened;
    }
}
