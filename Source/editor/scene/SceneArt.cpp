/*
 * Loads the embedded scene, ripple and glow pictures and paints them at the graphics context's
 * physical pixel scale. Ripple and glow pictures become sprites by copying a grey mask into a
 * colour picture's alpha. Scaled::draw asks imageFor for a picture whose density suits that scale,
 * then shrinks it back into design units at its fixed area. imageFor returns the 1x or 2x picture
 * directly, or a rescaled copy held in the Scaled's cache until a different scale is asked.
 * SceneArt::draw paints the scene, or a gradient when no scene picture decoded, then darkens each
 * shade.
 */
#include "SceneArt.h"

#include "editor/spark/Resources.h"

float physicalScale (juce::Graphics& g)
{
    // The 0.25 floor keeps a zero or negative factor out of imageFor's size arithmetic.
    return juce::jmax (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

//==============================================================================
juce::Image SceneArt::Scaled::imageFor (float scale)
{
    // Native densities bypass the cache entirely; the 0.001 tolerance absorbs float noise in the
    // reported scale.
    if (image1x.isValid() && std::abs (scale - 1.0f) < 0.001f)
        return image1x;
    if (image2x.isValid() && std::abs (scale - 2.0f) < 0.001f)
        return image2x;

    // Only one rescaled copy is kept, so alternating between two non-native scales rescales on
    // every switch.
    if (cache.isNull() || std::abs (scale - cacheScale) > 0.001f)
    {
        // Above 1x the 2x picture is preferred so the copy is shrunk rather than enlarged;
        // otherwise 1x, falling back to whichever exists.
        const auto& source = (scale > 1.0f && image2x.isValid()) ? image2x : (image1x.isValid() ? image1x : image2x);
        if (source.isNull())
            return {};
        // Sized from the design area, not the source, e.g. rippleUp at scale 1.5 becomes 582 by 78
        // pixels; the floor of 1 keeps tiny scales from making an empty image.
        cache = source.rescaled (juce::jmax (1, juce::roundToInt (area.getWidth() * scale)),
                                 juce::jmax (1, juce::roundToInt (area.getHeight() * scale)),
                                 juce::Graphics::highResamplingQuality);
        cacheScale = scale;
    }
    return cache;
}

void SceneArt::Scaled::draw (juce::Graphics& g, juce::Point<float> origin, float opacity)
{
    if (opacity <= 0.0f || ! exists())
        return;

    const float scale = physicalScale (g);
    const auto picture = imageFor (scale);
    if (picture.isNull())
        return;

    // Pixels per design unit. A 582-wide copy over 388 units gives 1.5, equal to the scale, so no
    // resampling smoothing is needed; rounding (e.g. 388 × 1.3 → 504) makes it differ and selects
    // medium quality.
    const float density = (float) picture.getWidth() / area.getWidth();
    // Saving and restoring keeps this opacity and resampling quality from leaking into later
    // drawing on the same context.
    g.saveState();
    g.setImageResamplingQuality (std::abs (density - scale) < 0.001f ? juce::Graphics::lowResamplingQuality
                                                                      : juce::Graphics::mediumResamplingQuality);
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / density)
                                         .translated (area.getX() - origin.x, area.getY() - origin.y));
    g.restoreState();
}

//==============================================================================
SceneArt::SceneArt()
{
    // The scene has no mask, so it is loaded as plain pictures rather than through load and
    // sprite.
    scene.image1x = image ("scene@1x.jpg");
    scene.image2x = image ("scene@2x.jpg");
    scene.area = SceneGeometry::scene;
    load (rippleUp, "ripple-up", SceneGeometry::up);
    load (rippleDown, "ripple-down", SceneGeometry::down);
    load (glowUp, "glow-up", SceneGeometry::up);
    load (glowDown, "glow-down", SceneGeometry::down);
}

juce::Image SceneArt::image (const char* fileName)
{
    int size = 0;
    const auto* data = spark::resource (fileName, size);
    if (data == nullptr || size <= 0)
        return {};
    // An invalid image is returned whenever the resource is absent or empty.
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image SceneArt::sprite (const juce::Image& colour, const juce::Image& mask)
{
    if (colour.isNull() || mask.isNull() || colour.getBounds() != mask.getBounds())
        return {};

    juce::Image result (juce::Image::ARGB, colour.getWidth(), colour.getHeight(), true);
    const juce::Image::BitmapData src (colour, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData alpha (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);
    const bool singleChannel = mask.getFormat() == juce::Image::SingleChannel;

    for (int y = 0; y < colour.getHeight(); ++y)
        for (int x = 0; x < colour.getWidth(); ++x)
        {
            const auto m = alpha.getPixelColour (x, y);
            // A single-channel mask stores its level in alpha; any other format is read as grey,
            // taking the red channel.
            const auto a = singleChannel ? m.getAlpha() : m.getRed();
            dst.setPixelColour (x, y, src.getPixelColour (x, y).withAlpha (a));
        }
    return result;
}

juce::Image SceneArt::sprite (const char* colourFile, const char* alphaFile)
{
    return sprite (image (colourFile), image (alphaFile));
}

void SceneArt::load (Scaled& scaled, const juce::String& name, juce::Rectangle<float> area)
{
    scaled.area = area;
    // Each density needs both its colour and its alpha file; a missing half leaves that density
    // invalid while the other may still exist.
    scaled.image1x = sprite ((name + "@1x.jpg").toRawUTF8(), (name + "-alpha@1x.png").toRawUTF8());
    scaled.image2x = sprite ((name + "@2x.jpg").toRawUTF8(), (name + "-alpha@2x.png").toRawUTF8());
}

void SceneArt::draw (juce::Graphics& g, juce::Point<float> origin)
{
    if (scene.exists())
    {
        scene.draw (g, origin, 1.0f);
    }
    else
    {
        // Fallback fill over the same 960 by 504 rectangle as the scene picture, radially from the
        // design point (480, 340).
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2350), 480.0f - origin.x, 340.0f - origin.y,
                                                 juce::Colour (0xff07060c), -origin.x, 544.0f - origin.y, true));
        g.fillRect (-origin.x, 40.0f - origin.y, 960.0f, 504.0f);
    }

    for (const auto& shade : shades)
    {
        const juce::Point<float> p (shade.x - origin.x, shade.y - origin.y);
        // Radial falloff: 45% black at the centre, 25% at 60% of the radius, transparent at the
        // rim.
        juce::ColourGradient grad (juce::Colours::black.withAlpha (0.45f), p, juce::Colours::black.withAlpha (0.0f),
                                   p.translated (shade.radius, 0.0f), true);
        grad.addColour (0.6, juce::Colours::black.withAlpha (0.25f));
        g.setGradientFill (grad);
        g.fillEllipse (p.x - shade.radius, p.y - shade.radius, 2.0f * shade.radius, 2.0f * shade.radius);
    }
}
