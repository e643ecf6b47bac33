// The brush tools: stamp, clone, airbrush, speckle, smear and marked pixels.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <memory>

#include "BufferPainter.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"

namespace {

// A full square shape of the given size.
PixelBuffer* Square(int size)
{
    // The caller owns the returned buffer. The tests hand it straight to SetBrushShape.
    PixelBuffer* shape = new PixelBuffer(size, size, 1, false, false, false);
    shape->Clean(1);
    return shape;
}

// Regions are compared by start and size, not by end corner.
void ExpectRegionAtSize(const RectRegion& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.GetStartX(), x);
    EXPECT_EQ(r.GetStartY(), y);
    EXPECT_EQ(r.GetWidth(), w);
    EXPECT_EQ(r.GetHeight(), h);
}

} // namespace

TEST(BufferPainterTools, BrushStampsTheSetShapePixels)
{
    auto image = OwnedImage(20, 20, 0);
    BufferPainter painter;
    painter.SetBorderColor(0xFFFFFF);
    PixelBuffer* shape = Square(5);
    // Clearing shape pixel (0, 0) leaves image (10, 10) black. The region is still the full 5 x 5
    // box at the stamp origin.
    shape->SetRaw(0, 0, 0); // a corner left out
    painter.SetBrushShape(shape);
    painter.DrawBrush(image.get(), 10, 10);
    ExpectRegionAtSize(painter.GetChangedRegion(), 10, 10, 5, 5);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            bool inside = x >= 10 && x <= 14 && y >= 10 && y <= 14 && !(x == 10 && y == 10);
            ASSERT_EQ(image->Get(x, y), inside ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    // A stamp partly outside the image writes only what lies inside.
    painter.DrawBrush(image.get(), -3, 18);
    // The region keeps the unclipped origin (-3, 18) and the shape's full size.
    ExpectRegionAtSize(painter.GetChangedRegion(), -3, 18, 5, 5);
    EXPECT_EQ(image->Get(0, 18), 0xFFFFFFu);
    EXPECT_EQ(image->Get(1, 19), 0xFFFFFFu);
    EXPECT_EQ(image->Get(2, 19), 0u);
}

TEST(BufferPainterTools, CloneReadsWhatItJustWrote)
{
    auto image = OwnedImage(4, 1, 0);
    Pixel a = 0x111111, b = 0x222222, c = 0x333333, d = 0x444444;
    image->SetRaw(0, 0, a);
    image->SetRaw(1, 0, b);
    image->SetRaw(2, 0, c);
    image->SetRaw(3, 0, d);
    BufferPainter painter;
    PixelBuffer* shape = new PixelBuffer(3, 1, 1, false, false, false);
    shape->Clean(1);
    painter.SetBrushShape(shape);
    // With offset (-1, 0), each target pixel reads the pixel one to its left.
    painter.SetCopyBrushParameter(-1, 0);
    // The 3 x 1 shape at (1, 0) covers x 1 to 3.
    painter.DrawCopyBrush(image.get(), 1, 0);
    // Visiting order: (1) takes a, (2) takes the new (1), (3) the new (2).
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(image->Get(x, 0), a) << x;
    ExpectRegionAtSize(painter.GetChangedRegion(), 1, 0, 3, 1);
}

TEST(BufferPainterTools, CloneOntoItselfChangesNothing)
{
    auto image = OwnedImage(6, 6, 0);
    for (int i = 0; i < 36; i++)
        image->SetRaw(i % 6, i / 6, MakePixel(i * 7, 255 - i, i));
    // This untouched copy is the reference for the later checks.
    std::unique_ptr<PixelBuffer> before(new PixelBuffer(image.get()));
    BufferPainter painter;
    painter.SetBrushShape(Square(4));
    painter.SetTransparencyEnable(true);
    painter.SetTransparencyFactor(40);
    // With the default offset the test expects no change. A 40 percent blend of a pixel with
    // itself gives it back: (v * 40 + v * 60 + 50) / 100 = v.
    painter.DrawCopyBrush(image.get(), 1, 1);
    EXPECT_TRUE(image->CompareBuffer(before.get(), false));

    // Sources outside the image are skipped; one-time draw applies.
    painter.SetTransparencyEnable(false);
    painter.SetCopyBrushParameter(3, 0);
    // A fresh 1-bit used-pixel mask, with one-time drawing switched on, marks the pixels the next
    // stamp writes.
    image->CreateUsedPixelMask(1, false);
    painter.SetOneTimeDraw(true);
    painter.DrawCopyBrush(image.get(), 0, 0); // x 0..3 read x 3..6
    EXPECT_EQ(image->Get(0, 0), before->Get(3, 0));
    EXPECT_EQ(image->Get(2, 0), before->Get(5, 0));
    EXPECT_EQ(image->Get(3, 0), before->Get(3, 0)); // source (6, 0) is outside
    painter.SetCopyBrushParameter(1, 0);
    // The pixels of the earlier stamp are marked, so this second stamp, now reading x + 1, leaves
    // (0, 0) as before.
    painter.DrawCopyBrush(image.get(), 0, 0); // already used in this stroke
    EXPECT_EQ(image->Get(0, 0), before->Get(3, 0));
}

TEST(BufferPainterTools, AirbrushMovesPixelsTwoToFivePercent)
{
    // 1 x 1 shape: R = 0, level 98: (0 * 98 + 255 * 2) / 100 + 0.5 = 5.6 -> 5.
    auto image = OwnedImage(3, 3, 0);
    BufferPainter painter;
    painter.SetBorderColor(0xFFFFFF);
    painter.SetBrushShape(Square(1));
    // The 1 x 1 shape at (1, 1) affects only that pixel.
    painter.DrawAirBrush(image.get(), 1, 1);
    EXPECT_EQ(image->Get(1, 1), 0x050505u);
    painter.DrawAirBrush(image.get(), 1, 1); // (5 * 98 + 510) / 100 + 0.5 = 10.5
    // 10.5 truncates to 10, which is 0x0A.
    EXPECT_EQ(image->Get(1, 1), 0x0A0A0Au);

    // 21 x 21: the centre has level 95 (13.25 -> 13), the corners 98.
    auto big = OwnedImage(21, 21, 0);
    painter.SetBrushShape(Square(21));
    painter.DrawAirBrush(big.get(), 0, 0);
    // At the centre, level 95 gives (0 * 95 + 255 * 5) / 100 + 0.5 = 13.25, which becomes 13 =
    // 0x0D.
    EXPECT_EQ(big->Get(10, 10), 0x0D0D0Du);
    EXPECT_EQ(big->Get(0, 0), 0x050505u);
    // The changed region is the whole 21 x 21 stamp at the origin.
    ExpectRegionAtSize(painter.GetChangedRegion(), 0, 0, 21, 21);
}

TEST(BufferPainterTools, AirbrushNudgesStuckChannelsByChance)
{
    // 250 against 255 at level 98: 250.1 + 0.5 stays 250, so the channel
    // moves only when the random draw exceeds 98.
    for (int draw : {98, 99}) {
        auto image = OwnedImage(1, 1, 0xFAFAFA);
        BufferPainter painter;
        ScriptedRandom random;
        // The scripted source hands out this integer for the draws, so each case fixes the outcome
        // of the chance.
        random.m_i_Int = draw;
        painter.SetRandomSource(&random);
        painter.SetBorderColor(0xFFFFFF);
        painter.SetBrushShape(Square(1));
        painter.DrawAirBrush(image.get(), 0, 0);
        // 250 * 98 + 255 * 2 = 25010, and 25010 / 100 = 250.1. The arithmetic alone never reaches
        // 251, so only a draw above 98 nudges each channel up by one.
        EXPECT_EQ(image->Get(0, 0), draw > 98 ? 0xFBFBFBu : 0xFAFAFAu);
        // Exactly three draws are made for this one-pixel stamp, the same for both draw values.
        EXPECT_EQ(random.m_i_IntCalls, 3);
    }
}

TEST(BufferPainterTools, SpeckleDotsFitInsideTheShape)
{
    // Size 1, divisor 1: every shape pixel starts a dot of radius 1; only the
    // inner 3 x 3 fit, and their plus shapes cover all but the corners.
    auto image = OwnedImage(7, 7, 0);
    BufferPainter painter;
    ScriptedRandom random;
    painter.SetRandomSource(&random);
    painter.SetBorderColor(0xFFFFFF);
    painter.SetBrushShape(Square(5));
    painter.SetSpeckleParameter(1, 1);
    // The 5 x 5 stamp at (1, 1) covers image 1 to 5. Dot centres at 2 to 4 reach one pixel further
    // in each axis, so the corners of the box stay black.
    painter.DrawSpeckle(image.get(), 1, 1);
    EXPECT_EQ(Picture(image.get(), 0, {{'X', 0xFFFFFF}}), ".......\n"
                                                        "..XXX..\n"
                                                        ".XXXXX.\n"
                                                        ".XXXXX.\n"
                                                        ".XXXXX.\n"
                                                        "..XXX..\n"
                                                        ".......\n");

    // Radius 3 never fits a 5 x 5 shape.
    auto none = OwnedImage(7, 7, 0);
    random.m_i_Int = 4; // size 5
    painter.SetSpeckleParameter(5, 0); // divisor raised to 1
    painter.DrawSpeckle(none.get(), 1, 1);
    EXPECT_EQ(CountValue(none.get(), 0), 49);
    // The changed region is the full shape box even though no dot was painted.
    ExpectRegionAtSize(painter.GetChangedRegion(), 1, 1, 5, 5);
}

TEST(BufferPainterTools, SpeckleChanceIsOneInTheDivisor)
{
    auto image = OwnedImage(9, 9, 0);
    BufferPainter painter;
    ScriptedRandom random;
    random.m_i_Int = 1; // never 0: no dot starts
    painter.SetRandomSource(&random);
    painter.SetBrushShape(Square(9));
    painter.SetSpeckleParameter(3, 10);
    painter.DrawSpeckle(image.get(), 0, 0);
    EXPECT_EQ(CountValue(image.get(), 0), 81);
    // There is one draw per shape pixel, 9 x 9 = 81, and no dot draws more since none starts.
    EXPECT_EQ(random.m_i_IntCalls, 81);
}

TEST(BufferPainterTools, SmearTakesAllValuesBeforeWriting)
{
    auto image = OwnedImage(3, 1, 0);
    image->SetRaw(1, 0, 0xC8C8C8); // 200
    image->SetRaw(2, 0, 0x646464); // 100
    BufferPainter painter;
    ScriptedRandom random;
    random.m_f_Fraction = 0.2f; // t = 1.0: one pixel along the movement
    random.m_i_Int = 0;         // keep 100 - 10 percent
    painter.SetRandomSource(&random);
    PixelBuffer* shape = new PixelBuffer(2, 1, 1, false, false, false);
    shape->Clean(1);
    painter.SetBrushShape(shape);
    // The 2 x 1 stamp at x 1 and 2 moves by -1, so each pixel mixes with its left neighbour.
    painter.DrawSmear(image.get(), 1, 0, -1, 0);
    // (1): (200 * 90 + 0 * 10 + 50) / 100 = 180; (2) from the old (1):
    // (100 * 90 + 200 * 10 + 50) / 100 = 110.
    EXPECT_EQ(image->Get(1, 0), 0xB4B4B4u);
    EXPECT_EQ(image->Get(2, 0), 0x6E6E6Eu);
    ExpectRegionAtSize(painter.GetChangedRegion(), 1, 0, 2, 1);

    // Without movement nothing changes.
    std::unique_ptr<PixelBuffer> before(new PixelBuffer(image.get()));
    // Zero movement leaves every pixel as it was.
    painter.DrawSmear(image.get(), 0, 0, 0, 0);
    EXPECT_TRUE(image->CompareBuffer(before.get(), false));
}

TEST(BufferPainterTools, MarkedPixelsArePaintedAndBounded)
{
    auto image = OwnedImage(10, 10, 0);
    std::unique_ptr<PixelBuffer> mark(new PixelBuffer(10, 10, 1, false, false, false));
    mark->SetRaw(2, 3, 1);
    mark->SetRaw(7, 5, 1);
    BufferPainter painter;
    painter.SetBorderColor(0x00FF00);
    // With no area, the whole mark is searched, and the region becomes the bounding box (2, 3) to
    // (7, 5) of the painted marks.
    painter.DrawMarkedPixel(image.get(), mark.get(), nullptr);
    EXPECT_EQ(image->Get(2, 3), 0x00FF00u);
    EXPECT_EQ(image->Get(7, 5), 0x00FF00u);
    EXPECT_EQ(CountValue(image.get(), 0x00FF00), 2);
    RectRegion region = painter.GetChangedRegion();
    EXPECT_EQ(region.GetStartX(), 2);
    EXPECT_EQ(region.GetStartY(), 3);
    EXPECT_EQ(region.GetEndX(), 7);
    EXPECT_EQ(region.GetEndY(), 5);

    // An area limits the search; no mark in it gives an empty region.
    RectRegion area(0, 0, 5, 5);
    auto second = OwnedImage(10, 10, 0);
    painter.DrawMarkedPixel(second.get(), mark.get(), &area);
    EXPECT_EQ(CountValue(second.get(), 0x00FF00), 1);
    // (8, 8) to (9, 9) contains no mark.
    RectRegion far(8, 8, 2, 2);
    painter.DrawMarkedPixel(second.get(), mark.get(), &far);
    EXPECT_TRUE(painter.GetChangedRegion().IsEmpty());
}

// Marked pixels are found in the mark's packed bits; the plain form reads
// every pixel. Every mark width from 1 to 70 puts the rows at every bit
// offset; the marks mix long runs, single pixels and empty rows, and the
// areas reach past the mark.
TEST(BufferPainterTools, MarkedPixelsEqualThePixelByPixelForm)
{
    unsigned int seed = 7;
    // A fixed-seed linear congruential generator makes every run build the same marks; the shift
    // drops the weak low bits.
    auto next = [&seed](unsigned int n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int w = 1; w <= 70; w++) {
        // Heights run from 1 to 9.
        const int h = 1 + (int)next(9);
        std::unique_ptr<PixelBuffer> mark(new PixelBuffer(w, h, 1, false, false, false));
        for (int y = 0; y < h; y++) {
            const unsigned int kind = next(4); // empty, full, runs, speckled
            for (int x = 0; x < w; x++)
                mark->SetRaw(x, y, kind == 1 || (kind == 2 && (x / 5 + y) % 3 != 0) || (kind == 3 && next(3) == 0));
        }
        // The first area is the whole mark. The second reaches 3 columns left, 2 rows up, 6
        // columns right and 2 rows down past it. The third has a random origin inside the mark and
        // a random size that may stick out.
        const RectRegion areas[] = {RectRegion(0, 0, w, h), RectRegion(-3, -2, w + 9, h + 4),
                                    RectRegion((int)next(w), (int)next(h), 1 + (int)next(w), 1 + (int)next(h))};
        for (const RectRegion& area : areas) {
            // The targets are 2 pixels larger than the mark and start at 0x010101. Transparency 30
            // makes any pixel painted twice, or not at all, differ.
            auto fast = OwnedImage(w + 2, h + 2, 0x010101);
            auto plain = OwnedImage(w + 2, h + 2, 0x010101);
            BufferPainter painter, twin;
            for (BufferPainter* p : {&painter, &twin}) {
                p->SetBorderColor(0x00FF00);
                p->SetTransparencyEnable(true);
                p->SetTransparencyFactor(30);
            }
            // A copy goes to the painter, so the reference loop below reads the area exactly as it
            // was built.
            RectRegion copy = area;
            painter.DrawMarkedPixel(fast.get(), mark.get(), &copy);
            int x0, y0, x1, y1;
            area.GetXYXY(x0, y0, x1, y1);
            int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
            // The reference clips the area to the mark, stamps each set bit with DrawPoint on the
            // twin painter, and tracks their bounding box.
            for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); y++)
                for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); x++)
                    if (mark->Get(x, y)) {
                        twin.DrawPoint(plain.get(), x, y);
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                        minY = std::min(minY, y);
                        maxY = std::max(maxY, y);
                    }
            ASSERT_TRUE(fast->CompareBuffer(plain.get(), false)) << "width " << w << ", area at " << x0 << "," << y0;
            const RectRegion changed = painter.GetChangedRegion();
            // No marks inside the area means an empty region. Otherwise the region must equal the
            // bounding box exactly.
            if (minX > maxX) {
                EXPECT_TRUE(changed.IsEmpty()) << "width " << w;
            } else {
                ASSERT_FALSE(changed.IsEmpty()) << "width " << w;
                int cx0, cy0, cx1, cy1;
                changed.GetXYXY(cx0, cy0, cx1, cy1);
                EXPECT_EQ(cx0, minX) << "width " << w;
                EXPECT_EQ(cy0, minY) << "width " << w;
                EXPECT_EQ(cx1, maxX) << "width " << w;
                EXPECT_EQ(cy1, maxY) << "width " << w;
            }
        }
    }
}

TEST(BufferPainterTools, StampsAtTheEdgeOfTheCoordinateRangeWriteNothing)
{
    // Shape pixels of a stamp placed at the far end of the int range lie
    // beyond every target; they must be skipped, not computed past the range.
    for (int edge : {INT_MAX - 2, INT_MIN}) {
        auto image = OwnedImage(4, 4, 0x102030);
        BufferPainter painter;
        painter.SetBorderColor(0xFFFFFF);
        painter.SetSpeckleParameter(1, 1);
        painter.SetBrushShape(Square(9));
        painter.DrawBrush(image.get(), edge, edge);
        painter.DrawAirBrush(image.get(), edge, edge);
        painter.DrawCopyBrush(image.get(), edge, edge);
        painter.DrawSpeckle(image.get(), edge, edge);
        painter.DrawSmear(image.get(), edge, edge, 1, 1);
        // All 16 pixels keep their colour after every tool.
        EXPECT_EQ(CountValue(image.get(), 0x102030), 16) << edge;
    }
}

// The brush stamp paints its shape row by row in runs; the plain form is one
// pixel at a time in the same order. Both must leave the same pixels and
// masks for every kind of brush, with stamps that overlap and stamps that
// stick out of the image on every side.
TEST(BufferPainterTools, BrushStampEqualsPixelByPixelStamp)
{
    struct Case
    {
        const char* name;
        // The setup configures a painter and may also change the target image, for example by
        // adding masks. It runs for both painters on the same image.
        std::function<void(BufferPainter&, PixelBuffer*)> setup;
    };
    const Case cases[] = {
        {"plain colour", [](BufferPainter&, PixelBuffer*) {}},
        {"transparency", [](BufferPainter& p, PixelBuffer*) {
             p.SetTransparencyEnable(true);
             p.SetTransparencyFactor(40);
         }},
        {"one-time with transparency", [](BufferPainter& p, PixelBuffer* image) {
             image->CreateUsedPixelMask(1, false);
             p.SetTransparencyEnable(true);
             p.SetTransparencyFactor(60);
             p.SetOneTimeDraw(true);
         }},
        {"protected pixels", [](BufferPainter&, PixelBuffer* image) {
             for (int y = 0; y < image->GetHeight(); y++)
                 for (int x = 0; x < image->GetWidth(); x++)
                     image->GetSafetyMask()->SetRaw(x, y, (x * 7 + y * 3) % 5 == 0);
             image->SetSafetyMaskActive(true);
         }},
        {"into the selection mask", [](BufferPainter& p, PixelBuffer*) { p.SetMaskMode(true, true); }},
        {"pattern", [](BufferPainter& p, PixelBuffer*) {
             // The pattern is freed when the lambda returns, so this case relies on the painter
             // keeping its own copy.
             std::unique_ptr<PixelBuffer> pattern(MakeImage(3, 2, 0));
             for (int i = 0; i < 6; i++)
                 pattern->SetRaw(i % 3, i / 3, 0x102030u * (i + 1));
             p.SetBorderPattern(pattern.get());
             p.SetBorderDrawMode(1);
         }},
        {"lightness, one-time", [](BufferPainter& p, PixelBuffer* image) {
             image->CreateUsedPixelMask(1, false);
             p.SetOneTimeDraw(true);
             p.SetLightnessMode(true);
             p.SetLightnessFactor(20);
         }},
        {"recolour", [](BufferPainter& p, PixelBuffer*) {
             p.SetRecolorParameter(0x808080, 0x20C040, 30);
             p.SetRecolorMode(true);
         }},
    };
    unsigned int seed = 99;
    auto next = [&seed](unsigned int n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (const Case& c : cases) {
        // Each pixel gets a distinct colour, and the image is built with both the selection and
        // the safety mask the cases use.
        std::unique_ptr<PixelBuffer> runs(new PixelBuffer(23, 17, 32, true, true, false));
        for (int y = 0; y < 17; y++)
            for (int x = 0; x < 23; x++)
                runs->SetRaw(x, y, MakePixel(40 + x * 9, 200 - y * 7, (x * y) & 0xFF));
        BufferPainter fast, plain;
        // A random 7 x 6 shape has about two thirds of its bits set. Each painter gets its own
        // copy, and the original is deleted.
        PixelBuffer* shape = new PixelBuffer(7, 6, 1, false, false, true);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 7; x++)
                shape->SetRaw(x, y, next(3) != 0);
        for (BufferPainter* p : {&fast, &plain}) {
            p->SetBorderColor(0x3366CC);
            p->SetBrushShape(new PixelBuffer(shape));
            c.setup(*p, runs.get());
        }
        delete shape;
        std::unique_ptr<PixelBuffer> before(new PixelBuffer(runs.get()));
        // single receives the pixel-by-pixel stamps. Its used-pixel mask is created fresh at the
        // same depth as the one on runs, so both start equal.
        std::unique_ptr<PixelBuffer> single(new PixelBuffer(runs.get()));
        if (runs->GetUsedPixelMask())
            single->CreateUsedPixelMask(runs->GetUsedPixelMask()->GetDepth(), false);
        // In mask mode both forms stamp into their image's selection mask instead of the pixels.
        PixelBuffer* fastTarget = c.name == std::string("into the selection mask") ? runs->GetSelectionMask() : runs.get();
        PixelBuffer* plainTarget =
            c.name == std::string("into the selection mask") ? single->GetSelectionMask() : single.get();
        // Stamps stick out on every side, overlap near the centre, and one lies wholly outside at
        // (30, 30).
        const int corners[][2] = {{-4, -3}, {19, -2}, {-5, 14}, {20, 13}, {8, 5}, {9, 6}, {8, 6}, {-7, 7}, {30, 30}};
        for (const auto& at : corners) {
            fast.DrawBrush(fastTarget, at[0], at[1]);
            // The plain form uses the painter's own shape copy and visits rows, then columns, the
            // order the fast stamp is expected to follow.
            PixelBuffer* s = plain.GetBrushShape();
            for (int j = 0; j < s->GetHeight(); j++)
                for (int i = 0; i < s->GetWidth(); i++)
                    if (s->Get(i, j))
                        plain.DrawPoint(plainTarget, at[0] + i, at[1] + j);
            // Comparing after each stamp ties any difference to the stamp that caused it.
            ASSERT_TRUE(runs->CompareBuffer(single.get(), true)) << c.name << ", stamp at " << at[0] << "," << at[1];
            if (runs->GetUsedPixelMask()) {
                ASSERT_TRUE(runs->GetUsedPixelMask()->CompareBuffer(single->GetUsedPixelMask(), false)) << c.name;
            }
        }
        // This guard makes sure each case actually painted something, so an equal result is not
        // two empty stamps.
        EXPECT_FALSE(runs->CompareBuffer(before.get(), true)) << c.name << ": the stamps changed nothing";
    }
}
