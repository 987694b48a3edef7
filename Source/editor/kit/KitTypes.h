#pragma once

#include <juce_graphics/juce_graphics.h>
#include "JuceCompat.h"
#include <vector>

namespace sparkkit
{
/** The visual finish of a kit widget. `pearl` is the one this plug-in draws. */
enum class Finish
{
    pearl = 4
};

enum class KnobSize
{
    large = 0,
    medium = 1,
    small = 2
};

/** A widget's visual state, recomputed on every paint. */
struct State
{
    bool hover = false;
    bool pressed = false;
    bool disabled = false;
    bool focus = false;
    bool learn = false;
};

/** The kit's own inks. */
struct Inks
{
    juce::Colour light { 0xFFF4F4F5 }; // main text, light pointers
    juce::Colour soft  { 0xFFA7A9B0 }; // captions, end labels
    juce::Colour dim   { 0xFF6C6E76 }; // everything when disabled
    juce::Colour deep  { 0xFF0C0D0F };
    juce::Colour coal  { 0xFF1B1C20 };
    juce::Colour slate { 0xFF2A2C31 };
    juce::Colour haze  { 0x24FFFFFF };
    juce::Colour night { 0xFF0B0B0D };
};

/** One process-wide instance, made on first use. */
const Inks& inks();

/** Regular (0) and bold (1) typefaces supplied by the owner; a missing one falls
    back to the platform's default font at the same height and weight. */
struct KitFonts
{
    juce::Typeface::Ptr typefaces[2];

    /** No font is made smaller than this; 0 leaves every height as asked. */
    float minHeight = 0.0f;

    juce::Font get (bool bold, float height, float kerning = 0.0f) const;
};

/** Every radius and width of a knob, derived from its finish, diameter and size. */
struct KnobGeometry
{
    float diameter = 0, trackRadius = 0, trackWidth = 0, valueWidth = 0, glowWidth = 0,
          bodyRadius = 0, pointerFrom = 0, pointerTo = 0, pointerWidth = 0, dotRadius = 0,
          shadowSize = 0, windowRadius = 0;

    static KnobGeometry make (Finish, float diameter, KnobSize);
};

struct KnobTexts
{
    juce::String label, value, caption, low, high;
};

/** A text a kit widget paints; `halo` draws a soft outline in `haloInk` under it. */
struct TextItem
{
    juce::String text; // stored upper-cased
    juce::Font font = jucecompat::defaultFont();
    juce::Rectangle<float> area;
    juce::Justification justification { juce::Justification::centred };
    juce::Colour ink;
    bool halo = false;
    juce::Colour haloInk {};

    void draw (juce::Graphics&) const;
};

using Layout = std::vector<TextItem>;
} // namespace sparkkit
