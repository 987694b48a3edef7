#pragma once

#include <cstddef>

namespace drvl
{
/** True when the bytes are well-formed UTF-8 without zero bytes: no overlong forms,
    no surrogates, nothing above U+10FFFF, no sequence cut short. JUCE's strings and
    XML parser assume such text (its own check lets overlong forms through, and an
    overlong zero makes a string whose length disagrees with its bytes), so text from
    outside (state blocks, files, command lines) is checked with this first. */
inline bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < numBytes;)
    {
        const unsigned c = s[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        // Lead byte: how many continuation bytes follow, and the range the first of
        // them must lie in (which rules out overlong forms, surrogates and values
        // above U+10FFFF).
        size_t extra = 0;
        unsigned lo2 = 0x80, hi2 = 0xbf;
        if (c >= 0xc2 && c <= 0xdf)      { extra = 1; }
        else if (c == 0xe0)               { extra = 2; lo2 = 0xa0; }
        else if (c == 0xed)               { extra = 2; hi2 = 0x9f; }
        else if (c >= 0xe1 && c <= 0xef)  { extra = 2; }
        else if (c == 0xf0)               { extra = 3; lo2 = 0x90; }
        else if (c >= 0xf1 && c <= 0xf3)  { extra = 3; }
        else if (c == 0xf4)               { extra = 3; hi2 = 0x8f; }
        else                              return false;

        if (i + extra >= numBytes)
            return false;
        if (s[i + 1] < lo2 || s[i + 1] > hi2)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xbf)
                return false;
        i += extra + 1;
    }
    return true;
}
} // namespace drvl
