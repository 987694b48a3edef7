// Paints the editor's art: the night pond scene, the glow and ripple pictures
// with their alpha masks (1x and 2x), the white maker's wordmark, and the logo's
// vector outlines as SVG path strings. The pictures are ours, made here from
// gradients and shapes, so the repository carries no outside artwork.
//
//   dravel-make-art BOLD_FONT.ttf OUTPUT_DIR [PREVIEW.png]
//
// With PREVIEW.png it also writes a rough composite of scene, glows, rings and logo,
// for looking at the art (not used by the plug-in).
#include <juce_graphics/juce_graphics.h>
#include "JuceCompat.h"

#include <cmath>
#include <iostream>

namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Rectangle;

constexpr float pondX = 474.2f, pondY = 352.2f, pondRx = 172.3f, pondRy = 41.2f;
const Rectangle<float> sceneArea { 0.0f, 40.0f, 960.0f, 504.0f };
const Rectangle<float> upArea { 286.0f, 300.0f, 388.0f, 52.0f };
const Rectangle<float> downArea { 286.0f, 352.0f, 388.0f, 44.0f };

Colour argb (juce::uint32 c) { return Colour (c); }

bool writeImage (const Image& image, const juce::File& file, bool jpeg)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    if (jpeg)
    {
        juce::JPEGImageFormat f;
        f.setQuality (0.92f);
        return f.writeImageToStream (image, out);
    }
    juce::PNGImageFormat f;
    return f.writeImageToStream (image, out);
}

/** An image of the area at a density, drawn in design coordinates. */
template <typename Painter>
Image paintArea (Rectangle<float> area, float density, Image::PixelFormat format, Painter&& paint)
{
    Image image (format, juce::roundToInt (area.getWidth() * density), juce::roundToInt (area.getHeight() * density), true);
    Graphics g (image);
    g.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (density));
    paint (g);
    return image;
}

//==============================================================================
// The scene: a pond at night, lit from the middle.

/** A soft elliptical glow: colour at the centre fading to nothing at the rim. */
void fillGlow (Graphics& g, float cx, float cy, float rx, float ry, Colour colour, float midStop = 0.45f, float midAlpha = 0.35f)
{
    g.saveState();
    g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, cx, cy));
    ColourGradient grad (colour, cx, cy, colour.withAlpha (0.0f), cx + rx, cy, true);
    grad.addColour (midStop, colour.withMultipliedAlpha (midAlpha));
    g.setGradientFill (grad);
    g.fillEllipse (cx - rx, cy - rx, 2.0f * rx, 2.0f * rx);
    g.restoreState();
}

Path hills (float baseY, float amplitude, int seed, float width = 960.0f)
{
    juce::Random r (seed);
    Path p;
    p.startNewSubPath (-20.0f, 600.0f);
    float y = baseY;
    p.lineTo (-20.0f, y);
    for (float x = 0.0f; x <= width + 40.0f; x += 40.0f)
    {
        const float target = baseY - amplitude * (0.35f + 0.65f * r.nextFloat())
                           * (0.55f + 0.45f * std::abs (std::sin (x * 0.0061f + (float) seed)));
        p.quadraticTo (x - 20.0f, y, x, 0.5f * (y + target));
        y = target;
    }
    p.lineTo (width + 40.0f, 600.0f);
    p.closeSubPath();
    return p;
}

/** The reeds at the pond's two ends. With `silhouette` only their blades are
    filled, in white, for the masks that keep the glow off them. */
void paintReeds (Graphics& g, float x0, float x1, float baseY, int count, int seed, bool leftSide, bool silhouette = false)
{
    juce::Random r (seed);
    for (int i = 0; i < count; ++i)
    {
        const float x = x0 + (x1 - x0) * r.nextFloat();
        const float h = 24.0f + 70.0f * r.nextFloat();
        const float lean = (r.nextFloat() - 0.5f) * 22.0f;
        Path blade;
        blade.startNewSubPath (x - 1.6f, baseY);
        blade.quadraticTo (x + lean * 0.4f, baseY - h * 0.6f, x + lean, baseY - h);
        blade.quadraticTo (x + lean * 0.4f + 1.2f, baseY - h * 0.6f, x + 1.6f, baseY);
        blade.closeSubPath();
        g.setColour (silhouette ? juce::Colours::white : argb (0xff050409));
        g.fillPath (blade);

        // Rim light on the side that faces the pond's glow.
        Path rim;
        const float side = leftSide ? 1.0f : -1.0f;
        rim.startNewSubPath (x + side * 1.2f, baseY - 2.0f);
        rim.quadraticTo (x + lean * 0.4f + side * 0.8f, baseY - h * 0.6f, x + lean, baseY - h);
        const float rimAlpha = 0.10f + 0.12f * r.nextFloat();
        if (! silhouette)
        {
            g.setColour (argb (0xff8f7bff).withAlpha (rimAlpha));
            g.strokePath (rim, juce::PathStrokeType (0.7f));
        }
    }
}

void paintAllReeds (Graphics& g, bool silhouette)
{
    paintReeds (g, pondX - pondRx - 40.0f, pondX - pondRx + 30.0f, pondY + 8.0f, 26, 21, true, silhouette);
    paintReeds (g, pondX + pondRx - 30.0f, pondX + pondRx + 40.0f, pondY + 8.0f, 26, 22, false, silhouette);
}

void paintScene (Graphics& g)
{
    const auto& a = sceneArea;

    // Sky: near-black above, deep violet towards the horizon.
    {
        ColourGradient sky (argb (0xff040308), 0.0f, a.getY(), argb (0xff1d1640), 0.0f, 300.0f, false);
        sky.addColour (0.55, argb (0xff0b0818));
        g.setGradientFill (sky);
        g.fillRect (a);
    }

    // Stars, sparse and faint, fewer near the light.
    {
        juce::Random r (7);
        for (int i = 0; i < 320; ++i)
        {
            const float x = r.nextFloat() * 960.0f, y = 40.0f + r.nextFloat() * 210.0f;
            const float nearLight = std::exp (-std::pow ((x - 480.0f) / 220.0f, 2.0f));
            const float alpha = (0.2f + 0.65f * r.nextFloat() * r.nextFloat()) * (1.0f - 0.7f * nearLight);
            const float size = 0.5f + 1.1f * r.nextFloat() * r.nextFloat();
            g.setColour (argb (0xffe9e4ff).withAlpha (alpha));
            g.fillEllipse (x - size * 0.5f, y - size * 0.5f, size, size);
        }
    }

    // The light in the middle, above the pond, and its glow on the horizon.
    fillGlow (g, 480.0f, 296.0f, 470.0f, 260.0f, argb (0xff6b5bd6).withAlpha (0.50f), 0.35f, 0.40f);
    fillGlow (g, 480.0f, 288.0f, 150.0f, 60.0f, argb (0xffb9acff).withAlpha (0.30f));

    // Distant hills, then the near ground that runs down to the footer.
    g.setColour (argb (0xff110d26));
    g.fillPath (hills (262.0f, 46.0f, 3));
    {
        ColourGradient ground (argb (0xff0e0b20), 480.0f, 268.0f, argb (0xff030207), 480.0f, 544.0f, false);
        ground.addColour (0.3, argb (0xff0a0818));
        g.setGradientFill (ground);
        g.fillPath (hills (298.0f, 36.0f, 11));
    }

    // Light spilling onto the ground around the water.
    fillGlow (g, pondX, pondY + 4.0f, 380.0f, 118.0f, argb (0xff2a2350).withAlpha (0.75f), 0.5f, 0.45f);

    // The pond: a dark mirror that catches the light.
    const Rectangle<float> pond (pondX - pondRx, pondY - pondRy, 2.0f * pondRx, 2.0f * pondRy);
    {
        g.setColour (argb (0xff09071a));
        g.fillEllipse (pond.expanded (3.0f, 1.5f));
        ColourGradient water (argb (0xff3d3188), pondX, pondY - 8.0f, argb (0xff0a0818), pondX + pondRx, pondY, true);
        water.addColour (0.45, argb (0xff1d1747));
        g.setGradientFill (water);
        g.fillEllipse (pond);

        // The light's reflection, and streaks of it on the ripples.
        fillGlow (g, pondX, pondY - 14.0f, 90.0f, 34.0f, argb (0xffb9acff).withAlpha (0.30f));
        juce::Random r (5);
        for (int i = 0; i < 30; ++i)
        {
            const float y = pondY - pondRy + 6.0f + r.nextFloat() * (2.0f * pondRy - 12.0f);
            const float spread = 1.0f - std::abs (y - pondY) / pondRy;
            const float w = (50.0f + 170.0f * r.nextFloat()) * spread;
            const float x = pondX - w * 0.5f + (r.nextFloat() - 0.5f) * 50.0f;
            g.setColour (argb (0xffd2c8ff).withAlpha (0.05f + 0.12f * r.nextFloat() * spread));
            g.fillRoundedRectangle (x, y, w, 0.8f + r.nextFloat(), 0.4f);
        }
        g.restoreState();

        // Rim: the far edge catches a thin line of light.
        Path rim;
        rim.addCentredArc (pondX, pondY, pondRx, pondRy, 0.0f, -1.35f, 1.35f, true);
        g.setColour (argb (0xff9a86ff).withAlpha (0.35f));
        g.strokePath (rim, juce::PathStrokeType (1.1f));
    }

    // Mist over the water.
    fillGlow (g, pondX, pondY - 10.0f, 300.0f, 34.0f, argb (0xff8f7bff).withAlpha (0.12f));

    // Reeds at the pond's ends.
    paintAllReeds (g, false);

    // Vignette towards the corners, so knobs and texts sit on calm ground.
    g.saveState();
    g.addTransform (juce::AffineTransform::scale (1.0f, 0.62f, 480.0f, 330.0f));
    {
        ColourGradient v (argb (0x00000000), 480.0f, 330.0f, argb (0xff000000).withAlpha (0.8f), 480.0f + 640.0f, 330.0f, true);
        v.addColour (0.55, argb (0xff000000).withAlpha (0.15f));
        g.setGradientFill (v);
        g.fillRect (-400.0f, -400.0f, 1760.0f, 1600.0f);
    }
    g.restoreState();
    {
        ColourGradient top (argb (0xff000000).withAlpha (0.7f), 0.0f, 40.0f, argb (0x00000000), 0.0f, 110.0f, false);
        g.setGradientFill (top);
        g.fillRect (0.0f, 40.0f, 960.0f, 70.0f);
        ColourGradient bottom (argb (0x00000000), 0.0f, 480.0f, argb (0xff000000).withAlpha (0.8f), 0.0f, 544.0f, false);
        g.setGradientFill (bottom);
        g.fillRect (0.0f, 480.0f, 960.0f, 64.0f);
    }
}

//==============================================================================
// Glow and ripple pictures: a colour picture and a grey alpha mask each.

float pondRadius (float x, float y)
{
    return std::sqrt (std::pow ((x - pondX) / pondRx, 2.0f) + std::pow ((y - pondY) / pondRy, 2.0f));
}

/** How far in from each border a picture fades, in design units; 0 keeps that
    border as it is (the glow pictures meet at the pond's middle line, where both
    leaves draw them at the same strength, so they run on across it). */
struct Fade
{
    float top = 0, bottom = 0, left = 0, right = 0;
};

float smoothstep (float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);
    return t * t * (3.0f - 2.0f * t);
}

/** 0 on the outermost pixels of each faded border, rising smoothly to 1 over the
    band. Distances run from the border pixels' centres, so those pixels are 0. */
float edgeFade (Rectangle<float> area, float density, const Fade& fade, float x, float y)
{
    const float half = 0.5f / density;
    float v = 1.0f;
    auto band = [&] (float distance, float width) {
        if (width > 0.0f)
            v *= smoothstep (distance / width);
    };
    band (x - area.getX() - half, fade.left);
    band (area.getRight() - half - x, fade.right);
    band (y - area.getY() - half, fade.top);
    band (area.getBottom() - half - y, fade.bottom);
    return v;
}

/** How much of each pixel the reeds cover (0 … 1), from their silhouettes. */
Image reedCover (Rectangle<float> area, float density)
{
    return paintArea (area, density, Image::ARGB, [] (Graphics& g) { paintAllReeds (g, true); });
}

/** A grey alpha mask: the value at each pixel's centre, faded at the borders and
    held off the reeds so that they keep their contrast over the glow and rings. */
Image maskImage (Rectangle<float> area, float density, const Fade& fade, const std::function<float (float, float)>& value)
{
    const int w = juce::roundToInt (area.getWidth() * density), h = juce::roundToInt (area.getHeight() * density);
    const auto reeds = reedCover (area, density);
    Image image (Image::RGB, w, h, true);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const float x = ((float) i + 0.5f) / density + area.getX();
            const float y = ((float) j + 0.5f) / density + area.getY();
            // Towards their foot the reeds stand in the mist, so the glow closes
            // over them there instead of ending in a line along the ground.
            const float foot = smoothstep ((pondY + 8.0f - y) / 10.0f);
            const float open = 1.0f - reeds.getPixelAt (i, j).getFloatAlpha() * foot;
            const float a = juce::jlimit (0.0f, 1.0f, value (x, y)) * edgeFade (area, density, fade, x, y) * open;
            const auto v = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * a));
            image.setPixelAt (i, j, Colour (v, v, v));
        }
    return image;
}

// The fades: wide at the ends, where the pictures would otherwise cut the glow
// and the outer rings off in straight lines; at the middle line the two ripple
// pictures cross-fade over a band, each to nothing, so that a leaf that sounds
// alone shows its rings dissolving there rather than cut.
constexpr float sideFade = 36.0f, outerFade = 12.0f, seamFade = 5.0f;
const Fade glowUpFade { outerFade, 0.0f, sideFade, sideFade };
const Fade glowDownFade { 0.0f, outerFade, sideFade, sideFade };
const Fade rippleUpFade { outerFade, seamFade, sideFade, sideFade };
const Fade rippleDownFade { seamFade, outerFade, sideFade, sideFade };

Image colourImage (Rectangle<float> area, float density, Colour inner, Colour outer)
{
    return paintArea (area, density, Image::RGB, [&] (Graphics& g) {
        ColourGradient grad (inner, pondX, pondY, outer, pondX + pondRx * 1.1f, pondY, true);
        g.setGradientFill (grad);
        g.fillRect (area);
    });
}

float glowValue (float x, float y, bool)
{
    const float r = pondRadius (x, y);
    return 0.95f * std::exp (-2.2f * r * r);
}

float rippleValue (float x, float y, bool)
{
    const float r = pondRadius (x, y);
    float v = 0.0f;
    for (float ring : { 0.18f, 0.36f, 0.55f, 0.75f, 0.96f, 1.18f, 1.4f })
    {
        const float width = 0.022f + 0.012f * ring;
        v = std::max (v, std::exp (-std::pow ((r - ring) / width, 2.0f)) * (1.0f - 0.45f * ring / 1.4f));
    }
    // The far side of each ring is fainter, as on water seen at a low angle.
    const float nearness = juce::jlimit (0.0f, 1.0f, (y - (pondY - 1.4f * pondRy)) / (2.8f * pondRy));
    return v * (0.7f + 0.3f * nearness);
}

//==============================================================================
// The maker's wordmark and the logo outlines.

Path textPath (const juce::Font& font, const juce::String& text, float tracking)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    Path p;
    float shift = 0.0f;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        auto glyph = glyphs.getGlyph (i);
        glyph.moveBy (shift, 0.0f);
        glyph.createPath (p);
        shift += tracking;
    }
    return p;
}

juce::String svgPath (const Path& path)
{
    juce::String s;
    auto n = [] (float v) { return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); };
    for (Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath: s << "M" << n (it.x1) << " " << n (it.y1) << " "; break;
            case Path::Iterator::lineTo:          s << "L" << n (it.x1) << " " << n (it.y1) << " "; break;
            case Path::Iterator::quadraticTo:     s << "Q" << n (it.x1) << " " << n (it.y1) << " " << n (it.x2) << " " << n (it.y2) << " "; break;
            case Path::Iterator::cubicTo:         s << "C" << n (it.x1) << " " << n (it.y1) << " " << n (it.x2) << " " << n (it.y2) << " "
                                                    << n (it.x3) << " " << n (it.y3) << " "; break;
            case Path::Iterator::closePath:       s << "Z "; break;
        }
    }
    return s.trimEnd();
}

/** Scales and moves a path so that its bounds become the target rectangle. */
void fitTo (Path& p, Rectangle<float> target)
{
    p.applyTransform (p.getTransformToScaleToFit (target, false));
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: dravel-make-art BOLD_FONT.ttf OUTPUT_DIR [PREVIEW.png]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto fontFile = cwd.getChildFile (argv[1]);
    const auto outDir = cwd.getChildFile (argv[2]);
    juce::MemoryBlock fontData;
    if (! fontFile.loadFileAsData (fontData) || fontData.getSize() == 0)
    {
        std::cerr << "dravel-make-art: cannot read the font " << fontFile.getFullPathName() << "\n";
        return 2;
    }
    auto bold = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    if (bold == nullptr || ! outDir.createDirectory())
    {
        std::cerr << "dravel-make-art: unusable font or output folder\n";
        return 2;
    }

    bool ok = true;
    auto save = [&] (const Image& image, const juce::String& name, bool jpeg) {
        if (! writeImage (image, outDir.getChildFile (name), jpeg))
        {
            std::cerr << "dravel-make-art: cannot write " << name << "\n";
            ok = false;
        }
    };

    for (int density : { 1, 2 })
    {
        const juce::String suffix = "@" + juce::String (density) + "x";
        const float d = (float) density;
        save (paintArea (sceneArea, d, Image::RGB, paintScene), "scene" + suffix + ".jpg", true);

        const auto violet = argb (0xffb9acff), deep = argb (0xff6b5bd6);
        save (colourImage (upArea, d, violet, deep), "glow-up" + suffix + ".jpg", true);
        save (maskImage (upArea, d, glowUpFade, [] (float x, float y) { return glowValue (x, y, true); }), "glow-up-alpha" + suffix + ".png", false);
        save (colourImage (downArea, d, violet, deep), "glow-down" + suffix + ".jpg", true);
        save (maskImage (downArea, d, glowDownFade, [] (float x, float y) { return glowValue (x, y, false); }), "glow-down-alpha" + suffix + ".png", false);

        const auto pale = argb (0xffe9e4ff), lilac = argb (0xff9a86ff);
        save (colourImage (upArea, d, pale, lilac), "ripple-up" + suffix + ".jpg", true);
        save (maskImage (upArea, d, rippleUpFade, [] (float x, float y) { return rippleValue (x, y, true); }), "ripple-up-alpha" + suffix + ".png", false);
        save (colourImage (downArea, d, pale, lilac), "ripple-down" + suffix + ".jpg", true);
        save (maskImage (downArea, d, rippleDownFade, [] (float x, float y) { return rippleValue (x, y, false); }), "ripple-down-alpha" + suffix + ".png", false);
    }

    // The maker's wordmark: white letters, widely spaced, on transparency.
    {
        Image mark (Image::ARGB, 987, 101, true);
        Graphics g (mark);
        auto letters = textPath (jucecompat::font (bold, 100.0f), "QUARLIN", 28.0f);
        fitTo (letters, { 2.0f, 10.0f, 983.0f, 81.0f });
        g.setColour (juce::Colours::white);
        g.fillPath (letters);
        save (mark, "quarlin-wordmark-white.png", false);
    }

    // The logo: "PENNOCK" outlines, a ground band under them and an arc above.
    {
        auto letters = textPath (jucecompat::font (bold, 60.0f), "PENNOCK", 3.0f);
        fitTo (letters, { 16.0f, 19.0f, 328.0f, 37.0f });

        Path ground;
        ground.addRoundedRectangle (10.0f, 55.0f, 340.0f, 5.0f, 2.5f);

        Path arc;
        const float cx = 157.5f, cy = 30.0f, outer = 53.5f, inner = 48.0f;
        arc.addCentredArc (cx, cy, outer, 26.0f, 0.0f, -1.15f, 1.15f, true);
        arc.addCentredArc (cx, cy, inner, 21.0f, 0.0f, 1.15f, -1.15f, false);
        arc.closeSubPath();
        fitTo (arc, { 104.0f, 4.0f, 107.0f, 16.0f });

        if (argc == 4)
        {
            Image preview (Image::RGB, 960, 600, true);
            Graphics g (preview);
            g.fillAll (juce::Colours::black);
            g.drawImageAt (paintArea (sceneArea, 1.0f, Image::RGB, paintScene), 0, 40);
            auto sprite = [&] (const juce::String& name, Rectangle<float> area, bool upper, bool ripple) {
                auto colour = colourImage (area, 1.0f, ripple ? argb (0xffe9e4ff) : argb (0xffb9acff), ripple ? argb (0xff9a86ff) : argb (0xff6b5bd6));
                Image out (Image::ARGB, colour.getWidth(), colour.getHeight(), true);
                for (int j = 0; j < out.getHeight(); ++j)
                    for (int i = 0; i < out.getWidth(); ++i)
                    {
                        const float x = (float) i + 0.5f + area.getX(), y = (float) j + 0.5f + area.getY();
                        const float a = ripple ? rippleValue (x, y, upper) * (pondRadius (x, y) < 1.1f ? 1.0f : 0.0f) : glowValue (x, y, upper);
                        out.setPixelAt (i, j, colour.getPixelAt (i, j).withAlpha (a));
                    }
                g.drawImageAt (out, (int) area.getX(), (int) area.getY());
                juce::ignoreUnused (name);
            };
            sprite ("glow-up", upArea, true, false);
            sprite ("ripple-up", upArea, true, true);
            sprite ("ripple-down", downArea, false, true);
            const juce::Point<float> o (300.0f, 52.0f);
            auto t = juce::AffineTransform::translation (o);
            Path all (letters);
            all.addPath (ground);
            all.addPath (arc);
            g.setColour (argb (0xff8f7bff).withAlpha (0.25f));
            g.strokePath (all, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), t);
            ColourGradient face (argb (0xfffbf9ff), 0.0f, o.y + 20.0f, argb (0xffb9acff), 0.0f, o.y + 52.0f, false);
            face.addColour (0.45, argb (0xffe9e4ff));
            g.setGradientFill (face);
            g.fillPath (letters, t);
            g.setColour (argb (0xffd2c8ff));
            g.fillPath (ground, t);
            g.fillPath (arc, t);
            g.setColour (argb (0xfff4f4f4).withAlpha (0.88f));
            g.setFont (jucecompat::font (bold, 16.0f).withExtraKerningFactor (0.08f));
            g.drawText ("DRAVEL", 300, 126, 360, 20, juce::Justification::centred);
            writeImage (preview, cwd.getChildFile (argv[3]), false);
        }

        juce::String text;
        text << "letters " << svgPath (letters) << "\n"
             << "ground " << svgPath (ground) << "\n"
             << "arc " << svgPath (arc) << "\n";
        if (! outDir.getChildFile ("logo-paths.txt").replaceWithText (text))
            ok = false;
    }

    return ok ? 0 : 2;
}
