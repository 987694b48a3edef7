#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Renders components to images without a window, for tests and the gallery. */
namespace harness
{
/** Paints `component` and its children into an image of its size times `scale`
    (1, 1.5, 2 ...), on `background`. The graphics context reports `scale` as its
    physical pixel scale, as a display of that density would. */
juce::Image render (juce::Component& component, float scale,
                    juce::Colour background = juce::Colours::transparentBlack);

/** Renders and writes a PNG; false when the file cannot be written. */
bool renderToPng (juce::Component& component, float scale, const juce::File& file,
                  juce::Colour background = juce::Colours::transparentBlack);

bool writePng (const juce::Image&, const juce::File&);

/** The pixel under a point given in the component's own (logical) coordinates. */
juce::Colour pixelAt (const juce::Image&, juce::Point<float> logical, float scale = 1.0f);

/** Lays images out on one sheet, each under its caption, in rows of at most
    `maxWidth` pixels. */
juce::Image sheet (const std::vector<std::pair<juce::String, juce::Image>>& cells, int maxWidth,
                   juce::Colour background, juce::Colour captionInk);
} // namespace harness
