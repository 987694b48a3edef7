/*
 * Draws two scene pieces, a logo and a pond leaf, as opaque components that let clicks pass
 * through. Each pre-renders its frames into images at the physical pixel scale and reuses them.
 * LogoView parses its vector logo from an embedded resource; for each scale it builds a backdrop,
 * a blurred glow and a letters layer, then composes one of nine glow-strength frames when asked.
 * PondLeaf composes scene art, a glow at one of five strengths and ripple rings at one of eight
 * levels, caching each combination until the scale or bounds change. Both blit with a 1/scale
 * transform, one image pixel per physical pixel.
 */
#include "Motion.h"

#include "editor/spark/Palette.h"
#include "editor/spark/Resources.h"

#include <cmath>

namespace motion
{
//==============================================================================
LogoPaths LogoPaths::parse (const juce::String& text)
{
    // Each line is a name, a space and path data. Unknown names are ignored, a missing name leaves
    // its path empty, and a repeated name keeps only the last line.
    LogoPaths p;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto name = line.upToFirstOccurrenceOf (" ", false, false);
        const auto data = line.fromFirstOccurrenceOf (" ", false, false);
        if (name == "letters")     p.letters = juce::Drawable::parseSVGPath (data);
        else if (name == "ground") p.ground = juce::Drawable::parseSVGPath (data);
        else if (name == "arc")    p.arc = juce::Drawable::parseSVGPath (data);
    }
    return p;
}

LogoPaths LogoPaths::embedded()
{
    int size = 0;
    const auto* data = spark::resource ("logo-paths.txt", size);
    // A missing resource parses as empty text, which gives three empty paths.
    return parse (data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String());
}

//==============================================================================
LogoView::LogoView (SceneArt& a, const spark::Fonts& f, juce::String d)
    : art (a), fonts (f), descriptor (std::move (d)), paths (LogoPaths::embedded())
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

spark::Layout LogoView::layout() const
{
    spark::Layout l;
    spark::TextItem item;
    item.text = descriptor.toUpperCase();
    item.font = fonts.get (true, descriptorSize, descriptorTracking);
    // The area is fixed in parent coordinates and converted to local ones by subtracting the
    // view's position.
    item.area = juce::Rectangle<float> (300.0f, 126.0f, 360.0f, 20.0f) - getPosition().toFloat();
    item.justification = juce::Justification::centred;
    item.colour = spark::palette().text.withAlpha (0.88f);
    l.add (item);
    return l;
}

juce::Image LogoView::makeImage (float scale, juce::Image::PixelFormat format) const
{
    // Never less than one pixel a side. For example, width 360 at scale 1.5 gives 540.
    return juce::Image (format, juce::jmax (1, juce::roundToInt ((float) getWidth() * scale)),
                        juce::jmax (1, juce::roundToInt ((float) getHeight() * scale)), true);
}

void LogoView::build (float scale)
{
    const auto o = origin();

    backdrop = makeImage (scale, juce::Image::RGB);
    {
        juce::Graphics g (backdrop);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The art is drawn at the view's position, so this slice of the scene lines up with its
        // neighbours.
        art.draw (g, getPosition().toFloat());

        const juce::Point<float> c (o.x + 180.0f, o.y + 37.44f);
        g.saveState();
        // Squashes the circle of radius 201.6 vertically about c, giving an elliptical shadow pool
        // 403.2 wide and 123.84 tall.
        g.addTransform (juce::AffineTransform::scale (1.0f, 61.92f / 201.6f, c.x, c.y));
        juce::ColourGradient pool (juce::Colours::black.withAlpha (0.55f), c, juce::Colours::black.withAlpha (0.0f),
                                   c.translated (201.6f, 0.0f), true);
        pool.addColour (0.6, juce::Colours::black.withAlpha (0.36f));
        g.setGradientFill (pool);
        g.fillEllipse (c.x - 201.6f, c.y - 201.6f, 403.2f, 403.2f);
        g.restoreState();
    }

    // The order matters. Darkening measures the backdrop with the pool already drawn, and the
    // cached frames are cleared because each one copies the old backdrop.
    darkenUnderDescriptor (scale);
    silhouetteGlow (scale);

    for (auto& f : frames)
        f = {};

    lettersImage = makeImage (scale, juce::Image::ARGB);
    {
        juce::Graphics g (lettersImage);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawLetters (g, o);
    }

    // paint compares this value to decide whether to rebuild.
    builtScale = scale;
    ++buildCount;
}

void LogoView::darkenUnderDescriptor (float scale)
{
    const auto l = layout();
    if (l.items.empty())
        return;
    // The descriptor's text area is grown 8 to each side and 4 above and below.
    const auto grown = l.items.front().ink().expanded (8.0f, 4.0f);
    if (grown.isEmpty())
        return;

    // The area is converted to physical pixels and clipped to the backdrop, so the loop stays
    // inside the image.
    const auto pixels = (grown * scale).getSmallestIntegerContainer().getIntersection (backdrop.getBounds());
    double sum = 0.0;
    int count = 0;
    {
        const juce::Image::BitmapData data (backdrop, juce::Image::BitmapData::readOnly);
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            {
                const auto c = data.getPixelColour (x, y);
                // Sums Rec. 709 luma, so mean is the average brightness under the descriptor.
                sum += 0.2126 * c.getFloatRed() + 0.7152 * c.getFloatGreen() + 0.0722 * c.getFloatBlue();
                ++count;
            }
    }
    const double mean = count > 0 ? sum / count : 0.0;
    // A backdrop this dark already lets the text stand out, so nothing is drawn.
    if (mean <= 0.1)
        return;

    // The darker pool grows with brightness. A mean of 0.2 gives (1 − 0.5) × 1.15 = 0.575, while a
    // mean of 0.5 gives 0.92, which is capped at 0.8.
    const float a = (float) juce::jlimit (0.0, 0.8, (1.0 - 0.1 / mean) * 1.15);
    const auto c = grown.getCentre();
    // The pool stays solid out to the 0.45 stop, so dividing by 0.45 makes that solid core cover
    // the text; rx adds 10 more. ry is capped so the ellipse ends half a pixel above the bottom
    // edge, and text at the very bottom skips the pool.
    const float rx = grown.getWidth() * 0.5f / 0.45f + 10.0f;
    const float ry = juce::jmin (grown.getHeight() * 0.5f / 0.45f, (float) getHeight() - c.y - 0.5f);
    if (ry <= 0.0f)
        return;

    juce::Graphics g (backdrop);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Scales y by ry/rx about the centre, which turns the circle of radius rx below into an
    // ellipse rx wide and ry tall.
    g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, c.x, c.y));
    juce::ColourGradient pool (juce::Colours::black.withAlpha (a), c, juce::Colours::black.withAlpha (0.0f),
                               c.translated (rx, 0.0f), true);
    pool.addColour (0.45, juce::Colours::black.withAlpha (a));
    pool.addColour (0.75, juce::Colours::black.withAlpha (0.35f * a));
    g.setGradientFill (pool);
    g.fillEllipse (c.x - rx, c.y - rx, 2.0f * rx, 2.0f * rx);
}

void LogoView::silhouetteGlow (float scale)
{
    const auto o = origin();
    const auto full = makeImage (scale, juce::Image::ARGB);
    // The silhouette is drawn at one sixth of the resolution, at least 2 pixels a side. Scaling it
    // back up with high-quality resampling blurs it into a glow.
    juce::Image small (juce::Image::ARGB, juce::jmax (2, full.getWidth() / 6), juce::jmax (2, full.getHeight() / 6), true);
    {
        juce::Graphics g (small);
        g.addTransform (juce::AffineTransform::scale (scale / 6.0f));
        const auto moved = juce::AffineTransform::translation (o);
        const juce::Colour violet (0xff8f7bff);
        juce::Path all (paths.letters);
        all.addPath (paths.ground);
        all.addPath (paths.arc);
        g.setColour (violet);
        g.fillPath (all, moved);
        juce::Path outline;
        // A 4-unit outline is added at half alpha to spread the glow past the shapes' edges.
        juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, all);
        g.setColour (violet.withAlpha (0.5f));
        g.fillPath (outline, moved);
    }
    glowImage = small.rescaled (full.getWidth(), full.getHeight(), juce::Graphics::highResamplingQuality);
}

void LogoView::drawLetters (juce::Graphics& g, juce::Point<float> o) const
{
    auto at = [] (juce::Point<float> p) { return juce::AffineTransform::translation (p); };

    juce::Path all (paths.letters);
    all.addPath (paths.ground);
    all.addPath (paths.arc);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // All three paths get a dark drop shadow, offset down and to the right.
    g.fillPath (all, at (o + juce::Point<float> (0.6f, 1.3f)));

    g.setColour (juce::Colour (0xff2a2160));
    // A dark copy offset down-right and a white copy offset up-left are left showing at the edges
    // of the face fill that follows.
    g.fillPath (paths.letters, at (o + juce::Point<float> (0.25f, 0.45f)));
    g.setColour (juce::Colours::white);
    g.fillPath (paths.letters, at (o + juce::Point<float> (-0.15f, -0.25f)));

    juce::ColourGradient face (juce::Colour (0xfffbf9ff), 0.0f, o.y + 20.0f, juce::Colour (0xffb9acff), 0.0f, o.y + 52.0f, false);
    face.addColour (0.45, juce::Colour (0xffe9e4ff));
    g.setGradientFill (face);
    g.fillPath (paths.letters, at (o));

    g.saveState();
    auto clip = paths.letters;
    clip.applyTransform (at (o));
    // The highlight band is clipped to the letters, so it lights only their upper part; the clip
    // is undone by restoreState.
    g.reduceClipRegion (clip);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.5f), 0.0f, o.y + 20.0f,
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, o.y + 30.88f, false));
    g.fillRect (o.x, o.y + 18.0f, 360.0f, 11.52f);
    g.restoreState();

    juce::ColourGradient band (juce::Colour (0xffd2c8ff), 0.0f, o.y + 5.0f, juce::Colour (0xff9a86ff), 0.0f, o.y + 60.0f, false);
    g.setGradientFill (band);
    g.fillPath (paths.ground, at (o));
    g.fillPath (paths.arc, at (o));
}

void LogoView::paint (juce::Graphics& g)
{
    const float scale = physicalScale (g);
    // Rebuilds all layers whenever the physical scale moves by more than 0.001.
    if (std::abs (scale - builtScale) > 0.001f)
        build (scale);

    // Clamped to the nine cached slots, 0 to 8.
    const int k = juce::jlimit (0, 8, glowFrame);
    auto& frame = frames[(size_t) k];
    if (frame.isNull())
    {
        frame = backdrop.createCopy();
        juce::Graphics fg (frame);
        // The glow's opacity rises with k: k = 0 gives 0.85 × 0.4 = 0.34, and k = 8 gives 1.15 ×
        // 0.4 = 0.46.
        fg.setOpacity (juce::jlimit (0.0f, 1.0f, (0.85f + 0.0375f * (float) k) * 0.4f));
        fg.drawImageAt (glowImage, 0, 0);
        fg.setOpacity (1.0f);
        fg.drawImageAt (lettersImage, 0, 0);
        // The images above are already in physical pixels, so the scale is added only afterwards,
        // for the text layout in logical units.
        fg.addTransform (juce::AffineTransform::scale (scale));
        layout().draw (fg);
    }

    // Each frame pixel maps onto one physical pixel, so low-quality resampling loses nothing.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / scale));
}

//==============================================================================
PondLeaf::PondLeaf (SceneArt& a, int i) : art (a), index (i)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

juce::Image PondLeaf::ringsAt (int n, float scale)
{
    // The ring level is clamped to one of the eight cache slots.
    const int slot = juce::jlimit (0, 7, n);
    auto& cached = rings[(size_t) slot];
    if (cached.isValid())
        return cached;

    auto& picture = ripple();
    const auto source = picture.imageFor (scale);
    if (source.isNull())
        return {};

    juce::Image image = source.createCopy().convertedToFormat (juce::Image::ARGB);
    // d is physical pixels per scene unit of the ripple picture.
    const float d = (float) image.getWidth() / picture.area.getWidth();
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    // Higher levels reach further and draw stronger. n = 7 gives reach 1.4 and strength 1.0; n = 1
    // gives about 0.59 and 0.44.
    const float reach = 0.95f * (float) n / 7.0f + 0.45f;
    const float strength = 0.65f * (float) n / 7.0f + 0.35f;
    for (int j = 0; j < image.getHeight(); ++j)
        for (int i = 0; i < image.getWidth(); ++i)
        {
            auto* p = data.getPixelPointer (i, j);
            // Level 0 clears the image to fully transparent.
            if (n < 1)
            {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            // Maps the pixel's centre back to scene coordinates.
            const float x = ((float) i + 0.5f) / d + picture.area.getX();
            const float y = ((float) j + 0.5f) / d + picture.area.getY();
            // r is the distance from a fixed centre measured in units of the two half-axes, so r =
            // 1 lies on that ellipse.
            const float r = std::sqrt (std::pow ((x - 474.2f) / 172.3f, 2.0f) + std::pow ((y - 352.2f) / 41.2f, 2.0f));
            // t is 0 at and beyond reach and climbs to 1 within 0.14 inside it.
            const float t = juce::jlimit (0.0f, 1.0f, (reach - r) / 0.14f);
            // Applies a smoothstep curve scaled by strength as a multiplier from 1 to 256 on every
            // channel. For example, t = 1 at strength 1 gives m = 256, which keeps the pixel; t =
            // 0 gives m = 1, which turns any byte into 0.
            const int m = (int) std::floor ((3.0f - 2.0f * t) * t * t * strength * 255.0f) + 1;
            for (int c = 0; c < 4; ++c)
                p[c] = (juce::uint8) ((p[c] * m) / 256);
        }

    cached = image;
    return cached;
}

void PondLeaf::paint (juce::Graphics& g)
{
    const float scale = physicalScale (g);
    // A change of scale or bounds drops every cached frame and ring image, since each one was made
    // for the old ones.
    if (std::abs (scale - builtScale) > 0.001f || getBounds() != builtBounds)
    {
        for (auto& f : frames) f = {};
        for (auto& r : rings) r = {};
        builtScale = scale;
        builtBounds = getBounds();
    }

    // Each pair of levels gets its own frame slot at lf × 5 + gf, making 40 in all. For example,
    // lf 3 and gf 2 use slot 17.
    const int lf = juce::jlimit (0, 7, levelFrame), gf = juce::jlimit (0, 4, glowFrame);
    auto& frame = frames[(size_t) (lf * 5 + gf)];
    if (frame.isNull())
    {
        frame = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) getWidth() * scale)),
                             juce::jmax (1, juce::roundToInt ((float) getHeight() * scale)), true);
        juce::Graphics fg (frame);
        fg.addTransform (juce::AffineTransform::scale (scale));
        const auto origin = getPosition().toFloat();
        art.draw (fg, origin);
        // The glow strength steps in quarters, from 0 to 1.
        glowPicture().draw (fg, origin, (float) gf * 0.25f);

        if (lf > 0)
        {
            const auto ringImage = ringsAt (lf, scale);
            if (ringImage.isValid())
            {
                const auto& area = ripple().area;
                const float d = (float) ringImage.getWidth() / area.getWidth();
                // Low quality is enough only when the ring image's density equals the scale;
                // otherwise medium quality smooths the rescale.
                fg.setImageResamplingQuality (std::abs (d - scale) < 0.001f ? juce::Graphics::lowResamplingQuality
                                                                             : juce::Graphics::mediumResamplingQuality);
                // Places the ring image over its scene area, measured relative to this component.
                fg.drawImageTransformed (ringImage, juce::AffineTransform::scale (1.0f / d)
                                                        .translated (area.getX() - origin.x, area.getY() - origin.y));
            }
        }
    }

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / scale));
}
} // namespace motion
