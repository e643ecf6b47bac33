// Red-eye reduction: which pixels count as red, how they are recoloured, the
// shape of the eye mask, the reported region, the safety mask, and odd inputs.
#include "ColorCalculation.h"
#include "PaintTestSupport.h"
#include "Pixel.h"
#include "PixelBuffer.h"
#include "RedEyeReduction.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// Every check of "changed" compares against this colour, so the test images are filled with it and
// any pixel that differs counts as corrected.
const Pixel PureRed = MakePixel(255, 0, 0);

// Passing safety adds a safety mask to the buffer, but it protects nothing until
// SetSafetyMaskActive(true), as the protected-pixel test shows.
std::unique_ptr<PixelBuffer> Filled(int width, int height, Pixel colour, bool safety = false)
{
    auto image = std::make_unique<PixelBuffer>(width, height, 32, false, safety, false);
    image->Clean(colour);
    return image;
}

// Takes inclusive corner coordinates through SetXYXY instead of a start and a size. For example,
// Box(1, 1, 5, 5) is the eye box with centre (3, 3) and radii 2.
RectRegion Box(int x1, int y1, int x2, int y2)
{
    RectRegion box;
    box.SetXYXY(x1, y1, x2, y2);
    return box;
}

// Runs one reduction over the given eye boxes; returns the reported region.
RectRegion Reduce(PixelBuffer* image, std::vector<RectRegion> eyes, int factor = 1)
{
    RedEyeReduction reduction;
    reduction.SetImage(image);
    reduction.SetEyeRegions(std::move(eyes));
    reduction.SetDarkeningFactor(factor);
    // Starting from a non-empty region means an empty result proves Reduce reset it, rather than
    // simply leaving it untouched.
    RectRegion changed(0, 0, 9, 9); // must be overwritten
    reduction.Reduce(changed);
    return changed;
}

// Pixels that are no longer red.
std::set<std::pair<int, int>> ChangedPixels(PixelBuffer* image)
{
    // The images passed in start as PureRed, so this set holds exactly the pixels the reduction
    // recoloured.
    std::set<std::pair<int, int>> changed;
    for (int y = 0; y < image->GetHeight(); y++)
        for (int x = 0; x < image->GetWidth(); x++)
            if (image->Get(x, y) != PureRed)
                changed.insert({x, y});
    return changed;
}

// Both ends are inclusive, so Rect(1, 2, 5, 4) holds 5 x 3 = 15 pixels.
std::set<std::pair<int, int>> Rect(int x1, int y1, int x2, int y2)
{
    std::set<std::pair<int, int>> pixels;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            pixels.insert({x, y});
    return pixels;
}

TEST(RedEyeReductionTest, PureRedGetsDarkerLightnessAndSaturation20)
{
    // (255,0,0) is H 0, L 50, S 100; darkened lightness (120-100)*50/100 = 10.
    struct Case {
        int factor;
        Pixel expected;
    };
    // Every expected colour keeps hue 0 and saturation 20. Only the lightness mixes the darkened
    // 10 with the original 50, weighted by the factor.
    const Case cases[] = {
        {0, MakePixel(153, 102, 102)}, // L 50, S 20
        {1, MakePixel(91, 61, 61)},    // L (10+50)/2 = 30
        {5, MakePixel(48, 32, 32)},    // L (5*10+50)/6 = 16
        {-1, MakePixel(153, 102, 102)}, // out of the panel's range: taken as 0
        {9, MakePixel(48, 32, 32)},     // taken as 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        auto image = Filled(3, 3, PureRed);
        RedEyeReduction reduction;
        reduction.SetImage(image.get());
        reduction.SetDarkeningFactor(c.factor);
        // CheckPoint reports 1 for a red pixel and recolours it in place. The unchanged corner
        // pixel shows that only the queried pixel is touched.
        EXPECT_EQ(reduction.CheckPoint(1, 1), 1);
        EXPECT_EQ(image->Get(1, 1), c.expected);
        EXPECT_EQ(image->Get(0, 0), PureRed);
    }
}

TEST(RedEyeReductionTest, OnlyReddishSaturatedPixelsAreRed)
{
    struct Case {
        Pixel colour;
        int red;
    };
    // Each pair straddles one bound by a single unit. Hue 29 and 331 pass while 30 and 330 fail,
    // and saturation 31 passes while 30 fails.
    const Case cases[] = {
        {MakePixel(255, 124, 0), 1},   // hue 29
        {MakePixel(255, 128, 0), 0},   // hue 30
        {MakePixel(255, 0, 120), 1},   // hue 331
        {MakePixel(255, 0, 124), 0},   // hue 330
        {MakePixel(245, 236, 236), 1}, // saturation 31
        {MakePixel(248, 242, 242), 0}, // saturation 30
        {MakePixel(128, 128, 128), 0}, // grey
        {MakePixel(0, 0, 0), 0},
        {MakePixel(255, 255, 255), 0},
        {MakePixel(0, 255, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        auto image = Filled(1, 1, c.colour);
        RedEyeReduction reduction;
        reduction.SetImage(image.get());
        // A factor of 2 darkens for certain, which is what the EXPECT_LT on lightness relies on.
        reduction.SetDarkeningFactor(2);
        EXPECT_EQ(reduction.CheckPoint(0, 0), c.red);
        if (c.red) {
            int h0, l0, s0, h, l, s;
            ColorCalculation::PixelToHLS(c.colour, h0, l0, s0);
            ColorCalculation::PixelToHLS(image->Get(0, 0), h, l, s);
            // Maps the hue difference into -180..179 so hues on either side of 0 compare as close.
            // For example, h = 1 and h0 = 359 give (1 - 359 + 540) % 360 - 180 = 2.
            EXPECT_NEAR((h - h0 + 540) % 360 - 180, 0, 3); // hue kept, up to 8-bit rounding
            EXPECT_NEAR(s, 20, 2);
            EXPECT_LT(l, l0);
        } else {
            EXPECT_EQ(image->Get(0, 0), c.colour);
        }
    }
}

TEST(RedEyeReductionTest, CorrectsTheFilledEllipseOfEachEyeBox)
{
    // Box (1,1)-(5,5): centre (3,3), radii 2. The filled ellipse covers rows
    // 2..4 from column 1 to 5; rows 1 and 5 have a zero-width run.
    const auto eye = Rect(1, 2, 5, 4);
    struct Case {
        const char* name;
        std::vector<RectRegion> eyes;
        std::set<std::pair<int, int>> pixels;
    };
    std::set<std::pair<int, int>> cornerEye = {{0, 0}, {1, 0}};
    // Each case expects the same ellipse or clips it, which checks that a box end past the centre,
    // a duplicate box and an off-image centre add nothing.
    const Case cases[] = {
        {"one eye", {Box(1, 1, 5, 5)}, eye},
        {"end truncated to the centre", {Box(1, 1, 6, 6)}, eye},
        {"overlapping eyes correct once", {Box(1, 1, 5, 5), Box(1, 1, 5, 5)}, eye},
        // Centre (-1,-1), radii 2: only row 0, columns 0 and 1, lie inside.
        {"partly outside", {Box(-3, -3, 1, 1)}, cornerEye},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Filled(8, 8, PureRed);
        // Uses the default factor 1, so each corrected pixel must equal the factor-1 colour (91,
        // 61, 61) from the first test.
        RectRegion changed = Reduce(image.get(), c.eyes);
        EXPECT_EQ(ChangedPixels(image.get()), c.pixels);
        for (const auto& [x, y] : c.pixels)
            EXPECT_EQ(image->Get(x, y), MakePixel(91, 61, 61));
        // A std::set of pairs orders by x and then y, so its first and last elements are the
        // top-left and bottom-right corners of these rectangular shapes: (1, 2) and (5, 4) for the
        // eye.
        ExpectRegion(changed, c.pixels.begin()->first, c.pixels.begin()->second, c.pixels.rbegin()->first,
                     c.pixels.rbegin()->second);
    }
}

TEST(RedEyeReductionTest, RegionBoundsOnlyTheRedPixelsCorrected)
{
    // Grey image with two red pixels inside a large eye and one outside it.
    auto image = Filled(10, 10, MakePixel(90, 90, 90));
    image->SetRaw(3, 4, PureRed);
    image->SetRaw(6, 5, PureRed);
    // (9, 9) lies outside the ellipse of Box(0, 0, 8, 8), and the grey 90 pixels are unsaturated,
    // so only the two inner red pixels are corrected.
    image->SetRaw(9, 9, PureRed);
    RectRegion changed = Reduce(image.get(), {Box(0, 0, 8, 8)});
    // The region bounds just the red pixels found, not the whole eye box.
    ExpectRegion(changed, 3, 4, 6, 5);
    EXPECT_EQ(image->Get(3, 4), MakePixel(91, 61, 61));
    EXPECT_EQ(image->Get(6, 5), MakePixel(91, 61, 61));
    EXPECT_EQ(image->Get(9, 9), PureRed);
    EXPECT_EQ(image->Get(4, 4), MakePixel(90, 90, 90));
}

TEST(RedEyeReductionTest, ProtectedRedPixelKeepsColourButCountsAsCorrected)
{
    // The blue background is not red, so only the two pixels set below can be corrected.
    auto image = Filled(8, 8, MakePixel(0, 0, 200), true);
    image->SetRaw(3, 3, PureRed);
    image->SetRaw(2, 3, PureRed);
    // Protects (3, 3) only, leaving its red neighbour (2, 3) free to change.
    image->GetSafetyMask()->SetRaw(3, 3, 1);
    image->SetSafetyMaskActive(true);
    RectRegion changed = Reduce(image.get(), {Box(1, 1, 5, 5)});
    EXPECT_EQ(image->Get(3, 3), PureRed);
    EXPECT_EQ(image->Get(2, 3), MakePixel(91, 61, 61));
    // The protected pixel still extends the region, so the region reaches column 3 even though
    // that pixel kept its colour.
    ExpectRegion(changed, 2, 3, 3, 3);

    // An inactive safety mask protects nothing.
    image->SetRaw(2, 3, PureRed);
    image->SetSafetyMaskActive(false);
    Reduce(image.get(), {Box(1, 1, 5, 5)});
    // With the mask inactive, the pixel protected before is now recoloured.
    EXPECT_EQ(image->Get(3, 3), MakePixel(91, 61, 61));
}

TEST(RedEyeReductionTest, NothingToCorrectLeavesImageAndRegionAlone)
{
    struct Case {
        const char* name;
        std::vector<RectRegion> eyes;
    };
    // Every case yields no ellipse pixel inside the image: a box with no boxes at all, a radius of
    // 0 on one axis, an empty box, or a box lying entirely beside or far away from the 8 x 8
    // image.
    const Case cases[] = {
        {"no eyes", {}},
        {"single column", {Box(3, 1, 3, 6)}},
        {"single row", {Box(1, 3, 6, 3)}},
        {"two columns: radius 0", {Box(3, 1, 4, 6)}},
        {"empty box", {RectRegion()}},
        {"beside the image", {Box(10, 10, 20, 20)}},
        {"far outside", {Box(-2000000000, -2000000000, -1000000000, -1000000000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Filled(8, 8, PureRed);
        RectRegion changed = Reduce(image.get(), c.eyes);
        EXPECT_TRUE(changed.IsEmpty());
        EXPECT_TRUE(ChangedPixels(image.get()).empty());
    }
}

TEST(RedEyeReductionTest, OddImagesAreLeftAloneWithoutCrashing)
{
    // A null image, a 0 x 0 image and an 8-bit image each leave the region empty.
    RectRegion changed = Reduce(nullptr, {Box(0, 0, 4, 4)});
    EXPECT_TRUE(changed.IsEmpty());

    auto empty = std::make_unique<PixelBuffer>(0, 0, 32, false, false, false);
    changed = Reduce(empty.get(), {Box(0, 0, 4, 4)});
    EXPECT_TRUE(changed.IsEmpty());

    // Grey levels have no hue to keep.
    auto grey = std::make_unique<PixelBuffer>(6, 6, 8, false, false, false);
    grey->Clean(200);
    changed = Reduce(grey.get(), {Box(0, 0, 4, 4)});
    EXPECT_TRUE(changed.IsEmpty());
    EXPECT_EQ(grey->Get(2, 2), 200u);

    RedEyeReduction reduction;
    // With no image set, CheckPoint reports 0 rather than touching anything, and likewise for the
    // off-image point (-1, 5) below.
    EXPECT_EQ(reduction.CheckPoint(0, 0), 0);
    auto image = Filled(2, 2, PureRed);
    reduction.SetImage(image.get());
    EXPECT_EQ(reduction.CheckPoint(-1, 5), 0);
}

TEST(RedEyeReductionTest, EyeMaskMarksTheEllipsesAndIsRemadeEachRun)
{
    // A pure-blue image has nothing to correct, yet Reduce still builds the eye mask, which lets
    // the mask be checked on its own.
    auto image = Filled(8, 8, MakePixel(0, 0, 255));
    RedEyeReduction reduction;
    reduction.SetImage(image.get());
    // No mask exists until the first Reduce.
    EXPECT_EQ(reduction.GetEyeMask(), nullptr);
    reduction.SetEyeRegions({Box(1, 1, 5, 5)});
    RectRegion changed;
    reduction.Reduce(changed);
    EXPECT_TRUE(changed.IsEmpty()); // nothing red
    PixelBuffer* mask = reduction.GetEyeMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetDepth(), 1);
    std::set<std::pair<int, int>> marked;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            if (mask->Get(x, y))
                marked.insert({x, y});
    // The mask marks the same filled ellipse that the correction test expects, rows 2..4 across
    // columns 1..5.
    EXPECT_EQ(marked, Rect(1, 2, 5, 4));

    // Only ellipses with a radius of 0: a fresh, empty mask.
    reduction.SetEyeRegions({Box(3, 0, 3, 7)});
    reduction.Reduce(changed);
    mask = reduction.GetEyeMask();
    ASSERT_NE(mask, nullptr);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(mask->Get(x, y), 0u);
}

} // namespace
