// dravel-make-icon: draws the Standalone's desktop icon (a square of the pond scene
// with the product's initials) into a PNG.
//
//   dravel-make-icon OUTPUT.png [SIZE]      (default 256)

#include "editor/spark/Fonts.h"
#include "editor/spark/Palette.h"
#include "editor/spark/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char** argv)
{
    // Without an output path there is nothing to write, so it exits with status 2, as every other
    // failure here does.
    if (argc < 2)
    {
        std::cerr << "usage: dravel-make-icon OUTPUT.png [SIZE]\n";
        return 2;
    }

    // The JUCE GUI initialiser must exist before any image, font or graphics context is made, and
    // it lives until main returns.
    juce::ScopedJuceInitialiser_GUI gui;
    // SIZE is clamped to 16..1024, and text that is not a number reads as 0, so it becomes 16;
    // with no SIZE the icon is 256 pixels square.
    const int size = argc > 2 ? juce::jlimit (16, 1024, juce::String (argv[2]).getIntValue()) : 256;
    // A relative OUTPUT path is resolved against the current working directory.
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    int bytes = 0;
    const auto* data = spark::resource ("scene@2x.jpg", bytes);
    const auto scene = juce::ImageFileFormat::loadFrom (data, (size_t) bytes);
    if (! scene.isValid())
    {
        std::cerr << "dravel-make-icon: the scene picture is missing\n";
        return 2;
    }

    juce::Image icon (juce::Image::ARGB, size, size, true);
    juce::Graphics g (icon);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto bounds = juce::Rectangle<float> (0, 0, (float) size, (float) size);
    juce::Path shape;
    // Everything drawn after this is clipped to a rounded square inset by 3% with corners of 18%;
    // at 256 pixels that is an inset of 7.68 and a radius of 46.08.
    shape.addRoundedRectangle (bounds.reduced ((float) size * 0.03f), (float) size * 0.18f);
    g.reduceClipRegion (shape);

    // The middle of the pond, square.
    const int side = juce::jmin (scene.getWidth(), scene.getHeight());
    // The largest centred square of the scene fills the icon; for a 1600×1000 scene, side is 1000
    // and the source square starts at x 300, y 0.
    g.drawImage (scene, 0, 0, size, size, (scene.getWidth() - side) / 2, (scene.getHeight() - side) / 2, side, side);
    // A 35% wash of the background colour tones the picture down under the text.
    g.setColour (spark::Palette().background.withAlpha (0.35f));
    g.fillRect (bounds);

    const auto fonts = spark::Fonts::embedded();
    g.setColour (spark::Palette().text);
    g.setFont (fonts.get (true, (float) size * 0.42f));
    g.drawText ("PD", bounds, juce::Justification::centred, false);
    g.setColour (spark::Palette().accent);
    // The accent bar is 36% of the width and 3.5% of the height, centred across, with its top at
    // 72% of the height and ends rounded by half its height.
    g.fillRoundedRectangle (bounds.withSizeKeepingCentre ((float) size * 0.36f, (float) size * 0.035f)
                                  .withY ((float) size * 0.72f), (float) size * 0.0175f);

    // FileOutputStream writes after any existing content, so an old file is removed first to keep
    // the PNG from being appended to it.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (icon, stream))
    {
        std::cerr << "dravel-make-icon: cannot write " << out.getFullPathName() << "\n";
        return 2;
    }
    return 0;
}
