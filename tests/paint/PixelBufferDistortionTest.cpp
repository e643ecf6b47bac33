#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "GeoLine.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"
#include "PixelBufferDistortion.h"

namespace
{
using Buffer = std::unique_ptr<PixelBuffer>;

// Every pixel names its own position, so a result pixel tells where it came from.
Buffer TaggedImage(int width, int height)
{
    Buffer b(new PixelBuffer(width, height, 32, false, false, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b->SetRaw(x, y, Tag(x, y));
    return b;
}

// The operation written out pixel by pixel with the geometry and SetFull, as
// the plain twin of the row-walking build; the size checks are the same.
PixelBuffer* Direct(PixelBuffer* image, GeoLine line1, GeoLine line2, bool vertical)
{
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return nullptr;
    float a[4], b[4];
    line1.Get(a[0], a[1], a[2], a[3]);
    line2.Get(b[0], b[1], b[2], b[3]);
    if (std::lexicographical_compare(b, b + 4, a, a + 4))
        std::swap(line1, line2);
    GeoCoordinate p;
    if (!line1.CutsLineExtended(line2, p, nullptr, nullptr))
        return nullptr;
    const int W = image->GetWidth(), H = image->GetHeight();
    const int L = vertical ? W : H, N = vertical ? H : W;
    const float pu = vertical ? p.GetX() : p.GetY(), pv = vertical ? p.GetY() : p.GetX();
    if (!std::isfinite(pu) || !std::isfinite(pv) || (pv >= 0.0f && pv <= (float)N))
        return nullptr;
    auto at = [vertical](float u, float v) { return vertical ? GeoCoordinate(u, v) : GeoCoordinate(v, u); };
    GeoLine ray1, ray2;
    int base;
    if (vertical) {
        if (p.GetY() < 0) {
            ray1.Set(GeoCoordinate(0, H - 1), p), ray2.Set(GeoCoordinate(W, H - 1), p), base = 0;
        } else {
            ray1.Set(GeoCoordinate(0, 0), p), ray2.Set(GeoCoordinate(W - 1, 0), p), base = H - 1;
        }
    } else {
        if (p.GetX() < 0) {
            ray1.Set(GeoCoordinate(W - 1, 0), p), ray2.Set(GeoCoordinate(W - 1, H - 1), p), base = 0;
        } else {
            ray1.Set(GeoCoordinate(0, 0), p), ray2.Set(GeoCoordinate(0, H - 1), p), base = W - 1;
        }
    }
    std::vector<double> s(N), o(N);
    for (int r = 0; r < N; ++r) {
        GeoLine line(at(0, r), at(r == base ? L - 1 : L, r));
        GeoCoordinate a, b;
        if (!line.CutsLineExtended(ray1, a, nullptr, nullptr) || !line.CutsLineExtended(ray2, b, nullptr, nullptr))
            return nullptr;
        float au = vertical ? a.GetX() : a.GetY(), bu = vertical ? b.GetX() : b.GetY();
        float diff = bu - au;
        if (!(diff > 0.0f))
            return nullptr;
        s[r] = L / (double)diff;
        o[r] = (double)(0.0f - au) * s[r];
    }
    double size = std::trunc(s[base] * L);
    double shift = o[base] < 0 ? std::trunc(-o[base]) : 0;
    if (pu < 0)
        size += std::trunc(o[base]);
    else if (pu >= (float)L)
        size = std::max(size, std::trunc(L - o[base]));
    if (size < 1 || size > PixelBuffer::MaxSide || size * N > (double)PixelBuffer::MaxPixels)
        return nullptr;
    PixelBuffer* result = vertical ? new PixelBuffer((int)size, H, image->GetDepth(), true, true, true)
                                   : new PixelBuffer(W, (int)size, image->GetDepth(), true, true, true);
    for (int r = 0; r < N; ++r) {
        long long n = (long long)std::trunc(L * s[r]);
        for (long long i = 0; i < n; ++i) {
            int d = (int)std::trunc(i + o[r] + shift);
            int from = (int)std::trunc(i / s[r]);
            if (vertical)
                result->SetFull(d, r, image, from, r);
            else
                result->SetFull(r, d, image, r, from);
        }
    }
    return result;
}

bool SameBuffer(PixelBuffer* a, PixelBuffer* b)
{
    if (!a || !b)
        return a == b;
    return a->CompareBuffer(b, true) && b->CompareBuffer(a, true) &&
           a->GetSelectionMaskActive() == b->GetSelectionMaskActive() &&
           a->GetSafetyMaskActive() == b->GetSafetyMaskActive();
}
} // namespace

// Lines (35,0)-(20,70) and (65,0)-(80,70) meet at (50,-70). Rays from (0,99)
// and (100,99) cross row 0 at 50*99/169 = 29.29 and 70.71: factor 2.414,
// offset -70.71, so the result is trunc(241.4) = 241 wide and shifted by 70.
// The bottom row keeps factor 1 and starts at 70.
TEST(PixelBufferDistortionTest, VerticalCorrectionOfLinesMeetingAbove)
{
    Buffer image = TaggedImage(100, 100);
    PixelBufferDistortion distortion;
    Buffer result(distortion.AdjustLinesToVertical(image.get(), GeoLine(35, 0, 20, 70), GeoLine(65, 0, 80, 70)));
    ASSERT_TRUE(result);
    EXPECT_EQ(241, result->GetWidth());
    EXPECT_EQ(100, result->GetHeight());
    EXPECT_EQ(32, result->GetDepth());

    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(Tag(x, 99), result->Get(70 + x, 99)) << x;
    EXPECT_EQ(0u, result->Get(69, 99));
    EXPECT_EQ(0u, result->Get(170, 99));
    EXPECT_EQ(0u, result->Get(0, 99)); // a corner below the stretched top row
    EXPECT_EQ(0u, result->Get(240, 99));

    // Top row: destination trunc(i - 0.71) from source trunc(i / 2.414); the
    // first two steps both land on 0, the last one (i = 240) on 239.
    const double s0 = 100.0 / (100.0 * 70.0 / 169.0);
    EXPECT_EQ(Tag(0, 0), result->Get(0, 0));
    for (int x : {1, 2, 50, 70, 120, 200, 238})
        EXPECT_EQ(Tag((int)std::trunc((x + 1) / s0), 0), result->Get(x, 0)) << x;
    EXPECT_EQ(Tag(99, 0), result->Get(239, 0));
    EXPECT_EQ(0u, result->Get(240, 0));
}

// Lines (20,0)-(35,70) and (80,0)-(65,70) meet at (50,140), below the image.
// Rays from (0,0) and (99,0): the top row spans 0..99, factor 100/99, and the
// base row 99 spans 35.36..64.35: factor 3.449, offset -121.95, size 344.
TEST(PixelBufferDistortionTest, VerticalCorrectionOfLinesMeetingBelow)
{
    Buffer image = TaggedImage(100, 100);
    PixelBufferDistortion distortion;
    Buffer result(distortion.AdjustLinesToVertical(image.get(), GeoLine(20, 0, 35, 70), GeoLine(80, 0, 65, 70)));
    ASSERT_TRUE(result);
    EXPECT_EQ(344, result->GetWidth());
    EXPECT_EQ(100, result->GetHeight());
    // Top row: 101 steps from 121 on; source trunc(i * 0.99) repeats pixel 0.
    EXPECT_EQ(0u, result->Get(120, 0));
    EXPECT_EQ(Tag(0, 0), result->Get(121, 0));
    EXPECT_EQ(Tag(0, 0), result->Get(122, 0));
    EXPECT_EQ(Tag(1, 0), result->Get(123, 0));
    EXPECT_EQ(Tag(49, 0), result->Get(121 + 50, 0));
    EXPECT_EQ(0u, result->Get(222, 0));
}

// Lines (0,35)-(70,20) and (0,65)-(70,80) meet at (-70,50). Rays from (99,0)
// and (99,99): column 99 spans 0..99 (factor 100/99), the base column 0 spans
// 29.29..70.30: factor 2.4387, offset -71.43, so 243 rows, shifted by 71.
TEST(PixelBufferDistortionTest, HorizontalCorrectionOfLinesMeetingLeft)
{
    Buffer image = TaggedImage(100, 100);
    PixelBufferDistortion distortion;
    Buffer result(distortion.AdjustLinesToHorizontal(image.get(), GeoLine(0, 35, 70, 20), GeoLine(0, 65, 70, 80)));
    ASSERT_TRUE(result);
    EXPECT_EQ(100, result->GetWidth());
    EXPECT_EQ(243, result->GetHeight());
    EXPECT_EQ(0u, result->Get(99, 70));
    EXPECT_EQ(Tag(99, 0), result->Get(99, 71));
    EXPECT_EQ(Tag(99, 0), result->Get(99, 72));
    EXPECT_EQ(Tag(99, 1), result->Get(99, 73));
    EXPECT_EQ(Tag(99, 49), result->Get(99, 71 + 50));
    EXPECT_EQ(0u, result->Get(99, 172));
    // Columns keep their place: nothing moves sideways.
    for (int y = 0; y < result->GetHeight(); ++y)
        for (int x = 0; x < 100; ++x) {
            Pixel v = result->Get(x, y);
            if (v) {
                ASSERT_EQ(x + 1, (int)(v & 0xfff)) << x << "," << y;
            }
        }
}

// The point of the correction: pixels on the drawn lines end up in one column
// (one row for the horizontal correction), whichever line is given first.
TEST(PixelBufferDistortionTest, DrawnLinesBecomeStraight)
{
    struct Case
    {
        bool vertical;
        GeoLine line1, line2;
    };
    const Case cases[] = {
        {true, GeoLine(35, 0, 20, 70), GeoLine(65, 0, 80, 70)},
        {true, GeoLine(20, 0, 35, 70), GeoLine(80, 0, 65, 70)},
        {true, GeoLine(40, 0, 80, 99), GeoLine(70, 0, 90, 99)}, // meeting at x = W, below
        {false, GeoLine(0, 35, 70, 20), GeoLine(0, 65, 70, 80)},
        {false, GeoLine(0, 20, 99, 35), GeoLine(0, 80, 99, 65)},
    };
    PixelBufferDistortion distortion;
    for (const Case& c : cases) {
        for (bool swap : {false, true}) {
            Buffer image = TaggedImage(100, 100);
            const GeoLine& a = swap ? c.line2 : c.line1;
            const GeoLine& b = swap ? c.line1 : c.line2;
            Buffer result(c.vertical ? distortion.AdjustLinesToVertical(image.get(), a, b)
                                     : distortion.AdjustLinesToHorizontal(image.get(), a, b));
            ASSERT_TRUE(result);
            for (const GeoLine& line : {c.line1, c.line2}) {
                float x1, y1, x2, y2;
                line.Get(x1, y1, x2, y2);
                int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
                for (int k = 0; k < 100; ++k) { // one source pixel on the line per row (column)
                    float t = c.vertical ? (k - y1) / (y2 - y1) : (k - x1) / (x2 - x1);
                    int across = (int)std::floor((c.vertical ? x1 + (x2 - x1) * t : y1 + (y2 - y1) * t) + 0.5f);
                    Pixel want = c.vertical ? Tag(across, k) : Tag(k, across);
                    int found = -1;
                    int extent = c.vertical ? result->GetWidth() : result->GetHeight();
                    for (int d = 0; d < extent && found < 0; ++d)
                        if ((c.vertical ? result->Get(d, k) : result->Get(k, d)) == want)
                            found = d;
                    ASSERT_GE(found, 0) << k;
                    lo = std::min(lo, found), hi = std::max(hi, found);
                }
                // The rounding to a source pixel moves it by up to half a
                // pixel either way, stretched by the factor (at most 3.1 here).
                EXPECT_LE(hi - lo, 4) << c.vertical << " " << swap;
            }
        }
    }
}

// The crossing point computed from either line differs in the last bits;
// the result must not.
TEST(PixelBufferDistortionTest, SwappedLinesGiveTheSameResult)
{
    Buffer image = TaggedImage(60, 40);
    PixelBufferDistortion distortion;
    const GeoLine lines[][2] = {{GeoLine(10, 0, 5, 39), GeoLine(50, 0, 58, 39)},
                                {GeoLine(12, 0, 4, 39), GeoLine(47, 0, 55, 39)},
                                {GeoLine(0, 3, 59, 9), GeoLine(0, 37, 59, 30)}};
    for (const auto& pair : lines)
        for (bool vertical : {true, false}) {
            Buffer one(vertical ? distortion.AdjustLinesToVertical(image.get(), pair[0], pair[1])
                                : distortion.AdjustLinesToHorizontal(image.get(), pair[0], pair[1]));
            Buffer two(vertical ? distortion.AdjustLinesToVertical(image.get(), pair[1], pair[0])
                                : distortion.AdjustLinesToHorizontal(image.get(), pair[1], pair[0]));
            EXPECT_TRUE(SameBuffer(one.get(), two.get())) << vertical;
        }
}

// Masks travel with their pixels whether or not they were active; the result
// always has all three, inactive; the source is left as it was.
TEST(PixelBufferDistortionTest, MasksMoveWithTheirPixels)
{
    const int W = 50, H = 40;
    Buffer image(new PixelBuffer(W, H, 32, true, true, false));
    image->CreateUsedPixelMask(32, true);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            image->SetRaw(x, y, Tag(x, y));
            image->GetSelectionMask()->SetRaw(x, y, (x + y) % 3 == 0);
            image->GetSafetyMask()->SetRaw(x, y, (x * y) % 5 == 1);
            image->GetUsedPixelMask()->SetRaw(x, y, x % 4 == 0 ? 0u : 0x123400u + x);
        }
    image->SetSelectionMaskActive(true);
    image->SetSafetyMaskActive(true);
    Buffer before(new PixelBuffer(image.get()));

    PixelBufferDistortion distortion;
    for (bool vertical : {true, false}) {
        Buffer result(vertical ? distortion.AdjustLinesToVertical(image.get(), GeoLine(12, 0, 8, 39),
                                                                  GeoLine(38, 0, 42, 39))
                               : distortion.AdjustLinesToHorizontal(image.get(), GeoLine(0, 30, 49, 34),
                                                                    GeoLine(0, 10, 49, 6)));
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->GetSelectionMask() && result->GetSafetyMask() && result->GetUsedPixelMask());
        EXPECT_FALSE(result->GetSelectionMaskActive());
        EXPECT_FALSE(result->GetSafetyMaskActive());
        EXPECT_EQ(1, result->GetUsedPixelMask()->GetDepth());
        int moved = 0;
        for (int y = 0; y < result->GetHeight(); ++y)
            for (int x = 0; x < result->GetWidth(); ++x) {
                Pixel v = result->Get(x, y);
                unsigned sel = result->GetSelectionMask()->Get(x, y), safe = result->GetSafetyMask()->Get(x, y),
                         used = result->GetUsedPixelMask()->Get(x, y);
                if (!v) { // unreached: black and clear
                    ASSERT_EQ(0u, sel | safe | used) << x << "," << y;
                    continue;
                }
                int sx = (int)(v & 0xfff) - 1, sy = (int)(v >> 12) - 1;
                ASSERT_EQ(image->GetSelectionMask()->Get(sx, sy), sel);
                ASSERT_EQ(image->GetSafetyMask()->Get(sx, sy), safe);
                ASSERT_EQ(image->GetUsedPixelMask()->Get(sx, sy) != 0, used != 0);
                ++moved;
            }
        EXPECT_GT(moved, W * H);
    }
    EXPECT_TRUE(SameBuffer(before.get(), image.get()));
}

TEST(PixelBufferDistortionTest, ImageWithoutMasksGivesClearMasks)
{
    Buffer image = TaggedImage(30, 20);
    PixelBufferDistortion distortion;
    Buffer result(distortion.AdjustLinesToVertical(image.get(), GeoLine(5, 0, 3, 19), GeoLine(25, 0, 27, 19)));
    ASSERT_TRUE(result);
    for (PixelBuffer* mask : {result->GetSelectionMask(), result->GetSafetyMask(), result->GetUsedPixelMask()}) {
        ASSERT_TRUE(mask);
        EXPECT_TRUE(mask->GetUsedRegion(1).IsEmpty());
    }
}

// No correction is possible: null, never a crash or a runaway allocation.
// Each refusal says why, so that the panel can tell the user how the lines
// must lie instead.
TEST(PixelBufferDistortionTest, OddInputsGiveNullAndSayWhy)
{
    using R = PixelBufferDistortion::Refusal;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        int width, height;
        bool vertical;
        GeoLine line1, line2;
        R why;
    };
    const Case cases[] = {
        {"parallel", 100, 100, true, GeoLine(10, 0, 20, 50), GeoLine(60, 0, 70, 50), R::NoCrossing},
        {"both vertical already", 100, 100, true, GeoLine(10, 0, 10, 99), GeoLine(90, 0, 90, 99), R::NoCrossing},
        {"both horizontal already", 100, 100, false, GeoLine(0, 10, 99, 10), GeoLine(0, 90, 99, 90), R::NoCrossing},
        {"meeting at y = H", 100, 100, true, GeoLine(0, 0, 50, 100), GeoLine(100, 0, 50, 100), R::MeetLevel},
        {"meeting at y = 0", 100, 100, true, GeoLine(0, 50, 50, 0), GeoLine(100, 50, 50, 0), R::MeetLevel},
        {"meeting inside", 100, 100, true, GeoLine(0, 0, 99, 99), GeoLine(99, 0, 0, 99), R::MeetLevel},
        {"meeting level, far right", 100, 100, true, GeoLine(0, 0, 500, 50), GeoLine(0, 100, 500, 50), R::MeetLevel},
        {"meeting at x = W", 100, 100, false, GeoLine(0, 0, 100, 50), GeoLine(0, 100, 100, 50), R::MeetLevel},
        {"meeting inside, horizontal", 100, 100, false, GeoLine(0, 0, 99, 99), GeoLine(99, 0, 0, 99), R::MeetLevel},
        // Below the image for the vertical correction, within its width for
        // the horizontal one.
        {"meeting below, horizontal", 100, 100, false, GeoLine(40, 0, 50, 200), GeoLine(60, 0, 50, 200),
         R::MeetLevel},
        {"zero-length line", 100, 100, true, GeoLine(10, 10, 10, 10), GeoLine(60, 0, 70, 50), R::NoCrossing},
        {"two zero-length lines", 100, 100, true, GeoLine(10, 10, 10, 10), GeoLine(20, 20, 20, 20), R::NoCrossing},
        {"not a number", 100, 100, true, GeoLine(nan, 0, 20, 70), GeoLine(65, 0, 80, 70), R::NoCrossing},
        {"infinite", 100, 100, true, GeoLine(35, 0, 20, inf), GeoLine(65, 0, 80, 70), R::NoCrossing},
        {"empty image", 0, 0, true, GeoLine(35, 0, 20, 70), GeoLine(65, 0, 80, 70), R::NoImage},
        {"empty image, horizontal", 0, 0, false, GeoLine(0, 35, 70, 20), GeoLine(0, 65, 70, 80), R::NoImage},
        // Just above the image the top row's factor grows beyond any buffer.
        {"meeting a hair above", 100, 100, true, GeoLine(40, 0.5f, 50, -1e-4f), GeoLine(60, 0.5f, 50, -1e-4f),
         R::TooLarge},
        {"meeting a hair left", 100, 100, false, GeoLine(0.5f, 40, -1e-4f, 50), GeoLine(0.5f, 60, -1e-4f, 50),
         R::TooLarge},
        // Width times height beyond 2^28 pixels although each side fits.
        {"too many pixels", 16384, 16384, true, GeoLine(8000, 0, 7000, 16383), GeoLine(9000, 0, 10000, 16383),
         R::TooLarge},
        // A one-pixel line has no second corner to stretch from.
        {"one column, meeting below", 1, 10, true, GeoLine(0, 0, 0.5f, 20), GeoLine(1, 0, 0.5f, 20), R::NoStretch},
        {"one row, horizontal", 10, 1, false, GeoLine(0, 0, 20, 0.5f), GeoLine(0, 1, 20, 0.5f), R::NoStretch},
    };
    PixelBufferDistortion distortion;
    for (const Case& c : cases) {
        // The largest image is 1-bit, to keep it at 32 MB.
        int depth = (long long)c.width * c.height > 1000000 ? 1 : 32;
        Buffer image(new PixelBuffer(c.width, c.height, depth, false, false, false));
        Buffer result(c.vertical ? distortion.AdjustLinesToVertical(image.get(), c.line1, c.line2)
                                 : distortion.AdjustLinesToHorizontal(image.get(), c.line1, c.line2));
        EXPECT_FALSE(result) << c.what;
        EXPECT_EQ(distortion.GetRefusal(), c.why) << c.what;
        EXPECT_EQ(distortion.WasTooLarge(), c.why == R::TooLarge) << c.what;
    }
    EXPECT_EQ(nullptr, distortion.AdjustLinesToVertical(nullptr, GeoLine(35, 0, 20, 70), GeoLine(65, 0, 80, 70)));
    EXPECT_EQ(distortion.GetRefusal(), R::NoImage);
    // A result clears the last refusal.
    Buffer image(new PixelBuffer(100, 100, 32, false, false, false));
    Buffer result(distortion.AdjustLinesToVertical(image.get(), GeoLine(35, 0, 20, 70), GeoLine(65, 0, 80, 70)));
    EXPECT_TRUE(result);
    EXPECT_EQ(distortion.GetRefusal(), R::None);
}

// Small images of every depth, with and without masks, and lines all around
// them: the row walker matches the pixel-by-pixel build exactly, nulls included.
TEST(PixelBufferDistortionTest, MatchesDirectBuild)
{
    std::mt19937 rng(20261214);
    auto pick = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    PixelBufferDistortion distortion;
    int results = 0;
    for (int round = 0; round < 600; ++round) {
        const int depths[] = {1, 8, 32};
        int depth = depths[round % 3];
        int W = 1 + (int)(rng() % 37), H = 1 + (int)(rng() % 29);
        bool masks = round % 2;
        bool blank = masks && round % 8 == 3; // masks present but empty, as a loaded image has them
        Buffer image(new PixelBuffer(W, H, depth, masks, masks, masks));
        if (masks && round % 4 == 1)
            image->CreateUsedPixelMask(32, true);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                image->SetRaw(x, y, (unsigned)rng());
                if (masks && !blank) {
                    image->GetSelectionMask()->SetRaw(x, y, rng() & 1);
                    image->GetSafetyMask()->SetRaw(x, y, rng() & 1);
                    image->GetUsedPixelMask()->SetRaw(x, y, rng() % 3 ? 0u : (unsigned)rng());
                }
            }
        // A vanishing point anywhere around the image, lines through it.
        float px = pick(-3.0f * W, 4.0f * W), py = pick(-3.0f * H, 4.0f * H);
        GeoLine a(pick(0, (float)W), pick(0, (float)H), px, py), b(pick(0, (float)W), pick(0, (float)H), px, py);
        for (bool vertical : {true, false}) {
            Buffer fast(vertical ? distortion.AdjustLinesToVertical(image.get(), a, b)
                                 : distortion.AdjustLinesToHorizontal(image.get(), a, b));
            Buffer direct(Direct(image.get(), a, b, vertical));
            ASSERT_TRUE(SameBuffer(direct.get(), fast.get()))
                << "round " << round << " " << W << "x" << H << " depth " << depth << " vertical " << vertical;
            results += fast != nullptr;
        }
    }
    EXPECT_GT(results, 300);
}

// Images large enough to be split over worker threads, with every mask, one
// of them 1-bit with rows that end inside a byte.
TEST(PixelBufferDistortionTest, SplitWorkMatchesDirectBuild)
{
    std::mt19937 rng(7);
    PixelBufferDistortion distortion;
    for (int depth : {32, 1}) {
        const int W = depth == 1 ? 643 : 640, H = 480;
        Buffer image(new PixelBuffer(W, H, depth, true, true, false));
        image->CreateUsedPixelMask(32, true);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                image->SetRaw(x, y, (unsigned)rng());
                image->GetSelectionMask()->SetRaw(x, y, rng() & 1);
                image->GetSafetyMask()->SetRaw(x, y, rng() & 1);
                image->GetUsedPixelMask()->SetRaw(x, y, rng() % 3 ? 0u : (unsigned)rng());
            }
        const GeoLine above[2] = {GeoLine(200, 479, 300, -900), GeoLine(500, 479, 300, -900)};
        const GeoLine left[2] = {GeoLine(639, 100, -800, 250), GeoLine(639, 400, -800, 250)};
        for (bool vertical : {true, false}) {
            const GeoLine* lines = vertical ? above : left;
            Buffer fast(vertical ? distortion.AdjustLinesToVertical(image.get(), lines[0], lines[1])
                                 : distortion.AdjustLinesToHorizontal(image.get(), lines[0], lines[1]));
            Buffer direct(Direct(image.get(), lines[0], lines[1], vertical));
            ASSERT_TRUE(fast);
            EXPECT_TRUE(SameBuffer(direct.get(), fast.get())) << depth << " " << vertical;
        }
    }
}
