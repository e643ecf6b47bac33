/*
 * Checks CubicBezierSpline in two stages: CalculateInterpolationList turns a list of points into a
 * control list that the caller owns, and StartCalculationSplinePoints flattens that list four
 * points at a time into the result list that GetResultList exposes. The spline object keeps its
 * result list and its interest area between calls. The second argument to
 * StartCalculationSplinePoints is true only for a segment that continues the one before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CubicBezierSpline.h"

namespace {

// Builds a GeoCoordinateList from (x, y) pairs and returns it by value, so each test owns its
// input points.
GeoCoordinateList List(std::initializer_list<std::pair<float, float>> points)
{
    GeoCoordinateList list;
    for (auto [x, y] : points)
        list.AddElement(GeoCoordinate(x, y));
    return list;
}

// Flattens every segment of a control list the way its users walk it.
void FlattenAll(CubicBezierSpline& spline, GeoCoordinateList* control)
{
    int m = control->GetCount();
    // There are m / 3 segments, each starting on every third control point. In a closed 9-point
    // list the % m lets the last segment end on index 9 % 9 = 0. An open 13-point list gives 4
    // segments, and the last one ends on index 12 without wrapping.
    for (int s = 0; s < m / 3; s++) {
        GeoCoordinate four[4];
        for (int k = 0; k < 4; k++)
            four[k] = control->Get((3 * s + k) % m);
        // Only the first segment passes false; each later one passes true so that it joins the
        // result of the segment before it.
        spline.StartCalculationSplinePoints(four, s > 0);
    }
}

void ExpectPoint(GeoCoordinate p, float x, float y)
{
    EXPECT_FLOAT_EQ(p.GetX(), x);
    EXPECT_FLOAT_EQ(p.GetY(), y);
}

} // namespace

TEST(CubicBezierSpline, ClosedControlListHasJointsAndThirds)
{
    GeoCoordinateList points = List({{0, 0}, {3, 0}, {0, 3}});
    CubicBezierSpline spline;
    std::unique_ptr<GeoCoordinateList> control(spline.CalculateInterpolationList(&points, 0, 0, false));
    ASSERT_EQ(control->GetCount(), 9);
    // For each edge the list holds a joint and then two thirds, starting with the edge from (0,3)
    // back to (0,0). For example, (0,2) and (0,1) are the thirds of that edge, and (0.5,0.5) is
    // the midpoint of (0,1) and the next third, (1,0).
    float expected[9][2] = {{0.5f, 2}, {0, 2}, {0, 1}, {0.5f, 0.5f}, {1, 0}, {2, 0}, {2, 0.5f}, {2, 1}, {1, 2}};
    for (int i = 0; i < 9; i++)
        ExpectPoint(control->Get(i), expected[i][0], expected[i][1]);

    // Moved by (dx, dy) first.
    std::unique_ptr<GeoCoordinateList> moved(spline.CalculateInterpolationList(&points, 10, -1, false));
    // (10.5,-0.5) is the joint (0.5,0.5) shifted by (10,-1).
    ExpectPoint(moved->Get(3), 10.5f, -0.5f);
}

TEST(CubicBezierSpline, OpenSplineStartsAndEndsAtItsEndPoints)
{
    GeoCoordinateList points = List({{0, 0}, {30, 0}, {30, 30}});
    CubicBezierSpline spline;
    std::unique_ptr<GeoCoordinateList> control(spline.CalculateInterpolationList(&points, 0, 0, true));
    ASSERT_EQ(control->GetCount(), 13); // walked as 4 segments
    ExpectPoint(control->Get(0), 0, 0);
    ExpectPoint(control->Get(3), 5, 0); // (5 p0 + p1) / 6
    ExpectPoint(control->Get(12), 30, 30);
    FlattenAll(spline, control.get());
    GeoCoordinateList* result = spline.GetResultList();
    ExpectPoint(result->Get(0), 0, 0);
    ExpectPoint(result->Get(result->GetCount() - 1), 30, 30);
    // Neighbouring result points lie at most 1.0 apart, so the curve was flattened finely rather
    // than just joined end to end.
    for (int i = 1; i < result->GetCount(); i++)
        ASSERT_LE(result->Get(i).DifferenceTo(result->Get(i - 1)), 1.0f) << i;
    EXPECT_GT(result->GetCount(), 40);

    // A single point gives 7 control points, two segments, all lying on that point.
    GeoCoordinateList one = List({{4, 5}});
    std::unique_ptr<GeoCoordinateList> single(spline.CalculateInterpolationList(&one, 0, 0, true));
    ASSERT_EQ(single->GetCount(), 7);
    for (int i = 0; i < 7; i++)
        ExpectPoint(single->Get(i), 4, 5);
}

TEST(CubicBezierSpline, ClosedSplineReturnsToItsStart)
{
    GeoCoordinateList points = List({{0, 0}, {40, 0}, {40, 25}, {0, 25}});
    CubicBezierSpline spline;
    std::unique_ptr<GeoCoordinateList> control(spline.CalculateInterpolationList(&points, 0, 0, false));
    // Four points in a closed list give 12 control points and four segments. The last segment
    // wraps to index 0, so the result ends where it began.
    ASSERT_EQ(control->GetCount(), 12);
    FlattenAll(spline, control.get());
    GeoCoordinateList* result = spline.GetResultList();
    GeoCoordinate first = result->Get(0), last = result->Get(result->GetCount() - 1);
    ExpectPoint(last, first.GetX(), first.GetY());
    for (int i = 1; i < result->GetCount(); i++)
        ASSERT_LE(result->Get(i).DifferenceTo(result->Get(i - 1)), 1.0f) << i;
}

TEST(CubicBezierSpline, SegmentsAndJoints)
{
    CubicBezierSpline spline;
    GeoCoordinate same[4] = {{3, 4}, {3, 4}, {3, 4}, {3, 4}};
    // Even a segment whose four points are equal yields a start point and an end point.
    spline.StartCalculationSplinePoints(same, false);
    ASSERT_EQ(spline.GetResultList()->GetCount(), 2);
    ExpectPoint(spline.GetResultList()->Get(1), 3, 4);

    // Two appended segments list their shared joint twice in a row.
    GeoCoordinate a[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    GeoCoordinate b[4] = {{3, 0}, {4, 0}, {5, 0}, {6, 0}};
    spline.StartCalculationSplinePoints(a, false);
    int n = spline.GetResultList()->GetCount();
    spline.StartCalculationSplinePoints(b, true);
    ExpectPoint(spline.GetResultList()->Get(n - 1), 3, 0);
    ExpectPoint(spline.GetResultList()->Get(n), 3, 0);
    // The test expects the segment passed in last, b. Its evenly spaced control points put t = 0.5
    // at x 4.5, midway from 3 to 6.
    ExpectPoint(spline.CalculatePointAt(0.5f), 4.5f, 0);
}

TEST(CubicBezierSpline, HalvingEndsForHugeAndBrokenCoordinates)
{
    CubicBezierSpline spline;
    GeoCoordinate broken[4] = {{0, 0}, {NAN, 0}, {1e30f, 0}, {5, 5}};
    // NaN and 1e30 coordinates must not make the flattening run on; at most the two end points
    // remain.
    spline.StartCalculationSplinePoints(broken, false);
    EXPECT_LE(spline.GetResultList()->GetCount(), 2);

    // Far from the area of interest a segment is not flattened pixel by pixel.
    spline.SetInterestArea(0, 0, 100, 100);
    GeoCoordinate far[4] = {{-1e9f, 5e8f}, {-1e9f, 1e8f}, {-1e9f, -1e8f}, {-1e9f, -5e8f}};
    spline.StartCalculationSplinePoints(far, false);
    EXPECT_EQ(spline.GetResultList()->GetCount(), 2);
    // A 90-unit segment inside the interest area gets at least one result point per unit.
    GeoCoordinate near[4] = {{0, 0}, {30, 0}, {60, 0}, {90, 0}};
    spline.StartCalculationSplinePoints(near, false);
    EXPECT_GE(spline.GetResultList()->GetCount(), 90);
}
