#pragma once

#include "SceneArt.h"
#include "editor/spark/Fonts.h"
#include "editor/spark/Layout.h"

#include <array>

/** The animated parts of the scene: the logo, whose halo follows the output level,
    and the two pond leaves, whose glow and rings follow the octave levels. Each view
    renders a bounded set of frames once per pixel scale and then only blits them. */
namespace motion
{
/** The logo's three outlines, parsed from the embedded SVG path strings. */
struct LogoPaths
{
    juce::Path letters, ground, arc;

    /** Reads "letters ...", "ground ..." and "arc ..." lines of SVG path data. */
    static LogoPaths parse (const juce::String& text);
    static LogoPaths embedded();
};

class LogoView : public juce::Component
{
public:
    static constexpr float descriptorSize = 16.0f;
    static constexpr float descriptorTracking = 0.08f;
    static inline const juce::Point<float> logoOrigin { 300.0f, 52.0f };

    LogoView (SceneArt&, const spark::Fonts&, juce::String descriptor);

    spark::Layout layout() const;
    void build (float scale);
    void paint (juce::Graphics&) override;

    float glowLevel = 0.0f;
    int glowFrame = 0;

    float getBuiltScale() const noexcept { return builtScale; }
    int getBuildCount() const noexcept { return buildCount; }
    const juce::Image& getBackdrop() const noexcept { return backdrop; }

private:
    juce::Point<float> origin() const { return logoOrigin - getPosition().toFloat(); }
    juce::Image makeImage (float scale, juce::Image::PixelFormat) const;
    void darkenUnderDescriptor (float scale);
    void silhouetteGlow (float scale);
    void drawLetters (juce::Graphics&, juce::Point<float> o) const;

    SceneArt& art;
    const spark::Fonts& fonts;
    juce::String descriptor;
    LogoPaths paths;
    juce::Image backdrop, glowImage, lettersImage;
    std::array<juce::Image, 9> frames;
    float builtScale = -1.0f;
    int buildCount = 0;
};

class PondLeaf : public juce::Component
{
public:
    PondLeaf (SceneArt&, int index);

    void paint (juce::Graphics&) override;

    /** The ripple picture masked to reveal rings out to a reach that grows with n (1..7). */
    juce::Image ringsAt (int levelFrame, float scale);

    float level = 0.0f, glow = 0.0f;
    int levelFrame = 0, glowFrame = 0;

private:
    SceneArt::Scaled& ripple() const { return index == 0 ? art.rippleUp : art.rippleDown; }
    SceneArt::Scaled& glowPicture() const { return index == 0 ? art.glowUp : art.glowDown; }

    SceneArt& art;
    int index;
    std::array<juce::Image, 40> frames;
    std::array<juce::Image, 8> rings;
    float builtScale = -1.0f;
    juce::Rectangle<int> builtBounds;
};
} // namespace motion
