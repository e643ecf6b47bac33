// Figures of points in image coordinates: the points documents may carry
// made paintable, and polygons and splines painted through them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "BufferPainter.h"
#include "FigureOutline.h"
#include "GeoCoordinateList.h"
#include "PaintTestSupport.h"
#include "PixelBuffer.h"

namespace {

const Pixel c_FigureBack = 0x000000;
const Pixel c_FigureBorder = 0xFF0000;

GeoCoordinateList PointList(std::initializer_list<GeoCoordinate> points)
{
    GeoCoordinateList list;
    for (GeoCoordinate p : points)
        list.AddElement(p);
    return list;
}

std::string Text(const GeoCoordinateList& list)
{
    std::string s;
    for (int i = 0; i < list.GetCount(); ++i)
        s += std::string("(").append(std::to_string((long long)list.Get(i).GetX())) + "," + std::to_string((long long)list.Get(i).GetY())
             + ")";
    return s;
}

struct Painted
{
    std::unique_ptr<PixelBuffer> image;
    // Whether FigureOutline::Draw reported painting, checked apart from the pixels because an
    // empty result must also leave the image untouched.
    bool painted;
};

Painted Paint(GeoCoordinateList points, bool spline, bool closed)
{
    // Each run gets a fresh 8 x 6 image in the background colour, so only what Draw paints shows
    // as border.
    Painted out{std::unique_ptr<PixelBuffer>(MakeImage(8, 6, c_FigureBack)), false};
    BufferPainter painter;
    painter.SetBorderColor(c_FigureBorder);
    painter.SetLineWidth(1);
    // Inner drawing is off, so only outline pixels take the border colour and the pictures show
    // just the path.
    painter.SetDrawInnerEnable(false);
    out.painted = FigureOutline::Draw(painter, out.image.get(), points, spline, closed);
    return out;
}

// Background pixels show as '.', border pixels as 'B', and each row of 8 ends in a newline, so a
// row takes 9 characters.
std::string Show(const Painted& p) { return Picture(p.image.get(), c_FigureBack, {{'B', c_FigureBorder}}); }

} // namespace

TEST(FigureOutline, PixelsAreTruncatedTowardZeroAndHeldWithinTheLimit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float in;
        // The expected integer: truncated toward zero, held within plus or minus 1000000, and 0
        // for NaN.
        int out;
    } cases[] = {
        {0.0f, 0},         {2.9f, 2},          {-2.9f, -2},          {999999.5f, 999999},
        {1.0e30f, 1000000}, {-1.0e30f, -1000000}, {inf, 1000000},      {-inf, -1000000},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FigureOutline::ToPixel(c.in), c.out) << c.in;
}

TEST(FigureOutline, PointsThatAreNotFiniteAreDroppedAndFarOnesHeld)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // Of these seven, only three have both coordinates finite; those stay in their order and are
    // held to plus or minus 1000000, while every point with an infinite or NaN coordinate is
    // dropped.
    GeoCoordinateList points = PointList({{nan, 1}, {1e30f, 5}, {inf, 2}, {3, 4}, {-1e30f, -1e30f}, {3, -inf}, {7, nan}});
    FigureOutline::KeepSanePoints(points);
    EXPECT_EQ(Text(points), "(1000000,5)(3,4)(-1000000,-1000000)");

    // A list whose only point is dropped ends empty rather than keeping it.
    GeoCoordinateList none = PointList({{nan, nan}});
    FigureOutline::KeepSanePoints(none);
    EXPECT_EQ(none.GetCount(), 0);
}

// Points at fractions of pixels land on the pixels they truncate to; a
// closed polygon is joined back to its first point, an open one is not.
TEST(FigureOutline, PolygonIsPaintedThroughItsTruncatedPoints)
{
    // These truncate to (1,1), (6,1), (6,4) and (1,4), the rectangle drawn in columns 1..6 and
    // rows 1..4.
    const GeoCoordinateList corners = PointList({{1.9f, 1.2f}, {6.7f, 1.0f}, {6.0f, 4.99f}, {1.0f, 4.0f}});
    const Painted closed = Paint(corners, false, true);
    EXPECT_TRUE(closed.painted);
    EXPECT_EQ(Show(closed), "........\n"
                            ".BBBBBB.\n"
                            ".B....B.\n"
                            ".B....B.\n"
                            ".BBBBBB.\n"
                            "........\n");
    // Without the closing edge from (1,4) to (1,1), rows 2 and 3 lose their left border pixel.
    const Painted open = Paint(corners, false, false);
    EXPECT_EQ(Show(open), "........\n"
                          ".BBBBBB.\n"
                          "......B.\n"
                          "......B.\n"
                          ".BBBBBB.\n"
                          "........\n");
}

TEST(FigureOutline, FewerThanTwoPointsPaintNothing)
{
    for (bool spline : {false, true})
        for (const GeoCoordinateList& points : {PointList({}), PointList({{3, 3}})}) {
            const Painted p = Paint(points, spline, true);
            EXPECT_FALSE(p.painted) << spline;
            EXPECT_EQ(CountValue(p.image.get(), c_FigureBorder), 0) << spline;
        }
}

// A spline goes through the painter's spline, not through straight lines.
TEST(FigureOutline, SplineIsPaintedAsTheSplineThroughThePoints)
{
    const GeoCoordinateList points = PointList({{1, 1}, {6, 1}, {6, 4}, {1, 4}});
    const Painted spline = Paint(points, true, true);
    EXPECT_TRUE(spline.painted);
    std::unique_ptr<PixelBuffer> direct(MakeImage(8, 6, c_FigureBack));
    BufferPainter painter;
    painter.SetBorderColor(c_FigureBorder);
    painter.SetLineWidth(1);
    painter.SetDrawInnerEnable(false);
    // DrawSpline takes a pointer to a non-const list, so it gets a copy and points stays as given
    // for the later polygon.
    GeoCoordinateList copy = points;
    painter.DrawSpline(direct.get(), &copy, true);
    EXPECT_EQ(Show(spline), Picture(direct.get(), c_FigureBack, {{'B', c_FigureBorder}}));
    // The spline must differ from the straight polygon through the same points, so falling back to
    // lines would fail here.
    EXPECT_NE(Show(spline), Show(Paint(points, false, true)));
}

// Far points held to the limit paint the parts of their lines that cross
// the image, in bounded time.
TEST(FigureOutline, FarPointsPaintWithinTheImage)
{
    GeoCoordinateList points = PointList({{-1e30f, 2}, {1e30f, 2}, {3, 1e30f}});
    // This gives (-1000000,2), (1000000,2) and (3,1000000); the first edge runs along row 2 across
    // the whole image.
    FigureOutline::KeepSanePoints(points);
    const Painted p = Paint(points, false, false);
    EXPECT_TRUE(p.painted);
    // Offset 18 is the start of row 2, since each row takes 9 characters, and all 8 of its pixels
    // must be border.
    EXPECT_EQ(Picture(p.image.get(), c_FigureBack, {{'B', c_FigureBorder}}).substr(18, 8), "BBBBBBBB");
}
