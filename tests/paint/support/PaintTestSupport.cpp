/*
 * Helpers for paint tests: fresh 32-bit images filled with one colour, greys, position tags, a
 * text picture of an image, a pixel count, region corner checks, and a random source whose answers
 * the test sets and whose calls it counts.
 */
#include "PaintTestSupport.h"

#include "PixelBuffer.h"
#include "RectRegion.h"

#include <gtest/gtest.h>

PixelBuffer* MakeImage(int width, int height, Pixel fill)
{
    PixelBuffer* image = new PixelBuffer(width, height, 32, false, false, false);
    image->Clean(fill);
    return image;
}

std::unique_ptr<PixelBuffer> OwnedImage(int width, int height, Pixel fill)
{
    return std::unique_ptr<PixelBuffer>(MakeImage(width, height, fill));
}

Pixel Grey(int level)
{
    return MakePixel(level, level, level);
}

Pixel Tag(int x, int y)
{
    // x + 1 fills the low twelve bits and y + 1 the bits above, so (0, 0) is not 0 and, while x +
    // 1 stays below 4096, each position has its own value: (2, 3) gives (4 << 12) | 3 = 16387.
    return (Pixel)(((y + 1) << 12) | (x + 1));
}

void ExpectRegion(const RectRegion& region, int x1, int y1, int x2, int y2)
{
    ASSERT_FALSE(region.IsEmpty());
    EXPECT_EQ(region.GetStartX(), x1);
    EXPECT_EQ(region.GetStartY(), y1);
    EXPECT_EQ(region.GetEndX(), x2);
    EXPECT_EQ(region.GetEndY(), y2);
}

std::string Picture(PixelBuffer* image, Pixel background, const std::vector<std::pair<char, Pixel>>& legend)
{
    std::string text;
    for (int y = 0; y < image->GetHeight(); y++) {
        for (int x = 0; x < image->GetWidth(); x++) {
            Pixel p = image->Get(x, y);
            // The background test comes first, so a legend colour equal to the background still
            // prints '.', and the first matching legend entry wins.
            char c = p == background ? '.' : '?';
            for (auto& entry : legend)
                if (c == '?' && entry.second == p)
                    c = entry.first;
            text += c;
        }
        text += '\n';
    }
    return text;
}

int CountValue(PixelBuffer* image, unsigned int value)
{
    int n = 0;
    for (int y = 0; y < image->GetHeight(); y++)
        for (int x = 0; x < image->GetWidth(); x++)
            n += image->Get(x, y) == value;
    return n;
}

int ScriptedRandom::Random(int n)
{
    m_i_IntCalls++;
    if (n < 1)
        return 0;
    // Counts the call even when n is below 1; otherwise the scripted int is held to n - 1.
    return m_i_Int < n ? m_i_Int : n - 1;
}

float ScriptedRandom::Random(float limit)
{
    m_i_FloatCalls++;
    return m_f_Fraction * limit;
}
