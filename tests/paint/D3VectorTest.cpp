/*
 * Checks D3Coordinate, which has five components numbered 1 to 5. Its + and - change the left
 * operand in place, while scaling gives a new coordinate. Also checks D3Vector, a fixed count of
 * coordinates that start at zero and are returned by copy. Out-of-range component numbers and
 * vector indices read as zero and take no writes, and a zero or negative size gives an empty
 * vector.
 */
#include <gtest/gtest.h>

#include <climits>

#include "D3Coordinate.h"
#include "D3Vector.h"

namespace {

void ExpectCoordinate(const D3Coordinate& c, double c1, double c2, double c3, double c4, double c5)
{
    const double want[5] = {c1, c2, c3, c4, c5};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(c.GetComponent(i + 1), want[i]) << "component " << i + 1;
}

} // namespace

TEST(D3Coordinate, ConstructionAndComponents)
{
    ExpectCoordinate(D3Coordinate(), 0, 0, 0, 0, 0);
    ExpectCoordinate(D3Coordinate(1, -2, 3, 255, 0), 1, -2, 3, 255, 0);
    ExpectCoordinate(D3Coordinate(0.5, 1.5, 2.5, 3.5, 4.5), 0.5, 1.5, 2.5, 3.5, 4.5);

    D3Coordinate c(1, 2, 3, 4, 5);
    c.SetComponent(3, 0.25);
    c.SetComponent(0, 9);  // no such component: ignored
    c.SetComponent(6, 9);
    ExpectCoordinate(c, 1, 2, 0.25, 4, 5);
    EXPECT_EQ(c.GetComponent(0), 0.0);
    EXPECT_EQ(c.GetComponent(6), 0.0);
}

TEST(D3Coordinate, SumAndDifferenceChangeTheLeftSide)
{
    D3Coordinate a(1, 2, 3, 4, 5);
    D3Coordinate b(10, 20, 30, 40, 50);
    // + returns a reference to a itself, which now holds the sum; b is left untouched.
    D3Coordinate& sum = a + b;
    EXPECT_EQ(&sum, &a);
    ExpectCoordinate(a, 11, 22, 33, 44, 55);
    ExpectCoordinate(b, 10, 20, 30, 40, 50);

    // The result is discarded because - writes into b: for example, 10 - 11 = -1 in the first
    // component.
    b - a;
    ExpectCoordinate(b, -1, -2, -3, -4, -5);
    ExpectCoordinate(a, 11, 22, 33, 44, 55);
}

TEST(D3Coordinate, ScalingGivesANewCoordinate)
{
    D3Coordinate a(1, 2, 3, 4, 5);
    D3Coordinate half = a * 0.5;
    ExpectCoordinate(half, 0.5, 1, 1.5, 2, 2.5);
    ExpectCoordinate(a, 1, 2, 3, 4, 5);
}

TEST(D3Vector, StartsZeroAndKeepsWhatIsSet)
{
    D3Vector v(4);
    EXPECT_EQ(v.GetCount(), 4);
    for (int i = 0; i < 4; i++)
        ExpectCoordinate(v.Get(i), 0, 0, 0, 0, 0);
    v.Set(2, D3Coordinate(1, 2, 3, 4, 5));
    ExpectCoordinate(v.Get(2), 1, 2, 3, 4, 5);
    // Get hands out a copy.
    D3Coordinate copy = v.Get(2);
    // Adding to the copy must leave the coordinate stored in the vector as it was.
    copy + D3Coordinate(1, 1, 1, 1, 1);
    ExpectCoordinate(v.Get(2), 1, 2, 3, 4, 5);
}

TEST(D3Vector, OutsideReadsZeroAndWritesNothing)
{
    D3Vector v(3);
    for (int i = 0; i < 3; i++)
        v.Set(i, D3Coordinate(i + 1, i + 1, i + 1, i + 1, i + 1));
    const int outside[] = {-1, 3, 4, INT_MIN, INT_MAX};
    for (int i : outside) {
        v.Set(i, D3Coordinate(9, 9, 9, 9, 9));
        ExpectCoordinate(v.Get(i), 0, 0, 0, 0, 0);
    }
    for (int i = 0; i < 3; i++)
        ExpectCoordinate(v.Get(i), i + 1, i + 1, i + 1, i + 1, i + 1);
}

TEST(D3Vector, EmptyAndNegativeSizes)
{
    // Each of these sizes leaves a count of 0, so index 0 is outside as well.
    for (int n : {0, -1, INT_MIN}) {
        D3Vector v(n);
        EXPECT_EQ(v.GetCount(), 0) << n;
        v.Set(0, D3Coordinate(1, 1, 1, 1, 1));
        ExpectCoordinate(v.Get(0), 0, 0, 0, 0, 0);
    }
}
