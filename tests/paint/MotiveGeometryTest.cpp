// The sizes of motives as typed and shown, the boxes documents may give
// them, and the free-hand cut.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "MotiveGeometry.h"
#include "PMemVector.h"
#include "PixelBuffer.h"
#include "PixelCoordinate.h"
#include "RectRegion.h"

namespace {

Pixel Pattern(int x, int y) { return (Pixel)((x * 23 + 1) << 16 | (y * 29 + 2) << 8 | (x * y + 3)); }

} // namespace

// As atof reads the start of a text, in the C locale.
TEST(MotiveGeometry, LeadingNumberReadsTheStartOfTheText)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        {"2.5", 2.5f}, {"  2.5x", 2.5f}, {"\t7", 7.0f}, {"+3", 3.0f}, {"-1.5", -1.5f}, {"1e3", 1000.0f},
        {"2,5", 2.0f}, {",5", 0.0f},     {"abc", 0.0f}, {"", 0.0f},   {"+", 0.0f},     {"++2", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MotiveGeometry::LeadingNumber(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(MotiveGeometry::LeadingNumber("inf")));
}

// A scale multiplies the picture's side; a size is taken as it is. Nothing
// below one pixel, beyond the largest side or not a positive number.
TEST(MotiveGeometry, TypedSideIsAScaleOrASizeWithinBounds)
{
    const struct
    {
        const char* text;
        int picture;
        bool scale;
        bool taken;
        float side;
    } cases[] = {
        {"2", 20, true, true, 40.0f},       {"0.5", 3, true, true, 1.5f},
        {"0.04", 20, true, false, 0},       {"120", 20, false, true, 120.0f},
        {"65535", 1, false, true, 65535.0f}, {"65536", 1, false, false, 0},
        {"4000", 20, true, false, 0},       {"0.9", 20, false, false, 0},
        {"0", 20, true, false, 0},          {"-3", 20, false, false, 0},
        {"x", 20, true, false, 0},          {"inf", 20, false, false, 0},
        {"nan", 20, true, false, 0},        {"1e30", 20, false, false, 0},
        {"1e-30", 20, true, false, 0},
    };
    for (const auto& c : cases) {
        float side = -1.0f;
        EXPECT_EQ(MotiveGeometry::TypedSide(c.text, c.picture, c.scale, side), c.taken) << c.text;
        EXPECT_EQ(side, c.taken ? c.side : -1.0f) << c.text;
    }
}

TEST(MotiveGeometry, ReasonableBoxesAreFiniteNearAndNotTooLarge)
{
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        RectRegion box;
        bool reasonable;
    } cases[] = {
        {RectRegion(0.0f, 0.0f, 10.0f, 10.0f), true},
        {RectRegion(-131070.0f, 5.0f, 65535.0f, 1.0f), true},
        {RectRegion(-131071.0f, 5.0f, 10.0f, 1.0f), false},
        {RectRegion(5.0f, 131000.0f, 10.0f, 100.0f), false},
        {RectRegion(0.0f, 0.0f, 65536.0f, 1.0f), false},
        {RectRegion(0.0f, 0.0f, 1.0f, 65536.0f), false},
        {RectRegion(0.0f, 0.0f, 0.0f, 10.0f), false},
        {RectRegion(nan, 0.0f, 10.0f, 10.0f), false},
        {RectRegion(0.0f, 0.0f, inf, 10.0f), false},
        {RectRegion(), false},
    };
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(MotiveGeometry::IsReasonableBox(c.box), c.reasonable) << "case " << i++;
}

TEST(MotiveGeometry, SizeFieldsShowScalesOrPixels)
{
    const RectRegion box(3, 4, 40, 24);
    const struct
    {
        int w, h;
        bool scale;
        const char *x, *y;
    } cases[] = {
        {20, 16, true, "2.000000", "1.500000"},
        {20, 16, false, "40", "24"},
        {3, 7, true, "13.333333", "3.428571"},
        // A picture without pixels has no scale.
        {0, 16, true, "40", "24"},
        {20, 0, true, "40", "24"},
    };
    for (const auto& c : cases) {
        const MotiveGeometry::SizeTexts texts = MotiveGeometry::SizeFields(box, c.w, c.h, c.scale);
        EXPECT_EQ(texts.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(texts.y, c.y) << c.w << "x" << c.h;
    }
}

// The closed, filled triangle (1,1), (7,1), (1,7) covers the pixels with
// x >= 1, y >= 1 and x + y <= 8: they keep their colour in the cut, the
// rest of its box turns white, and its selection mask is the triangle.
TEST(MotiveGeometry, FreeHandCutTakesTheFigureWithItsBorder)
{
    PixelBuffer image(10, 10, 32, false, false, false);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.Set(x, y, Pattern(x, y));
    PMemVector<PixelCoordinate> points(3);
    for (PixelCoordinate p : {PixelCoordinate{1, 1}, PixelCoordinate{7, 1}, PixelCoordinate{1, 7}})
        points.AddTail(&p);
    RectRegion box;
    std::unique_ptr<PixelBuffer> cut(MotiveGeometry::CutFreeHand(&image, &points, box));
    ASSERT_TRUE(cut);
    EXPECT_EQ(box.GetStartX(), 1);
    EXPECT_EQ(box.GetStartY(), 1);
    ASSERT_EQ(cut->GetWidth(), 7);
    ASSERT_EQ(cut->GetHeight(), 7);
    ASSERT_TRUE(cut->GetSelectionMask());
    for (int y = 1; y <= 7; ++y)
        for (int x = 1; x <= 7; ++x) {
            const bool inside = x + y <= 8;
            EXPECT_EQ(cut->Get(x - 1, y - 1) & 0xFFFFFF, inside ? Pattern(x, y) : 0xFFFFFFu) << x << "," << y;
            EXPECT_EQ(cut->GetSelectionMask()->Get(x - 1, y - 1) != 0, inside) << x << "," << y;
        }

    // Nothing to cut from: no points, no image.
    PMemVector<PixelCoordinate> none(1);
    EXPECT_EQ(MotiveGeometry::CutFreeHand(&image, &none, box), nullptr);
    EXPECT_EQ(MotiveGeometry::CutFreeHand(&image, nullptr, box), nullptr);
    EXPECT_EQ(MotiveGeometry::CutFreeHand(nullptr, &points, box), nullptr);
}
