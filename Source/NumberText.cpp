#include "NumberText.h"

namespace drvl
{
double readDouble (const juce::String& text)
{
    // Find the exponent digits of the leading number the way JUCE's reader walks it:
    // spaces, a sign, digits with at most one point, then 'e' or 'E', a sign, digits.
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;

    int mantissaDigits = 0;
    bool point = false;
    for (;; ++p)
    {
        if (p.isDigit())
            ++mantissaDigits;
        else if (*p == '.' && ! point)
            point = true;
        else
            break;
    }
    if (mantissaDigits == 0 || (*p != 'e' && *p != 'E'))
        return text.getDoubleValue();

    ++p;
    if (*p == '+' || *p == '-')
        ++p;
    while (*p == '0')
        ++p;
    const auto firstSignificant = p;
    int significant = 0;
    while (p.isDigit())
    {
        ++p;
        ++significant;
    }
    if (significant <= 5)
        return text.getDoubleValue();

    const auto start = text.getCharPointer();
    return (juce::String (start, firstSignificant) + "99999" + juce::String (p)).getDoubleValue();
}
} // namespace drvl
