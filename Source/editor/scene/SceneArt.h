#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Where the pond's two halves sit, in editor design units. */
struct SceneGeometry
{
    static inline const juce::Rectangle<float> up { 286.0f, 300.0f, 388.0f, 52.0f };
    static inline const juce::Rectangle<float> down { 286.0f, 352.0f, 388.0f, 44.0f };
    static inline const juce::Rectangle<float> scene { 0.0f, 40.0f, 960.0f, 504.0f };
};

/** The editor's painted backdrop: the pond scene, the soft shades under the knobs,
    and the glow and ripple sprites the pond leaves draw. Pictures come at 1x and 2x
    and are rescaled once, then cached, for any other pixel scale. */
class SceneArt
{
public:
    struct Shade
    {
        float x, y, radius;
    };

    /** One picture at two densities, drawn into a fixed area of the design canvas. */
    struct Scaled
    {
        juce::Image image1x, image2x;
        juce::Rectangle<float> area;
        juce::Image cache;
        float cacheScale = -1.0f;

        bool exists() const { return image1x.isValid() || image2x.isValid(); }

        /** The picture to draw at a physical pixel scale: 1x or 2x as they are,
            otherwise a rescaled copy, cached until the scale changes. */
        juce::Image imageFor (float scale);

        /** Draws the picture with the design point origin at the context's (0, 0). */
        void draw (juce::Graphics&, juce::Point<float> origin, float opacity);
    };

    SceneArt();

    /** The decoded embedded picture with that source file name; invalid when missing. */
    static juce::Image image (const char* fileName);

    /** A colour picture with its alpha taken from a grey mask of the same size;
        invalid when either is missing or their sizes differ. */
    static juce::Image sprite (const juce::Image& colour, const juce::Image& mask);
    static juce::Image sprite (const char* colourFile, const char* alphaFile);

    static void load (Scaled&, const juce::String& name, juce::Rectangle<float> area);

    /** Paints the scene and the shades with the design point origin at (0, 0). */
    void draw (juce::Graphics&, juce::Point<float> origin);

    std::vector<Shade> shades;
    Scaled scene, rippleUp, rippleDown, glowUp, glowDown;
};

/** The physical pixel scale a graphics context draws at, at least 0.25. */
float physicalScale (juce::Graphics&);
