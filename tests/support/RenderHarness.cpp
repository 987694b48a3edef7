/*
 * Paints components offscreen into ARGB images scaled for a chosen pixel density, writes those
 * images as PNG files, reads pixels by logical coordinates, and tiles captioned images onto one
 * sheet. renderToPng chains render into writePng. pixelAt undoes render's scaling, so tests can
 * address pixels in the component's own coordinates.
 */
#include "RenderHarness.h"

#include <cmath>

namespace harness
{
juce::Image render (juce::Component& component, float scale, juce::Colour background)
{
    // Rounding up keeps partial edge pixels, and jmax keeps a zero-size component at a 1x1 image;
    // width 101 at scale 1.5 gives ceil(151.5) = 152.
    const int w = juce::jmax (1, (int) std::ceil ((float) component.getWidth() * scale));
    const int h = juce::jmax (1, (int) std::ceil ((float) component.getHeight() * scale));
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // The inner scope destroys the Graphics before the image is returned, so all drawing is
        // finished by then.
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

bool renderToPng (juce::Component& component, float scale, const juce::File& file, juce::Colour background)
{
    return writePng (render (component, scale, background), file);
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<float> logical, float scale)
{
    // floor picks the physical pixel that covers the logical point: (10.4, 3) at scale 2 reads
    // pixel (20, 6).
    return image.getPixelAt ((int) std::floor (logical.x * scale), (int) std::floor (logical.y * scale));
}

juce::Image sheet (const std::vector<std::pair<juce::String, juce::Image>>& cells, int maxWidth,
                   juce::Colour background, juce::Colour captionInk)
{
    // Cells flow left to right and wrap at maxWidth; each row is as tall as its
    // tallest cell.
    constexpr int pad = 16, caption = 18;
    struct Placed { int x, y; };
    std::vector<Placed> placed;
    int x = pad, y = pad, rowHeight = 0, width = 0;
    for (auto& [name, image] : cells)
    {
        // Each cell is at least 140 pixels wide so its caption has room, even under a narrow
        // image.
        const int w = juce::jmax (image.getWidth(), 140);
        // The x > pad test means a row's first cell never wraps, so a cell wider than maxWidth
        // sits alone on its row instead of looping or leaving an empty row.
        if (x > pad && x + w + pad > maxWidth)
        {
            x = pad;
            y += rowHeight + pad;
            rowHeight = 0;
        }
        placed.push_back ({ x, y });
        x += w + pad;
        width = juce::jmax (width, x);
        rowHeight = juce::jmax (rowHeight, image.getHeight() + caption);
    }

    juce::Image out (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, y + rowHeight + pad), true);
    juce::Graphics g (out);
    g.fillAll (background);
    g.setFont (12.0f);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        g.setColour (captionInk);
        g.drawText (cells[i].first, placed[i].x, placed[i].y, juce::jmax (cells[i].second.getWidth(), 140),
                    caption - 4, juce::Justification::centredLeft, true);
        g.drawImageAt (cells[i].second, placed[i].x, placed[i].y + caption);
    }
    return out;
}
} // namespace harness
