/*
 * Tests RectRegion in its integer and float forms and MaskSettings' defaults. Ends are inclusive:
 * the size form stores start plus size minus one, so (2, 3, 4, 5) reads as 2..5 by 3..7. The float
 * form keeps the same rule and is truncated toward zero when read as integers. ExpectBox checks
 * every reading of a region at once, and XYXY builds a region from two corners given in either
 * order. The cases cover setters, clipping, union, points, containment, overlap and out-of-range
 * floats.
 */
#include <gtest/gtest.h>

#include <limits>

#include "GeoCoordinate.h"
#include "MaskSettings.h"
#include "PixelBuffer.h"
#include "RectRegion.h"

namespace
{
// The expected reading of a region: inclusive ends, so w is ex - sx + 1 unless empty, where every
// field is 0.
struct Box
{
    int sx, sy, ex, ey, w, h;
    bool empty;
};

// Each getter is checked separately, so a failure names the one field that differs.
void ExpectBox(const RectRegion& r, Box b)
{
    EXPECT_EQ(r.GetStartX(), b.sx);
    EXPECT_EQ(r.GetStartY(), b.sy);
    EXPECT_EQ(r.GetEndX(), b.ex);
    EXPECT_EQ(r.GetEndY(), b.ey);
    EXPECT_EQ(r.GetWidth(), b.w);
    EXPECT_EQ(r.GetHeight(), b.h);
    EXPECT_EQ(r.IsEmpty(), b.empty);
}

// SetXYXY orders the corners itself: (7, 1, 3, 4) reads as x 3..7, width 5.
RectRegion XYXY(int x1, int y1, int x2, int y2)
{
    RectRegion r;
    r.SetXYXY(x1, y1, x2, y2);
    return r;
}
} // namespace

TEST(RectRegion, ConstructionAndSettersKeepInclusiveEnds)
{
    SCOPED_TRACE("size form");
    ExpectBox(RectRegion(2, 3, 4, 5), {2, 3, 5, 7, 4, 5, false});
    // A zero or negative size gives an empty region whose readings are all 0, not the given start.
    ExpectBox(RectRegion(2, 3, 0, 5), {0, 0, 0, 0, 0, 0, true});
    ExpectBox(RectRegion(2, 3, 4, -1), {0, 0, 0, 0, 0, 0, true});
    ExpectBox(RectRegion(), {0, 0, 0, 0, 0, 0, true});
    ExpectBox(XYXY(7, 1, 3, 4), {3, 1, 7, 4, 5, 4, false});
    ExpectBox(XYXY(2, 2, 2, 2), {2, 2, 2, 2, 1, 1, false});

    RectRegion r(2, 3, 4, 5);
    r.SetStartX(10); // beyond the end: the ends change places
    // Start 10 lies past end 5, so they swap: x 5..10, width 6.
    ExpectBox(r, {5, 3, 10, 7, 6, 5, false});
    // End 0 lies below start 3, so y becomes 0..3, height 4.
    r.SetEndY(0);
    ExpectBox(r, {5, 0, 10, 3, 6, 4, false});
    r.SetWidth(2); // start stays, end moves
    ExpectBox(r, {5, 0, 6, 3, 2, 4, false});
    r.SetHeight(0);
    EXPECT_TRUE(r.IsEmpty());

    PixelBuffer b(6, 4, 32, false, false, false);
    ExpectBox(RectRegion(&b), {0, 0, 5, 3, 6, 4, false});
    ExpectBox(RectRegion((PixelBuffer*)nullptr), {0, 0, 0, 0, 0, 0, true});
    ExpectBox(b.GetRegion(), {0, 0, 5, 3, 6, 4, false});
    int x1, y1, x2, y2;
    // GetXYXY gives the inclusive ends: 2 + 4 - 1 = 5 and 3 + 5 - 1 = 7.
    RectRegion(2, 3, 4, 5).GetXYXY(x1, y1, x2, y2);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{2, 3, 5, 7}));
}

TEST(RectRegion, FloatFormTruncatesTowardZeroWhenReadAsIntegers)
{
    RectRegion f(0.5f, 0.5f, 2.0f, 2.0f);
    EXPECT_TRUE(f.IsFloat());
    // 0.5 + 2 - 1 = 1.5; read as an integer it is 1, while the width 2 comes from the size.
    EXPECT_FLOAT_EQ(f.GetEndXFloat(), 1.5f);
    EXPECT_EQ(f.GetEndX(), 1);
    EXPECT_EQ(f.GetWidth(), 2);
    EXPECT_EQ(f.GetStartX(), 0);

    RectRegion n(-2.7f, -0.5f, 1.0f, 1.0f); // negative values truncate toward zero, not down
    EXPECT_EQ(n.GetStartX(), -2);
    EXPECT_EQ(n.GetStartY(), 0);

    RectRegion i(1, 2, 3, 4);
    EXPECT_FLOAT_EQ(i.GetEndXFloat(), 3.0f);
    i.SetStartX(1.9f); // a float into an integer region is truncated
    EXPECT_EQ(i.GetStartX(), 1);
    EXPECT_FALSE(i.IsFloat());

    RectRegion tiny(0.25f, 0.25f, 0.5f, 0.5f); // float sizes only need to be positive
    EXPECT_FALSE(tiny.IsEmpty());
    // 0.25 + 0.5 - 1 = -0.25: the end lies before the start, yet the region is not empty.
    EXPECT_FLOAT_EQ(tiny.GetEndXFloat(), -0.25f);

    RectRegion e(0.5f, 0.5f, 2.0f, 2.0f);
    e.SetEmpty();
    EXPECT_TRUE(e.IsFloat());
    EXPECT_EQ(e.GetWidthFloat(), 0.0f);

    RectRegion c(1, 2, 3, 4);
    c.ConvertToFloat();
    EXPECT_TRUE(c.IsFloat());
    EXPECT_FLOAT_EQ(c.GetEndYFloat(), 5.0f);

    // Boxes from documents may hold any float: beyond +-(2^30 - 1) the
    // integers are held there, so that a width from two ends still fits.
    const int limit = (1 << 30) - 1;
    // The start -4.7e18 is held at -limit. The end, near 4.7e18, and the end y, near 1e30, are
    // held at limit, as is the width.
    RectRegion far(-4.7e18f, 3.0f, 9.4e18f, 1.0e30f);
    EXPECT_EQ(far.GetStartX(), -limit);
    EXPECT_EQ(far.GetEndX(), limit);
    EXPECT_EQ(far.GetEndY(), limit);
    EXPECT_EQ(far.GetWidth(), limit);
    EXPECT_TRUE(far.PointInRegion(5, 5));
    RectRegion held(1, 2, 3, 4);
    held.SetStartX(-1.0e20f);
    held.SetEndX(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(held.GetStartX(), -limit);
    EXPECT_EQ(held.GetEndX(), 0);
    // A NaN end reads as 0, and the width comes from the two ends: 0 - (-limit) + 1.
    EXPECT_EQ(held.GetWidth(), limit + 1);
}

TEST(RectRegion, ClipUnionAndPoints)
{
    RectRegion a = XYXY(0, 0, 9, 9);
    a.ClipAt(XYXY(5, 5, 20, 20));
    ExpectBox(a, {5, 5, 9, 9, 5, 5, false});
    RectRegion b = XYXY(0, 0, 9, 9);
    b.ClipAt(XYXY(10, 0, 20, 9));
    EXPECT_TRUE(b.IsEmpty());
    RectRegion c = XYXY(0, 0, 9, 9);
    c.ClipAt(RectRegion());
    EXPECT_TRUE(c.IsEmpty());
    RectRegion d = XYXY(0, 0, 9, 9);
    d.ClipAt(RectRegion(2.5f, 2.5f, 3.0f, 3.0f)); // a float clip turns the region to float
    EXPECT_TRUE(d.IsFloat());
    EXPECT_FLOAT_EQ(d.GetStartXFloat(), 2.5f);
    // The clip lies inside 0..9, so its own extent remains: 2.5 + 3 - 1 = 4.5.
    EXPECT_FLOAT_EQ(d.GetEndXFloat(), 4.5f);

    RectRegion fl(0.5f, 0.5f, 10.0f, 10.0f);
    fl.ClipAt(XYXY(2, 2, 5, 5)); // an integer clip is read as floats
    EXPECT_FLOAT_EQ(fl.GetStartXFloat(), 2.0f);
    EXPECT_FLOAT_EQ(fl.GetEndYFloat(), 5.0f);
    // 5 - 2 + 1 = 4.
    EXPECT_FLOAT_EQ(fl.GetWidthFloat(), 4.0f);
    // The first amount moves the start x back by 1, and the last moves the end y on by 2.
    fl.Extend(1, 0, 0, 2);
    EXPECT_FLOAT_EQ(fl.GetStartXFloat(), 1.0f);
    EXPECT_FLOAT_EQ(fl.GetEndYFloat(), 7.0f);

    RectRegion u;
    u.AddRegion(XYXY(3, 3, 4, 4));
    ExpectBox(u, {3, 3, 4, 4, 2, 2, false});
    // An empty region added changes nothing; added into an empty one, the first region is taken
    // whole.
    u.AddRegion(RectRegion());
    ExpectBox(u, {3, 3, 4, 4, 2, 2, false});
    u.AddRegion(XYXY(-1, 6, 0, 8));
    // The union spans x -1..4 and y 3..8: 6 by 6.
    ExpectBox(u, {-1, 3, 4, 8, 6, 6, false});
    RectRegion uf;
    uf.AddRegion(RectRegion(1.5f, 1.5f, 1.0f, 1.0f)); // takes the other's form
    EXPECT_TRUE(uf.IsFloat());

    RectRegion p;
    p.AddPoint(5, 6);
    ExpectBox(p, {5, 6, 5, 6, 1, 1, false});
    p.AddPoint(2, 9);
    // The point widens the box to x 2..5, y 6..9.
    ExpectBox(p, {2, 6, 5, 9, 4, 4, false});
    p.AddPoint(3, 7); // inside: nothing changes
    ExpectBox(p, {2, 6, 5, 9, 4, 4, false});

    RectRegion g;
    GeoCoordinate c1(2.5f, 1.5f), c2(-1.25f, 3.0f);
    g.AddCoordinate(&c1);
    EXPECT_TRUE(g.IsFloat());
    EXPECT_FLOAT_EQ(g.GetStartXFloat(), 2.5f);
    EXPECT_FLOAT_EQ(g.GetEndXFloat(), 2.5f);
    EXPECT_FLOAT_EQ(g.GetEndYFloat(), 1.5f);
    g.AddCoordinate(&c2);
    EXPECT_FLOAT_EQ(g.GetStartXFloat(), -1.25f);
    EXPECT_FLOAT_EQ(g.GetEndYFloat(), 3.0f);
    EXPECT_FLOAT_EQ(g.GetWidthFloat(), 4.75f);
    RectRegion gi(0, 0, 2, 2);
    gi.AddCoordinate(&c2); // an integer region truncates the point toward zero
    // c2 (-1.25, 3.0) truncates to -1 and 3.
    EXPECT_EQ(gi.GetStartX(), -1);
    EXPECT_EQ(gi.GetEndY(), 3);
    EXPECT_FALSE(gi.IsFloat());

    RectRegion x;
    x.Extend(1, 1, 1, 1); // the stored zeros grow, empty or not
    ExpectBox(x, {-1, -1, 1, 1, 3, 3, false});

    RectRegion m(2, 3, 4, 5);
    m.MoveOffset(-2, 10);
    ExpectBox(m, {0, 13, 3, 17, 4, 5, false});
    RectRegion me;
    me.MoveOffset(5, 5);
    // Moving an empty region keeps it empty, and it still reads as the point (0, 0).
    EXPECT_TRUE(me.IsEmpty());
    EXPECT_TRUE(me.PointInRegion(0, 0));
}

TEST(RectRegion, PointContainmentAndOverlap)
{
    RectRegion r = XYXY(2, 3, 5, 7);
    struct { int x, y; bool in; } points[] = {
        {2, 3, true}, {5, 7, true}, {1, 3, false}, {6, 7, false}, {2, 8, false}, {3, 2, false},
    };
    // Both ends count as inside.
    for (auto& p : points)
        EXPECT_EQ(r.PointInRegion(p.x, p.y), p.in) << p.x << "," << p.y;
    EXPECT_TRUE(r.PointInRegion(5.9f, 7.9f)); // an integer region truncates a float point
    EXPECT_FALSE(r.PointInRegion(1.9f, 3.0f));
    RectRegion f(0.5f, 0.5f, 2.0f, 2.0f);
    EXPECT_TRUE(f.PointInRegion(0, 0)); // a float region truncates itself for an int point
    // A float point is compared as a float: 0.4 lies before the start 0.5.
    EXPECT_FALSE(f.PointInRegion(0.4f, 1.0f));
    EXPECT_TRUE(r.PointInRegion(GeoCoordinate(5.0f, 7.0f))); // compared in float: no truncation
    EXPECT_FALSE(r.PointInRegion(GeoCoordinate(5.5f, 7.0f)));
    EXPECT_TRUE(f.PointInRegion(GeoCoordinate(1.5f, 0.5f)));
    // The end x is 0.5 + 2 - 1 = 1.5, so 1.6 lies outside.
    EXPECT_FALSE(f.PointInRegion(GeoCoordinate(1.6f, 0.5f)));
    RectRegion e;
    e.SetEmpty();
    EXPECT_TRUE(e.PointInRegion(0, 0));
    EXPECT_FALSE(e.PointInRegion(1, 0));

    EXPECT_TRUE(XYXY(0, 0, 9, 9).ContainsRegion(XYXY(0, 0, 9, 9)));
    EXPECT_FALSE(XYXY(0, 0, 9, 9).ContainsRegion(XYXY(0, 0, 10, 9)));
    EXPECT_TRUE(XYXY(0, 0, 9, 9).ContainsRegion(RectRegion())); // an empty one reads as the point (0, 0)
    EXPECT_FALSE(XYXY(1, 1, 9, 9).ContainsRegion(RectRegion()));

    // Ends sharing the column 4 overlap because ends are inclusive, while 4 and 5 leave no shared
    // column.
    struct { RectRegion a, b; bool overlap; } cases[] = {
        {XYXY(0, 0, 10, 10), XYXY(5, 5, 20, 20), true},
        {XYXY(0, 4, 2, 20), XYXY(-5, 5, 30, 8), true},
        {XYXY(0, 0, 4, 4), XYXY(4, 0, 9, 4), true},
        {XYXY(0, 40, 100, 42), XYXY(10, 0, 12, 100), true}, // a cross: no corner inside either
        {XYXY(10, 0, 12, 100), XYXY(0, 40, 100, 42), true},
        {XYXY(0, 0, 4, 4), XYXY(5, 0, 9, 4), false},
        {XYXY(0, 0, 4, 4), XYXY(0, 5, 4, 9), false},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.a.OverlapsRegion(c.b), c.overlap)
            << c.a.GetStartX() << "," << c.a.GetStartY() << " vs " << c.b.GetStartX() << "," << c.b.GetStartY();
}

TEST(MaskSettings, StartsPaintingTheImageByExtending)
{
    // Both paint mode and draw start at 0, and set values read back unchanged.
    MaskSettings m;
    EXPECT_EQ(m.GetPaintMode(), 0);
    EXPECT_EQ(m.GetDraw(), 0);
    m.SetPaintMode(2);
    m.SetDraw(1);
    EXPECT_EQ(m.GetPaintMode(), 2);
    EXPECT_EQ(m.GetDraw(), 1);
}
