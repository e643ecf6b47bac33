// The colour picker's pictures painted without a window: the wheel at half
// lightness and the lightness strip, on sizes the panel never uses.
#include "ColorPickerPictures.h"
#include "Pixel.h"
#include "PixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<PixelBuffer> Blank(int width, int height)
{
    auto image = std::make_unique<PixelBuffer>(width, height, 32, false, false, false);
    image->Clean(0x123456);
    return image;
}

Pixel At(const PixelBuffer& image, int x, int y) { return image.Get(x, y) & 0xFFFFFF; }

} // namespace

TEST(ColorPickerPicturesTest, WheelHasHalfLightnessEverywhereAndTheHuesAtItsRim)
{
    // Radius 0: one pixel, at the centre, without saturation.
    auto dot = Blank(1, 1);
    ColorPickerPictures::PaintHueWheel(dot.get(), 0);
    EXPECT_EQ(At(*dot, 0, 0), 0x7F7F7Fu);

    auto wheel = Blank(9, 9);
    ColorPickerPictures::PaintHueWheel(wheel.get(), 4);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Lightness 50: the largest and the smallest channel add up to
            // one full channel, less the truncation of each.
            const Pixel p = At(*wheel, x, y);
            const int high = std::max({PixelRed(p), PixelGreen(p), PixelBlue(p)});
            const int low = std::min({PixelRed(p), PixelGreen(p), PixelBlue(p)});
            EXPECT_NEAR(high + low, 254, 1) << x << "," << y;
        }
    // Worked by hand as on the panel's wheel: hue 0 above, 90 left, 180
    // below, 270 right, all fully saturated at the rim; grey in the centre.
    const struct
    {
        int x, y;
        Pixel colour;
    } rim[] = {{4, 0, 0xFF0000}, {0, 4, 0x7FFF00}, {4, 8, 0x00FFFF}, {8, 4, 0x7F00FF}, {4, 4, 0x7F7F7F}};
    for (const auto& c : rim)
        EXPECT_EQ(At(*wheel, c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST(ColorPickerPicturesTest, StripRunsFromBlackToWhiteTwoRowsAStepAsFarAsItReaches)
{
    auto strip = Blank(3, 202);
    ColorPickerPictures::PaintLightnessStrip(strip.get(), 0, 100);
    for (int row = 0; row < 202; ++row)
        for (int x = 1; x < 3; ++x)
            ASSERT_EQ(At(*strip, x, row), At(*strip, 0, row)) << row;
    for (int row = 0; row < 202; row += 2)
        EXPECT_EQ(At(*strip, 0, row), At(*strip, 0, row + 1)) << row;
    EXPECT_EQ(At(*strip, 0, 0), 0x000000u);
    EXPECT_EQ(At(*strip, 0, 100), 0xFF0000u); // lightness 50, full red
    EXPECT_EQ(At(*strip, 0, 201), 0xFFFFFFu);

    // A shorter strip ends where it ends: its rows keep their steps, and
    // nothing is written below (the sanitizer watches the rest).
    auto shortStrip = Blank(2, 7);
    ColorPickerPictures::PaintLightnessStrip(shortStrip.get(), 0, 100);
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(At(*shortStrip, 1, row), At(*strip, 0, row)) << row;
}
