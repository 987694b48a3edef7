#pragma once

#include <array>
#include <cstdint>

// The maker's addresses and the key that signs the update list, in one place.
// The editor reads the web site from here too.
namespace quarlin::update::endpoints
{
    /** The maker's web site; also the download page when a release names none. */
    inline constexpr const char* website = "https://www.quarlin.com";

    /** The update server and the path of the signed update list on it. */
    inline constexpr const char* updateServer = "https://updates.quarlin.com";
    inline constexpr const char* manifestPath = "/updates/manifest.json";
    inline constexpr const char* manifestUrl  = "https://updates.quarlin.com/updates/manifest.json";

    using PublicKey = std::array<std::uint8_t, 32>;

    namespace detail
    {
        constexpr std::uint8_t nibble (char c)
        {
            return (std::uint8_t) (c >= 'a' ? c - 'a' + 10 : (c >= 'A' ? c - 'A' + 10 : c - '0'));
        }

        // The key's 64 hex digits are checked when the build is configured.
        constexpr PublicKey keyFromHex (const char* hex)
        {
            PublicKey key {};
            for (std::size_t i = 0; i < key.size(); ++i)
                key[i] = (std::uint8_t) ((nibble (hex[2 * i]) << 4) | nibble (hex[2 * i + 1]));
            return key;
        }
    }

   #ifndef DRVL_UPDATE_PUBLIC_KEY_HEX
    #define DRVL_UPDATE_PUBLIC_KEY_HEX "64cd15c71106d54ec6af39cb4d131ada1bd498adb3ccecbb438059b78a7675a5"
   #endif

    static_assert (sizeof (DRVL_UPDATE_PUBLIC_KEY_HEX) == 65, "the update key is 64 hex digits");

    /** The Ed25519 public key of the update server's signing key. */
    inline constexpr PublicKey publicKey = detail::keyFromHex (DRVL_UPDATE_PUBLIC_KEY_HEX);
}
