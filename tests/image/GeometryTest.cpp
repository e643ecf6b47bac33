/*
 * Checks Geometry's angle normalisation and its conversions between degrees and radians, and
 * GeoCoordinate's angle, distance, translation and scaling, each against values worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include "GeoCoordinate.h"
#include "Geometry.h"

static const double kPi = 3.141592653589793;

TEST(Geometry, AngleNormalizeTakesOneStepOnly)
{
    // Normalising adds or subtracts 2 pi once only, so -7 stays negative and 13 stays above 2 pi.
    // Values from 0 up to 2 pi itself are returned unchanged.
    struct { double in, out; } cases[] = {
        {-0.5, 2 * kPi - 0.5}, {0.0, 0.0}, {kPi, kPi}, {2 * kPi, 2 * kPi}, {7.0, 7.0 - 2 * kPi},
        {-7.0, -7.0 + 2 * kPi}, // about -0.717: still negative
        {13.0, 13.0 - 2 * kPi},  // still above 2 pi
    };
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ(Geometry::AngleNormalize(c.in), c.out) << c.in;
    EXPECT_NEAR(Geometry::AngleNormalize(-7.0), -0.7168146928, 1e-9);
}

TEST(Geometry, DegreesAndRadians)
{
    // The conversions do not wrap: 540 degrees gives 3 pi.
    struct { double degree, radian; } cases[] = {
        {0, 0}, {90, kPi / 2}, {180, kPi}, {-45, -kPi / 4}, {360, 2 * kPi}, {540, 3 * kPi},
    };
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(Geometry::AngleDegreeToRadian(c.degree), c.radian);
        EXPECT_DOUBLE_EQ(Geometry::AngleRadianToDegree(c.radian), c.degree);
    }
}

TEST(GeoCoordinate, AngleToIsMeasuredFromTheYAxisInEveryQuadrant)
{
    // dx = this.x - x, dy = this.y - y, angle atan2(dx, dy) in 0..2 pi.
    struct { float fromX, fromY, toX, toY; double angle; } cases[] = {
        {0, 0, 0, -1, 0},
        {0, 0, -1, 0, kPi / 2},
        {0, 0, 0, 1, kPi},
        {0, 0, 1, 0, 3 * kPi / 2},
        {0, 0, -1, -1, kPi / 4},
        {0, 0, -1, 1, 3 * kPi / 4},
        {0, 0, 1, 1, 5 * kPi / 4},
        {0, 0, 1, -1, 7 * kPi / 4},
        {3, 4, 2, 3, kPi / 4},
        {-2, -5, -1, -4, 5 * kPi / 4},
        {-2, -5, -2, -5, 0},
        {-0.0f, -0.0f, 0, 0, 0}, // two negative zeros must not give pi
    };
    // From (3,4) to (2,3), dx = 1 and dy = 1, so atan2(1, 1) gives pi/4; a zero-length step gives
    // 0.
    for (auto& c : cases) {
        GeoCoordinate p(c.fromX, c.fromY);
        EXPECT_FLOAT_EQ(p.AngleTo(c.toX, c.toY), (float)c.angle) << c.toX << "," << c.toY;
        EXPECT_FLOAT_EQ(p.AngleTo(GeoCoordinate(c.toX, c.toY)), (float)c.angle);
    }
}

TEST(GeoCoordinate, DistanceTransformAndMultiply)
{
    // (1,1) to (-2,-3) is a 3-4-5 triangle, so the distance is 5, as it is from the origin to
    // (3,4).
    struct { float x1, y1, x2, y2, distance; } cases[] = {
        {0, 0, 3, 4, 5}, {1, 1, -2, -3, 5}, {-1.5f, 2, -1.5f, 2, 0}, {0, 0, 1, 1, 1.41421356f},
    };
    for (auto& c : cases) {
        GeoCoordinate a(c.x1, c.y1);
        EXPECT_FLOAT_EQ(a.DifferenceTo(GeoCoordinate(c.x2, c.y2)), c.distance);
        EXPECT_FLOAT_EQ(a.DifferenceTo(c.x2, c.y2), c.distance);
    }

    GeoCoordinate p;
    EXPECT_EQ(p.GetX(), 0.0f);
    EXPECT_EQ(p.GetY(), 0.0f);
    p.SetXY(2, -3);
    // Transform adds the offsets: (2,-3) becomes (2.5,-2). Multiply then scales each axis: 2.5*2 =
    // 5 and -2*-0.5 = 1.
    p.Transform(0.5f, 1);
    EXPECT_EQ(p.GetX(), 2.5f);
    EXPECT_EQ(p.GetY(), -2.0f);
    p.Multiply(2, -0.5f);
    EXPECT_EQ(p.GetX(), 5.0f);
    EXPECT_EQ(p.GetY(), 1.0f);
    p.SetX(7);
    p.SetY(8);
    EXPECT_EQ(p.GetX(), 7.0f);
    EXPECT_EQ(p.GetY(), 8.0f);
}
