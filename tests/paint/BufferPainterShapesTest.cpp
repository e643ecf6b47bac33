// Points, lines, rectangles, ellipses, free figures and splines, pixel by
// pixel as the shape rules give them.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "BufferPainter.h"
#include "GeoCoordinateList.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"

namespace {

const Pixel c_Back = 0x000000;
const Pixel c_Border = 0xFF0000;
const Pixel c_Inner = 0x00FF00;

std::unique_ptr<PixelBuffer> Canvas(int w, int h)
{
    return std::unique_ptr<PixelBuffer>(MakeImage(w, h, c_Back));
}

std::string Show(PixelBuffer* image)
{
    return Picture(image, c_Back, {{'B', c_Border}, {'I', c_Inner}});
}

struct Painter : BufferPainter
{
    explicit Painter(int width)
    {
        // Only these three settings are made; everything else stays as a fresh BufferPainter sets
        // it.
        SetBorderColor(c_Border);
        SetInnerColor(c_Inner);
        SetLineWidth(width);
    }
};

// Returns a new vector the caller must delete; each test wraps it in a unique_ptr.
PMemVector<PixelCoordinate>* PointVector(std::initializer_list<PixelCoordinate> list)
{
    auto* points = new PMemVector<PixelCoordinate>(10);
    for (PixelCoordinate p : list)
        points->AddTail(&p);
    return points;
}

} // namespace

// Steps along x, the longer axis, with row 2x / 5 rounded down: x = 2 gives 0 and x = 3 gives 1,
// hence three pixels in row 0.
TEST(BufferPainterShapes, ThinObliqueLineSteppsAlongTheLongerAxis)
{
    auto image = Canvas(7, 3);
    Painter painter(1);
    painter.DrawLine(image.get(), 0, 0, 5, 2);
    EXPECT_EQ(Show(image.get()), "BBB....\n"
                                 "...BB..\n"
                                 ".....B.\n");
    ExpectRegion(painter.GetChangedRegion(), 0, 0, 5, 2);
}

// The band across the axis at 10 runs 10 - w / 2 .. 10 - w / 2 + w - 1: width 4 gives 8..11, 3
// gives 9..11 and 1 gives 10. A vertical line of width 0 still gets two columns, 9..10. The ends
// are given in reverse, yet the band still covers 3..15.
TEST(BufferPainterShapes, StraightLinesGrowAroundTheirAxis)
{
    struct Case { int width; bool vertical; int first, last; } cases[] = {
        {4, true, 8, 11}, {3, true, 9, 11}, {1, true, 10, 10}, {0, true, 9, 10},
        {4, false, 8, 11}, {3, false, 9, 11}, {2, false, 9, 10},
    };
    for (const Case& c : cases) {
        auto image = Canvas(20, 20);
        Painter painter(c.width);
        if (c.vertical)
            painter.DrawLine(image.get(), 10, 15, 10, 3);
        else
            painter.DrawLine(image.get(), 15, 10, 3, 10);
        for (int a = 0; a < 20; a++)
            for (int b = 0; b < 20; b++) {
                // `across` is the coordinate perpendicular to the line, `along` the one it runs
                // on.
                int across = c.vertical ? a : b, along = c.vertical ? b : a;
                bool painted = across >= c.first && across <= c.last && along >= 3 && along <= 15;
                Pixel p = image->Get(a, b);
                ASSERT_EQ(p, painted ? c_Border : c_Back) << c.width << " " << a << "," << b;
            }
        if (c.vertical)
            ExpectRegion(painter.GetChangedRegion(), c.first, 3, c.last, 15);
        else
            ExpectRegion(painter.GetChangedRegion(), 3, c.first, 15, c.last);
    }
    // A horizontal line of width 0 has no row.
    auto image = Canvas(5, 5);
    Painter painter(0);
    painter.DrawLine(image.get(), 0, 2, 4, 2);
    EXPECT_EQ(CountValue(image.get(), c_Border), 0);
}

TEST(BufferPainterShapes, WideObliqueLineIsATurnedRectangle)
{
    // Worked through the two outline walkers by hand.
    auto down = Canvas(13, 8);
    Painter painter(3);
    // Drawn from the right end back to the origin; `up` below mirrors it vertically and reports
    // the same region.
    painter.DrawLine(down.get(), 10, 5, 0, 0);
    EXPECT_EQ(Show(down.get()), "BBBBB........\n"
                                "BBBBBBB......\n"
                                "BBBBBBBBB....\n"
                                ".BBBBBBBBBB..\n"
                                "...BBBBBBBBB.\n"
                                ".....BBBBBBB.\n"
                                ".......BBBBB.\n"
                                ".............\n");
    // The region reaches -1, past the canvas edge, so it is not clipped to the target.
    ExpectRegion(painter.GetChangedRegion(), -1, -1, 11, 6);

    auto up = Canvas(13, 8);
    painter.DrawLine(up.get(), 0, 5, 10, 0);
    EXPECT_EQ(Show(up.get()), "......BBBBB..\n"
                              "....BBBBBBB..\n"
                              "..BBBBBBBBBB.\n"
                              "BBBBBBBBBB...\n"
                              "BBBBBBBB.....\n"
                              "BBBBBB.......\n"
                              "BBBB.........\n"
                              ".............\n");
    ExpectRegion(painter.GetChangedRegion(), -1, -1, 11, 6);
}

// A 5 x 5 square at 1..5. Width 2 leaves only the centre for the inside, width 3 leaves nothing,
// and width 1 leaves a 3 x 3 inside.
TEST(BufferPainterShapes, RectangleBandsAndInside)
{
    struct Case { int width; bool inner; const char* picture; } cases[] = {
        {2, true, ".......\n.BBBBB.\n.BBBBB.\n.BBIBB.\n.BBBBB.\n.BBBBB.\n.......\n"},
        {2, false, ".......\n.BBBBB.\n.BBBBB.\n.BB.BB.\n.BBBBB.\n.BBBBB.\n.......\n"},
        {3, true, ".......\n.BBBBB.\n.BBBBB.\n.BBBBB.\n.BBBBB.\n.BBBBB.\n.......\n"},
        {1, true, ".......\n.BBBBB.\n.BIIIB.\n.BIIIB.\n.BIIIB.\n.BBBBB.\n.......\n"},
        {0, true, ".......\n.IIIII.\n.IIIII.\n.IIIII.\n.IIIII.\n.IIIII.\n.......\n"},
        {0, false, ".......\n.......\n.......\n.......\n.......\n.......\n.......\n"},
    };
    for (const Case& c : cases) {
        auto image = Canvas(7, 7);
        Painter painter(c.width);
        painter.SetDrawInnerEnable(c.inner);
        painter.DrawRectangle(image.get(), 5, 5, 1, 1);
        EXPECT_EQ(Show(image.get()), c.picture) << c.width << " " << c.inner;
        // Even the width 0 case without the inside, which paints nothing, reports the full 1..5
        // region.
        ExpectRegion(painter.GetChangedRegion(), 1, 1, 5, 5);
    }
}

TEST(BufferPainterShapes, EllipseRingAndFilledEllipse)
{
    auto ring = Canvas(13, 11);
    Painter painter(1);
    // Centre (6, 5) with radii 5 and 4; the region is the centre plus or minus the radii, 1..11 by
    // 1..9.
    painter.DrawEllipse(ring.get(), 6, 5, 5, 4);
    EXPECT_EQ(Show(ring.get()), ".............\n"
                                ".............\n"
                                "...BBBBBBB...\n"
                                "..BIIIIIIIB..\n"
                                ".BIIIIIIIIIB.\n"
                                ".BIIIIIIIIIB.\n"
                                ".BIIIIIIIIIB.\n"
                                "..BIIIIIIIB..\n"
                                "...BBBBBBB...\n"
                                ".............\n"
                                ".............\n");
    ExpectRegion(painter.GetChangedRegion(), 1, 1, 11, 9);

    // Width 0 fills with the inner brush; the rows at +-ry have no width.
    auto filled = Canvas(9, 7);
    Painter inner(0);
    // Radii 3 and 2: rows 3 - 2 = 1 and 3 + 2 = 5 have zero width, so only rows 2..4 are filled,
    // from x = 4 - 3 to 4 + 3.
    inner.DrawEllipse(filled.get(), 4, 3, 3, 2);
    EXPECT_EQ(Show(filled.get()), ".........\n"
                                  ".........\n"
                                  ".IIIIIII.\n"
                                  ".IIIIIII.\n"
                                  ".IIIIIII.\n"
                                  ".........\n"
                                  ".........\n");

    // Width 0 without the inside paints nothing and reports nothing.
    inner.SetDrawInnerEnable(false);
    auto none = Canvas(9, 7);
    inner.DrawEllipse(none.get(), 4, 3, 3, 2);
    EXPECT_EQ(CountValue(none.get(), c_Back), 63);
    // Unlike DrawRectangle, the ellipse reports an empty region when nothing is painted.
    EXPECT_TRUE(inner.GetChangedRegion().IsEmpty());
}

// A width of 10 on radius 10 leaves no inside, so the ring must cover exactly the disc that the
// inner brush fills.
TEST(BufferPainterShapes, RingReachingTheCentreIsADiscOfTheBorderBrush)
{
    auto ring = Canvas(25, 25);
    Painter painter(10);
    painter.DrawEllipse(ring.get(), 12, 12, 10, 10);
    auto disc = Canvas(25, 25);
    Painter filler(0);
    filler.DrawEllipse(disc.get(), 12, 12, 10, 10);
    EXPECT_EQ(CountValue(ring.get(), c_Inner), 0);
    EXPECT_EQ(CountValue(ring.get(), c_Border), CountValue(disc.get(), c_Inner));
    // Guards against both figures being empty, which would satisfy the comparisons above
    // trivially.
    EXPECT_GT(CountValue(ring.get(), c_Border), 250);
    for (int y = 0; y < 25; y++)
        for (int x = 0; x < 25; x++)
            ASSERT_EQ(ring->Get(x, y) == c_Border, disc->Get(x, y) == c_Inner) << x << "," << y;
}

TEST(BufferPainterShapes, ClosedSquareIsFilledInsideItsOutline)
{
    auto image = Canvas(12, 12);
    Painter painter(1);
    std::unique_ptr<PMemVector<PixelCoordinate>> square(PointVector({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    painter.DrawFreeFigure(image.get(), square.get(), true);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            // The outline covers the closed square 0..10 on both axes; the inside is the 9 x 9
            // block 1..9.
            bool outline = (x <= 10 && y <= 10) && (x == 0 || x == 10 || y == 0 || y == 10);
            bool inside = x >= 1 && x <= 9 && y >= 1 && y <= 9;
            ASSERT_EQ(image->Get(x, y), outline ? c_Border : inside ? c_Inner : c_Back) << x << "," << y;
        }
    ExpectRegion(painter.GetChangedRegion(), 0, 0, 10, 10);
    EXPECT_FALSE(painter.GetOneTimeDraw()); // restored after the figure
    // The figure leaves a used-pixel mask on the image.
    EXPECT_TRUE(image->UsedPixelMaskAvailable());
}

TEST(BufferPainterShapes, EdgeTableRulesForVertices)
{
    // Triangle: the lowest vertex is entered by both edges and cancels.
    auto triangle = Canvas(12, 12);
    Painter painter(0);
    std::unique_ptr<PMemVector<PixelCoordinate>> points(PointVector({{0, 0}, {10, 0}, {5, 10}}));
    painter.DrawFreeFigure(triangle.get(), points.get(), true);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            // Left edge from (5, 10) up to (0, 0), right edge from (10, 0) down.
            bool inside = y <= 9 && x >= 5 - (10 - y) / 2 && x <= 10 - y / 2;
            ASSERT_EQ(triangle->Get(x, y), inside ? c_Inner : c_Back) << x << "," << y;
        }

    // Two edges going down in a row, both stepping along x: the vertex row
    // (4) has one crossing from them, not two.
    auto fan = Canvas(45, 10);
    std::unique_ptr<PMemVector<PixelCoordinate>> chain(PointVector({{0, 0}, {20, 4}, {40, 8}, {0, 8}}));
    painter.DrawFreeFigure(fan.get(), chain.get(), true);
    for (int y = 0; y < 10; y++) {
        // Rows 1..4 end at 5y, so row 4 ends at 20; rows 5..8 end at 20 + 5(y - 4), so row 8 ends
        // at 40. Rows 0 and 9 stay empty, shown by -1.
        int last = y == 0 || y == 9 ? -1 : y <= 4 ? 5 * y : 20 + 5 * (y - 4);
        for (int x = 0; x < 45; x++)
            ASSERT_EQ(fan->Get(x, y), x <= last ? c_Inner : c_Back) << x << "," << y;
    }
}

TEST(BufferPainterShapes, FreeFigureDabsAndLines)
{
    // Two neighbours: two dabs of width 3 (plus shapes), no line between them.
    auto image = Canvas(10, 10);
    Painter painter(3);
    std::unique_ptr<PMemVector<PixelCoordinate>> pair(PointVector({{5, 5}, {6, 6}}));
    // Width 3 makes a plus-shaped dab at each point; the neighbours are close enough that no line
    // joins them.
    painter.DrawFreeFigure(image.get(), pair.get(), false);
    EXPECT_EQ(Show(image.get()), "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 ".....B....\n"
                                 "....BBB...\n"
                                 ".....BBB..\n"
                                 "......B...\n"
                                 "..........\n"
                                 "..........\n");

    // Open figure of width 0: nothing at all.
    auto empty = Canvas(10, 10);
    Painter thin(0);
    std::unique_ptr<PMemVector<PixelCoordinate>> line(PointVector({{1, 1}, {8, 8}, {1, 8}}));
    thin.DrawFreeFigure(empty.get(), line.get(), false);
    EXPECT_EQ(CountValue(empty.get(), c_Back), 100);
    EXPECT_TRUE(thin.GetChangedRegion().IsEmpty());

    // Far points are joined by lines of the line width.
    auto joined = Canvas(10, 3);
    Painter one(1);
    std::unique_ptr<PMemVector<PixelCoordinate>> far(PointVector({{0, 1}, {9, 1}}));
    one.DrawFreeFigure(joined.get(), far.get(), false);
    // Nine pixels apart, so the two dabs are joined by a line one pixel wide.
    EXPECT_EQ(Show(joined.get()), "..........\nBBBBBBBBBB\n..........\n");
    // The dabs' float regions: (-0.25, 0.75)-(9.25, 1.25), read as ints.
    ExpectRegion(one.GetChangedRegion(), 0, 0, 9, 1);

    // No points: nothing, empty region.
    std::unique_ptr<PMemVector<PixelCoordinate>> none(new PMemVector<PixelCoordinate>(10));
    one.DrawFreeFigure(joined.get(), none.get(), true);
    EXPECT_TRUE(one.GetChangedRegion().IsEmpty());
}

TEST(BufferPainterShapes, SplinesPassTheirEndsAndFillWhenClosed)
{
    auto image = Canvas(25, 25);
    Painter painter(1);
    GeoCoordinateList open;
    // Three control points: the curve starts and ends on the outer two and bends toward the middle
    // one.
    open.AddElement(GeoCoordinate(2, 2));
    open.AddElement(GeoCoordinate(20, 2));
    open.AddElement(GeoCoordinate(20, 20));
    painter.DrawSpline(image.get(), &open, false);
    EXPECT_EQ(image->Get(2, 2), c_Border);
    EXPECT_EQ(image->Get(20, 20), c_Border);
    EXPECT_EQ(image->Get(20, 2), c_Back); // passes near, not through
    EXPECT_EQ(CountValue(image.get(), c_Inner), 0);

    auto closed = Canvas(25, 25);
    GeoCoordinateList square;
    for (auto [x, y] : {std::pair{2, 2}, {22, 2}, {22, 22}, {2, 22}})
        square.AddElement(GeoCoordinate((float)x, (float)y));
    painter.DrawSpline(closed.get(), &square, true);
    // Closed, the curve stays inside its control square, so the corner (2, 2) is left untouched
    // and the centre is filled.
    EXPECT_EQ(closed->Get(12, 12), c_Inner);
    EXPECT_EQ(closed->Get(2, 2), c_Back);
    EXPECT_GT(CountValue(closed.get(), c_Border), 40);
    RectRegion region = painter.GetChangedRegion();
    // Loose bounds only: the region must span at least x 6..18.
    EXPECT_LE(region.GetStartX(), 6);
    EXPECT_GE(region.GetEndX(), 18);

    GeoCoordinateList nothing;
    painter.DrawSpline(closed.get(), &nothing, true);
    EXPECT_TRUE(painter.GetChangedRegion().IsEmpty());
}

namespace {

// A small deterministic sequence for the shape parameters.
struct Sequence
{
    // A linear congruential state; `Next` returns lo..hi inclusive from the bits above the lowest
    // 8. A fixed seed makes a failing round reproducible.
    unsigned int state = 12345;
    int Next(int lo, int hi)
    {
        state = state * 1103515245u + 12345u;
        return lo + (int)((state >> 8) % (unsigned)(hi - lo + 1));
    }
};

// Paints a shape into a 20 x 20 target and into a canvas big enough to hold
// all of it, moved by (100, 100); the target must equal that part of the canvas.
template <typename Draw> void ExpectClippedLikeWhole(Draw draw, const char* what, int round)
{
    auto small = Canvas(20, 20);
    auto whole = Canvas(300, 300);
    // Offset 0 into the 20 x 20 target, offset 100 into the 300 x 300 canvas. Pixel (x, y) of the
    // first must equal (x + 100, y + 100) of the second.
    draw(small.get(), 0);
    draw(whole.get(), 100);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(small->Get(x, y), whole->Get(x + 100, y + 100)) << what << " " << round << " " << x << "," << y;
}

} // namespace

TEST(BufferPainterShapes, ClippingToTheTargetKeepsEveryPixel)
{
    Sequence seq;
    for (int round = 0; round < 60; round++) {
        // Widths 0..9 and corners from -60 to 80, so shapes often reach past the 20 x 20 target on
        // every side.
        int w = seq.Next(0, 9);
        int x1 = seq.Next(-60, 80), y1 = seq.Next(-60, 80), x2 = seq.Next(-60, 80), y2 = seq.Next(-60, 80);
        bool inner = seq.Next(0, 1) == 1;
        ExpectClippedLikeWhole([&](PixelBuffer* t, int o) {
            Painter p(w);
            p.DrawLine(t, x1 + o, y1 + o, x2 + o, y2 + o);
        }, "line", round);
        ExpectClippedLikeWhole([&](PixelBuffer* t, int o) {
            Painter p(w);
            p.SetDrawInnerEnable(inner);
            p.DrawRectangle(t, x1 + o, y1 + o, x2 + o, y2 + o);
        }, "rectangle", round);
        int rx = seq.Next(0, 50), ry = seq.Next(0, 50);
        ExpectClippedLikeWhole([&](PixelBuffer* t, int o) {
            Painter p(w);
            p.SetDrawInnerEnable(inner);
            // The centre is halved to -30..40 so the ellipse with radii up to 50 stays near the
            // target.
            p.DrawEllipse(t, x1 / 2 + o, y1 / 2 + o, rx, ry);
        }, "ellipse", round);
        int n = seq.Next(2, 7);
        std::vector<PixelCoordinate> list;
        for (int i = 0; i < n; i++)
            list.push_back({seq.Next(-50, 70), seq.Next(-50, 70)});
        ExpectClippedLikeWhole([&](PixelBuffer* t, int o) {
            Painter p(w);
            p.SetDrawInnerEnable(inner);
            PMemVector<PixelCoordinate> points(10);
            for (PixelCoordinate q : list) {
                q.x += o;
                q.y += o;
                points.AddTail(&q);
            }
            p.DrawFreeFigure(t, &points, true);
        }, "figure", round);
    }
}

TEST(BufferPainterShapes, SplineNearTheTargetIsPaintedAsOnALargerTarget)
{
    // Beyond the right and bottom edges of the small target the curve is
    // flattened coarsely; what lands inside must not change for it.
    Sequence seq;
    for (int round = 0; round < 400; round++) {
        GeoCoordinateList control;
        // Control points from -40.0 to 120.0 in steps of 0.1. The small target covers only 0..29,
        // while the large one holds far more of the curve.
        int n = seq.Next(1, 7);
        for (int i = 0; i < n; i++)
            control.AddElement(GeoCoordinate(seq.Next(-400, 1200) * 0.1f, seq.Next(-400, 1200) * 0.1f));
        int w = seq.Next(0, 6);
        bool closed = seq.Next(0, 1) == 1, inner = seq.Next(0, 1) == 1;
        auto small = Canvas(30, 30), large = Canvas(150, 150);
        for (PixelBuffer* t : {small.get(), large.get()}) {
            Painter p(w);
            p.SetDrawInnerEnable(inner);
            p.DrawSpline(t, &control, closed);
        }
        // Both targets share the origin, so the 30 x 30 corner is compared directly.
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 30; x++)
                ASSERT_EQ(small->Get(x, y), large->Get(x, y)) << round << " at " << x << "," << y;
    }
}

TEST(BufferPainterShapes, FarAwayFiguresStayCheap)
{
    const int big = 2000000000;
    auto image = Canvas(10, 10);
    Painter painter(1);
    // From -2e9 to 2e9 on the main diagonal, crossing exactly the 10 pixels (k, k).
    painter.DrawLine(image.get(), -big, -big, big, big);
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(image->Get(k, k), c_Border);
    EXPECT_EQ(CountValue(image.get(), c_Border), 10);

    auto band = Canvas(10, 10);
    Painter wide(3);
    wide.DrawLine(band.get(), -big, 5, big, 5);
    // Width 3 centred on y = 5 covers rows 4..6: 3 * 10 = 30.
    EXPECT_EQ(CountValue(band.get(), c_Border), 30);
    // These corner cases have no expected picture; the calls need only return.
    wide.DrawLine(band.get(), INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    wide.DrawLine(band.get(), INT_MAX, INT_MIN, INT_MIN, INT_MAX);

    auto covered = Canvas(10, 10);
    Painter fat(50);
    fat.DrawLine(covered.get(), -big, -big / 2, big, big / 2);
    EXPECT_EQ(CountValue(covered.get(), c_Border), 100);

    auto inside = Canvas(10, 10);
    // Radii of 2e9 put the one-pixel ring far outside, so the whole target gets the inner colour.
    painter.DrawEllipse(inside.get(), 5, 5, big, big);
    EXPECT_EQ(CountValue(inside.get(), c_Inner), 100);
    painter.DrawEllipse(inside.get(), INT_MAX, INT_MIN, INT_MAX, INT_MAX);
    painter.SetInnerColor(0x0000FF);
    // The rectangle's border lies at the integer limits, so every target pixel takes the new inner
    // colour 0x0000FF.
    painter.DrawRectangle(inside.get(), INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(CountValue(inside.get(), 0x0000FF), 100);

    auto figure = Canvas(10, 10);
    Painter outline(3);
    std::unique_ptr<PMemVector<PixelCoordinate>> corners(PointVector({{-big, -big}, {big, -big}, {big, big}, {-big, big}}));
    // The outline lies far outside; only the inside reaches the 10 x 10 target.
    outline.DrawFreeFigure(figure.get(), corners.get(), true);
    EXPECT_EQ(CountValue(figure.get(), c_Inner), 100);

    // Dabs of a spline lie beyond every integer for the larger corners.
    for (float far : {1e9f, 1e30f}) {
        auto spline = Canvas(10, 10);
        GeoCoordinateList square;
        for (auto [x, y] : {std::pair{-far, -far}, {far, -far}, {far, far}, {-far, far}})
            square.AddElement(GeoCoordinate(x, y));
        outline.DrawSpline(spline.get(), &square, true);
        EXPECT_EQ(CountValue(spline.get(), c_Inner), 100) << far;
    }
}

TEST(BufferPainterShapes, DirectRowWritingMatchesThePixelPipeline)
{
    // A 1 x 1 pattern of the border colour paints the same pixels through the
    // full pipeline that the plain colour writes directly.
    std::unique_ptr<PixelBuffer> dot(MakeImage(1, 1, c_Border));
    for (bool oneTime : {false, true})
        for (int factor : {0, 35}) {
            auto direct = Canvas(40, 40), piped = Canvas(40, 40);
            for (PixelBuffer* t : {direct.get(), piped.get()}) {
                for (int i = 0; i < 1600; i++)
                    t->SetRaw(i % 40, i / 40, MakePixel(i % 256, (i * 7) % 256, 100));
                // Both targets get a used-pixel mask in the same way; any difference must come
                // from the painters.
                t->CreateUsedPixelMask(1, false);
            }
            Painter a(5), b(5);
            // `b` paints its border through draw mode 1 with the one-pixel pattern; `a` keeps its
            // plain border colour.
            b.SetBorderDrawMode(1);
            b.SetBorderPattern(dot.get());
            for (Painter* p : {&a, &b}) {
                p->SetOneTimeDraw(oneTime);
                p->SetTransparencyEnable(true);
                p->SetTransparencyFactor(factor);
                p->SetDrawInnerEnable(false);
            }
            // The same three shapes in the same order on both, so the buffers must match for every
            // combination of one-time drawing and factor.
            for (auto [p, t] : {std::pair{&a, direct.get()}, {&b, piped.get()}}) {
                p->DrawEllipse(t, 20, 20, 15, 11);
                p->DrawLine(t, 0, 3, 39, 30);
                p->DrawRectangle(t, 5, 5, 30, 25);
            }
            EXPECT_TRUE(direct->CompareBuffer(piped.get(), false)) << oneTime << " " << factor;
        }
}

namespace {

// The wide oblique line as the rectangle between its four corners, its left
// and right edges stepped row by row with integer error terms in plain loops,
// into a 0/1 grid of the given size (pixels outside are dropped).
std::vector<int> WalkedWideLine(int x1, int y1, int x2, int y2, int w, int width, int height)
{
    std::vector<int> grid(width * height, 0);
    // Orders the ends so the line runs left to right; dx is then never negative.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int dx = x2 - x1, dy = y2 - y1;
    float L = std::sqrt((float)(dx * dx + dy * dy));
    float h = w * 0.5f;
    // Half the width, projected onto each axis and rounded, gives the corner offsets. For (0, 0)
    // to (4, 3) with w = 10: L = 5, ia = 3 and ib = 4.
    int ia = (int)(h * (float)std::abs(dy) / L + 0.5f), ib = (int)(h * (float)dx / L + 0.5f);
    int Tx, Ty, Lx, Ly, Rx, Ry, Bx, By, P, Q;
    // Going down, the top corner T lies beside the first end and the bottom corner B beside the
    // second; going up the roles swap. P and Q are the run and rise each edge steps with.
    if (y2 > y1) {
        // For the example above: T = (3, -4), L = (-3, 4), R = (7, -1) and B = (1, 7).
        Tx = x1 + ia, Ty = y1 - ib, Lx = x1 - ia, Ly = y1 + ib, Rx = x2 + ia, Ry = y2 - ib, Bx = x2 - ia, By = y2 + ib;
        P = dx, Q = dy;
    } else {
        Lx = x1 - ia, Ly = y1 - ib, Bx = x1 + ia, By = y1 + ib, Tx = x2 - ia, Ty = y2 - ib, Rx = x2 + ia, Ry = y2 + ib;
        P = -dy, Q = dx;
    }
    // Both edges start at the top corner with the error halfway. The loops then widen the first
    // row, clamped so it never passes the left and right corners.
    int xl = Tx, xr = Tx, eL = P / 2 - Q / 2, eR = Q / 2 - P / 2;
    while (eL < 0) { xl--; eL += P; }
    while (eR < 0) { xr++; eR += Q; }
    xl = std::max(xl, Lx);
    xr = std::min(xr, Rx);
    // Each row is filled between the edges, taking min and max in case they cross. Then each edge
    // steps once: toward its side corner above it, toward B below it, and onto the corner exactly
    // on its row, where the error resets.
    for (int y = Ty; y <= By; y++) {
        for (int x = std::min(xl, xr); x <= std::max(xl, xr); x++)
            if (x >= 0 && y >= 0 && x < width && y < height)
                grid[y * width + x] = 1;
        // The left edge moves left from T to L, then right from L to B.
        if (y < Ly) {
            eL -= Q;
            while (eL < 0) { xl--; eL += P; }
            xl = std::max(xl, Lx);
        } else if (y > Ly) {
            eL -= P;
            while (eL <= 0) { xl++; eL += Q; }
            xl = std::min(xl, Bx);
        } else {
            xl = Lx;
            eL = Q / 2;
        }
        // The right edge moves right from T to R, then left from R to B.
        if (y < Ry) {
            eR -= P;
            while (eR < 0) { xr++; eR += Q; }
            xr = std::min(xr, Rx);
        } else if (y > Ry) {
            eR -= Q;
            while (eR < 0) { xr--; eR += P; }
            xr = std::max(xr, Bx);
        } else {
            xr = Rx;
            eR = P / 2;
        }
    }
    return grid;
}

} // namespace

TEST(BufferPainterShapes, WideLineWalkersMatchTheirLoopByLoopReading)
{
    Sequence seq;
    for (int round = 0; round < 200; round++) {
        int x1 = seq.Next(-40, 60), y1 = seq.Next(-40, 60), x2 = seq.Next(-40, 60), y2 = seq.Next(-40, 60);
        int w = seq.Next(2, 25);
        // Only oblique lines are compared; axis-parallel ones follow the band rule checked by
        // StraightLinesGrowAroundTheirAxis.
        if (x1 == x2 || y1 == y2)
            continue;
        auto image = Canvas(24, 24);
        Painter painter(w);
        painter.DrawLine(image.get(), x1, y1, x2, y2);
        // Clipped to the same 24 x 24 grid, so corners off the canvas are dropped in both.
        std::vector<int> expected = WalkedWideLine(x1, y1, x2, y2, w, 24, 24);
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++)
                ASSERT_EQ(image->Get(x, y) == c_Border, expected[y * 24 + x] == 1)
                    << round << ": " << x1 << "," << y1 << " -> " << x2 << "," << y2 << " w " << w << " at " << x
                    << "," << y;
    }
}
