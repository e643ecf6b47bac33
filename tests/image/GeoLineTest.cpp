/*
 * Tests GeoLine's segment intersection, its clipping to a RectRegion, the foot of a perpendicular,
 * the same-side test, and its accessors, each against worked values. Every output starts as
 * kSentinel, a point no case computes, so a call that returns 0 is also checked to leave its
 * output untouched. Points compare within 1e-5.
 */
#include <gtest/gtest.h>

#include "GeoLine.h"
#include "RectRegion.h"

namespace {

// A point no computation here produces: shows whether an output was written.
const GeoCoordinate kSentinel(-777.0f, -777.0f);

// The what text labels the case in a failure message, since the tables hold many cases.
void ExpectPoint(GeoCoordinate p, float x, float y, const char* what)
{
    EXPECT_NEAR(p.GetX(), x, 1e-5f) << what;
    EXPECT_NEAR(p.GetY(), y, 1e-5f) << what;
}

void ExpectLine(const GeoLine& line, float x1, float y1, float x2, float y2, const char* what)
{
    ExpectPoint(line.GetStartPoint(), x1, y1, what);
    ExpectPoint(line.GetEndPoint(), x2, y2, what);
}

} // namespace

TEST(GeoLine, CutsLineCountsBothEndsAndRejectsParallelAndDegenerateLines)
{
    const GeoLine base(0, 0, 10, 0);
    // Lines are segments with both ends included: touching at either end counts as a cut, while
    // stopping half a unit short does not. Parallel lines, collinear overlapping lines and lines
    // of zero length all return 0, with no point.
    struct { GeoLine this_, other; int result; float x, y; const char* what; } cases[] = {
        {base, GeoLine(5, -5, 5, 5), 1, 5, 0, "crossing in the middle"},
        {base, GeoLine(5, 1, 5, 5), 0, 0, 0, "other segment stops short"},
        {base, GeoLine(10, -1, 10, 1), 1, 10, 0, "at this end"},
        {base, GeoLine(0, -3, 0, 3), 1, 0, 0, "at this start"},
        {base, GeoLine(3, 0, 3, 7), 1, 3, 0, "at the other's start"},
        {base, GeoLine(10.5f, -1, 10.5f, 1), 0, 0, 0, "just past this end"},
        {base, GeoLine(0, 1, 10, 1), 0, 0, 0, "parallel"},
        {base, GeoLine(2, 0, 8, 0), 0, 0, 0, "collinear and overlapping"},
        {base, GeoLine(4, 4, 4, 4), 0, 0, 0, "other of zero length"},
        {GeoLine(3, 3, 3, 3), GeoLine(0, 0, 9, 9), 0, 0, 0, "this of zero length"},
        {GeoLine(-4, -4, 4, 4), GeoLine(-4, 4, 4, -4), 1, 0, 0, "diagonals through negative quadrants"},
        {GeoLine(2, -6, 2, 6), GeoLine(-1, 3, 5, 3), 1, 2, 3, "vertical with horizontal"},
    };
    for (auto& c : cases) {
        GeoCoordinate point = kSentinel;
        EXPECT_EQ(c.this_.CutsLine(c.other, point), c.result) << c.what;
        // On a miss, the point must still be the sentinel.
        if (c.result)
            ExpectPoint(point, c.x, c.y, c.what);
        else
            ExpectPoint(point, kSentinel.GetX(), kSentinel.GetY(), c.what);
    }
}

TEST(GeoLine, CutsLineExtendedReportsParametersBeyondTheEnds)
{
    const GeoLine base(0, 0, 10, 0);
    // t is the parameter along base, from (0,0) to (10,0), and s is the parameter along the other
    // line. For (20,-5)-(20,5) the lines meet at (20,0), so t = 20/10 = 2 and s = 5/10 = 0.5. For
    // (5,1)-(5,5), y = 0 lies a quarter of the length before its start, so s = -0.25.
    struct { GeoLine other; float t, s, x, y; } cases[] = {
        {GeoLine(20, -5, 20, 5), 2.0f, 0.5f, 20, 0},
        {GeoLine(5, 1, 5, 5), 0.5f, -0.25f, 5, 0},
        {GeoLine(-3, -2, -3, -1), -0.3f, 2.0f, -3, 0},
    };
    for (auto& c : cases) {
        GeoCoordinate point = kSentinel;
        float t = 99, s = 99;
        ASSERT_EQ(base.CutsLineExtended(c.other, point, &t, &s), 1);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_FLOAT_EQ(s, c.s);
        ExpectPoint(point, c.x, c.y, "extended");

        point = kSentinel;
        // Null pointers for t and s are accepted, and the point is still written.
        EXPECT_EQ(base.CutsLineExtended(c.other, point, nullptr, nullptr), 1);
        ExpectPoint(point, c.x, c.y, "without parameters");
    }

    GeoCoordinate point = kSentinel;
    float t = 99, s = 99;
    // Parallel lines return 0 and leave t, s and the point as they were.
    EXPECT_EQ(base.CutsLineExtended(GeoLine(0, 1, 10, 1), point, &t, &s), 0);
    EXPECT_EQ(t, 99);
    EXPECT_EQ(s, 99);
    ExpectPoint(point, kSentinel.GetX(), kSentinel.GetY(), "parallel");
}

TEST(GeoLine, ClipInRectRegionFollowsTheEdgeOrder)
{
    const RectRegion box(0, 0, 10, 10); // (0, 0)-(9, 9)
    // The clipped segment follows the order in which the edges are met, not the input's direction.
    // For (-5,5)-(15,6), with slope 1/20, y is 5 + 14/20 = 5.7 at x = 9 and 5.25 at x = 0, so the
    // result runs from (9, 5.7) back to (0, 5.25).
    struct { GeoLine line; int result; float x1, y1, x2, y2; const char* what; } cases[] = {
        {GeoLine(1, 1, 8, 2), 1, 1, 1, 8, 2, "inside"},
        {GeoLine(-5, 5, 15, 6), 1, 9, 5.7f, 0, 5.25f, "right edge before left: runs backwards"},
        {GeoLine(5, -5, 5, 5), 1, 5, 0, 5, 5, "vertical, end inside"},
        {GeoLine(5, 5, 5, 20), 1, 5, 5, 5, 9, "vertical, start inside"},
        {GeoLine(-4, 2, 4, 6), 1, 0, 4, 4, 6, "enters through the left edge"},
        {GeoLine(-1, 1, 1, -1), 1, 0, 0, 0, 0, "through a corner: zero length"},
        {GeoLine(5, 5, 9.5f, 6), 1, 5, 5, 9, 5.888889f, "end past the integer edge is outside"},
        {GeoLine(12, 3, -4, 3), 1, 0, 3, 9, 3, "horizontal, reversed"},
        {GeoLine(-3, 9, 2, 9), 1, 0, 9, 2, 9, "horizontal on the bottom edge"},
    };
    for (auto& c : cases) {
        // The output is preset to the sentinel so that each case shows the clipped line was
        // written.
        GeoLine clipped(kSentinel, kSentinel);
        EXPECT_EQ(c.line.ClipInRectRegion(box, clipped), c.result) << c.what;
        ExpectLine(clipped, c.x1, c.y1, c.x2, c.y2, c.what);
    }

    // Misses: nothing cut, nothing written.
    const GeoLine misses[] = {GeoLine(-5, -5, -1, 20), GeoLine(12, -3, 20, 30), GeoLine(0, 10, 9, 10),
                              GeoLine(10, 0, 20, 0), GeoLine(-9, 5, -1, 5)};
    // Lines along y = 10 and x = 10 miss, because the integer box ends at 9.
    for (const GeoLine& line : misses) {
        GeoLine clipped(kSentinel, kSentinel);
        EXPECT_EQ(line.ClipInRectRegion(box, clipped), 0);
        ExpectLine(clipped, kSentinel.GetX(), kSentinel.GetY(), kSentinel.GetX(), kSentinel.GetY(), "miss");
    }

    // A float region clips at its own fractional edges.
    GeoLine clipped;
    // The start is clipped to the fractional top edge at y = 0.5; the end, (5,5), lies inside and
    // is kept.
    EXPECT_EQ(GeoLine(5, -5, 5, 5).ClipInRectRegion(RectRegion(0.5f, 0.5f, 9.0f, 9.0f), clipped), 1);
    ExpectLine(clipped, 5, 0.5f, 5, 5, "float region");

    // An empty region holds nothing.
    clipped = GeoLine(kSentinel, kSentinel);
    // A default region takes no line, whether the line is vertical or horizontal, and the output
    // is never written.
    EXPECT_EQ(GeoLine(0, 0, 0, 5).ClipInRectRegion(RectRegion(), clipped), 0);
    EXPECT_EQ(GeoLine(-1, 0, 1, 0).ClipInRectRegion(RectRegion(), clipped), 0);
    ExpectLine(clipped, kSentinel.GetX(), kSentinel.GetY(), kSentinel.GetX(), kSentinel.GetY(), "empty region");
}

TEST(GeoLine, PerpendicularFootOnHorizontalVerticalAndSlantedLines)
{
    // t places the foot along the line and is not clamped. For (15,2) on (0,0)-(10,0), the foot is
    // (15,0) and t = 1.5. For (0,4) on the diagonal (0,0)-(4,4), the foot is (2,2) at t = 0.5.
    // Reversing that diagonal makes its start (4,4), so (4,4) gives t = 0.
    struct { GeoLine line; GeoCoordinate p; float t, fx, fy; } cases[] = {
        {GeoLine(0, 0, 10, 0), GeoCoordinate(5, 5), 0.5f, 5, 0},
        {GeoLine(0, 0, 10, 0), GeoCoordinate(15, 2), 1.5f, 15, 0},
        {GeoLine(0, 0, 10, 0), GeoCoordinate(-3, -1), -0.3f, -3, 0},
        {GeoLine(2, 0, 2, 10), GeoCoordinate(7, 3), 0.3f, 2, 3},
        {GeoLine(0, 0, 4, 4), GeoCoordinate(0, 4), 0.5f, 2, 2},
        {GeoLine(4, 4, 0, 0), GeoCoordinate(4, 4), 0.0f, 4, 4},
    };
    for (auto& c : cases) {
        GeoCoordinate foot = kSentinel;
        EXPECT_FLOAT_EQ(c.line.PerpendicularOfPointCutsAt(c.p, foot), c.t);
        ExpectPoint(foot, c.fx, c.fy, "foot");
    }

    GeoCoordinate foot = kSentinel;
    // A zero-length line returns 0 and leaves the foot unwritten.
    EXPECT_EQ(GeoLine(3, 3, 3, 3).PerpendicularOfPointCutsAt(GeoCoordinate(5, 5), foot), 0.0f);
    ExpectPoint(foot, kSentinel.GetX(), kSentinel.GetY(), "zero-length line");
}

TEST(GeoLine, SideTestCountsPointsOnTheLineOnBothSides)
{
    // A point on the line counts as being on either side: one point on the line still gives true,
    // and so do two points both on it. (0,1) lies above the diagonal and (3,2) below it, so that
    // pair gives false.
    struct { GeoLine line; GeoCoordinate p, q; bool same; } cases[] = {
        {GeoLine(0, 0, 10, 0), GeoCoordinate(1, 1), GeoCoordinate(5, 0), true},
        {GeoLine(0, 0, 10, 0), GeoCoordinate(1, 1), GeoCoordinate(1, -1), false},
        {GeoLine(0, 0, 10, 0), GeoCoordinate(2, -3), GeoCoordinate(80, -1), true},
        {GeoLine(0, 0, 10, 0), GeoCoordinate(-5, 0), GeoCoordinate(20, 0), true},
        {GeoLine(0, 0, 0, 10), GeoCoordinate(-1, 5), GeoCoordinate(1, 5), false},
        {GeoLine(0, 0, 0, 10), GeoCoordinate(-1, 5), GeoCoordinate(-2, -100), true},
        {GeoLine(0, 0, 4, 4), GeoCoordinate(0, 1), GeoCoordinate(3, 2), false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.line.IsOnSameSideOfLine(c.p, c.q), c.same);
        // The test must give the same answer whichever point comes first.
        EXPECT_EQ(c.line.IsOnSameSideOfLine(c.q, c.p), c.same);
    }
}

TEST(GeoLine, AccessorsAndTransform)
{
    GeoLine line;
    ExpectLine(line, 0, 0, 0, 0, "default");
    line.Set(1, 2, 3, 4);
    // Transform adds the offsets to both ends: (1,2) becomes (0,2.5) and (3,4) becomes (2,4.5).
    line.Transform(-1, 0.5f);
    float x1, y1, x2, y2;
    line.Get(x1, y1, x2, y2);
    EXPECT_EQ(x1, 0.0f);
    EXPECT_EQ(y1, 2.5f);
    EXPECT_EQ(x2, 2.0f);
    EXPECT_EQ(y2, 4.5f);
    line.Set(GeoCoordinate(7, 8), GeoCoordinate(9, 10));
    ExpectLine(line, 7, 8, 9, 10, "set from points");
    // The determinant of 1,2,3,4 is 1*4 - 2*3 = -2.
    EXPECT_EQ(GeoLine::CalcDeterminante(1, 2, 3, 4), -2.0f);
}
