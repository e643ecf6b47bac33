/*
 * Checks the flood fill `BufferFill` on small images, pixel by pixel. Each test sets the image, an
 * optional mark buffer, the fill value, the colour to replace and the colour tolerance, and only
 * then calls StartFill. It then reads back the filled count, the changed region, the deepest seed
 * stack and the marked or repainted pixels. `MarkFill` bundles the mark-buffer set-up, so a single
 * constructor call yields a finished fill. The last test runs the same fill twice, once through
 * the span search and once through the seed walk, and requires the same result from both.
 */
#include <gtest/gtest.h>

#include <memory>

#include "BufferFill.h"
#include "BufferPainter.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"

namespace {

// The paint panel's set-up: a fresh 1-bit mark buffer, fill value 1, the
// colour to replace taken at the seed.
struct MarkFill
{
    // Owned by the helper and handed to the fill as a raw pointer, so it must outlive `fill`;
    // declaring it first makes it outlive `fill` inside the struct.
    std::unique_ptr<PixelBuffer> mark;
    BufferFill fill;

    // `distance` is the colour tolerance. `fromColor` measures that tolerance from `color` instead
    // of from the seed's colour; `color` is ignored otherwise.
    MarkFill(PixelBuffer* image, int distance, int x, int y, bool fromColor = false, Pixel color = 0x808080)
    {
        // A 1-bit buffer built from the image, with no safety mask, so every pixel the fill
        // reaches can take the value 1.
        mark.reset(new PixelBuffer(image, 1, false, false, true));
        fill.SetColorDistance(distance);
        fill.SetColorDistanceColor(color);
        fill.SetColorDistanceFrom(fromColor ? 1 : 0);
        fill.m_p_Image = image;
        fill.m_p_MarkBuffer = mark.get();
        fill.m_ui_FillValue = 1;
        // Taken from the image at the seed, so with `fromColor` false the seed always matches and
        // is filled.
        fill.m_ui_ReplaceColor = image->Get(x, y);
        // The fill runs inside the constructor; results can be read as soon as the helper exists.
        fill.StartFill(x, y);
    }
};

} // namespace

TEST(BufferFill, UniformImageIsFilledCompletely)
{
    auto image = OwnedImage(100, 100, 0x336699);
    MarkFill f(image.get(), 0, 50, 50);
    EXPECT_EQ(f.fill.GetFilledCount(), 10000);
    EXPECT_EQ(CountValue(f.mark.get(), 1), 10000);
    ExpectRegion(f.fill.GetChangedRegion(), 0, 0, 99, 99);
    // One seed per run keeps the stack tiny: a 100 x 100 block is 100 rows of one run each.
    EXPECT_LE(f.fill.GetMaxStackCount(), 4); // one seed per run, not per pixel
}

TEST(BufferFill, DiagonalLineStopsTheFourConnectedFill)
{
    auto image = OwnedImage(20, 20, 0xFFFFFF);
    for (int i = 0; i < 20; i++)
        image->SetRaw(i, i, 0x000000);
    // The black diagonal x == y blocks a 4-connected fill, because pixels touching only at a
    // corner are not neighbours. Above it lie 19 + 18 + ... + 1 = 190 pixels, spanning x 1..19 and
    // y 0..18.
    MarkFill f(image.get(), 0, 15, 2); // above the diagonal
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(f.mark->Get(x, y), x > y ? 1u : 0u) << x << "," << y;
    EXPECT_EQ(f.fill.GetFilledCount(), 190);
    ExpectRegion(f.fill.GetChangedRegion(), 1, 0, 19, 18);
}

// The distance adds the channel differences: 0x4A - 0x40 is 10 per channel, so 30 in all, and 0x49
// gives 29. With tolerance 30, pixel 1 at exactly 30 is rejected, which walls off pixels 2 and 3.
TEST(BufferFill, ToleranceIsAStrictBoundOnTheRgbDistance)
{
    auto image = OwnedImage(4, 1, 0x404040);
    image->SetRaw(1, 0, 0x4A4A4A); // distance 30 from the seed
    image->SetRaw(2, 0, 0x4A4A49); // distance 29, but only reachable through (1)
    image->SetRaw(3, 0, 0x4A4A49);
    MarkFill wall(image.get(), 30, 0, 0);
    EXPECT_EQ(wall.fill.GetFilledCount(), 1);

    image->SetRaw(1, 0, 0x4A4A49);
    MarkFill open(image.get(), 30, 0, 0);
    EXPECT_EQ(open.fill.GetFilledCount(), 4);
    MarkFill exact(image.get(), 0, 0, 0);
    EXPECT_EQ(exact.fill.GetFilledCount(), 1);
}

// Reference 0x808080 with tolerance 1: (0, 0) at distance 1 is rejected, as is (4, 2), so 15 - 2 =
// 13 pixels are filled.
TEST(BufferFill, ReferenceFromTheDistanceColour)
{
    auto image = OwnedImage(5, 3, 0x808080);
    image->SetRaw(0, 0, 0x808081);
    image->SetRaw(4, 2, 0x101010);
    MarkFill f(image.get(), 1, 2, 1, true);
    EXPECT_EQ(f.fill.GetFilledCount(), 13);
    EXPECT_EQ(f.mark->Get(0, 0), 0u);
    EXPECT_EQ(f.mark->Get(4, 2), 0u);

    // A seed of another colour is not filled, so nothing is.
    MarkFill none(image.get(), 1, 4, 2, true);
    // The seed 0x101010 is far from the reference, so the fill stops at once; the region still
    // holds the seed point alone.
    EXPECT_EQ(none.fill.GetFilledCount(), 0);
    ExpectRegion(none.fill.GetChangedRegion(), 4, 2, 4, 2);
}

// With no mark buffer the fill writes `m_ui_FillValue` straight into the image. The column at x =
// 3 walls off x 0..2: 3 * 6 = 18 pixels change and the 2 * 6 = 12 to the right keep their colour.
TEST(BufferFill, DirectFillIntoTheImage)
{
    auto image = OwnedImage(6, 6, 0x111111);
    for (int y = 0; y < 6; y++)
        image->SetRaw(3, y, 0x999999);
    BufferFill fill;
    fill.m_p_Image = image.get();
    fill.m_ui_FillValue = 0x222222;
    fill.m_ui_ReplaceColor = 0x111111;
    fill.StartFill(0, 0);
    EXPECT_EQ(CountValue(image.get(), 0x222222), 18);
    EXPECT_EQ(CountValue(image.get(), 0x111111), 12);

    // A fill value equal to the colour to replace changes nothing.
    BufferFill same;
    same.m_p_Image = image.get();
    same.m_ui_FillValue = 0x111111;
    same.m_ui_ReplaceColor = 0x111111;
    same.StartFill(5, 5);
    // When the fill value equals the colour to replace, filled pixels would still match; the fill
    // does nothing rather than revisit them.
    EXPECT_EQ(same.GetFilledCount(), 0);
    EXPECT_EQ(CountValue(image.get(), 0x111111), 12);
}

TEST(BufferFill, ProtectedPixelsAreNotFillable)
{
    std::unique_ptr<PixelBuffer> image(new PixelBuffer(5, 5, 32, false, true, false));
    image->Clean(0x111111);
    image->GetSafetyMask()->SetRaw(2, 2, 1);
    image->SetSafetyMaskActive(true);
    BufferFill fill;
    fill.m_p_Image = image.get();
    fill.m_ui_FillValue = 0x222222;
    fill.m_ui_ReplaceColor = 0x111111;
    // (2, 2) keeps the replace colour yet cannot be written, so the fill must skip it and finish
    // with 25 - 1 = 24 pixels.
    fill.StartFill(0, 0); // would revisit (2, 2) for ever
    EXPECT_EQ(fill.GetFilledCount(), 24);
    EXPECT_EQ(image->Get(2, 2), 0x111111u);
}

TEST(BufferFill, EverySeedIsKept)
{
    // A comb: row 0 open, rows 1 and 2 open only at even x. Walking row 0
    // leaves one pending seed per tooth, far more than a small fixed stack.
    const int width = 12001;
    // Even x from 0 to 12000 gives 6001 teeth, each adding two pixels below row 0. The total is
    // 12001 + 2 * 6001.
    auto image = OwnedImage(width, 3, 0x000000);
    for (int x = 0; x < width; x += 2) {
        image->SetRaw(x, 1, 0xFFFFFF);
        image->SetRaw(x, 2, 0xFFFFFF);
    }
    for (int x = 0; x < width; x++)
        image->SetRaw(x, 0, 0xFFFFFF);
    MarkFill f(image.get(), 0, 0, 0);
    EXPECT_EQ(f.fill.GetFilledCount(), width + 2 * 6001);
    // More than 4999 pending seeds at once shows none were dropped when the stack grew.
    EXPECT_GT(f.fill.GetMaxStackCount(), 4999);
    ExpectRegion(f.fill.GetChangedRegion(), 0, 0, width - 1, 2);
}

TEST(BufferFill, MarkedAreaIsPaintedByTheBrush)
{
    auto image = OwnedImage(8, 8, 0x000000);
    for (int y = 0; y < 8; y++)
        image->SetRaw(4, y, 0xFFFFFF);
    MarkFill f(image.get(), 0, 1, 1);
    RectRegion region = f.fill.GetChangedRegion();
    BufferPainter painter;
    painter.SetBorderColor(0x00FF00);
    painter.SetMaskMode(false, false);
    // Paints every pixel marked 1 with the border colour, inside `region`. Only x 0..3 left of the
    // white column was marked: 4 * 8 = 32 pixels.
    painter.DrawMarkedPixel(image.get(), f.mark.get(), &region);
    EXPECT_EQ(CountValue(image.get(), 0x00FF00), 32);
    EXPECT_EQ(image->Get(5, 0), 0x000000u);
    ExpectRegion(painter.GetChangedRegion(), 0, 0, 3, 7);
}

TEST(BufferFill, SpanSearchMarksWhatTheSeedWalkMarks)
{
    // The seed walk runs when the mark buffer has an active safety mask; an
    // all-clear one protects nothing, so both must mark the same pixels.
    unsigned int state = 7;
    // A fixed linear congruential sequence from seed 7. `next(n)` returns 0..n-1 from the bits
    // above the lowest 8, so every round is reproducible.
    auto next = [&](int n) {
        state = state * 1103515245u + 12345u;
        return (int)((state >> 8) % (unsigned)n);
    };
    for (int round = 0; round < 12; round++) {
        int w = 20 + next(60), h = 10 + next(40);
        auto image = OwnedImage(w, h, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                image->SetRaw(x, y, MakePixel(100 + next(40), 100, 100 + next(20)));
        // Every third round uses an exact match; the others allow a tolerance of 20..49.
        int sx = next(w), sy = next(h), distance = round % 3 == 0 ? 0 : 20 + next(30);
        std::unique_ptr<PixelBuffer> spanMark(new PixelBuffer(image.get(), 1, false, false, true));
        // The same kind of buffer as `spanMark`, but with an all-clear safety mask, switched on in
        // the next line.
        std::unique_ptr<PixelBuffer> walkMark(new PixelBuffer(image.get(), 1, false, true, true));
        walkMark->SetSafetyMaskActive(true);
        for (int i = 0; i < w * h / 10; i++) { // some pixels marked before
            int x = next(w), y = next(h);
            spanMark->SetRaw(x, y, 1);
            walkMark->SetRaw(x, y, 1);
        }
        BufferFill span, walk;
        // Both fills get identical settings, so only the mark buffer decides which search runs.
        for (auto [fill, mark] : {std::pair{&span, spanMark.get()}, {&walk, walkMark.get()}}) {
            fill->SetColorDistance(distance);
            fill->m_p_Image = image.get();
            fill->m_p_MarkBuffer = mark;
            fill->m_ui_FillValue = 1;
            fill->m_ui_ReplaceColor = image->Get(sx, sy);
            fill->StartFill(sx, sy);
        }
        EXPECT_EQ(span.GetFilledCount(), walk.GetFilledCount()) << round;
        RectRegion a = span.GetChangedRegion(), b = walk.GetChangedRegion();
        EXPECT_EQ(a.GetStartX(), b.GetStartX());
        EXPECT_EQ(a.GetStartY(), b.GetStartY());
        EXPECT_EQ(a.GetEndX(), b.GetEndX());
        EXPECT_EQ(a.GetEndY(), b.GetEndY());
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                ASSERT_EQ(spanMark->Get(x, y), walkMark->Get(x, y)) << round << ": " << x << "," << y;
    }
}
