/*
 * Checks LineIterator, which walks integer points from a start to an end point. Start gives the
 * start, and each Next gives one later point along the longer axis, up to and including the end.
 * After that Next returns false. Running decides when painting stops, and wide spans must not
 * overflow.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LineIterator.h"

namespace {

typedef std::vector<std::pair<int, int>> Walk;

// The points Next gives until it refuses.
Walk AllNext(LineIterator& it)
{
    Walk walk;
    int x = -99, y = -99;
    while (it.Next(x, y))
        walk.push_back({x, y});
    return walk;
}

} // namespace

TEST(LineIterator, WalksTheMajorAxis)
{
    struct Case { int x1, y1, x2, y2; Walk walk; } cases[] = {
        {0, 0, 4, 2, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {3, 3, 0, 0, {{2, 2}, {1, 1}, {0, 0}}}, // a tie steps along y, backwards
        {0, 0, -4, 1, {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 1}}},
        {2, 0, 0, 5, {{2, 1}, {2, 2}, {1, 3}, {1, 4}, {0, 5}}},
        {5, 5, 5, 5, {}},
    };
    for (Case& c : cases) {
        LineIterator it(c.x1, c.y1, c.x2, c.y2);
        int sx, sy;
        it.Start(sx, sy);
        EXPECT_EQ(sx, c.x1);
        EXPECT_EQ(sy, c.y1);
        EXPECT_EQ(AllNext(it), c.walk) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        int x = 7, y = 8;
        EXPECT_FALSE(it.Next(x, y));
        EXPECT_EQ(x, 7); // untouched past the end
        EXPECT_EQ(y, 8);
    }
}

TEST(LineIterator, StampsStopBeforeTheEndPoint)
{
    // The paint panel stamps at Start and at every Next while Running held.
    LineIterator it;
    it.Set(0, 0, 4, 2);
    Walk stamped;
    int x, y;
    it.Start(x, y);
    stamped.push_back({x, y});
    // Running is asked again after Next, so the step that reaches the end point is not stamped:
    // (4,2) is left out, and the iterator is then Ready.
    while (it.Running() && it.Next(x, y) && it.Running())
        stamped.push_back({x, y});
    EXPECT_EQ(stamped, (Walk{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_TRUE(it.Ready());

    LineIterator still(5, 5, 5, 5);
    EXPECT_FALSE(still.Running());
    LineIterator none;
    EXPECT_FALSE(none.Running());
}

TEST(LineIterator, FarApartPositionsDoNotOverflow)
{
    // The x span is 4e9, which is beyond int, yet the first step must still move exactly one unit
    // from the start.
    LineIterator it(-2000000000, 0, 2000000000, 3);
    int x, y;
    ASSERT_TRUE(it.Next(x, y));
    EXPECT_EQ(x, -1999999999);
    EXPECT_EQ(y, 0);
}
