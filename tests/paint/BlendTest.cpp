#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Blend.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"

namespace {

constexpr Pixel Black = 0x000000, White = 0xFFFFFF, Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;
constexpr Pixel Old = 0x102030;

std::unique_ptr<PixelBuffer> ImageWithMasks(int width, int height, Pixel fill, bool selection = false,
                                       bool safety = false)
{
    auto image = std::make_unique<PixelBuffer>(width, height, 32, selection, safety, false);
    image->Clean(fill);
    return image;
}

struct Run
{
    bool smooth = false;
    bool onlyInSelection = false;
    bool transparency = false;
    int percent = 50;
};

RectRegion DoBlend(PixelBuffer* image, std::vector<BlendPoint> points, Run run)
{
    Blend blend;
    blend.SetPixelBuffer(image);
    blend.SetBlendPointList(points.data(), int(points.size()));
    blend.SetSmooth(run.smooth);
    blend.SetOnlyInSelectionMask(run.onlyInSelection);
    blend.SetTransparency(run.transparency, run.percent);
    blend.DoBlend();
    return blend.GetChangedRegion();
}

struct PixelCase
{
    int x, y;
    Pixel expected;
};

void ExpectPixels(PixelBuffer* image, std::initializer_list<PixelCase> cases)
{
    for (PixelCase c : cases)
        EXPECT_EQ(image->Get(c.x, c.y), c.expected) << "at " << c.x << "," << c.y;
}

TEST(Blend, TwoPointsGiveAGradientAlongTheirLine)
{
    // Black at x 10, white at x 90: 25 % of the way is x 30, half way x 50.
    const struct
    {
        bool smooth;
        Pixel quarter, half;
    } cases[] = {
        {false, 0x404040, 0x808080}, // (255 * 25 + 50) / 100 = 64, (255 * 50 + 50) / 100 = 128
        {true, 0x262626, 0x808080},  // h(0.25) = 0.15625 gives 15 %: 38; h(0.5) = 0.5
    };
    for (auto c : cases) {
        auto image = ImageWithMasks(101, 3, Old);
        RectRegion region = DoBlend(image.get(), {{10, 1, Black}, {90, 1, White}}, {c.smooth});
        ExpectRegion(region, 0, 0, 100, 2);
        ExpectPixels(image.get(), {{0, 0, Black}, {10, 2, Black}, {90, 0, White}, {100, 1, White},
                                   {30, 0, c.quarter}, {30, 2, c.quarter}, {50, 1, c.half}});
    }
}

TEST(Blend, TwoPointsOnlyInSelectionUseTheMaskWhetherActiveOrNot)
{
    auto image = ImageWithMasks(20, 4, Old);
    RectRegion region = DoBlend(image.get(), {{0, 0, Red}, {19, 0, Blue}}, {false, true});
    ExpectRegion(region, 0, 0, 19, 3);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(image->Get(x, y), Old);

    for (bool active : {false, true}) {
        auto masked = ImageWithMasks(20, 4, Old, true);
        masked->SetSelectionMaskActive(active);
        masked->GetSelectionMask()->SetRaw(2, 1, 1);
        DoBlend(masked.get(), {{5, 0, Red}, {19, 0, Blue}}, {false, true});
        ExpectPixels(masked.get(), {{2, 1, Red}, {1, 1, Old}, {2, 0, Old}, {19, 3, Old}});
    }
}

TEST(Blend, TransparencyMixesWithTheOldColourAndSafetyIsHonoured)
{
    auto image = ImageWithMasks(30, 2, Old, false, true);
    image->GetSafetyMask()->SetRaw(3, 0, 1);
    image->SetSafetyMaskActive(true);
    RectRegion region = DoBlend(image.get(), {{10, 0, White}, {20, 0, Black}}, {false, false, true, 50});
    ExpectRegion(region, 0, 0, 29, 1);
    // Percent 50: (old + new + 1) / 2 per channel.
    Pixel mixedWhite = (((0x10 + 255 + 1) / 2) << 16) | (((0x20 + 255 + 1) / 2) << 8) | ((0x30 + 255 + 1) / 2);
    Pixel mixedBlack = (((0x10 + 1) / 2) << 16) | (((0x20 + 1) / 2) << 8) | ((0x30 + 1) / 2);
    ExpectPixels(image.get(), {{0, 0, mixedWhite}, {3, 1, mixedWhite}, {29, 0, mixedBlack}, {3, 0, Old}});

    // With three points too, a protected pixel keeps its colour yet is counted as written.
    auto three = ImageWithMasks(10, 10, Old, false, true);
    three->GetSafetyMask()->SetRaw(9, 9, 1);
    three->SetSafetyMaskActive(true);
    RectRegion threeRegion = DoBlend(three.get(), {{0, 0, Red}, {9, 0, Red}, {0, 9, Red}}, {});
    ExpectRegion(threeRegion, 0, 0, 9, 9);
    ExpectPixels(three.get(), {{9, 9, Old}, {0, 0, Red}, {9, 8, Red}});
}

TEST(Blend, ThreePointsInterpolateInsideAndContinueTheEdgesOutside)
{
    auto image = ImageWithMasks(41, 41, Old);
    DoBlend(image.get(), {{0, 0, Red}, {40, 0, Green}, {0, 40, Blue}}, {});
    ExpectPixels(image.get(), {
                                  {0, 0, Red},
                                  {40, 0, Green},
                                  {0, 40, Blue},
                                  {20, 0, 0x7F7F00},  // on the edge red-green: half of each, truncated
                                  {0, 20, 0x7F007F},  // on the edge red-blue
                                  {20, 20, 0x007F7F}, // on the edge green-blue
                                  {10, 10, 0x7F3F3F}, // half red, half the green-blue middle
                                  {40, 40, 0x008080}, // beyond the green-blue edge, at its middle
                                  {40, 20, 0x00BF40}, // beyond it, a quarter of the way to blue
                              });
}

TEST(Blend, PointsOnOneLineUseTheOutsideRule)
{
    for (bool four : {true, false}) {
        auto image = ImageWithMasks(31, 11, Old);
        std::vector<BlendPoint> points = {{0, 5, Red}, {10, 5, Green}, {20, 5, Blue}};
        if (four)
            points.push_back({30, 5, White});
        DoBlend(image.get(), points, {});
        // Above and on the first edge: its middle colour.
        ExpectPixels(image.get(), {{5, 0, 0x808000}, {5, 5, 0x808000}, {15, 0, 0x008080}});
        if (four) // below: the closing edge from the last point back to the first, 83 % red
            ExpectPixels(image.get(), {{5, 10, 0xFF2B2B}});
    }
}

TEST(Blend, OnlyInSelectionWithThreePointsReportsTheWrittenBox)
{
    for (bool smooth : {false, true}) {
        auto image = ImageWithMasks(40, 30, Old, true);
        for (int y = 3; y <= 4; y++)
            for (int x = 5; x <= 9; x++)
                image->GetSelectionMask()->SetRaw(x, y, 1);
        image->GetSelectionMask()->SetRaw(20, 12, 1);
        RectRegion region =
            DoBlend(image.get(), {{0, 0, Black}, {39, 0, Black}, {0, 29, Black}, {39, 29, Black}}, {smooth, true});
        ExpectRegion(region, 5, 3, 20, 12);
        ExpectPixels(image.get(), {{5, 3, Black}, {9, 4, Black}, {20, 12, Black}, {4, 3, Old}, {10, 4, Old},
                                   {0, 0, Old}, {21, 12, Old}});
    }
}

TEST(Blend, SmoothingFillsEveryPixelOfImagesTheSamplesDoNotReach)
{
    // Widths and heights that are multiples of 18 from 342 on get fewer
    // spline samples than pixels; black points over white show a gap.
    const struct
    {
        int width, height;
    } sizes[] = {{360, 20}, {20, 360}, {342, 342}, {7, 5}, {1, 1}};
    for (auto s : sizes) {
        auto image = ImageWithMasks(s.width, s.height, White);
        RectRegion region = DoBlend(image.get(), {{0, 0, Black}, {s.width, 0, Black}, {0, s.height, Black}},
                                    {true});
        ExpectRegion(region, 0, 0, s.width - 1, s.height - 1);
        int white = 0;
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++)
                white += image->Get(x, y) != Black;
        EXPECT_EQ(white, 0) << s.width << " x " << s.height;
    }
}

TEST(Blend, SmoothingStartsAtTheCornerSample)
{
    auto image = ImageWithMasks(60, 40, Old);
    DoBlend(image.get(), {{0, 0, Red}, {59, 0, Green}, {0, 39, Blue}}, {true});
    EXPECT_EQ(image->Get(0, 0), Red);
    // Every pixel is written with a colour of the blend's own channels.
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 60; x++)
            ASSERT_NE(image->Get(x, y), Old) << x << "," << y;
}

TEST(Blend, OddInputsWriteNothingOrStayDefined)
{
    auto image = ImageWithMasks(12, 12, Old);
    for (int count : {0, 1}) {
        std::vector<BlendPoint> points = {{3, 3, Red}};
        points.resize(size_t(count));
        EXPECT_TRUE(DoBlend(image.get(), points, {}).IsEmpty());
    }
    EXPECT_TRUE(DoBlend(nullptr, {{0, 0, Red}, {5, 5, Blue}, {0, 5, Green}}, {}).IsEmpty());
    auto grey = std::make_unique<PixelBuffer>(12, 12, 8, false, false, false);
    EXPECT_TRUE(DoBlend(grey.get(), {{0, 0, Red}, {5, 5, Blue}, {0, 5, Green}}, {}).IsEmpty());
    ExpectPixels(image.get(), {{0, 0, Old}, {11, 11, Old}});

    // Two points at one place: no direction, the first colour everywhere.
    for (bool smooth : {false, true}) {
        DoBlend(image.get(), {{4, 4, Red}, {4, 4, Blue}}, {smooth});
        ExpectPixels(image.get(), {{0, 0, Red}, {4, 4, Red}, {11, 11, Red}});
    }

    // Duplicates among three: the flat triangles are passed by, the nearest
    // hull point decides at the far corner.
    DoBlend(image.get(), {{0, 0, Red}, {0, 0, Blue}, {11, 11, Green}}, {});
    ExpectPixels(image.get(), {{11, 11, Green}, {0, 0, Red}});

    // Points outside the image, with and without smoothing.
    for (bool smooth : {false, true}) {
        auto outside = ImageWithMasks(16, 16, Old);
        RectRegion region =
            DoBlend(outside.get(), {{-100, -100, Black}, {300, -50, Black}, {0, 400, Black}, {-40, 8, Black}},
                    {smooth});
        ExpectRegion(region, 0, 0, 15, 15);
        ExpectPixels(outside.get(), {{0, 0, Black}, {15, 15, Black}, {7, 3, Black}});
    }
    // Far away and at the ends of the int range.
    for (bool smooth : {false, true}) {
        auto far = ImageWithMasks(16, 16, Old);
        RectRegion region = DoBlend(
            far.get(), {{-2000000000, -2000000000, Black}, {2000000000, -1999999999, Black}, {3, 2000000000, Black}},
            {smooth});
        ExpectRegion(region, 0, 0, 15, 15);
        ExpectPixels(far.get(), {{0, 0, Black}, {15, 15, Black}});
    }
}

TEST(Blend, VeryWideImageIsSmoothedWithoutAWholeImageMatrix)
{
    // At five doubles a pixel the largest side would need a matrix of
    // several megabytes a row; the surface is streamed column by column.
    auto image = ImageWithMasks(PixelBuffer::MaxSide, 2, White);
    RectRegion region = DoBlend(image.get(),
                                {{0, 0, Black}, {PixelBuffer::MaxSide - 1, 0, Black}, {0, 1, Black}}, {true});
    ExpectRegion(region, 0, 0, PixelBuffer::MaxSide - 1, 1);
    ExpectPixels(image.get(), {{0, 0, Black}, {PixelBuffer::MaxSide - 1, 1, Black}, {30000, 1, Black}});
}

} // namespace

// A blend limited to the selection has work only where a pixel is selected;
// the last pixel is the one a scan that stops early would miss.
TEST(Blend, HasSelectedPixelLooksAtTheWholeMask)
{
    EXPECT_FALSE(Blend::HasSelectedPixel(ImageWithMasks(4, 3, Old).get()));
    auto image = ImageWithMasks(4, 3, Old, true);
    image->GetSelectionMask()->Clean(0);
    EXPECT_FALSE(Blend::HasSelectedPixel(image.get()));
    image->GetSelectionMask()->SetRaw(3, 2, 1);
    EXPECT_TRUE(Blend::HasSelectedPixel(image.get()));
}
