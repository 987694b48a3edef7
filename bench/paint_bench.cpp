// Paint cost of the editor's widgets: one repaint per iteration into an image of
// the widget's physical size, at scale 1 and 2, with warm caches; and the cold
// build of a knob's body image.
#include "support/EditorFonts.h"
#include "editor/kit/ChoiceKeys.h"
#include "editor/kit/KitKnob.h"
#include "editor/spark/DarkKey.h"
#include "editor/spark/EngageKey.h"
#include "editor/spark/LedMeter.h"
#include "editor/spark/LookAndFeel.h"
#include "editor/spark/Palette.h"
#include "editor/spark/PresetField.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The function-local static starts JUCE's GUI runtime on the first call only and keeps it until
// the process exits. Every benchmark in this file calls it before building a component or
// look-and-feel.
void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

using editorfonts::fonts;
using editorfonts::kitFonts;

/** Repaints `c` once per iteration into a reused image; `touch` changes what it
    shows between repaints, as the editor's timer does. */
template <typename Touch>
void repaintLoop (benchmark::State& state, juce::Component& c, Touch touch)
{
    // The benchmark argument is the display scale, 1 or 2 per the registrations below, so a 28 by
    // 28 key at scale 2 paints into a 56 by 56 image.
    const float scale = (float) state.range (0);
    // The image is made once, before timing, and is cleared only at creation. Each repaint draws
    // over the last one, so the loop times painting and not allocation.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    int i = 0;
    for (auto _ : state)
    {
        // touch runs inside the timed loop, so the cost of the state change it makes is counted
        // together with the paint.
        touch (i++);
        juce::Graphics g (image);
        // Scaling the context rather than the component keeps the widget drawing in its own
        // logical coordinates while the pixels land at physical resolution.
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
    }
    // Reading one pixel after the loop keeps the image in use, so the repaints cannot be dropped
    // as dead work.
    benchmark::DoNotOptimize (image.getPixelAt (0, 0));
}

// Shared by the three knob sizes. It builds a pearl knob with value, caption and end texts, then
// repaints it while its value sweeps 0.00 to 0.99 in steps of 0.01 and wraps.
void knobRepaint (benchmark::State& state, sparkkit::KnobSize size, float diameter)
{
    initialiseJuce();
    drvlkit::KitKnob knob (kitFonts(), sparkkit::Finish::pearl, size, "Down", spark::palette().accent,
                           { 200.0f, 200.0f }, diameter);
    knob.setRange (0.0, 1.0);
    knob.valueText = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    knob.captionText = [] (double) { return juce::String ("SUB"); };
    knob.texts.low = "OFF";
    knob.texts.high = "FULL";

    // Warm the cache, then count rebuilds during the steady state.
    repaintLoop (state, knob, [&] (int i) { knob.setValue ((i % 100) / 100.0, juce::dontSendNotification); });
    // The counter is read after all iterations, so it is the total number of body builds over the
    // whole run, warm-up included, and can be compared with the iteration count.
    state.counters["bodyBuilds"] = (double) knob.painter.renderCount;
}

// The large, medium and small sizes are paired with diameters of 150, 64 and 22.
void BM_KnobLargeRepaint (benchmark::State& state) { knobRepaint (state, sparkkit::KnobSize::large, 150.0f); }
void BM_KnobMediumRepaint (benchmark::State& state) { knobRepaint (state, sparkkit::KnobSize::medium, 64.0f); }
void BM_KnobSmallRepaint (benchmark::State& state) { knobRepaint (state, sparkkit::KnobSize::small, 22.0f); }

// Times the knob's body image alone, with no component and no value drawing. Since the cache key
// is reset each time, bodyBuilds here should follow the iteration count.
void BM_KnobBodyColdBuild (benchmark::State& state)
{
    initialiseJuce();
    const float scale = (float) state.range (0);
    // The geometry is made once, outside the loop, so only the image build is timed.
    const auto geometry = sparkkit::KnobGeometry::make (sparkkit::Finish::pearl, 150.0f, sparkkit::KnobSize::large);
    sparkkit::KnobPainter painter (sparkkit::Finish::pearl, sparkkit::KnobSize::large, spark::palette().accent);
    for (auto _ : state)
    {
        painter.cacheScale = -1.0f; // forget the key: the next call rebuilds
        painter.ensureCache (geometry, scale);
    }
    benchmark::DoNotOptimize (painter.baseImage.getPixelAt (0, 0));
    state.counters["bodyBuilds"] = (double) painter.renderCount;
}

// lit flips on every repaint, so consecutive frames alternate between the unlit and the lit look.
void BM_DarkKeyRepaint (benchmark::State& state)
{
    initialiseJuce();
    spark::DarkKey key (fonts(), "Undo", spark::Icon::undo, {});
    key.setSize (28, 28);
    repaintLoop (state, key, [&] (int i) { key.lit = (i & 1) != 0; });
}

// The same key with no icon and a text label, made 44 pixels wide to hold the text.
void BM_DarkKeyLabelRepaint (benchmark::State& state)
{
    initialiseJuce();
    spark::DarkKey key (fonts(), "A>B", spark::Icon::none, "A>B");
    key.setSize (44, 28);
    repaintLoop (state, key, [&] (int i) { key.lit = (i & 1) != 0; });
}

void BM_PresetFieldRepaint (benchmark::State& state)
{
    initialiseJuce();
    spark::PresetField field (fonts());
    field.setSize (216, 28);
    field.tag = "Factory";
    // The name alternates between two strings of different length, so each repaint lays out new
    // text.
    repaintLoop (state, field, [&] (int i) { field.name = (i & 1) != 0 ? "Sub Foundation" : "Bright Organ"; });
}

void BM_LedMeterRepaint (benchmark::State& state)
{
    initialiseJuce();
    spark::LedMeter meter (fonts(), "OUT");
    meter.setSize (120, 56);
    // The first value pushed cycles through 0.0 to 0.9 in tenths, so consecutive paints show
    // different levels.
    repaintLoop (state, meter, [&] (int i) { meter.push ((float) (i % 10) / 10.0f, 0.3f, 1.0 / 30.0); });
}

void BM_EngageKeyRepaint (benchmark::State& state)
{
    initialiseJuce();
    spark::EngageKey key (fonts());
    key.setSize (136, 40);
    repaintLoop (state, key, [&] (int i) { key.lit = (i & 1) != 0; });
}

void BM_TypeSwitchRepaint (benchmark::State& state)
{
    initialiseJuce();
    drvlkit::ChoiceKeys keys (kitFonts(), sparkkit::Finish::pearl, "Type", { "CLEAN\nPOLYPHONIC", "PEDAL\nANALOG" },
                              spark::palette().accent);
    keys.setSize (300, 56);
    // selected alternates between 0 and 1, the indexes of the two choices, so each repaint shows
    // the other choice selected.
    repaintLoop (state, keys, [&] (int i) { keys.selected = i & 1; });
}

void BM_TooltipRepaint (benchmark::State& state)
{
    initialiseJuce();
    spark::LookAndFeel lf (fonts());
    const juce::String tip ("DOWN\nThe copy an octave under your sound. In PEDAL it also brings in two octaves under, "
                            "at half. The whole sound stays at your track's loudness. 0 to 100 %.");
    // The tooltip is sized once, by the look-and-feel itself, for the long text placed at 10,10
    // inside a 960 by 600 area. Only drawTooltip at those bounds is timed.
    const auto bounds = lf.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 960, 600 });
    const float scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) bounds.getWidth() * scale),
                       juce::roundToInt ((float) bounds.getHeight() * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        lf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
    }
}

void BM_PopupMenuItemRepaint (benchmark::State& state)
{
    initialiseJuce();
    spark::LookAndFeel lf (fonts());
    const float scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (260.0f * scale), juce::roundToInt (28.0f * scale), true);
    int i = 0;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Draws an active, ticked item with no submenu and a shortcut text, flipping only its
        // highlighted flag on each iteration.
        lf.drawPopupMenuItem (g, { 0, 0, 260, 28 }, false, true, (i++ & 1) != 0, true, false, "Sub Foundation", "Ctrl+Z",
                              nullptr, nullptr);
    }
}
} // namespace

// Every widget runs at scale 1 and 2, which repaintLoop and the other benchmarks read as the
// display scale.
BENCHMARK (BM_KnobLargeRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_KnobMediumRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_KnobSmallRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_KnobBodyColdBuild)->Arg (1)->Arg (2);
BENCHMARK (BM_DarkKeyRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_DarkKeyLabelRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_PresetFieldRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_LedMeterRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_EngageKeyRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_TypeSwitchRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_TooltipRepaint)->Arg (1)->Arg (2);
BENCHMARK (BM_PopupMenuItemRepaint)->Arg (1)->Arg (2);
