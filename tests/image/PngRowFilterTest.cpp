// The fast choice of a PNG row filter against the plain one, on every short
// row (where the last bytes leave the vector loop) and on rows of every kind,
// and each filter's bytes undone by the decoder's rule.
#include "PngRowFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The PNG decoder's reconstruction of a row filtered with filter f.
Bytes Unfilter(int f, const unsigned char* filtered, const Bytes& prev, size_t bpp)
{
    Bytes row(prev.size());
    for (size_t i = 0; i < row.size(); i++) {
        int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        int predicted[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
        row[i] = (unsigned char)(filtered[i] + predicted[f]);
    }
    return row;
}

} // namespace

TEST(PngRowFilter, FastChoiceMatchesThePlainOne)
{
    std::mt19937 random(2027);
    // Noise, smooth ramps with a little noise, flat runs (ties between
    // filters), and the extremes whose differences wrap around.
    auto fill = [&](int kind, size_t i) -> unsigned char {
        switch (kind) {
        case 0:
            return (unsigned char)random();
        case 1:
            return (unsigned char)(i * 3 + (random() & 3));
        case 2:
            return (unsigned char)(i / 7 % 2 ? 200 : 13);
        default:
            return random() & 1 ? 0 : 255;
        }
    };
    for (size_t bpp : {3, 4})
        for (size_t pixels = 1; pixels <= 40; pixels++)
            for (int kind = 0; kind < 4; kind++) {
                const size_t n = pixels * bpp;
                Bytes row(n), prev(n);
                for (size_t i = 0; i < n; i++) {
                    row[i] = fill(kind, i);
                    prev[i] = fill(kind, i + 1);
                }
                // One guard byte after the five filtered rows.
                Bytes fast(5 * (n + 1) + 1, 0xA5), plain(5 * (n + 1) + 1, 0xA5);
                const unsigned char* f = PngRowFilter::Choose(row.data(), prev.data(), n, bpp, fast.data());
                const unsigned char* p = PngRowFilter::ChoosePlain(row.data(), prev.data(), n, bpp, plain.data());
                SCOPED_TRACE(testing::Message() << "bpp " << bpp << ", " << pixels << " pixels, kind " << kind);
                ASSERT_EQ(f - fast.data(), p - plain.data());
                ASSERT_EQ(fast, plain);
                ASSERT_EQ(fast.back(), 0xA5);
                for (int filter = 0; filter < 5; filter++) {
                    ASSERT_EQ(fast[filter * (n + 1)], filter);
                    ASSERT_EQ(Unfilter(filter, &fast[filter * (n + 1) + 1], prev, bpp), row) << "filter " << filter;
                }
            }
}

TEST(PngRowFilter, TheFirstOfTheCheapestIsChosen)
{
    const size_t bpp = 3, n = 12;
    Bytes zero(n, 0), flat(n, 10), ramp(n);
    for (size_t i = 0; i < n; i++)
        ramp[i] = (unsigned char)(40 + 9 * i);
    struct Case
    {
        const char* name;
        const Bytes& row;
        const Bytes& prev;
        int filter;
    };
    const Case cases[] = {
        // Sub and Paeth leave the first pixel's 10s and then 0s; Sub comes first.
        {"flat under zeros", flat, zero, 1},
        // Up and Paeth give all 0s; Up comes first.
        {"the row above repeated", ramp, ramp, 2},
        // Every filter gives the zeros unchanged: the first, None.
        {"zeros", zero, zero, 0},
    };
    for (const Case& c : cases) {
        Bytes out(5 * (n + 1));
        const unsigned char* chosen = PngRowFilter::Choose(c.row.data(), c.prev.data(), n, bpp, out.data());
        EXPECT_EQ(chosen[0], c.filter) << c.name;
        EXPECT_EQ(chosen, out.data() + c.filter * (n + 1)) << c.name;
    }
}
