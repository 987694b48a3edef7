// The scene art: embedded pictures, sprites, density choice, the logo and the pond leaves.
#include <gtest/gtest.h>

#include "editor/scene/Motion.h"
#include "editor/scene/SceneArt.h"
#include "editor/spark/Resources.h"
#include "support/RenderHarness.h"

namespace
{
juce::Image solid (juce::Image::PixelFormat format, int w, int h, juce::Colour c)
{
    juce::Image image (format, w, h, false);
    image.clear (image.getBounds(), c);
    return image;
}

/** A point of the design canvas inside a picture's area, as a pixel of its image at a density. */
juce::Colour pixelAtDesign (const juce::Image& image, juce::Rectangle<float> area, float density, float x, float y)
{
    return image.getPixelAt ((int) ((x - area.getX()) * density), (int) ((y - area.getY()) * density));
}

constexpr float pondX = 474.2f, pondY = 352.2f, pondRx = 172.3f;
} // namespace

TEST (SceneResources, EveryPictureIsEmbeddedAtItsSize)
{
    struct Case { const char* name; int w, h; };
    const Case cases[] = {
        { "scene@1x.jpg", 960, 504 },           { "scene@2x.jpg", 1920, 1008 },
        { "glow-up@1x.jpg", 388, 52 },          { "glow-up@2x.jpg", 776, 104 },
        { "glow-up-alpha@1x.png", 388, 52 },    { "glow-up-alpha@2x.png", 776, 104 },
        { "glow-down@1x.jpg", 388, 44 },        { "glow-down@2x.jpg", 776, 88 },
        { "glow-down-alpha@1x.png", 388, 44 },  { "glow-down-alpha@2x.png", 776, 88 },
        { "ripple-up@1x.jpg", 388, 52 },        { "ripple-up@2x.jpg", 776, 104 },
        { "ripple-up-alpha@1x.png", 388, 52 },  { "ripple-up-alpha@2x.png", 776, 104 },
        { "ripple-down@1x.jpg", 388, 44 },      { "ripple-down@2x.jpg", 776, 88 },
        { "ripple-down-alpha@1x.png", 388, 44 }, { "ripple-down-alpha@2x.png", 776, 88 },
        { "quarlin-wordmark-white.png", 987, 101 },
    };
    for (const auto& c : cases)
    {
        const auto image = SceneArt::image (c.name);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.w) << c.name;
        EXPECT_EQ (image.getHeight(), c.h) << c.name;
    }
    EXPECT_TRUE (SceneArt::image ("no-such-picture.png").isNull());
}

TEST (SceneResources, TheLogoOutlinesHaveTheirDesignedExtents)
{
    const auto paths = motion::LogoPaths::embedded();
    struct Case { const juce::Path* path; juce::Rectangle<float> expected; };
    const Case cases[] = { { &paths.letters, { 16, 19, 328, 37 } }, { &paths.ground, { 10, 55, 340, 5 } },
                           { &paths.arc, { 104, 4, 107, 16 } } };
    for (const auto& c : cases)
    {
        const auto b = c.path->getBounds();
        EXPECT_NEAR (b.getX(), c.expected.getX(), 1.0);
        EXPECT_NEAR (b.getY(), c.expected.getY(), 1.0);
        EXPECT_NEAR (b.getRight(), c.expected.getRight(), 1.0);
        EXPECT_NEAR (b.getBottom(), c.expected.getBottom(), 1.0);
    }
    EXPECT_TRUE (motion::LogoPaths::parse ("nonsense").letters.isEmpty());
}

TEST (Sprite, TakesItsAlphaFromTheMask)
{
    const auto colour = solid (juce::Image::RGB, 4, 3, juce::Colour (0xff3366cc));
    const auto grey = solid (juce::Image::RGB, 4, 3, juce::Colour (0xff808080));
    const auto sprite = SceneArt::sprite (colour, grey);
    ASSERT_TRUE (sprite.isValid());
    EXPECT_EQ (sprite.getPixelAt (1, 1).getAlpha(), 0x80);
    const auto c = sprite.getPixelAt (1, 1);
    EXPECT_NEAR (c.getRed(), 0x33, 2); // premultiplied at half alpha
    EXPECT_NEAR (c.getGreen(), 0x66, 2);
    EXPECT_NEAR (c.getBlue(), 0xcc, 2);

    juce::Image single (juce::Image::SingleChannel, 4, 3, true);
    single.setPixelAt (2, 1, juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    const auto fromSingle = SceneArt::sprite (colour, single);
    EXPECT_EQ (fromSingle.getPixelAt (2, 1).getAlpha(), 0x40);
    EXPECT_EQ (fromSingle.getPixelAt (0, 0).getAlpha(), 0);

    EXPECT_TRUE (SceneArt::sprite (colour, solid (juce::Image::RGB, 4, 4, juce::Colours::white)).isNull());
    EXPECT_TRUE (SceneArt::sprite (colour, juce::Image()).isNull());
}

TEST (ScaledPicture, UsesTheOneAndTwoTimesPicturesAsTheyAreAndCachesOtherScales)
{
    SceneArt::Scaled s;
    s.area = { 10.0f, 20.0f, 100.0f, 50.0f };
    s.image1x = solid (juce::Image::ARGB, 100, 50, juce::Colours::red);
    s.image2x = solid (juce::Image::ARGB, 200, 100, juce::Colours::blue);

    EXPECT_EQ (s.imageFor (1.0f), s.image1x);
    EXPECT_EQ (s.imageFor (2.0f), s.image2x);

    const auto at15 = s.imageFor (1.5f);
    EXPECT_EQ (at15.getWidth(), 150);
    EXPECT_EQ (at15.getHeight(), 75);
    EXPECT_EQ (at15.getPixelAt (70, 30).getBlue(), 255); // made from the 2x picture
    EXPECT_EQ (s.imageFor (1.5f), at15);                  // once, then cached
    EXPECT_NE (s.imageFor (1.25f), at15);                 // a new scale rebuilds
    EXPECT_EQ (s.imageFor (0.75f).getPixelAt (10, 10).getRed(), 255); // below 1: from the 1x picture
}

TEST (SceneArtDrawing, FallsBackToAGradientWithoutTheScenePicture)
{
    SceneArt art;
    art.scene.image1x = {};
    art.scene.image2x = {};
    juce::Image out (juce::Image::RGB, 960, 600, true);
    {
        juce::Graphics g (out);
        art.draw (g, {});
    }
    const auto centre = out.getPixelAt (480, 340);
    EXPECT_EQ (centre.getRed(), 0x2a);
    EXPECT_EQ (centre.getBlue(), 0x50);
    EXPECT_LT (out.getPixelAt (2, 540).getBrightness(), centre.getBrightness());
    EXPECT_EQ (out.getPixelAt (480, 20), juce::Colours::black); // the header is not the scene's
}

TEST (SceneArtDrawing, ShadesDarkenTheSceneAroundTheirCentre)
{
    SceneArt art;
    art.scene.image1x = solid (juce::Image::RGB, 960, 504, juce::Colours::white);
    art.scene.image2x = {};
    art.shades.push_back ({ 168.0f, 332.0f, 150.0f });
    juce::Image out (juce::Image::RGB, 960, 600, true);
    {
        juce::Graphics g (out);
        art.draw (g, {});
    }
    EXPECT_NEAR (out.getPixelAt (168, 332).getFloatRed(), 0.55f, 0.02f);  // 45 % black at the centre
    EXPECT_GT (out.getPixelAt (168 + 140, 332).getFloatRed(), 0.95f);       // almost nothing at the rim
    EXPECT_EQ (out.getPixelAt (700, 332), juce::Colours::white);            // untouched elsewhere
}

TEST (PondLeaf, RingsRevealFurtherOutAsTheLevelRises)
{
    SceneArt art;
    art.rippleUp.image1x = solid (juce::Image::ARGB, 388, 52, juce::Colours::white);
    motion::PondLeaf leaf (art, 0);
    const auto& area = art.rippleUp.area;
    const float y = 351.5f; // the row nearest the pond's centre line

    auto alphaAtRadius = [&] (const juce::Image& image, float r) {
        return pixelAtDesign (image, area, 1.0f, pondX + pondRx * r, y).getAlpha();
    };

    const auto none = leaf.ringsAt (0, 1.0f);
    EXPECT_EQ (alphaAtRadius (none, 0.0f), 0);
    EXPECT_EQ (alphaAtRadius (none, 0.5f), 0);

    motion::PondLeaf full (art, 0);
    const auto seven = full.ringsAt (7, 1.0f);
    EXPECT_EQ (alphaAtRadius (seven, 0.0f), 255); // full strength inside the reach
    EXPECT_EQ (alphaAtRadius (seven, 1.1f), 255);
    // On the top row the pond's radius runs from 1.25 (above the centre) outwards.
    EXPECT_GT (pixelAtDesign (seven, area, 1.0f, pondX, 300.5f).getAlpha(), 200);  // r = 1.25, inside 1.4
    EXPECT_EQ (pixelAtDesign (seven, area, 1.0f, 600.0f, 300.5f).getAlpha(), 0);   // r = 1.45, beyond

    motion::PondLeaf low (art, 0);
    const auto one = low.ringsAt (1, 1.0f);
    EXPECT_NEAR (alphaAtRadius (one, 0.0f), 112, 1); // strength 0.44 at level 1
    EXPECT_EQ (alphaAtRadius (one, 0.9f), 0);         // reach only 0.59
}

TEST (LogoView, BuildsOncePerPixelScale)
{
    SceneArt art;
    const auto fonts = spark::Fonts::embedded();
    motion::LogoView logo (art, fonts, "Dravel");
    logo.setBounds (284, 46, 392, 102);

    harness::render (logo, 1.0f);
    harness::render (logo, 1.0f);
    EXPECT_EQ (logo.getBuildCount(), 1);
    harness::render (logo, 2.0f);
    EXPECT_EQ (logo.getBuildCount(), 2);
    EXPECT_FLOAT_EQ (logo.getBuiltScale(), 2.0f);
    harness::render (logo, 2.0f);
    EXPECT_EQ (logo.getBuildCount(), 2);

    EXPECT_EQ (logo.layout().items.front().text, "DRAVEL");
}

TEST (LogoView, DarkensUnderTheNameOnlyWhenTheSceneBehindItIsBright)
{
    const auto fonts = spark::Fonts::embedded();
    auto darkening = [&] (float grey) {
        SceneArt art;
        art.scene.image1x = solid (juce::Image::RGB, 960, 504, juce::Colour::greyLevel (grey));
        art.scene.image2x = {};
        motion::LogoView logo (art, fonts, "Dravel");
        logo.setBounds (284, 46, 392, 102);
        logo.build (1.0f);
        // Under the name, relative to the scene's own grey.
        const auto under = logo.getBackdrop().getPixelAt (480 - 284, 136 - 46).getFloatRed();
        return under / grey;
    };
    const float dark = darkening (0.08f);   // luminance at most 0.1: only the logo's pool
    const float bright = darkening (0.9f);
    EXPECT_LT (bright, dark * 0.75f);
}

TEST (PondLeaf, PaintsItsFramesFromTheSceneAtEveryScale)
{
    SceneArt art;
    for (int index : { 0, 1 })
    {
        motion::PondLeaf leaf (art, index);
        leaf.setBounds ((index == 0 ? SceneGeometry::up : SceneGeometry::down).toNearestInt());
        for (float scale : { 1.0f, 1.5f, 2.0f })
        {
            leaf.levelFrame = 0;
            leaf.glowFrame = 0;
            const auto quiet = harness::render (leaf, scale);
            leaf.levelFrame = 7;
            leaf.glowFrame = 4;
            const auto loud = harness::render (leaf, scale);
            ASSERT_EQ (loud.getWidth(), juce::roundToInt (leaf.getWidth() * scale));
            double sumQuiet = 0.0, sumLoud = 0.0;
            for (int j = 0; j < loud.getHeight(); j += 2)
                for (int i = 0; i < loud.getWidth(); i += 2)
                {
                    sumQuiet += quiet.getPixelAt (i, j).getBrightness();
                    sumLoud += loud.getPixelAt (i, j).getBrightness();
                }
            EXPECT_GT (sumLoud, sumQuiet * 1.2) << index << " " << scale;
        }
    }
}

TEST (SceneResources, EveryPictureWithAlphaFadesToNothingOnItsBorder)
{
    // A sprite with alpha left on its border shows its rectangle on the scene. The
    // glow pictures are the exception at the pond's middle line, where the two halves
    // meet and both leaves draw them at one strength: there they run on unbroken.
    struct Case { const char* colour; const char* alpha; bool openTop, openBottom; };
    const Case cases[] = {
        { "glow-up@1x.jpg", "glow-up-alpha@1x.png", false, true },
        { "glow-up@2x.jpg", "glow-up-alpha@2x.png", false, true },
        { "glow-down@1x.jpg", "glow-down-alpha@1x.png", true, false },
        { "glow-down@2x.jpg", "glow-down-alpha@2x.png", true, false },
        { "ripple-up@1x.jpg", "ripple-up-alpha@1x.png", false, false },
        { "ripple-up@2x.jpg", "ripple-up-alpha@2x.png", false, false },
        { "ripple-down@1x.jpg", "ripple-down-alpha@1x.png", false, false },
        { "ripple-down@2x.jpg", "ripple-down-alpha@2x.png", false, false },
    };
    auto checkBorder = [] (const juce::Image& image, const juce::String& name, bool openTop, bool openBottom) {
        ASSERT_TRUE (image.isValid()) << name;
        const int w = image.getWidth(), h = image.getHeight();
        int worst = 0;
        for (int i = 0; i < w; ++i)
        {
            if (! openTop)    worst = juce::jmax (worst, (int) image.getPixelAt (i, 0).getAlpha());
            if (! openBottom) worst = juce::jmax (worst, (int) image.getPixelAt (i, h - 1).getAlpha());
        }
        for (int j = 0; j < h; ++j)
            worst = juce::jmax (worst, (int) image.getPixelAt (0, j).getAlpha(), (int) image.getPixelAt (w - 1, j).getAlpha());
        EXPECT_EQ (worst, 0) << name;

        // The fade is gradual: one pixel in from the border the alpha is still small.
        int inner = 0;
        for (int j = 1; j < h - 1; ++j)
            inner = juce::jmax (inner, (int) image.getPixelAt (1, j).getAlpha(), (int) image.getPixelAt (w - 2, j).getAlpha());
        EXPECT_LE (inner, 8) << name;
    };
    for (const auto& c : cases)
        checkBorder (SceneArt::sprite (c.colour, c.alpha), c.alpha, c.openTop, c.openBottom);
    checkBorder (SceneArt::image ("quarlin-wordmark-white.png").convertedToFormat (juce::Image::ARGB),
                 "quarlin-wordmark-white.png", false, false);

    // Where the glow runs on, its two halves agree across the line: the step from
    // one to the other is no larger than the steps within each beside it (the reeds
    // make those uneven).
    for (const char* density : { "1x", "2x" })
    {
        const auto up = SceneArt::sprite ((juce::String ("glow-up@") + density + ".jpg").toRawUTF8(),
                                          (juce::String ("glow-up-alpha@") + density + ".png").toRawUTF8());
        const auto down = SceneArt::sprite ((juce::String ("glow-down@") + density + ".jpg").toRawUTF8(),
                                            (juce::String ("glow-down-alpha@") + density + ".png").toRawUTF8());
        const int h = up.getHeight();
        int worst = 0;
        for (int i = 0; i < up.getWidth(); ++i)
        {
            auto a = [] (const juce::Image& image, int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };
            const int across = std::abs (a (up, i, h - 1) - a (down, i, 0));
            const int beside = juce::jmax (std::abs (a (up, i, h - 2) - a (up, i, h - 1)), std::abs (a (down, i, 0) - a (down, i, 1)));
            worst = juce::jmax (worst, across - beside);
        }
        EXPECT_LE (worst, 3) << density;
    }
}

namespace
{
/** The content's scene with both pond leaves on it, as the editor places them. */
struct PondStage : public juce::Component
{
    explicit PondStage (SceneArt& a) : art (a), up (a, 0), down (a, 1)
    {
        setSize (960, 600);
        up.setBounds (SceneGeometry::up.toNearestInt());
        down.setBounds (SceneGeometry::down.toNearestInt());
        addAndMakeVisible (up);
        addAndMakeVisible (down);
    }
    void paint (juce::Graphics& g) override { art.draw (g, {}); }
    void set (motion::PondLeaf& leaf, int levelFrame, int glowFrame)
    {
        leaf.levelFrame = levelFrame;
        leaf.glowFrame = glowFrame;
    }
    SceneArt& art;
    motion::PondLeaf up, down;
};

/** The largest step in any channel between two neighbouring pixels. */
int step (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}
} // namespace

TEST (PondLeaf, TheLeavesShowNoEdgesOnTheSceneNorASeamBetweenThem)
{
    // Playing loud with the octave up silent (the default program) and with both
    // octaves sounding: at the leaves' outer edges and at the line where they meet,
    // no step between neighbouring pixels exceeds what the scene itself has there.
    SceneArt art;
    PondStage stage (art);
    struct Case { int up, down, glow; };
    const Case cases[] = { { 0, 7, 4 }, { 7, 7, 4 }, { 7, 0, 4 }, { 4, 6, 2 } };
    for (float scale : { 1.0f, 2.0f })
    {
        stage.set (stage.up, 0, 0);
        stage.set (stage.down, 0, 0);
        const auto quiet = harness::render (stage, scale);
        for (const auto& c : cases)
        {
            stage.set (stage.up, c.up, c.glow);
            stage.set (stage.down, c.down, c.glow);
            const auto image = harness::render (stage, scale);
            auto worstAcross = [&] (auto pixelPair) {
                int worst = 0;
                pixelPair ([&] (juce::Point<float> a, juce::Point<float> b) {
                    const int shown = step (harness::pixelAt (image, a, scale), harness::pixelAt (image, b, scale));
                    const int scene = step (harness::pixelAt (quiet, a, scale), harness::pixelAt (quiet, b, scale));
                    worst = juce::jmax (worst, shown - scene);
                });
                return worst;
            };
            const float px = 1.0f / scale;
            // The left and right edges: the last pixel of the scene against the first of a leaf.
            const int sides = worstAcross ([&] (auto visit) {
                for (float y = 300.0f + px / 2; y < 396.0f; y += px)
                {
                    visit ({ 286.0f - px / 2, y }, { 286.0f + px / 2, y });
                    visit ({ 674.0f - px / 2, y }, { 674.0f + px / 2, y });
                }
            });
            // The top and bottom edges, and the middle line where the leaves meet.
            const int rows = worstAcross ([&] (auto visit) {
                for (float x = 286.0f + px / 2; x < 674.0f; x += px)
                {
                    visit ({ x, 300.0f - px / 2 }, { x, 300.0f + px / 2 });
                    visit ({ x, 396.0f - px / 2 }, { x, 396.0f + px / 2 });
                }
            });
            // At the middle line the step may be as large as the steps just above and
            // below it (rings and reeds run through), but no larger.
            // The still scene's own steps there are not the leaves' doing.
            int seam = 0;
            for (float x = 286.0f + px / 2; x < 674.0f; x += px)
            {
                auto excess = [&] (const juce::Image& picture) {
                    auto at = [&] (float y) { return harness::pixelAt (picture, { x, y }, scale); };
                    const int across = step (at (352.0f - px / 2), at (352.0f + px / 2));
                    const int beside = juce::jmax (step (at (352.0f - 1.5f * px), at (352.0f - px / 2)),
                                                   step (at (352.0f + px / 2), at (352.0f + 1.5f * px)));
                    return across - beside;
                };
                seam = juce::jmax (seam, excess (image) - juce::jmax (0, excess (quiet)));
            }
            const auto name = juce::String (scale) + "x up " + juce::String (c.up) + " down " + juce::String (c.down);
            EXPECT_LE (sides, 6) << name;
            EXPECT_LE (rows, 6) << name;
            EXPECT_LE (seam, 6) << name;
        }
    }
}

TEST (PondLeaf, ReedsKeepTheirContrastUnderTheGlow)
{
    // The reeds at the pond's ends are dark blades on the lit water: with the glow at
    // full strength and the rings out, their pixels stay as dark as in the still scene.
    SceneArt art;
    PondStage stage (art);
    stage.set (stage.up, 0, 0);
    stage.set (stage.down, 0, 0);
    const auto quiet = harness::render (stage, 2.0f);
    stage.set (stage.up, 7, 4);
    stage.set (stage.down, 7, 4);
    const auto loud = harness::render (stage, 2.0f);

    // Reed pixels: the darkest of the still scene inside the leaves' outer columns,
    // above their foot (which stands in the mist, where the glow closes over it).
    int reeds = 0, lifted = 0;
    for (float x = 286.25f; x < 674.0f; x += 0.5f)
    {
        if (x > 330.0f && x < 620.0f)
            continue;
        for (float y = 300.25f; y < 350.0f; y += 0.5f)
        {
            const auto still = harness::pixelAt (quiet, { x, y }, 2.0f);
            if (still.getPerceivedBrightness() > 0.035f)
                continue;
            ++reeds;
            const auto lit = harness::pixelAt (loud, { x, y }, 2.0f);
            if (lit.getPerceivedBrightness() - still.getPerceivedBrightness() > 0.04f)
                ++lifted;
        }
    }
    ASSERT_GT (reeds, 200);
    EXPECT_LT (lifted, reeds / 20) << lifted << " of " << reeds << " reed pixels lifted by the glow";
}
