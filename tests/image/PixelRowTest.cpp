// The fast row conversions against their plain twins, on every short width
// (where the last pixels leave the fast loop) and on random pixels.
#include "PixelRow.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(PixelRowTest, FastConversionsMatchThePlainOnes)
{
    std::mt19937 random(12345);
    for (int count = 0; count <= 70; count++) {
        std::vector<Pixel> pixels(count);
        for (Pixel& p : pixels)
            p = random() & 0xFFFFFF;
        // One guard byte after the row shows nothing is written past it.
        std::vector<unsigned char> fast(3 * count + 1, 0xA5), plain(3 * count + 1, 0xA5);
        PixelRow::ToRgb(pixels.data(), fast.data(), count);
        PixelRow::ToRgbPlain(pixels.data(), plain.data(), count);
        ASSERT_EQ(fast, plain) << count;
        ASSERT_EQ(fast.back(), 0xA5);

        std::vector<Pixel> back(count + 1, 0xDEADBEEF), backPlain(count + 1, 0xDEADBEEF);
        PixelRow::FromRgb(fast.data(), back.data(), count);
        PixelRow::FromRgbPlain(fast.data(), backPlain.data(), count);
        ASSERT_EQ(back, backPlain) << count;
        back.pop_back();
        ASSERT_EQ(back, pixels) << count;
    }
    const unsigned char bgr[6] = {1, 2, 3, 4, 5, 6}, grey[2] = {0x12, 0xFF};
    Pixel out[2];
    PixelRow::FromBgr(bgr, out, 2);
    EXPECT_EQ(out[0], 0x030201u);
    EXPECT_EQ(out[1], 0x060504u);
    PixelRow::FromGrey(grey, out, 2);
    EXPECT_EQ(out[0], 0x121212u);
    EXPECT_EQ(out[1], 0xFFFFFFu);
}
