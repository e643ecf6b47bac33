/*
 * Checks that D3Matrix stores one D3Coordinate per (x, y) cell and starts each cell at the
 * all-zero default. Any read outside its width and height returns that default, and writes there
 * are ignored. Any zero or negative side gives a 0 by 0 matrix.
 */
#include <gtest/gtest.h>

#include <climits>

#include "D3Matrix.h"

namespace {

// Component 3 holds x * 10 + y, so each cell of the 3 by 2 matrix carries a value that no other
// cell has.
D3Coordinate Mark(int x, int y)
{
    return D3Coordinate(x, y, x * 10 + y, 0, 1);
}

// Components are numbered 1 to 5, so the loop compares all five.
bool Same(const D3Coordinate& a, const D3Coordinate& b)
{
    for (int c = 1; c <= 5; c++)
        if (a.GetComponent(c) != b.GetComponent(c))
            return false;
    return true;
}

} // namespace

TEST(D3Matrix, EntriesAreStoredByColumnAndRow)
{
    D3Matrix m(3, 2);
    EXPECT_EQ(m.GetWidth(), 3);
    EXPECT_EQ(m.GetHeight(), 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_TRUE(Same(m.Get(x, y), D3Coordinate())) << x << "," << y;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            m.Set(x, y, Mark(x, y));
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_TRUE(Same(m.Get(x, y), Mark(x, y))) << x << "," << y;
}

TEST(D3Matrix, OutsideReadsZeroAndWritesNothing)
{
    D3Matrix m(3, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            m.Set(x, y, Mark(x, y));
    // Just past each edge, including the places a row-major index would wrap to.
    const int outside[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {3, 1}, {-1, 1}, {2, 2},
                              {INT_MIN, 0}, {0, INT_MAX}, {INT_MAX, INT_MAX}};
    for (const auto& p : outside) {
        m.Set(p[0], p[1], D3Coordinate(9, 9, 9, 9, 9));
        EXPECT_TRUE(Same(m.Get(p[0], p[1]), D3Coordinate())) << p[0] << "," << p[1];
    }
    // Rechecking every cell catches an outside write such as (3,0): a row-major index of 0 * 3 + 3
    // would have put it on cell (0,1).
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_TRUE(Same(m.Get(x, y), Mark(x, y))) << x << "," << y;
}

TEST(D3Matrix, EmptyAndNegativeSidesGiveAnEmptyMatrix)
{
    const int sides[][2] = {{0, 0}, {0, 5}, {5, 0}, {-1, 5}, {5, -1}, {INT_MIN, INT_MIN}};
    for (const auto& s : sides) {
        D3Matrix m(s[0], s[1]);
        EXPECT_EQ(m.GetWidth(), 0) << s[0] << "x" << s[1];
        EXPECT_EQ(m.GetHeight(), 0);
        m.Set(0, 0, D3Coordinate(1, 1, 1, 1, 1));
        EXPECT_TRUE(Same(m.Get(0, 0), D3Coordinate()));
    }
}
