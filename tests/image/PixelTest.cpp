/*
 * Checks that red, green and blue sit in bits 16–23, 8–15 and 0–7 of a Pixel, and that MakePixel
 * rebuilds the same value.
 */
#include <gtest/gtest.h>
#include "Pixel.h"

TEST(Pixel, ChannelsFollowQRgbLayout)
{
    struct { Pixel p; int r, g, b; } cases[] = {
        {0x00000000u, 0, 0, 0}, {0x00FF0000u, 255, 0, 0}, {0x0000FF00u, 0, 255, 0},
        {0x000000FFu, 0, 0, 255}, {0x00123456u, 0x12, 0x34, 0x56},
    };
    for (auto& c : cases) {
        EXPECT_EQ(PixelRed(c.p), c.r);
        EXPECT_EQ(PixelGreen(c.p), c.g);
        EXPECT_EQ(PixelBlue(c.p), c.b);
        EXPECT_EQ(MakePixel(c.r, c.g, c.b), c.p);
    }
}
