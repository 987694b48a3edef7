#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one place where the code meets a difference between JUCE 7 (7.0.5, Debian 12)
    and JUCE 8 (8.0.6, Debian 13). Everything else compiles unchanged against both.

    Fonts: JUCE 8 deprecates the Font constructors and Font::getStringWidthFloat in
    favour of FontOptions, and measures a FontOptions font by new, "portable" metrics
    (a different ascent and descent for the same height, so text would sit and size
    differently). The fonts made here use the metrics JUCE 7 uses ("legacy" in JUCE 8),
    which is what JUCE 8's deprecated constructors do as well; so the editor draws and
    measures text with the same heights on both. */
#if JUCE_LINUX
// The Linux message loop's own wait (JUCE's, not public; in juce::detail since JUCE 8).
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
#else
namespace juce
#endif
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace jucecompat
{
#if JUCE_LINUX
/** Dispatches the next message of the system's queue, blocking until one arrives
    unless returnIfNoPendingMessages, the way a host's message loop waits. */
inline bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
   #else
    return juce::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
   #endif
}
#endif

#if JUCE_MAJOR_VERSION >= 8
/** A font from options, measured as JUCE 7 measures fonts. */
inline juce::Font legacyFont (juce::FontOptions options)
{
    options = options.withMetricsKind (juce::TypefaceMetricsKind::legacy);
    if (options.getName().isEmpty())
        options = options.withName (juce::Font::getDefaultSansSerifFontName());
    return juce::Font (options);
}
#endif

/** The typeface at a height. */
inline juce::Font font (const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return legacyFont (juce::FontOptions (typeface).withHeight (height));
#else
    return juce::Font (typeface).withHeight (height);
#endif
}

/** A font by typeface name (e.g. Font::getDefaultSansSerifFontName()), height and
    weight. */
inline juce::Font font (const juce::String& typefaceName, float height, bool bold = false)
{
    const int style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return legacyFont (juce::FontOptions (typefaceName, height, style));
#else
    return juce::Font (typefaceName, height, style);
#endif
}

/** The platform's sans-serif font at a height and weight. */
inline juce::Font font (float height, bool bold = false)
{
    return font (juce::Font::getDefaultSansSerifFontName(), height, bold);
}

/** The platform's sans-serif font at JUCE's default height (14), for members that
    are set before they are drawn. */
inline juce::Font defaultFont()
{
#if JUCE_MAJOR_VERSION >= 8
    return legacyFont (juce::FontOptions());
#else
    return juce::Font();
#endif
}

/** The width of a line of text in a font (its glyphs' advances, kerning and the
    font's extra kerning), as Font::getStringWidthFloat measures it. */
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    // What the deprecated Font::getStringWidthFloat does in JUCE 8.
    if (auto typeface = font.getTypefacePtr())
        return typeface->getStringWidth (font.getMetricsKind(), text, font.getHeight(), font.getHorizontalScale())
               + font.getHeight() * font.getHorizontalScale() * font.getExtraKerningFactor() * (float) text.length();
    return 0.0f;
#else
    return font.getStringWidthFloat (text);
#endif
}

#ifdef JUCE_AUDIO_PROCESSORS_H_INCLUDED
/** Completes the descriptions a plug-in format found in a file with their channel
    counts. JUCE 8 describes a VST3 bundle from its moduleinfo.json, which has no
    channel counts (they stay 0); they are read here from an instance, as JUCE 7's
    scan of the bundle does. Does nothing on JUCE 7. */
inline void completeChannelCounts (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& found)
{
   #if JUCE_MAJOR_VERSION >= 8
    for (auto* d : found)
    {
        if (d->numInputChannels != 0 || d->numOutputChannels != 0)
            continue;
        juce::String error;
        if (auto instance = format.createInstanceFromDescription (*d, 44100.0, 512, error))
        {
            d->numInputChannels = instance->getTotalNumInputChannels();
            d->numOutputChannels = instance->getTotalNumOutputChannels();
        }
    }
   #else
    juce::ignoreUnused (format, found);
   #endif
}
#endif

/** A software renderer that tells a subclass about each run of glyphs it draws, in
    the font it draws them with: JUCE 7 draws text glyph by glyph (drawGlyph), JUCE 8
    a run at a time (drawGlyphs). For tests that look at the text a component draws. */
class GlyphWatchingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    /** Called before count glyphs are drawn in the current font (getFont()). */
    virtual void glyphsDrawn (int count) = 0;

#if JUCE_MAJOR_VERSION >= 8
    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& t) override
    {
        if (! glyphs.empty())
            glyphsDrawn ((int) glyphs.size());
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, t);
    }
#else
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        glyphsDrawn (1);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }
#endif
};
} // namespace jucecompat
