#pragma once

#include <juce_graphics/juce_graphics.h>

namespace spark
{
/** The editor's eleven named colours. One instance per process, see palette(). */
struct Palette
{
    juce::Colour background   { 0xff000000 }; // editor and meter background
    juce::Colour keyFill      { 0xff1b1b1d }; // keys, fields, text buttons, text editors
    juce::Colour keyFillHover { 0xff2a2a2e }; // the same under the mouse
    juce::Colour keyEdge      { 0xff2e2e33 }; // 1-pixel outline of keys and fields
    juce::Colour text         { 0xfff4f4f4 }; // main ink; lit keys, primary buttons, lit LEDs
    juce::Colour textDim      { 0xffa9abb0 }; // tags, readouts, L/R labels, headers
    juce::Colour textOnLight  { 0xff000000 }; // ink on light fills
    juce::Colour accent       { 0xff9a86ff }; // top LED, tick dots, focus outline
    juce::Colour panel        { 0xff121214 }; // menus, tooltips, alerts, windows
    juce::Colour panelEdge    { 0xff34353a }; // outline of panels and idle text editors
    juce::Colour separator    { 0xff2a2b30 }; // popup-menu separators
};

/** The process-wide palette, built on first use and never changed. */
const Palette& palette();
} // namespace spark
