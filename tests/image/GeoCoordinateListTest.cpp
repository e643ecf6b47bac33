/*
 * Checks GeoCoordinateList's growth, its handling of out-of-range indices, the order kept by
 * insert and remove, and the independence of copies, all through its public calls. The helpers
 * build lists whose element i is (i, -i), so the x read back at a position tells which element
 * landed there and a wrong y shows a swapped axis. Most tests run a table of cases, each on a
 * fresh list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GeoCoordinateList.h"

namespace {

// The y is the negated x, so an element with its axes swapped or zeroed fails the checks on either
// axis.
GeoCoordinate P(float i) { return GeoCoordinate(i, -i); }

// Reads the x of each element in index order, so a whole list compares as one vector: Make(3)
// reads as {0, 1, 2}.
std::vector<float> Xs(const GeoCoordinateList& list)
{
    std::vector<float> out;
    for (int i = 0; i < list.GetCount(); i++)
        out.push_back(list.Get(i).GetX());
    return out;
}

GeoCoordinateList Make(int n)
{
    GeoCoordinateList list;
    for (int i = 0; i < n; i++)
        list.AddElement(P(i));
    return list;
}

} // namespace

TEST(GeoCoordinateList, AddElementDoublesAsSoonAsCountPlusOneReachesCapacity)
{
    // A default list has capacity 10. The tenth add finds a count of 9, and 9 + 1 reaches 10, so
    // capacity becomes 20; the twentieth add does the same and gives 40.
    struct { int adds, capacity; } cases[] = {{0, 10}, {9, 10}, {10, 20}, {19, 20}, {20, 40}};
    for (auto& c : cases) {
        GeoCoordinateList list;
        for (int i = 0; i < c.adds; i++)
            EXPECT_EQ(list.AddElement(P(i)), i + 1);
        EXPECT_EQ(list.GetCapacity(), c.capacity) << c.adds << " adds";
        for (int i = 0; i < c.adds; i++) {
            EXPECT_EQ(list.Get(i).GetX(), float(i));
            EXPECT_EQ(list.Get(i).GetY(), -float(i));
        }
    }
}

TEST(GeoCoordinateList, ListMadeWithNPointsIsFullAndStillGrows)
{
    for (int n : {0, 1, 3}) {
        // A list made with n points holds n points at the origin and has capacity n, so the next
        // add must grow it; n = 0 covers a list with no storage at all.
        GeoCoordinateList list(n);
        EXPECT_EQ(list.GetCount(), n);
        EXPECT_EQ(list.GetCapacity(), n);
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(list.Get(i).GetX(), 0.0f);
            list.Set(i, P(i));
        }
        EXPECT_EQ(list.AddElement(P(n)), n + 1);
        EXPECT_GT(list.GetCapacity(), list.GetCount());
        // Inserting at 0 returns that index and shifts every element up, which moves the appended
        // P(n) to n + 1.
        EXPECT_EQ(list.InsertElement(P(-1), 0), 0);
        EXPECT_EQ(list.GetCount(), n + 2);
        EXPECT_EQ(list.Get(0).GetX(), -1.0f);
        EXPECT_EQ(list.Get(n + 1).GetX(), float(n));
    }
    GeoCoordinateList negative(-4);
    EXPECT_EQ(negative.GetCount(), 0);
    EXPECT_EQ(negative.AddElement(P(1)), 1);
}

TEST(GeoCoordinateList, OutOfRangeIndicesAreIgnoredOrReadAsOrigin)
{
    GeoCoordinateList list = Make(3);
    // Index 3 equals the count. The Xs check after the loop shows that none of these Set or Remove
    // calls changed the list.
    for (int index : {-1, 3, 10}) {
        list.Set(index, P(99));
        GeoCoordinate p = list.Get(index);
        EXPECT_EQ(p.GetX(), 0.0f);
        EXPECT_EQ(p.GetY(), 0.0f);
        list.RemoveElement(index);
    }
    EXPECT_EQ(Xs(list), (std::vector<float>{0, 1, 2}));
    list.Set(1, P(5));
    EXPECT_EQ(Xs(list), (std::vector<float>{0, 5, 2}));
}

TEST(GeoCoordinateList, InsertAndRemoveKeepTheOrder)
{
    struct { int index, result; std::vector<float> after; } cases[] = {
        {7, 4, {0, 1, 2, 9}},  // beyond the count: appended, new count returned
        {3, 3, {0, 1, 2, 9}},  // at the count: appended, index returned
        {1, 1, {0, 9, 1, 2}},
        {0, 0, {9, 0, 1, 2}},
        {-2, 0, {9, 0, 1, 2}}, // a negative index inserts at the head
    };
    for (auto& c : cases) {
        GeoCoordinateList list = Make(3);
        // Each case starts again from Make(3), so one insert never feeds the next case.
        EXPECT_EQ(list.InsertElement(P(9), c.index), c.result) << c.index;
        EXPECT_EQ(Xs(list), c.after) << c.index;
    }

    GeoCoordinateList list = Make(5);
    list.RemoveElement(0);
    EXPECT_EQ(Xs(list), (std::vector<float>{1, 2, 3, 4}));
    // Removing shifts later elements down, so the second removal at index 2 takes the 4, which was
    // at index 3 before.
    list.RemoveElement(2);
    EXPECT_EQ(Xs(list), (std::vector<float>{1, 2, 4}));
    list.RemoveElement(2);
    EXPECT_EQ(Xs(list), (std::vector<float>{1, 2}));

    // Inserting at the front of a list one short of its capacity grows first.
    GeoCoordinateList full = Make(9);
    // Make(9) leaves a count of 9 and a capacity of 10, so this insert grows the list to 20 before
    // shifting, and all ten points keep their order.
    EXPECT_EQ(full.InsertElement(P(-1), 0), 0);
    EXPECT_EQ(full.GetCapacity(), 20);
    EXPECT_EQ(Xs(full), (std::vector<float>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(GeoCoordinateList, CleanKeepsStorageAndCopiesAreIndependent)
{
    GeoCoordinateList list = Make(12);
    GeoCoordinateList copy(list);
    GeoCoordinateList assigned;
    assigned = list;
    list.Clean();
    EXPECT_EQ(list.GetCount(), 0);
    // Clean empties the list but keeps the capacity of 20 that the twelve adds grew.
    EXPECT_EQ(list.GetCapacity(), 20);
    list.AddElement(P(7));
    EXPECT_EQ(Xs(list), (std::vector<float>{7}));

    std::vector<float> twelve = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The copy and the assigned list, taken before Clean, still hold all twelve points, so neither
    // shares the cleaned storage.
    EXPECT_EQ(Xs(copy), twelve);
    EXPECT_EQ(Xs(assigned), twelve);
    assigned.AddElement(P(12));
    GeoCoordinateList& same = assigned; // the self-assignment is the case
    assigned = same;
    // Self-assignment must keep all thirteen points, including the one added after the copy.
    EXPECT_EQ(assigned.GetCount(), 13);
}
