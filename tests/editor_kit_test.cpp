// The editor's drawing kit: header widgets, look-and-feel, knobs and the switch,
// checked on rendered pixels and with synthesized mouse and key events.
#include "support/EditorFonts.h"
#include "support/RenderHarness.h"

#include "editor/kit/ChoiceKeys.h"
#include "editor/kit/Draw.h"
#include "editor/kit/KitKnob.h"
#include "editor/spark/DarkKey.h"
#include "editor/spark/EngageKey.h"
#include "editor/spark/LedMeter.h"
#include "editor/spark/LookAndFeel.h"
#include "editor/spark/Palette.h"
#include "editor/spark/PresetField.h"
#include "editor/spark/Resources.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace juce
{
// Readable rectangles in failure messages.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace
{
using juce::Colour;
using juce::Point;
using sparkkit::KnobSize;

// Opaque background for most renders, so drawn colours can be compared against a known base. A
// disabled fill is expected as black blended 60 % of the way toward keyFill.
const juce::Colour black (0xff000000);

using editorfonts::fonts;
using editorfonts::kitFonts;

/** Channels differ by at most `tolerance`. */
::testing::AssertionResult near (Colour actual, Colour expected, int tolerance)
{
    // The largest of the red, green and blue differences; alpha is ignored. For example, (250, 10,
    // 10) against (255, 0, 0) gives 10.
    const int d = juce::jmax (std::abs (actual.getRed() - expected.getRed()),
                              std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()));
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not within " << tolerance
                                         << " of " << expected.toDisplayString (true);
}

// Converts decibels to linear amplitude. For example, 0 dB gives 1.0 and -6 dB gives about 0.501.
float gainFor (float db) { return std::pow (10.0f, db / 20.0f); }

// Builds a synthetic event from the main mouse source, with c as both the event and the
// originating component, so positions are in c's own coordinates. timeMs sets the event time,
// which the wheel test uses. The final flag marks the event as a drag whenever at differs from
// downAt.
juce::MouseEvent mouse (juce::Component& c, Point<float> at, juce::ModifierKeys mods, Point<float> downAt,
                        int timeMs = 0)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time ((juce::int64) timeMs), downAt, juce::Time (0), 1, at != downAt);
}

// Left button alone: the plain click that turns knobs and presses keys.
const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
// Ctrl held with the left button. The tests below expect it to be treated like the right button,
// as a popup click.
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

/** A large 0..1 knob placed as the editor places DOWN, in its own parent. */
struct LargeKnob
{
    // Centre (168, 318) and diameter 150 are parent coordinates, which the KitKnob placement test
    // turns into bounds starting at (53, 215). The range is 0..1 so that setValue takes a
    // proportion directly. The knob is then moved to (0, 0) so that renders start at its own
    // origin.
    LargeKnob()
        : knob (kitFonts(), sparkkit::Finish::pearl, KnobSize::large, "Down", spark::palette().accent, { 168.0f, 318.0f },
                150.0f)
    {
        knob.setRange (0.0, 1.0);
        knob.setTopLeftPosition (0, 0);
    }

    // Renders onto opaque black at the given scale.
    juce::Image render (float scale = 1.0f) { return harness::render (knob, scale, black); }

    /** Where the painter drew the knob's centre at this scale. */
    Point<float> drawnCentre (float scale) const
    {
        // Pixel reads use the painter's snapped centre, not kitCentre, so that they land where the
        // body was actually drawn after pixel snapping.
        return sparkkit::KnobPainter::snappedCentre (knob.kitCentre, knob.painter.baseSide, scale);
    }

    sparkkit::KnobGeometry geometry() const
    {
        // Geometry for the same finish, diameter and size as the knob, so the radii used for
        // sampling match the drawing.
        return sparkkit::KnobGeometry::make (sparkkit::Finish::pearl, 150.0f, KnobSize::large);
    }

    drvlkit::KitKnob knob;
};

// Angle is measured clockwise from straight up, with y growing downward. For example, angle 0
// gives (c.x, c.y - radius), and pi/2 gives (c.x + radius, c.y).
Point<float> along (Point<float> c, float radius, float angle)
{
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}
} // namespace

// ---------------------------------------------------------------------------------
// Resources and fonts

TEST (EmbeddedResources, AreFoundByTheirSourceFileName)
{
    // The font files on disk are found relative to the test data directory and serve as the
    // reference for the embedded bytes.
    const auto fontsDir = juce::File (DRVL_TEST_DATA_DIR).getSiblingFile ("../Resources/fonts");
    for (auto name : { "DMSans-Regular.ttf", "DMSans-Bold.ttf" })
    {
        // Starts at -1 so that the check below shows resource actually wrote the size.
        int size = -1;
        const char* data = spark::resource (name, size);
        ASSERT_NE (data, nullptr) << name;
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (fontsDir.getChildFile (name).loadFileAsData (onDisk)) << name;
        EXPECT_EQ ((size_t) size, onDisk.getSize()) << name;
        // The embedded data must equal the file byte for byte, not merely in length.
        EXPECT_EQ (0, std::memcmp (data, onDisk.getData(), onDisk.getSize())) << name;
    }
}

TEST (EmbeddedResources, AnUnknownOrMissingNameGivesNothingWithSizeZero)
{
    // An unknown face, a near-miss name, an empty name and a null pointer must all return nullptr.
    // The size must also be reset from 123 to 0.
    for (auto name : { "DMSans-Italic.ttf", "DMSans_ttf", "", static_cast<const char*> (nullptr) })
    {
        int size = 123;
        EXPECT_EQ (spark::resource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (Fonts, EmbeddedFacesAreDmSansInBothWeights)
{
    ASSERT_NE (fonts().typefaces[0], nullptr);
    ASSERT_NE (fonts().typefaces[1], nullptr);
    EXPECT_EQ (fonts().get (false, 12.0f).getTypefaceName(), "DM Sans");
    EXPECT_EQ (fonts().get (true, 12.0f).getTypefaceName(), "DM Sans");
    // Name plus style must differ, so the regular and bold slots hold two distinct faces rather
    // than one face loaded twice.
    EXPECT_NE (fonts().typefaces[0]->getName() + fonts().typefaces[0]->getStyle(),
               fonts().typefaces[1]->getName() + fonts().typefaces[1]->getStyle());
}

TEST (Fonts, MissingResourcesFallBackToThePlatformSansAtTheSameHeights)
{
    // Fonts built from no data, and a default KitFonts, both have no embedded face and must fall
    // back to the platform sans.
    const auto empty = spark::Fonts::fromData (nullptr, 0, "", 0);
    sparkkit::KitFonts emptyKit;

    struct Case { bool bold; float height; float kerning; };
    for (auto c : { Case { true, 12.0f, 0.06f }, Case { false, 10.0f, 0.1f }, Case { true, 7.5f, 0.0f },
                    Case { true, 13.0f, 0.06f }, Case { false, 15.0f, 0.0f } })
    {
        // The embedded font at this weight, height and kerning is the reference for each
        // fallback's height.
        const auto embedded = fonts().get (c.bold, c.height, c.kerning);
        for (const auto& fallback : { empty.get (c.bold, c.height, c.kerning), emptyKit.get (c.bold, c.height, c.kerning) })
        {
            // Only the face changes; height, boldness and extra kerning must carry over unchanged.
            EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
            EXPECT_FLOAT_EQ (fallback.getHeight(), embedded.getHeight());
            EXPECT_EQ (fallback.isBold(), c.bold);
            EXPECT_FLOAT_EQ (fallback.getExtraKerningFactor(), c.kerning);
        }
    }

    // And texts still draw: a label key built on the empty fonts shows ink.
    spark::DarkKey key (empty, "A>B", spark::Icon::none, "A>B");
    // Bright pixels are counted in columns 8 to 35, where the label sits, to prove the fallback
    // face actually drew glyphs.
    key.setSize (44, 28);
    const auto image = harness::render (key, 1.0f, black);
    int inked = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 8; x < 36; ++x)
            inked += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (inked, 10);
}

// ---------------------------------------------------------------------------------
// LED meter

TEST (LedMeter, LightsOneLedPerThreeDecibelsFromMinus48)
{
    // Per these cases, LED j lights once the level passes -46.5 + 3j dB, the middle of its 3 dB
    // step. For example, -46.4 lights one LED while -46.5 lights none. -24 dB lights eight, since
    // (-24 + 48) / 3 = 8, and anything from 0 dB up is capped at all 16.
    struct Case { float db; int lit; };
    for (auto c : { Case { -100.0f, 0 }, Case { -48.0f, 0 }, Case { -47.0f, 0 }, Case { -46.5f, 0 },
                    Case { -46.4f, 1 }, Case { -45.0f, 1 }, Case { -24.0f, 8 }, Case { 0.0f, 16 }, Case { 6.0f, 16 } })
    {
        spark::LedMeter meter (fonts(), "IN");
        meter.setSize (120, 56);
        // An interval of 0 lets no fall time pass, so the display shows exactly the pushed level.
        meter.push (gainFor (c.db), gainFor (c.db), 0.0);
        const auto image = harness::render (meter, 1.0f);

        for (int row = 0; row < 2; ++row)
        {
            int lit = 0;
            for (int j = 0; j < 16; ++j)
                lit += harness::pixelAt (image, meter.ledCentre (row, j)).getBrightness() > 0.5f ? 1 : 0;
            EXPECT_EQ (lit, c.lit) << c.db << " dB, row " << row;
        }
    }
}

TEST (LedMeter, TheTopLedIsTheAccentAndTheOthersTheText)
{
    spark::LedMeter meter (fonts(), "OUT");
    meter.setSize (120, 56);
    meter.push (1.0f, 1.0f, 0.0);
    // Rendered at 2x; pixelAt is given the same scale so that ledCentre's logical coordinates map
    // to physical pixels.
    const auto image = harness::render (meter, 2.0f);
    const auto& p = spark::palette();
    for (int row = 0; row < 2; ++row)
    {
        // With every LED lit, the 16th shows the accent and the 15th the text colour.
        EXPECT_TRUE (near (harness::pixelAt (image, meter.ledCentre (row, 15), 2.0f), p.accent, 6));
        EXPECT_TRUE (near (harness::pixelAt (image, meter.ledCentre (row, 14), 2.0f), p.text, 6));
    }
}

TEST (LedMeter, FallsAtTwentySixDecibelsPerSecondWhateverThePushRate)
{
    // Push intervals of 1/30 s, 1/15 s and 1/4 s. The fall must depend only on elapsed time, not
    // on how often push is called.
    for (double interval : { 1.0 / 30.0, 1.0 / 15.0, 0.25 })
    {
        spark::LedMeter meter (fonts(), "IN");
        meter.setSize (120, 56);
        // Sets left to 0 dB and right to about -6 dB before the fall begins.
        meter.push (1.0f, 0.5f, interval);
        const int pushes = juce::roundToInt (1.0 / interval);
        meter.push (0.0f, 0.0f, interval);
        // One silent push lowers left by 26 dB/s times the interval. For example, 1/30 s gives
        // about -0.867 dB.
        EXPECT_NEAR (meter.levelL, -26.0f * (float) interval, 1.0e-3f) << interval;
        for (int i = 1; i < pushes; ++i)
            meter.push (0.0f, 0.0f, interval);
        // One second in total has passed, so left must sit at -26 dB whatever the step size.
        EXPECT_NEAR (meter.levelL, -26.0f, 1.0e-2f) << interval;
        // Left started higher than right, so the readout follows the left level.
        EXPECT_NEAR (meter.readout, meter.levelL, 1.0e-6f) << "the readout shows the louder channel";
        for (int i = 0; i < 5 * pushes; ++i)
            meter.push (0.0f, 0.0f, interval);
        // Five more seconds would reach -156 dB. The level must stop at the -100 dB floor instead.
        EXPECT_EQ (meter.levelL, -100.0f) << "the display stops at -100 dB";
    }
}

TEST (LedMeter, ALouderPeakReplacesTheDisplayAtOnce)
{
    spark::LedMeter meter (fonts(), "IN");
    meter.setSize (120, 56);
    // The second push's interval would allow a fall of only about 0.87 dB. The louder -6 dB peak
    // must still replace -30 dB at once.
    meter.push (gainFor (-30.0f), 0.0f, 0.0);
    meter.push (gainFor (-6.0f), 0.0f, 1.0 / 30.0);
    EXPECT_NEAR (meter.levelL, -6.0f, 1.0e-4f);
    // A zero peak on the right reads as the -100 dB floor.
    EXPECT_EQ (meter.levelR, -100.0f);
}

TEST (LedMeter, ANonFinitePeakCountsAsSilence)
{
    for (float bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        spark::LedMeter meter (fonts(), "OUT");
        meter.setSize (120, 56);
        // An infinite or NaN right peak is taken as silence, so right reads -100 dB even with no
        // fall time.
        meter.push (gainFor (-12.0f), bad, 0.0);
        EXPECT_EQ (meter.levelR, -100.0f);
        // Left's non-finite peak is also silence, so left falls 0.5 s times 26 dB/s = 13 dB, from
        // -12 to -25. The readout must show "-25.0 DB".
        meter.push (bad, 0.0f, 0.5);
        EXPECT_NEAR (meter.levelL, -25.0f, 1.0e-3f) << "keeps falling from -12 dB";
        EXPECT_EQ (meter.layout().items[1].text, "-25.0 DB");
    }
}

/** Records the areas a component asks to repaint. */
struct RepaintLog : public juce::CachedComponentImage
{
    // Repaint requests in the order they arrive. An invalidateAll call appears as (-1, -1, -1,
    // -1), so a full repaint can be told apart from any real area.
    std::vector<juce::Rectangle<int>> areas;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // Returning false from both invalidate calls reports that nothing was cached.
        areas.push_back ({ -1, -1, -1, -1 });
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}
};

TEST (LedMeter, RepaintsOnlyTheLedsAndTextThatChanged)
{
    spark::LedMeter meter (fonts(), "IN");
    meter.setSize (120, 56);
    meter.setVisible (true);
    // The meter takes ownership of the log. The nullptr set at the end of the test deletes it
    // while the meter is still alive.
    auto* log = new RepaintLog();
    meter.setCachedComponentImage (log);
    // Clears anything logged by the setup calls, so only the pushes below are measured.
    log->areas.clear();

    // Left from nothing to one LED, right silent: the first LED of row L and the readout.
    meter.push (gainFor (-45.0f), 0.0f, 0.0);
    // Exactly two areas: row L's first LED at (11, 20), 6 by 6, and the full-width readout strip.
    EXPECT_EQ (log->areas, (std::vector<juce::Rectangle<int>> { { 11, 20, 6, 6 }, { 0, 41, 120, 13 } }));

    // The same level again changes nothing.
    log->areas.clear();
    // An unchanged level must request no repaint at all.
    meter.push (gainFor (-45.0f), 0.0f, 0.0);
    EXPECT_TRUE (log->areas.empty());

    // Right jumps to all 16 LEDs; the readout changes too. Left falls by 3 dB: from
    // one LED to none.
    log->areas.clear();
    // An interval of 3/26 s is exactly a 3 dB fall, so left goes from -45 to -48, below the -46.5
    // threshold, and its LED goes dark.
    meter.push (0.0f, 1.0f, 3.0 / 26.0);
    // Right edge of the 16th LED: the first centre is at 14, centres step by 6.6 and half an LED
    // is 3, so 14 + 99 + 3 = 116. Right's LED row is one area from x = 11 to that edge.
    const int right = (int) std::ceil (14.0f + 6.6f * 15.0f + 3.0f);
    EXPECT_EQ (log->areas, (std::vector<juce::Rectangle<int>> { { 11, 20, 6, 6 }, { 11, 29, right - 11, 6 },
                                                                  { 0, 41, 120, 13 } }));
    meter.setCachedComponentImage (nullptr);
}

TEST (LedMeter, ReadoutShowsMinusInfinityFromMinus48Point5Down)
{
    struct Case { float db; const char* text; };
    // -48.5 and below read as -INF. Above that, one decimal is shown, rounded, so -12.34 becomes
    // -12.3.
    for (auto c : { Case { -100.0f, "-INF DB" }, Case { -48.5f, "-INF DB" }, Case { -48.4f, "-48.4 DB" },
                    Case { -12.34f, "-12.3 DB" }, Case { 0.0f, "0.0 DB" } })
    {
        spark::LedMeter meter (fonts(), "IN");
        meter.setSize (120, 56);
        meter.push (gainFor (c.db), 0.0f, 0.0);
        const auto items = meter.layout().items;
        // The layout has exactly four items, and index 1 is the readout text.
        ASSERT_EQ (items.size(), 4u);
        EXPECT_EQ (items[1].text, c.text) << c.db;
    }
}

// ---------------------------------------------------------------------------------
// Header keys

TEST (DarkKey, ADisabledKeyIsDrawnAtReducedContrast)
{
    const auto& p = spark::palette();
    // Both keys are identical except for enabled, so any pixel difference comes from the disabled
    // state.
    spark::DarkKey enabled (fonts(), "Menu", spark::Icon::menu, {});
    spark::DarkKey disabled (fonts(), "Menu", spark::Icon::menu, {});
    enabled.setSize (28, 28);
    disabled.setSize (28, 28);
    disabled.setEnabled (false);
    const auto on = harness::render (enabled, 1.0f, black);
    const auto off = harness::render (disabled, 1.0f, black);

    // Fill: keyFill, and keyFill at 60 % when disabled.
    EXPECT_TRUE (near (on.getPixelAt (5, 24), p.keyFill, 1));
    // The disabled fill is keyFill drawn at 60 % over black.
    EXPECT_TRUE (near (off.getPixelAt (5, 24), black.interpolatedWith (p.keyFill, 0.6f), 1));

    // Ink: the middle bar of the menu icon at 35 % alpha when disabled.
    const auto e = on.getPixelAt (14, 13);
    // Measures the icon's coverage at this pixel from the red channel, on a scale of 0 at keyFill
    // to 1 at pure text. The coverage must exceed 0.3 for the disabled comparison to mean
    // anything.
    const float coverage = (e.getFloatRed() - p.keyFill.getFloatRed()) / (p.text.getFloatRed() - p.keyFill.getFloatRed());
    ASSERT_GT (coverage, 0.3f);
    const auto disabledFill = black.interpolatedWith (p.keyFill, 0.6f);
    // The disabled ink keeps the same coverage but at 35 % alpha, laid over the disabled fill.
    const auto expected = disabledFill.interpolatedWith (p.text, 0.35f * coverage);
    EXPECT_TRUE (near (off.getPixelAt (14, 13), expected, 4));
}

TEST (DarkKey, FillFollowsLitHoverPressAndEnabled)
{
    const auto& p = spark::palette();
    using S = juce::Button::ButtonState;
    struct Case { bool lit, enabled; S state; Colour fill; };
    // Expected fills: normal gives keyFill, over gives keyFillHover, and down gives keyFillHover
    // darkened by 0.15. Lit swaps both the normal and the pressed fill to text. Disabled gives 60
    // % keyFill over black.
    for (auto c : { Case { false, true, S::buttonNormal, p.keyFill }, Case { false, true, S::buttonOver, p.keyFillHover },
                    Case { false, true, S::buttonDown, p.keyFillHover.darker (0.15f) },
                    Case { true, true, S::buttonNormal, p.text }, Case { true, true, S::buttonDown, p.text.darker (0.15f) },
                    Case { false, false, S::buttonNormal, black.interpolatedWith (p.keyFill, 0.6f) } })
    {
        spark::DarkKey key (fonts(), "Help", spark::Icon::help, {});
        key.setSize (28, 28);
        key.lit = c.lit;
        key.setEnabled (c.enabled);
        // setState forces the button's visual state without any mouse events.
        key.setState (c.state);
        EXPECT_TRUE (near (harness::render (key, 1.0f, black).getPixelAt (4, 24), c.fill, 1))
            << c.lit << c.enabled << (int) c.state;
    }
}

TEST (EngageKey, TheCircleIsLightWhenEngagedAndTheWordAlwaysLight)
{
    const auto& p = spark::palette();
    for (bool lit : { true, false })
    {
        spark::EngageKey key (fonts());
        key.setSize (136, 40);
        key.lit = lit;
        const auto image = harness::render (key, 1.0f, black);
        // Pixel (104, 20) lies inside the circle: text colour when lit, keyFill otherwise.
        EXPECT_TRUE (near (image.getPixelAt (104, 20), lit ? p.text : p.keyFill, 1)) << lit;

        const auto word = key.layout().items.at (0);
        EXPECT_EQ (word.text, "ENGAGE");
        EXPECT_EQ (word.colour, p.text);
        // Together these bound the word's ink between x = 80 and x = 86.
        EXPECT_LE (word.ink().getRight(), 86.0f) << "the word ends left of the circle's hit area";
        EXPECT_GT (word.ink().getRight(), 80.0f) << "and sits right-aligned beside it";
    }
}

TEST (DarkKey, ALitKeyIsLightWithDarkInk)
{
    const auto& p = spark::palette();
    spark::DarkKey key (fonts(), "A", spark::Icon::none, "A");
    key.setSize (28, 28);
    key.lit = true;
    const auto image = harness::render (key, 1.0f, black);
    // A lit key's fill is the light text colour, and its label ink switches to textOnLight so it
    // stays readable.
    EXPECT_TRUE (near (image.getPixelAt (4, 24), p.text, 1));
    const auto ink = key.layout().items.at (0);
    EXPECT_EQ (ink.colour, p.textOnLight);
    // The glyph is centred on the key.
    EXPECT_NEAR (ink.ink().getCentreX(), 14.0f, 1.0f);
    EXPECT_NEAR (ink.ink().getCentreY(), 14.0f, 1.5f);
}

TEST (DarkKey, PaintsTheIconOrTheLabelAndNothingElse)
{
    spark::DarkKey iconOnly (fonts(), "Save", spark::Icon::save, {});
    spark::DarkKey labelOnly (fonts(), "B", spark::Icon::none, "B");
    // An icon-only key has no text items, since icons are not part of the text layout.
    EXPECT_TRUE (iconOnly.layout().items.empty());
    ASSERT_EQ (labelOnly.layout().items.size(), 1u);
    EXPECT_EQ (labelOnly.layout().items[0].text, "B");
}

TEST (Icons, EachIconDrawsInsideItsSquareAndNoneDrawsNothing)
{
    using spark::Icon;
    for (auto icon : { Icon::none, Icon::menu, Icon::save, Icon::previous, Icon::next, Icon::undo, Icon::redo,
                       Icon::settings, Icon::help, Icon::power })
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            // Drawn in an 18-pixel square at (11, 11). Ink may spread one pixel beyond it, into
            // the 20-pixel square at (10, 10), before it counts as outside.
            spark::drawIcon (g, icon, { 11.0f, 11.0f, 18.0f, 18.0f }, juce::Colours::white);
        }
        int inside = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    (juce::Rectangle<int> (10, 10, 20, 20).contains (x, y) ? inside : outside)++;
        EXPECT_EQ (outside, 0) << (int) icon;
        if (icon == Icon::none)
            EXPECT_EQ (inside, 0);
        else
            EXPECT_GT (inside, 20) << (int) icon;
    }
}

TEST (Icons, UndoAndRedoAreMirrorImages)
{
    auto draw = [] (spark::Icon icon)
    {
        juce::Image image (juce::Image::ARGB, 36, 36, true);
        juce::Graphics g (image);
        spark::drawIcon (g, icon, { 0.0f, 0.0f, 36.0f, 36.0f }, juce::Colours::white);
        return image;
    };
    const auto undo = draw (spark::Icon::undo), redo = draw (spark::Icon::redo);
    int differing = 0, inked = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
        {
            inked += undo.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
            // Compares undo at column x with redo at column 35 - x, a horizontal mirror. Only
            // alpha gaps above 64 count, and fewer than 5 % of undo's inked pixels may differ.
            differing += std::abs (undo.getPixelAt (x, y).getAlpha() - redo.getPixelAt (35 - x, y).getAlpha()) > 64 ? 1 : 0;
        }
    EXPECT_GT (inked, 40);
    EXPECT_LT (differing, inked / 20);
}

TEST (PresetField, ALongNameIsCutBeforeTheTag)
{
    spark::PresetField field (fonts());
    field.setSize (216, 28);
    field.name = "An extremely long user preset name that cannot possibly fit";
    field.tag = "User";
    const auto image = harness::render (field, 2.0f, black);

    const auto items = field.layout().items;
    ASSERT_EQ (items.size(), 2u);
    const float nameEnd = items[0].area.getRight(), tagStart = items[1].area.getX();
    // An 18-pixel gap separates the end of the name's area from the start of the tag.
    EXPECT_NEAR (tagStart - nameEnd, 18.0f, 0.01f);

    int nameInk = 0, gapInk = 0;
    for (int y = 8; y < 48; ++y)
    {
        // The render is at 2x, so layout positions are doubled to reach physical columns. The
        // name's ink is counted from physical x = 24.
        for (int x = 24; x < (int) (nameEnd * 2.0f); ++x)
            nameInk += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        // Two pixels are skipped at each side of the gap to allow for antialiased edges. Any pixel
        // brighter than 0.3 in between counts as ink that overran the cut.
        for (int x = (int) std::ceil (nameEnd * 2.0f) + 2; x < (int) (tagStart * 2.0f) - 2; ++x)
            gapInk += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
    }
    EXPECT_GT (nameInk, 100);
    EXPECT_EQ (gapInk, 0);
}

TEST (EngageKey, OnlyTheCircleTakesTheMouse)
{
    spark::EngageKey key (fonts());
    key.setSize (136, 40);
    // The circle's square grown by 4: x from 96 to 137, y from -1 to 40.
    struct Case { int x, y; bool hit; };
    // Per the comment above, x = 96 and x = 137 are the inclusive edges. x = 95 and x = 138 just
    // miss, and points over the word, such as x = 30 and x = 80, never hit.
    for (auto c : { Case { 96, 0, true }, Case { 137, 20, true }, Case { 116, 39, true }, Case { 95, 20, false },
                    Case { 138, 20, false }, Case { 30, 20, false }, Case { 80, 20, false } })
        EXPECT_EQ (key.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;
}

TEST (EngageKey, APopupClickCallsOnMenuAndNeverToggles)
{
    struct Case { juce::ModifierKeys mods; bool withMenu; };
    // Right button and ctrl-left are both popup clicks. The last case has no onMenu handler and
    // must still not click.
    for (auto c : { Case { rightButton, true }, Case { ctrlLeft, true }, Case { rightButton, false } })
    {
        spark::EngageKey key (fonts());
        key.setSize (136, 40);
        key.setVisible (true);
        int menus = 0, clicks = 0;
        if (c.withMenu)
            key.onMenu = [&] { ++menus; };
        key.onClick = [&] { ++clicks; };

        const Point<float> at (116.0f, 20.0f);
        key.mouseDown (mouse (key, at, c.mods, at));
        // A popup mouseDown must not put the key into its pressed look.
        EXPECT_NE (key.getState(), juce::Button::buttonDown);
        // Calling through a Component reference still dispatches to the key's own mouseUp
        // override.
        static_cast<juce::Component&> (key).mouseUp (mouse (key, at, c.mods, at));
        EXPECT_EQ (menus, c.withMenu ? 1 : 0);
        EXPECT_EQ (clicks, 0);
    }

    // A plain click goes through the button's normal handling.
    spark::EngageKey key (fonts());
    key.setSize (136, 40);
    key.setVisible (true);
    int menus = 0;
    key.onMenu = [&] { ++menus; };
    const Point<float> at (116.0f, 20.0f);
    key.mouseDown (mouse (key, at, leftButton, at));
    // A plain left press takes the normal Button path and shows buttonDown.
    EXPECT_EQ (key.getState(), juce::Button::buttonDown);
    EXPECT_EQ (menus, 0);
}

// ---------------------------------------------------------------------------------
// Look and feel

TEST (LookAndFeel, TooltipOpensAwayFromTheCornerAndStaysInTheParent)
{
    spark::LookAndFeel lf (fonts());
    const juce::String tip ("DOWN\nThe copy an octave under your sound.");
    const juce::Rectangle<int> parent (0, 0, 960, 600);

    struct Case { Point<int> mouse; bool toTheRight, below; };
    for (auto c : { Case { { 4, 4 }, true, true }, Case { { 956, 4 }, false, true },
                    Case { { 4, 596 }, true, false }, Case { { 956, 596 }, false, false },
                    Case { { 480, 300 }, true, true } })
    {
        // Per these cases, the tip opens 24 pixels right of the mouse, or ends 12 pixels left of
        // it near the right edge. It opens 6 pixels below, or ends 6 pixels above near the bottom.
        // In every case it must stay inside the parent.
        const auto b = lf.getTooltipBounds (tip, c.mouse, parent);
        EXPECT_TRUE (parent.contains (b)) << c.mouse.toString();
        if (c.toTheRight)
            EXPECT_EQ (b.getX(), c.mouse.x + 24);
        else
            EXPECT_EQ (b.getRight(), c.mouse.x - 12);
        if (c.below)
            EXPECT_EQ (b.getY(), c.mouse.y + 6);
        else
            EXPECT_EQ (b.getBottom(), c.mouse.y - 6);
    }

    // In a parent smaller than the tip, the tip is cut to the parent.
    const juce::Rectangle<int> tiny (10, 20, 60, 30);
    // With a parent too small for the tip, the bounds equal the parent exactly.
    EXPECT_EQ (lf.getTooltipBounds (tip, { 70, 50 }, tiny), tiny);
}

TEST (LookAndFeel, TooltipShowsABoldTitleAndADimmerBodyOnTheNextLine)
{
    spark::LookAndFeel lf (fonts());
    const auto& p = spark::palette();

    // Text with no newline is a single title line, drawn entirely in the text colour.
    const auto titleOnly = lf.tooltipLayout ("PREVIOUS PRESET");
    ASSERT_EQ (titleOnly.getNumLines(), 1);
    for (auto* run : titleOnly.getLine (0).runs)
        EXPECT_EQ (run->colour, p.text);

    // A newline splits the tip into a bold title in the text colour and a regular body in textDim.
    // The layout must be no wider than 320.
    const auto both = lf.tooltipLayout ("UNDO\nCtrl+Z");
    ASSERT_EQ (both.getNumLines(), 2);
    EXPECT_EQ (both.getLine (0).runs.getFirst()->colour, p.text);
    EXPECT_TRUE (both.getLine (0).runs.getFirst()->font.isBold());
    EXPECT_EQ (both.getLine (1).runs.getLast()->colour, p.textDim);
    EXPECT_FALSE (both.getLine (1).runs.getLast()->font.isBold());
    EXPECT_LE (both.getWidth(), 320.0f);
}

TEST (LookAndFeel, MenusScaleWithTheEditorBetweenThreeQuartersAndOneAndAHalf)
{
    struct Case { int editorWidth; float scale; };
    // Per these cases, the scale is editorWidth / 960 clamped to 0.75..1.5. For example, 600 gives
    // 0.625, which is raised to 0.75, and 1920 gives 2, which is capped at 1.5.
    for (auto c : { Case { 600, 0.75f }, Case { 720, 0.75f }, Case { 960, 1.0f }, Case { 1200, 1.25f },
                    Case { 1440, 1.5f }, Case { 1920, 1.5f } })
    {
        spark::LookAndFeel lf (fonts());
        lf.menuScale = spark::LookAndFeel::menuScaleFor (c.editorWidth);
        EXPECT_FLOAT_EQ (lf.menuScale, c.scale) << c.editorWidth;

        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize ("Bright Organ", false, 24, w, h);
        // Item height, border and font height all scale from 28, 6 and 15 at scale 1.
        EXPECT_EQ (h, juce::roundToInt (28.0f * c.scale));
        EXPECT_EQ (lf.getPopupMenuBorderSize(), juce::roundToInt (6.0f * c.scale));
        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 15.0f * c.scale);
        int sw = 0, sh = 0, hw = 0, hh = 0;
        // A separator keeps a fixed width of 50 while its height scales from 9.
        lf.getIdealPopupMenuItemSize ({}, true, 24, sw, sh);
        EXPECT_EQ (sw, 50);
        EXPECT_EQ (sh, juce::roundToInt (9.0f * c.scale));
        // An item ID of -1 asks for a header row, which the look-and-feel sizes at 16 s.
        lf.getIdealPopupMenuItemSize ("Factory presets", false, -1, hw, hh);
        EXPECT_EQ (hh, juce::roundToInt (16.0f * c.scale)) << "the menu adds half: a 24 s header row";

        // A highlighted row fills the item from 3 s in, one pixel short of its edges.
        juce::Image image (juce::Image::ARGB, 240, h, true);
        {
            juce::Graphics g (image);
            g.fillAll (spark::palette().panel);
            // The flags in order: not a separator, active, highlighted, not ticked, no submenu.
            // This draws a highlighted row over the panel.
            lf.drawPopupMenuItem (g, { 0, 0, 240, h }, false, true, true, false, false, "Bright Organ", {}, nullptr, nullptr);
        }
        const int mid = h / 2;
        int firstLight = -1;
        // Scans the middle row for the first bright pixel, which marks where the highlight begins,
        // expected at 3 times the scale.
        for (int x = 0; x < 240 && firstLight < 0; ++x)
            if (image.getPixelAt (x, mid).getBrightness() > 0.5f)
                firstLight = x;
        EXPECT_NEAR (firstLight, 3.0f * c.scale, 1.0f) << c.editorWidth;
        // Rows 0 and h-1 stay dark while rows 1 and h-2 are light, so the highlight stops one
        // pixel short of the top and bottom.
        EXPECT_LT (image.getPixelAt (120, 0).getBrightness(), 0.5f);
        EXPECT_GT (image.getPixelAt (200, 1).getBrightness(), 0.5f);
        EXPECT_GT (image.getPixelAt (200, h - 2).getBrightness(), 0.5f);
        EXPECT_LT (image.getPixelAt (120, h - 1).getBrightness(), 0.5f);
    }
}

TEST (LookAndFeel, MenuItemsShowTicksAndDisabledRowsAsTheRulesSay)
{
    spark::LookAndFeel lf (fonts());
    const auto& p = spark::palette();
    // Draws one 200 by 28 row over the panel, taking the active, highlighted and ticked flags.
    auto row = [&] (bool active, bool highlighted, bool ticked)
    {
        juce::Image image (juce::Image::ARGB, 200, 28, true);
        juce::Graphics g (image);
        g.fillAll (p.panel);
        lf.drawPopupMenuItem (g, { 0, 0, 200, 28 }, false, active, highlighted, ticked, false, "Init", {}, nullptr, nullptr);
        return image;
    };
    // The tick dot sits in the 22-pixel column: accent on a dark row, black on a light one.
    EXPECT_TRUE (near (row (true, false, true).getPixelAt (14, 14), p.accent, 8));
    EXPECT_TRUE (near (row (true, true, true).getPixelAt (14, 14), p.textOnLight, 8));
    // A disabled row never gets the light highlight.
    EXPECT_TRUE (near (row (false, true, false).getPixelAt (150, 14), p.panel, 1));
    EXPECT_TRUE (near (row (true, true, false).getPixelAt (150, 14), p.text, 1));
}

TEST (LookAndFeel, LabelsInThePlatformSansGetTheEmbeddedFace)
{
    spark::LookAndFeel lf (fonts());
    juce::Label plain ({}, "Name");
    // A label in the platform's default sans, bold at 16, is mapped to the embedded face with its
    // boldness and height kept.
    plain.setFont (jucecompat::font (16.0f, true));
    const auto mapped = lf.getLabelFont (plain);
    EXPECT_EQ (mapped.getTypefaceName(), "DM Sans");
    EXPECT_TRUE (mapped.isBold());
    EXPECT_FLOAT_EQ (mapped.getHeight(), 16.0f);

    juce::Label mono ({}, "0123");
    mono.setFont (jucecompat::font (juce::Font::getDefaultMonospacedFontName(), 13.0f));
    // A label in any other face, here the monospaced default, keeps its font.
    EXPECT_EQ (lf.getLabelFont (mono).getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
}

TEST (LookAndFeel, AlertBoxesHaveAnAccentBarAboveTheText)
{
    spark::LookAndFeel lf (fonts());
    const auto& p = spark::palette();
    juce::AttributedString text;
    // The title is laid out 300 wide, matching the text area passed to drawAlertPanel.
    text.append ("Preset not loaded", lf.getAlertWindowTitleFont(), p.text);
    juce::TextLayout layout;
    layout.createLayout (text, 300.0f);

    juce::Image image (juce::Image::ARGB, 360, 160, true);
    {
        juce::Graphics g (image);
        g.fillAll (black);
        // The panel fills the whole 360 by 160 image, and the text area starts at (24, 40).
        lf.drawAlertPanel (g, { 0, 0, 360, 160 }, { 24, 40, 300, 60 }, layout);
    }
    // Per these samples, the accent bar lies just above the text area at y = 34. It spans 28
    // pixels from x = 20, so x = 50 and the row at y = 36 are panel-coloured.
    EXPECT_TRUE (near (image.getPixelAt (30, 34), p.accent, 1));
    EXPECT_TRUE (near (image.getPixelAt (30, 36), p.panel, 1));
    EXPECT_TRUE (near (image.getPixelAt (50, 34), p.panel, 1)) << "28 pixels wide from x = 20";
    EXPECT_TRUE (near (image.getPixelAt (180, 150), p.panel, 1));
    EXPECT_TRUE (near (image.getPixelAt (0, 0), black, 1)) << "rounded corners";
}

TEST (LookAndFeel, PrimaryButtonsAreLightAndOthersDark)
{
    spark::LookAndFeel lf (fonts());
    struct Case { const char* text; bool toggled; const char* id; bool primary; };
    // Per these cases, "OK" and "Save" are primary, as are a toggled button and one with component
    // ID "primary". "Cancel", "Save as..." and lowercase "ok" are not, so text matching is exact
    // and case-sensitive.
    for (auto c : { Case { "OK", false, "", true }, Case { "Save", false, "", true }, Case { "Cancel", false, "", false },
                    Case { "Save as...", false, "", false }, Case { "Apply", true, "", true },
                    Case { "Apply", false, "primary", true }, Case { "ok", false, "", false } })
    {
        juce::TextButton button (c.text);
        button.setComponentID (c.id);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setLookAndFeel (&lf);
        button.setSize (100, 30);
        EXPECT_EQ (spark::LookAndFeel::isPrimary (button), c.primary) << c.text;

        const auto image = harness::render (button, 1.0f, black);
        // Pixel (6, 15) lies inside the button's fill: the light text colour for primary buttons,
        // keyFill for the rest.
        const auto fill = image.getPixelAt (6, 15);
        const auto& p = spark::palette();
        EXPECT_TRUE (near (fill, c.primary ? p.text : p.keyFill, 2)) << c.text;
        // Detaches lf from the button before the button is destroyed at the end of the iteration.
        button.setLookAndFeel (nullptr);
    }
}

// ---------------------------------------------------------------------------------
// Knobs

TEST (KnobGeometry, PearlProportionsFollowSizeAndDiameter)
{
    struct Case { KnobSize size; float d, value, glow, track, body, pointer, shadow, side; };
    // Expected stroke widths, radii and shadow sizes for each size and diameter. The last value,
    // side, is the painter's cached body image size in pixels at scale 1.
    for (auto c : { Case { KnobSize::large, 150.0f, 3.75f, 7.5f, 70.3125f, 60.9375f, 2.8125f, 15.0f, 188.0f },
                    Case { KnobSize::medium, 64.0f, 2.0f, 4.0f, 29.8f, 25.024f, 1.5f, 6.4f, 85.0f },
                    Case { KnobSize::small, 22.0f, 2.0f, 0.0f, 9.5f, 6.5f, 1.5f, 3.0f, 36.0f } })
    {
        const auto g = sparkkit::KnobGeometry::make (sparkkit::Finish::pearl, c.d, c.size);
        EXPECT_NEAR (g.valueWidth, c.value, 1e-4f);
        EXPECT_NEAR (g.glowWidth, c.glow, 1e-4f);
        EXPECT_NEAR (g.trackRadius, c.track, 1e-4f);
        EXPECT_NEAR (g.bodyRadius, c.body, 1e-4f);
        EXPECT_NEAR (g.pointerWidth, c.pointer, 1e-4f);
        EXPECT_NEAR (g.shadowSize, c.shadow, 1e-4f);

        sparkkit::KnobPainter painter (sparkkit::Finish::pearl, c.size, spark::palette().accent);
        // Building the cache at scale 1 gives a base image whose width equals baseSide.
        painter.ensureCache (g, 1.0f);
        EXPECT_FLOAT_EQ (painter.baseSide, c.side);
        EXPECT_EQ (painter.baseImage.getWidth(), (int) c.side);
    }
}

TEST (Knob, AtItsMinimumShowsNoValueArc)
{
    // Sweep is the knob's full travel in radians. The proportions are chosen so that an arc of
    // 0.0015 rad draws nothing, while one of 0.004 rad draws an arc.
    const float sweep = sparkkit::KnobPainter::endAngle - sparkkit::KnobPainter::startAngle;
    struct Case { double proportion; bool arc; };
    for (auto c : { Case { 0.0, false }, Case { 0.0015 / sweep, false }, Case { 0.004 / sweep, true },
                    Case { 0.5, true }, Case { 1.0, true } })
    {
        LargeKnob k;
        k.knob.setValue (c.proportion, juce::dontSendNotification);
        const auto image = k.render();
        // Samples the track radius at the start angle, where any value arc begins.
        const auto at = along (k.drawnCentre (1.0f), k.geometry().trackRadius, sparkkit::KnobPainter::startAngle);
        const auto pixel = harness::pixelAt (image, at);
        // The pixel must match the accent within 40 exactly when an arc is expected.
        EXPECT_EQ (near (pixel, spark::palette().accent, 40), c.arc) << c.proportion << " " << pixel.toDisplayString (true);
    }
}

TEST (Knob, TheLearnRingIsAmberAtEveryScale)
{
    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        LargeKnob k;
        k.knob.setValue (0.5, juce::dontSendNotification);
        const auto geo = k.geometry();
        // Radius of the learn ring: half the wider of the value and track strokes beyond the track
        // radius, plus 2.5 pixels. It is sampled at angle pi, straight below the centre.
        const float ring = juce::jmax (geo.valueWidth, geo.trackWidth) / 2.0f + geo.trackRadius + 2.5f;

        const auto idle = k.render (scale);
        const auto at = along (k.drawnCentre (scale), ring, juce::MathConstants<float>::pi);
        // When idle, that spot must be far from the learn colour, so the later match comes from
        // learning and not from something else drawn there.
        EXPECT_FALSE (near (harness::pixelAt (idle, at, scale), Colour (0xFFFFB020), 60)) << scale;

        k.knob.learning = true;
        const auto learning = k.render (scale);
        EXPECT_TRUE (near (harness::pixelAt (learning, at, scale), Colour (0xFFFFB020), 2)) << scale;
    }
}

TEST (Knob, ADisabledKnobIsDrawnAtFortyFivePercentWithADimArc)
{
    LargeKnob k;
    k.knob.setValue (0.5, juce::dontSendNotification);
    const auto on = k.render();
    k.knob.setEnabled (false);
    const auto off = k.render();

    const auto c = k.drawnCentre (1.0f);
    const auto geo = k.geometry();
    // A point on the pearl face clear of the pointer and the number.
    const auto face = c + Point<float> (-0.75f * geo.bodyRadius, 0.1f * geo.bodyRadius);
    const auto e = harness::pixelAt (on, face), d = harness::pixelAt (off, face);
    EXPECT_GT (e.getBrightness(), 0.7f);
    // Each channel of the disabled face is 45 % of the enabled one, within 2 levels.
    EXPECT_NEAR (d.getRed(), 0.45f * e.getRed(), 2.0f);
    EXPECT_NEAR (d.getGreen(), 0.45f * e.getGreen(), 2.0f);
    EXPECT_NEAR (d.getBlue(), 0.45f * e.getBlue(), 2.0f);

    // At one radian past the start, a value of 0.5 is still on the arc. The accent there must
    // become inks().dim when disabled.
    const auto arc = along (c, geo.trackRadius, sparkkit::KnobPainter::startAngle + 1.0f);
    EXPECT_TRUE (near (harness::pixelAt (on, arc), spark::palette().accent, 40));
    EXPECT_TRUE (near (harness::pixelAt (off, arc), sparkkit::inks().dim, 12));
}

/** A large pearl knob painted straight through its painter in a given state. */
juce::Image paintKnob (sparkkit::KnobPainter& painter, float proportion, sparkkit::State state)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    g.fillAll (black);
    painter.draw (g, { 100.0f, 100.0f }, 150.0f, proportion, state);
    return image;
}

TEST (KnobPainter, GlowGrowsWithHoverAndPressAndVanishesWhenDisabled)
{
    sparkkit::KnobPainter painter (sparkkit::Finish::pearl, KnobSize::large, spark::palette().accent);
    const auto geo = sparkkit::KnobGeometry::make (sparkkit::Finish::pearl, 150.0f, KnobSize::large);
    // Centre of the body as the painter snaps it, using base side 188 at scale 1, so samples land
    // where paintKnob's draw put it.
    const auto c = sparkkit::KnobPainter::snappedCentre ({ 100.0f, 100.0f }, 188.0f, 1.0f);
    // Just outside the arc's stroke and its shadow, where only the glow reaches.
    const auto glowAt = along (c, geo.trackRadius + 3.2f, sparkkit::KnobPainter::startAngle + 1.2f);
    const auto arcAt = along (c, geo.trackRadius, sparkkit::KnobPainter::startAngle + 1.2f);

    sparkkit::State idle, hover, pressed, disabled, disabledHover;
    hover.hover = true;
    pressed.hover = pressed.pressed = true;
    disabled.disabled = true;
    disabledHover.disabled = disabledHover.hover = disabledHover.pressed = true;

    const auto at = [&] (sparkkit::State st, Point<float> p) { return harness::pixelAt (paintKnob (painter, 0.5f, st), p); };
    // The glow's perceived brightness must rise strictly from idle to hover to pressed.
    const float g0 = at (idle, glowAt).getPerceivedBrightness(), g1 = at (hover, glowAt).getPerceivedBrightness(),
                g2 = at (pressed, glowAt).getPerceivedBrightness();
    EXPECT_LT (g0, g1);
    EXPECT_LT (g1, g2);
    // Pressing also brightens the arc itself, by 0.18 over the plain accent.
    EXPECT_TRUE (near (at (pressed, arcAt), spark::palette().accent.brighter (0.18f), 3));
    EXPECT_TRUE (near (at (idle, arcAt), spark::palette().accent, 3));

    // Disabled: hover and press change nothing at all.
    const auto a = paintKnob (painter, 0.5f, disabled), b = paintKnob (painter, 0.5f, disabledHover);
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
    // Every paint in this test is at scale 1, so the body cache is built once and reused across
    // all states.
    EXPECT_EQ (painter.renderCount, 1);
}

TEST (KnobPainter, TheFocusRingIsAFaintAccentCircleUnderTheLearnRing)
{
    sparkkit::KnobPainter painter (sparkkit::Finish::pearl, KnobSize::large, spark::palette().accent);
    const auto geo = sparkkit::KnobGeometry::make (sparkkit::Finish::pearl, 150.0f, KnobSize::large);
    const auto c = sparkkit::KnobPainter::snappedCentre ({ 100.0f, 100.0f }, 188.0f, 1.0f);
    // At proportion 0 no value arc is drawn, so the bottom of this ring radius holds only the
    // focus or learn ring.
    const float ring = geo.trackRadius + geo.valueWidth / 2.0f + 2.5f;

    sparkkit::State focus, both;
    focus.focus = true;
    both.focus = both.learn = true;
    const auto plain = paintKnob (painter, 0.0f, {}), focused = paintKnob (painter, 0.0f, focus),
               learning = paintKnob (painter, 0.0f, both);

    // Sum the ring's column at the bottom, where nothing else is drawn.
    auto ink = [&] (const juce::Image& image)
    {
        float r = 0, g = 0, b = 0;
        // Sums five pixels, two on each side of the ring's row, so an antialiased one-pixel ring
        // counts in full wherever it falls.
        for (int y = (int) (c.y + ring) - 2; y <= (int) (c.y + ring) + 2; ++y)
        {
            const auto px = image.getPixelAt ((int) c.x, y);
            r += px.getFloatRed();
            g += px.getFloatGreen();
            b += px.getFloatBlue();
        }
        return std::array<float, 3> { r, g, b };
    };
    const auto p0 = ink (plain), p1 = ink (focused), p2 = ink (learning);
    const auto accent = spark::palette().accent;
    // The focus ring adds about 70 % of the accent over one pixel's width.
    EXPECT_NEAR (p1[0] - p0[0], 0.7f * accent.getFloatRed(), 0.12f);
    EXPECT_NEAR (p1[1] - p0[1], 0.7f * accent.getFloatGreen(), 0.12f);
    EXPECT_NEAR (p1[2] - p0[2], 0.7f * accent.getFloatBlue(), 0.12f);
    // With learn set as well, the learn colour covers the ring's pixel exactly, within 2.
    EXPECT_TRUE (near (harness::pixelAt (learning, { c.x, c.y + ring }), Colour (0xFFFFB020), 2))
        << "the learn ring covers the focus ring";
    // The learn ring adds more red than the focus ring alone.
    EXPECT_GT (p2[0], p1[0]);
}

TEST (KnobLayout, ThePressedNumberTakesTheDarkAccentOnThePearlFace)
{
    sparkkit::KnobTexts texts;
    texts.label = "Down";
    texts.value = "50 %";
    const auto accent = spark::palette().accent;
    struct Case { sparkkit::State state; Colour number; Colour label; };
    sparkkit::State pressed, disabled;
    pressed.pressed = true;
    disabled.disabled = true;
    // Cases: idle shows the number in insideInk and the label in inks().light. Pressed changes
    // only the number, to the accent darkened by 0.45. Disabled dims both.
    for (auto c : { Case { {}, sparkkit::KnobPainter::insideInk(), sparkkit::inks().light },
                    Case { pressed, accent.darker (0.45f), sparkkit::inks().light },
                    Case { disabled, sparkkit::inks().dim, sparkkit::inks().dim } })
    {
        const auto items = sparkkit::knobLayout (kitFonts(), sparkkit::Finish::pearl, KnobSize::large, { 100.0f, 100.0f },
                                                 150.0f, texts, c.state, accent, sparkkit::KnobPainter::insideInk());
        ASSERT_EQ (items.size(), 3u);
        // The label is upper-cased, and "50 %" splits into the number "50" and a unit item drawn
        // at 75 % of the number's alpha.
        EXPECT_EQ (items[0].text, "DOWN");
        EXPECT_EQ (items[0].ink, c.label);
        EXPECT_EQ (items[1].text, "50");
        EXPECT_EQ (items[1].ink, c.number);
        EXPECT_EQ (items[1].haloInk, juce::Colours::white.withAlpha (0.35f)) << "a light halo on the light face";
        EXPECT_EQ (items[2].ink, c.number.withMultipliedAlpha (0.75f));
    }
}

TEST (KnobPainter, RebuildsTheBodyOnlyOncePerScale)
{
    LargeKnob k;
    // Two renders at one scale build the body once.
    k.render (1.0f);
    k.render (1.0f);
    EXPECT_EQ (k.knob.painter.renderCount, 1);

    // Value, state and accent never rebuild it.
    k.knob.setValue (0.8, juce::dontSendNotification);
    k.knob.learning = true;
    // The value, learning, accent and enabled state are all drawn live over the cached body, so
    // none of them triggers a rebuild.
    k.knob.painter.accent = juce::Colours::orange;
    k.knob.setEnabled (false);
    k.render (1.0f);
    EXPECT_EQ (k.knob.painter.renderCount, 1);

    k.render (2.0f);
    k.render (2.0f);
    EXPECT_EQ (k.knob.painter.renderCount, 2);
    // At 2x the base image is 188 times 2 = 376 wide. Each new scale rebuilds it, so 1.5 gives 282
    // and a third build.
    EXPECT_EQ (k.knob.painter.baseImage.getWidth(), 376);
    k.render (1.5f);
    EXPECT_EQ (k.knob.painter.renderCount, 3);
    EXPECT_EQ (k.knob.painter.baseImage.getWidth(), 282);
}

TEST (KnobPainter, SnapsTheBodyToWholePhysicalPixels)
{
    // Two knobs whose centres differ by less than half a physical pixel draw
    // identically: both are snapped to the same pixel grid.
    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        // Draws a plain sparkkit Knob with its circle set explicitly, shifted right by dx logical
        // pixels.
        auto draw = [scale] (float dx)
        {
            sparkkit::Knob knob (kitFonts(), sparkkit::Finish::pearl, KnobSize::large, {}, spark::palette().accent);
            knob.setRange (0.0, 1.0);
            knob.setValue (0.37, juce::dontSendNotification);
            knob.setBounds (0, 0, 230, 224);
            knob.setKnobCircle ({ 115.1f + dx, 112.0f }, 150.0f);
            return harness::render (knob, scale, black);
        };
        // A shift of 0.2 / scale is 0.2 physical pixels. At scale 2 the centres are 230.2 and
        // 230.4 physical; at 1.5 they are 172.65 and 172.85. Each pair rounds to the same pixel.
        const auto a = draw (0.0f), b = draw (0.2f / scale);
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << scale;

        // A move by one physical pixel moves the drawing by one pixel (up to the
        // rounding of the live strokes' coordinates).
        const auto moved = draw (1.0f / scale);
        int shiftedDiffering = 0, inked = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x + 1 < a.getWidth(); ++x)
            {
                shiftedDiffering += near (moved.getPixelAt (x + 1, y), a.getPixelAt (x, y), 3) ? 0 : 1;
                // Counts non-black pixels so that an empty drawing cannot pass the shift check.
                inked += a.getPixelAt (x, y) != black ? 1 : 0;
            }
        EXPECT_GT (inked, 1000);
        EXPECT_EQ (shiftedDiffering, 0) << scale;
    }
}

TEST (Knob, OnlyTheCircleAroundTheKnobTakesTheMouse)
{
    LargeKnob k;
    const auto c = k.knob.kitCentre;
    // Radius 75 plus a 4-pixel margin. A point 78 above the centre hits, and one 81 above misses.
    const float reach = 75.0f + 4.0f;
    EXPECT_TRUE (k.knob.hitTest ((int) c.x, (int) c.y));
    EXPECT_TRUE (k.knob.hitTest ((int) c.x, (int) (c.y - reach + 1.0f)));
    EXPECT_FALSE (k.knob.hitTest ((int) c.x, (int) (c.y - reach - 2.0f)));
    // (2, 2) lies inside the component's bounds but outside the circle.
    EXPECT_FALSE (k.knob.hitTest (2, 2));
}

TEST (KitKnob, IsPlacedAroundItsCentreInTheParent)
{
    struct Case { KnobSize size; float d; Point<float> centre; juce::Rectangle<int> bounds; };
    // Bounds are placed so the knob's own centre lands on the given parent point. For example, for
    // the large knob 53 + 115 = 168, where 115 is the x of kitCentre in the 230-wide bounds.
    for (auto c : { Case { KnobSize::large, 150.0f, { 168.0f, 318.0f }, { 53, 215, 230, 224 } },
                    Case { KnobSize::medium, 64.0f, { 480.0f, 452.0f }, { 408, 397, 144, 109 } },
                    Case { KnobSize::small, 22.0f, { 178.0f, 572.0f }, { 147, 545, 62, 55 } } })
    {
        drvlkit::KitKnob knob (kitFonts(), sparkkit::Finish::pearl, c.size, "K", spark::palette().accent, c.centre, c.d);
        EXPECT_EQ (knob.getBounds(), c.bounds);
        EXPECT_EQ (knob.kitCentre + knob.getPosition().toFloat(), c.centre);
    }
}

TEST (KitKnob, AWheelBurstMakesOneUndoStep)
{
    // A stand-in for the undo history: a checkpoint at each gesture start unless
    // suppressed.
    struct History
    {
        int depth = 0, steps = 0;
    };
    struct Case { std::vector<double> times; bool wired; int steps; };
    // Per these cases, a wheel event within 650 ms of the previous one joins its gesture: 649 ms
    // apart gives 1 step and 650 ms gives 2. Gaps are measured from the last event, so 600-ms
    // steps over 1.8 s stay 1. Unwired suppression makes every event a step, and gaps of 649 then
    // 751 ms give 2.
    for (const auto& c : { Case { { 0.0, 649.0 }, true, 1 }, Case { { 0.0, 650.0 }, true, 2 },
                           Case { { 0.0, 600.0, 1200.0, 1800.0 }, true, 1 }, Case { { 0.0, 100.0 }, false, 2 },
                           Case { { 1000.0, 1649.0, 2400.0 }, true, 2 } })
    {
        History history;
        LargeKnob k;
        double now = 0.0;
        // The clock returns the test's own time, so bursts are judged by t and not by the wall
        // clock.
        k.knob.clock = [&] { return now; };
        // A step is counted only when no suppression is raised, as the history does at a gesture
        // start.
        k.knob.onDragStart = [&] { if (history.depth == 0) ++history.steps; };
        if (c.wired)
        {
            k.knob.raiseUndoSuppression = [&] { ++history.depth; };
            k.knob.lowerUndoSuppression = [&] { --history.depth; };
        }

        double lastValue = k.knob.getValue();
        for (double t : c.times)
        {
            now = t;
            const Point<float> at = k.knob.kitCentre;
            // Each event scrolls by 0.1 upward, with no reverse, smooth or inertial flags set.
            k.knob.mouseWheelMove (mouse (k.knob, at, {}, at, (int) t + 1), { 0.0f, 0.1f, false, false, false });
            EXPECT_GT (k.knob.getValue(), lastValue) << "every wheel event still turns the knob";
            lastValue = k.knob.getValue();
        }
        EXPECT_EQ (history.steps, c.steps);
        // Every raised suppression must be lowered again by the time the last event returns.
        EXPECT_EQ (history.depth, 0);
    }
}

TEST (Knob, APopupClickNeverMovesTheKnobAndCallsOnMenu)
{
    struct Case { juce::ModifierKeys mods; bool withMenu; };
    for (auto c : { Case { rightButton, true }, Case { ctrlLeft, true }, Case { rightButton, false } })
    {
        LargeKnob k;
        k.knob.setValue (0.5, juce::dontSendNotification);
        int menus = 0;
        if (c.withMenu)
            k.knob.onMenu = [&] { ++menus; };

        // Drags 40 right and 80 up. A normal drag would move the value, so an unchanged 0.5 proves
        // the popup path ignored it.
        const auto start = k.knob.kitCentre, end = start + Point<float> (40.0f, -80.0f);
        k.knob.mouseDown (mouse (k.knob, start, c.mods, start));
        k.knob.mouseDrag (mouse (k.knob, end, c.mods, start));
        k.knob.mouseUp (mouse (k.knob, end, c.mods, start));
        EXPECT_EQ (k.knob.getValue(), 0.5);
        EXPECT_EQ (menus, c.withMenu ? 1 : 0);
        // menuClick is cleared by mouseUp, so the next plain press starts clean.
        EXPECT_FALSE (k.knob.menuClick);
    }

    // The same drag with the plain left button turns it.
    LargeKnob k;
    k.knob.setValue (0.5, juce::dontSendNotification);
    int menus = 0;
    k.knob.onMenu = [&] { ++menus; };
    // Drags 52 pixels up with the plain left button.
    const auto start = k.knob.kitCentre, end = start + Point<float> (0.0f, -52.0f);
    k.knob.mouseDown (mouse (k.knob, start, leftButton, start));
    k.knob.mouseDrag (mouse (k.knob, end, leftButton, start));
    k.knob.mouseUp (mouse (k.knob, end, leftButton, start));
    // A 260-pixel drag covers the full range, so 52 pixels add 0.2 and take 0.5 to 0.7.
    EXPECT_NEAR (k.knob.getValue(), 0.5 + 52.0 / 260.0, 1e-9);
    EXPECT_EQ (menus, 0);
}

TEST (Knob, ValueWithAUnitSplitsIntoNumberAndUnit)
{
    LargeKnob k;
    k.knob.setValue (0.5, juce::dontSendNotification);
    // "50 %" produces a number and a unit; "8000" has no space and stays one item.
    k.knob.valueText = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    auto withUnit = k.knob.layout();
    k.knob.valueText = [] (double) { return juce::String ("8000"); };
    auto withoutUnit = k.knob.layout();

    auto find = [] (const sparkkit::Layout& items, const juce::String& text)
    {
        for (auto& item : items)
            if (item.text == text)
                return item;
        return sparkkit::TextItem {};
    };
    const auto c = k.knob.kitCentre;
    const auto number = find (withUnit, "50");
    const float K = number.font.getHeight();
    // With a unit below it, the number's top sits 0.75 of its height above the centre. A bare
    // number sits at 0.6 of its height.
    EXPECT_NEAR (number.area.getY(), c.y - 0.75f * K, 1e-3f);
    EXPECT_EQ (find (withUnit, "%").text, "%");
    const auto bare = find (withoutUnit, "8000");
    EXPECT_NEAR (bare.area.getY(), c.y - 0.6f * bare.font.getHeight(), 1e-3f);
    // The unit adds exactly one layout item.
    EXPECT_EQ (withoutUnit.size() + 1, withUnit.size());

    // A very long number shrinks, but to no less than 55 % of its height.
    const juce::String huge ("1234567890123456789012345678901234567890");
    k.knob.valueText = [huge] (double) { return huge; };
    const auto squeezed = find (k.knob.layout(), huge);
    // The floor is 0.55 of the normal height, 0.4 times the body radius. For the large body of
    // 60.9375 that is 24.375, so the floor is about 13.41.
    EXPECT_NEAR (squeezed.font.getHeight(), 0.55f * 0.4f * k.geometry().bodyRadius, 1e-3f);
}

// ---------------------------------------------------------------------------------
// Segmented switch

TEST (Segmented, ReportsANewSelectionOnlyWhenItChanges)
{
    // Actions tried against a two-segment switch, each from a given starting selection.
    enum Action { clickFirst, clickSecond, clickOutside, left, right, up };
    struct Case { int start; Action action; bool handled; int reported; };
    // A click on the segment already selected reports nothing. A press whose release lands below
    // the 56-pixel height also changes nothing. Right on the last segment and left on the first do
    // nothing but still count as handled, while up is not handled.
    for (auto c : { Case { 0, clickSecond, true, 1 }, Case { 1, clickFirst, true, 0 }, Case { 0, clickFirst, true, -1 },
                    Case { 0, clickOutside, true, -1 }, Case { 0, right, true, 1 }, Case { 1, right, true, -1 },
                    Case { 1, left, true, 0 }, Case { 0, left, true, -1 }, Case { 0, up, false, -1 } })
    {
        drvlkit::ChoiceKeys keys (kitFonts(), sparkkit::Finish::pearl, "Type", { "CLEAN\nPOLYPHONIC", "PEDAL\nANALOG" },
                                  spark::palette().accent);
        keys.setSize (300, 56);
        keys.selected = c.start;
        std::vector<int> reports;
        keys.onChange = [&] (int i) { reports.push_back (i); };

        bool handled = true;
        auto click = [&] (Point<float> at)
        {
            keys.mouseDown (mouse (keys, at, leftButton, at));
            keys.mouseUp (mouse (keys, at, leftButton, at));
        };
        switch (c.action)
        {
            // Points at x = 40 and x = 260 lie inside the first and second halves of the 300-pixel
            // width.
            case clickFirst: click ({ 40.0f, 28.0f }); break;
            case clickSecond: click ({ 260.0f, 28.0f }); break;
            case clickOutside:
                keys.mouseDown (mouse (keys, { 260.0f, 28.0f }, leftButton, { 260.0f, 28.0f }));
                keys.mouseUp (mouse (keys, { 260.0f, 70.0f }, leftButton, { 260.0f, 28.0f }));
                break;
            case left: handled = keys.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)); break;
            case right: handled = keys.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); break;
            case up: handled = keys.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); break;
        }
        EXPECT_EQ (handled, c.handled);
        if (c.reported < 0)
        {
            EXPECT_TRUE (reports.empty());
            EXPECT_EQ (keys.selected, c.start);
        }
        else
        {
            EXPECT_EQ (reports, std::vector<int> { c.reported });
            EXPECT_EQ (keys.selected, c.reported);
        }
    }
}

TEST (Segmented, APopupClickCallsOnMenuAndNeverSelects)
{
    drvlkit::ChoiceKeys keys (kitFonts(), sparkkit::Finish::pearl, "Type", { "CLEAN", "PEDAL" }, spark::palette().accent);
    keys.setSize (300, 56);
    int menus = 0, changes = 0;
    keys.onMenu = [&] { ++menus; };
    keys.onChange = [&] (int) { ++changes; };
    const Point<float> at (260.0f, 28.0f);
    // A right-button press and release on the second segment calls onMenu once, never reports a
    // change and leaves segment 0 selected.
    keys.mouseDown (mouse (keys, at, rightButton, at));
    keys.mouseUp (mouse (keys, at, rightButton, at));
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (keys.selected, 0);
}

TEST (Segmented, EachSegmentHasItsOwnTooltipAndTheRestTheCommonOne)
{
    drvlkit::ChoiceKeys keys (kitFonts(), sparkkit::Finish::pearl, "Type", { "CLEAN", "PEDAL", "THIRD" },
                              spark::palette().accent);
    keys.setSize (300, 56);
    keys.setTooltip ("TYPE\nCLEAN or PEDAL octaves.");
    keys.tips = { "TYPE\nCLEAN: polyphonic.", "TYPE\nPEDAL: one note at a time." };
    // Three 100-pixel segments but only two tips, so the third segment at x = 290 falls back to
    // the common tooltip.
    EXPECT_EQ (keys.tooltipAt (10.0f), "TYPE\nCLEAN: polyphonic.");
    EXPECT_EQ (keys.tooltipAt (150.0f), "TYPE\nPEDAL: one note at a time.");
    EXPECT_EQ (keys.tooltipAt (290.0f), "TYPE\nCLEAN or PEDAL octaves.");
}

TEST (Segmented, WithNoOrOneLabelTheOnlySegmentIsTheWholeWidth)
{
    // With no labels or one label, indexAt gives 0 even for x outside the width. A right key press
    // is handled but leaves the selection at 0.
    for (auto labels : { juce::StringArray(), juce::StringArray ("ONLY") })
    {
        sparkkit::Segmented s (kitFonts(), sparkkit::Finish::pearl, labels, spark::palette().accent);
        s.setSize (200, 40);
        for (float x : { 0.0f, 120.0f, 199.0f, 400.0f, -5.0f })
            EXPECT_EQ (s.indexAt (x), 0);
        EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
        EXPECT_EQ (s.selected, 0);
    }
}

TEST (Segmented, TheSelectedSegmentIsFilledWithTheAccent)
{
    sparkkit::Segmented s (kitFonts(), sparkkit::Finish::pearl, { "CLEAN", "PEDAL" }, spark::palette().accent);
    s.setSize (300, 56);
    for (int selected : { 0, 1 })
    {
        s.selected = selected;
        const auto image = harness::render (s, 1.0f, black);
        // Samples near the outer end of each segment, at x = 12 and x = 288, at mid height.
        const auto lit = image.getPixelAt (selected == 0 ? 12 : 288, 28);
        const auto other = image.getPixelAt (selected == 0 ? 288 : 12, 28);
        EXPECT_TRUE (near (lit, spark::palette().accent, 30)) << lit.toDisplayString (true);
        // The unselected part shows the light, nearly colourless track.
        EXPECT_GT (other.getBrightness(), 0.85f) << "the track is light";
        EXPECT_LT (other.getSaturation(), 0.1f);
    }
}

// ---------------------------------------------------------------------------------
// Render harness

TEST (RenderHarness, RendersAtTheRequestedScaleAndWritesAPng)
{
    // Paints a red 20 by 10 block at (10, 10) in logical coordinates.
    struct Block : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::red);
            g.fillRect (10, 10, 20, 10);
        }
    } block;
    block.setSize (101, 41);

    const auto file = juce::File::createTempFile (".png");
    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        const auto image = harness::render (block, scale, black);
        // Image sizes are rounded up, so 101 by 41 at 1.5 gives 152 by 62.
        EXPECT_EQ (image.getWidth(), (int) std::ceil (101.0f * scale));
        EXPECT_EQ (image.getHeight(), (int) std::ceil (41.0f * scale));
        // pixelAt takes logical coordinates and the scale. (29.9, 19.9) is still inside the red
        // block, and x = 31 is past its right edge at 30.
        EXPECT_EQ (harness::pixelAt (image, { 10.0f, 10.0f }, scale), juce::Colours::red);
        EXPECT_EQ (harness::pixelAt (image, { 29.9f, 19.9f }, scale), juce::Colours::red);
        EXPECT_EQ (harness::pixelAt (image, { 31.0f, 15.0f }, scale), black);

        ASSERT_TRUE (harness::renderToPng (block, scale, file, black));
        const auto back = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (back.isValid());
        EXPECT_EQ (back.getBounds(), image.getBounds());
        // The PNG read back is indexed in physical pixels. (int) scale is 1 at 1.5, so that case
        // samples physical (20, 15), still inside the scaled red block.
        EXPECT_EQ (back.getPixelAt (20 * (int) scale, 15 * (int) scale), juce::Colours::red);
    }
    file.deleteFile();
    // A path in a folder that cannot exist makes renderToPng return false.
    EXPECT_FALSE (harness::renderToPng (block, 1.0f, juce::File ("/proc/no/such/folder/x.png")));
}
