/*
 * Pins the integer results of ColorCalculation's conversions between RGB and hue, lightness and
 * saturation, and of its two-colour blends, with tables whose expected values are worked out
 * beside them. Each conversion is checked through both the channel form and the Pixel form. The
 * air brush tests reseed the C library's random() to count the numbers a blend draws and to
 * predict which channels step. Colour difference is checked in both orders and against
 * Utilities::PixelDistance.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "ColorCalculation.h"
#include "Utilities.h"

// One row serves both directions. RGB() and HLS() pack three fields into arrays, so that EXPECT_EQ
// compares them at once and prints all three on failure.
struct HLSCase
{
    int r, g, b;
    int hue, lightness, saturation;
    std::array<int, 3> RGB() const { return {r, g, b}; }
    std::array<int, 3> HLS() const { return {hue, lightness, saturation}; }
};

TEST(ColorCalculation, RGBToHLSAtTheHueBoundariesAndForGrey)
{
    // Hue is in whole degrees, and lightness and saturation in whole percent, each truncated. When
    // all channels are equal, saturation and hue are 0.
    const HLSCase cases[] = {
        {255, 0, 0, 0, 50, 100},
        {255, 255, 0, 60, 50, 100},
        {0, 255, 0, 120, 50, 100},
        {0, 255, 255, 180, 50, 100},
        {0, 0, 255, 240, 50, 100},
        {255, 0, 255, 300, 50, 100},
        {255, 0, 4, 359, 50, 100},    // h = 6 - 4/255, 359.06 truncated
        {255, 0, 128, 329, 50, 100},  // 329.88 truncated
        {51, 102, 153, 210, 40, 50},  // blue branch, lightness <= 50
        {0, 51, 102, 210, 20, 100},
        {128, 0, 0, 0, 25, 100},      // 25.098 truncated
        {255, 128, 128, 0, 75, 100},  // saturation over 2 - max - min
        {128, 128, 128, 0, 50, 0},    // grey: 50.196 truncated
        {0, 0, 0, 0, 0, 0},
        {255, 255, 255, 0, 100, 0},
    };
    for (const auto& c : cases) {
        // The -1 start makes an output the call leaves unset fail rather than match a value left
        // from the earlier row. It is reset before the Pixel form for the same reason.
        std::array<int, 3> hls = {-1, -1, -1};
        ColorCalculation::RGBToHLS(c.r, c.g, c.b, hls[0], hls[1], hls[2]);
        EXPECT_EQ(hls, c.HLS()) << c.r << "," << c.g << "," << c.b;
        hls = {-1, -1, -1};
        ColorCalculation::PixelToHLS(MakePixel(c.r, c.g, c.b), hls[0], hls[1], hls[2]);
        EXPECT_EQ(hls, c.HLS()) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(ColorCalculation, HLSToRGBAtTheHueBoundariesAndForGrey)
{
    // Channels come back truncated, so these rows do not reverse the first table: 128,128,128
    // gives lightness 50, and lightness 50 gives back 127.
    const HLSCase cases[] = {
        {255, 0, 0, 0, 50, 100},
        {255, 127, 0, 30, 50, 100},   // g = 0.5 x 255 = 127.5 truncated
        {255, 255, 0, 60, 50, 100},
        {0, 255, 0, 120, 50, 100},
        {0, 255, 255, 180, 50, 100},
        {0, 0, 255, 240, 50, 100},
        {255, 0, 255, 300, 50, 100},
        {255, 0, 4, 359, 50, 100},    // b = 255 / 60 = 4.25 truncated
        {255, 0, 255, -60, 50, 100},  // a negative hue wraps once
        {127, 0, 0, 0, 25, 100},      // m2 = L (1 + S) = 0.5
        {127, 127, 255, 240, 75, 100}, // m2 = L + S - L S = 1, m1 = 0.5
        {127, 127, 127, 0, 50, 0},    // saturation 0: three equal channels
        {127, 127, 127, 200, 50, 0},
        {0, 0, 0, 77, 0, 100},
        {255, 255, 255, 77, 100, 100},
    };
    for (const auto& c : cases) {
        std::array<int, 3> rgb = {-1, -1, -1};
        ColorCalculation::HLSToRGB(c.hue, c.lightness, c.saturation, rgb[0], rgb[1], rgb[2]);
        EXPECT_EQ(rgb, c.RGB()) << c.hue << "," << c.lightness << "," << c.saturation;
        EXPECT_EQ(ColorCalculation::HLSToPixel(c.hue, c.lightness, c.saturation), MakePixel(c.r, c.g, c.b));
    }
}

TEST(ColorCalculation, HueValueWrapsOnceAndFollowsTheFourSections)
{
    // With m1 0.2 and m2 0.8, a hue below 60 rises linearly from m1, 60 to 180 gives m2, 180 to
    // 240 falls back, and the rest gives m1. For 210: 0.2 + 0.6 x 30 / 60 = 0.5. Hues of 390 and
    // -330 wrap to 30.
    struct { double hue, expected; } cases[] = {
        {0, 0.2},   {30, 0.5},  {60, 0.8},  {120, 0.8}, {179, 0.8}, {180, 0.8}, {210, 0.5},
        {240, 0.2}, {359, 0.2}, {360, 0.2}, {390, 0.5}, {-30, 0.2}, {-330, 0.5},
    };
    for (auto& c : cases)
        EXPECT_NEAR(HueValue(0.2, 0.8, c.hue), c.expected, 1e-12) << c.hue;
}

TEST(ColorCalculation, TransparentColorIsTheOldColoursShareRoundedHalfUp)
{
    // The percentage is the first colour's share. For red in the fourth row: (16 x 25 + 240 x 75 +
    // 50) / 100 = 184, which is 0xB8.
    struct { Pixel a, b; int percent; Pixel expected; } cases[] = {
        {0xFFFFFF, 0x000000, 30, 0x4D4D4D}, // (255 x 30 + 50) / 100 = 77
        {0xFFFFFF, 0x000000, 100, 0xFFFFFF},
        {0xFFFFFF, 0x000000, 0, 0x000000},
        {0x102030, 0xF0E0D0, 25, 0xB8B0A8}, // 18450/100, 17650/100, 16850/100
        {0x000000, 0x010101, 50, 0x010101}, // 100 / 100
        {0x010101, 0x000000, 50, 0x010101},
        {0x000000, 0x010101, 51, 0x000000}, // 99 / 100
    };
    for (auto& c : cases)
        EXPECT_EQ(ColorCalculation::TransparentColor(c.a, c.b, c.percent), c.expected)
            << std::hex << c.a << " " << c.b << " " << std::dec << c.percent;
}

TEST(ColorCalculation, AirBrushBlendDrawsNothingWhenEveryChannelMoves)
{
    struct { Pixel a, b; int percent; Pixel expected; } cases[] = {
        {0xFFFFFF, 0x000000, 30, 0x4D4D4D}, // 76.5 + 0.5
        {0x102030, 0xF0E0D0, 25, 0xB8B0A8}, // 184.5, 176.5, 168.5 truncated
        {0x0A0A0A, 0x0B0B0B, 50, 0x0B0B0B}, // 10.5 + 0.5
        {0x123456, 0x123456, 100, 0x123456}, // equal colours never step
        {0x123456, 0x654321, 0, 0x654321},
    };
    for (auto& c : cases) {
        // The generator is seeded, the first number is noted, and it is seeded again, so that the
        // call starts at that number. If random() still returns it afterwards, the blend drew
        // nothing.
        srandom(11);
        long first = random();
        srandom(11);
        EXPECT_EQ(ColorCalculation::TransparentAirBrushColor(c.a, c.b, c.percent), c.expected)
            << std::hex << c.a << " " << c.b << " " << std::dec << c.percent;
        EXPECT_EQ(random(), first) << "no random number may be drawn";
    }
}

TEST(ColorCalculation, AirBrushStepsUnchangedChannelsByOneTowardsTheNewColour)
{
    // Red and blue blend back to the old value (at 60: 10.4 + 0.5 and
    // 9.6 + 0.5) though the new colour differs, so each draws Random(201) and
    // steps when it exceeds the percentage; green is equal in both colours and
    // draws nothing.
    const Pixel a = MakePixel(10, 10, 10);
    const Pixel b = MakePixel(11, 10, 9);
    int stepsRed = 0, stepsBlue = 0;
    for (int seed = 1; seed <= 200; seed++) {
        for (int percent : {60, 100}) {
            srandom(seed);
            // These predict the function's draws in red-then-blue order, each taken as random() %
            // 201. The third value checks that no further draw follows. At 100 percent, both
            // channels blend to exactly 10.
            long drawRed = random() % 201, drawBlue = random() % 201, next = random();
            srandom(seed);
            Pixel result = ColorCalculation::TransparentAirBrushColor(a, b, percent);
            int red = drawRed > percent ? 11 : 10;
            int blue = drawBlue > percent ? 9 : 10;
            EXPECT_EQ(result, MakePixel(red, 10, blue)) << "seed " << seed << " percent " << percent;
            EXPECT_EQ(random(), next) << "exactly two draws";
            stepsRed += red == 11;
            stepsBlue += blue == 9;
        }
    }
    // 200 seeds at two percentages make 400 calls. Counts strictly between 0 and 400 show that
    // both outcomes, stepping and staying, occurred for each channel.
    EXPECT_GT(stepsRed, 0);
    EXPECT_LT(stepsRed, 400);
    EXPECT_GT(stepsBlue, 0);
    EXPECT_LT(stepsBlue, 400);
}

TEST(ColorCalculation, MixColorGivesTheSecondColoursShare)
{
    // The result is the first colour plus factor times the difference, plus 0.5, truncated and
    // limited to 255. At 0.25, green is 63.75 + 0.5, giving 64. At a factor of 2, red is 400.5,
    // limited to 255.
    struct { Pixel a, b; float factor; Pixel expected; } cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 + 0.5
        {0x123456, 0xFEDCBA, 0.0f, 0x123456},
        {0x123456, 0xFFDCBA, 1.0f, 0xFFDCBA},  // 255.5 limited to 255
        {MakePixel(100, 0, 255), MakePixel(200, 255, 0), 0.25f, MakePixel(125, 64, 191)},
        {0x000000, MakePixel(200, 0, 0), 2.0f, MakePixel(255, 0, 0)},
    };
    for (auto& c : cases)
        EXPECT_EQ(ColorCalculation::MixColor(c.a, c.b, c.factor), c.expected) << c.factor;
}

TEST(ColorCalculation, ColorDifferenceIsTheSumOfChannelDistances)
{
    // The first row gives 16 + 16 + 32 = 64. Swapping the arguments must give the same sum.
    struct { Pixel a, b; int expected; } cases[] = {
        {MakePixel(16, 32, 48), MakePixel(32, 16, 16), 64},
        {0x000000, 0xFFFFFF, 765},
        {0xABCDEF, 0xABCDEF, 0},
        {0xFF0000, 0x00FF00, 510},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ColorCalculation::ColorDifferenceRGB(c.a, c.b), c.expected);
        EXPECT_EQ(ColorCalculation::ColorDifferenceRGB(c.b, c.a), c.expected);
        EXPECT_EQ(Utilities::PixelDistance(c.a, c.b), c.expected);
    }
}
