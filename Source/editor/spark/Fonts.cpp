/*
 * Turns embedded TrueType data into the regular and bold typefaces and makes fonts from them,
 * falling back per weight to the platform font when a typeface is empty.
 */
#include "Fonts.h"
#include "Resources.h"
#include "JuceCompat.h"

namespace spark
{
juce::Font Fonts::get (bool bold, float height, float kerning) const
{
    // The floor applies before the face is chosen, e.g. minHeight 9 lifts a 7-unit request to 9.
    height = juce::jmax (height, minHeight);
    auto& face = typefaces[bold ? 1 : 0];
    juce::Font font = face != nullptr ? jucecompat::font (face, height) : jucecompat::font (height, bold);
    // Zero leaves the font's default kerning untouched.
    if (kerning != 0.0f)
        font.setExtraKerningFactor (kerning);
    return font;
}

juce::Typeface::Ptr typefaceFromData (const void* data, size_t size)
{
    // Null data or zero size yields a null typeface, which get() treats as a fallback case.
    if (data == nullptr || size == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, size);
}

Fonts Fonts::fromData (const void* regular, size_t regularSize, const void* bold, size_t boldSize)
{
    Fonts fonts;
    fonts.typefaces[0] = typefaceFromData (regular, regularSize);
    fonts.typefaces[1] = typefaceFromData (bold, boldSize);
    return fonts;
}

Fonts Fonts::embedded()
{
    int regularSize = 0, boldSize = 0;
    auto* regular = resource ("DMSans-Regular.ttf", regularSize);
    auto* bold = resource ("DMSans-Bold.ttf", boldSize);
    return fromData (regular, (size_t) regularSize, bold, (size_t) boldSize);
}
} // namespace spark
