/*
 * Tests PVector and PArray, raw stores of fixed-size elements given an element size and a
 * capacity, and their typed forms PMemVector and PMemArray. A vector keeps a count, appends
 * elements from a pointer and grows by doubling. An array has only a capacity, changed by Resize.
 * Fill appends the points (i, -i), and ExpectPoints checks the count and each of those values by
 * index.
 */
#include <gtest/gtest.h>

#include "PArray.h"
#include "PMemArray.h"
#include "PMemVector.h"
#include "PVector.h"
#include "PixelCoordinate.h"

namespace {

void Fill(PMemVector<PixelCoordinate>& v, int n)
{
    for (int i = 0; i < n; i++) {
        PixelCoordinate p = {i, -i};
        v.AddTail(&p);
    }
}

void ExpectPoints(const PMemVector<PixelCoordinate>& v, int n)
{
    ASSERT_EQ(v.GetCount(), (unsigned int)n);
    for (int i = 0; i < n; i++) {
        const PixelCoordinate* p = v.Element(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->x, i);
        EXPECT_EQ(p->y, -i);
    }
}

} // namespace

TEST(PVector, GrowsOnlyWhenTheStorageIsFull)
{
    // The capacity starts at 10 and grows only when full: ten adds keep 10, the eleventh doubles
    // it to 20, and the twenty-first to 40.
    struct { int adds; unsigned int capacity; } cases[] = {
        {0, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 40},
    };
    for (auto& c : cases) {
        PMemVector<PixelCoordinate> v;
        EXPECT_EQ(v.GetElementSize(), 8u);
        Fill(v, c.adds);
        EXPECT_EQ(v.GetCapacity(), c.capacity) << c.adds << " adds";
        ExpectPoints(v, c.adds);
        // The elements lie one after the other.
        if (c.adds > 1) {
            // The elements are contiguous: the last lies 8 * (n - 1) bytes after the first.
            EXPECT_EQ((char*)v.ElementAddress(c.adds - 1) - (char*)v.ElementAddress(0), 8 * (c.adds - 1));
        }
    }
}

TEST(PVector, CapacityZeroStillGrows)
{
    // Element size 8, capacity 0: there is no storage yet, so address 0 is null. Growth then goes
    // from 0 to 1, 2 and 4.
    PVector raw(8, 0);
    EXPECT_EQ(raw.ElementAddress(0), nullptr);
    long long value = 0x1122334455667788LL;
    raw.AddTail(&value);
    EXPECT_EQ(raw.GetCapacity(), 1u);
    raw.AddTail(&value);
    EXPECT_EQ(raw.GetCapacity(), 2u);
    raw.AddTail(&value);
    EXPECT_EQ(raw.GetCapacity(), 4u);
    EXPECT_EQ(*(long long*)raw.ElementAddress(2), value);

    PMemVector<PixelCoordinate> v(0);
    Fill(v, 5);
    ExpectPoints(v, 5);
}

TEST(PVector, AddressIsCheckedAgainstCapacityNotCount)
{
    PMemVector<PixelCoordinate> v;
    Fill(v, 3);
    // Indexes 5 and 9 lie beyond the count of 3 but inside capacity 10, so they still give
    // addresses.
    EXPECT_NE(v.ElementAddress(5), nullptr);
    EXPECT_NE(v.ElementAddress(9), nullptr);
    EXPECT_EQ(v.ElementAddress(10), nullptr);
    EXPECT_EQ(v.ElementAddress(0xFFFFFFFFu), nullptr);
}

TEST(PVector, RemovingKeepsCapacity)
{
    PMemVector<PixelCoordinate> v;
    v.RemoveTail(); // empty: nothing
    EXPECT_EQ(v.GetCount(), 0u);
    Fill(v, 12);
    v.RemoveTail();
    ExpectPoints(v, 11);
    v.Clear();
    EXPECT_EQ(v.GetCount(), 0u);
    // Clear drops the count and keeps the capacity of 20 reached by twelve adds.
    EXPECT_EQ(v.GetCapacity(), 20u);
    Fill(v, 4); // refills from the start
    ExpectPoints(v, 4);
}

TEST(PVector, ShrinkingResizeDropsElementsBeyondTheNewSize)
{
    PMemVector<PixelCoordinate> v;
    Fill(v, 8);
    // Dropping elements 3 to 7 leaves the capacity at 3, so the next AddTail must grow the
    // storage, doubling it to 6.
    v.Resize(3);
    ExpectPoints(v, 3);
    Fill(v, 0);
    PixelCoordinate p = {3, -3};
    v.AddTail(&p); // must land inside the storage
    ExpectPoints(v, 4);
    EXPECT_EQ(v.GetCapacity(), 6u);
}

TEST(PArray, ResizeKeepsLeadingElements)
{
    struct Pair { float a, b; };
    PMemArray<Pair> array(4);
    // Two floats make an 8-byte element.
    EXPECT_EQ(array.GetElementSize(), 8u);
    for (unsigned int i = 0; i < 4; i++)
        *array.Element(i) = {float(i), float(i) + 0.5f};
    // A capacity of 4 gives indexes 0 to 3.
    EXPECT_EQ(array.Element(4), nullptr);

    array.Resize(10);
    EXPECT_EQ(array.GetCapacity(), 10u);
    for (unsigned int i = 0; i < 4; i++) {
        EXPECT_EQ(array.Element(i)->a, float(i));
        EXPECT_EQ(array.Element(i)->b, float(i) + 0.5f);
    }
    EXPECT_NE(array.Element(9), nullptr);

    array.Resize(2);
    EXPECT_EQ(array.Element(1)->a, 1.0f);
    EXPECT_EQ(array.Element(2), nullptr);

    array.Resize(0);
    EXPECT_EQ(array.Element(0), nullptr);

    // A capacity of 0 means no storage, so address 0 is null.
    PArray empty(8, 0);
    EXPECT_EQ(empty.ElementAddress(0), nullptr);
}

TEST(PVector, AppendingOneOfItsOwnElementsSurvivesTheGrowth)
{
    // Closing a figure appends its first point again, often straight from the
    // list's own storage; the growth must not free it before it is copied.
    for (int n : {3, 10, 20}) {
        PMemVector<PixelCoordinate> v;
        Fill(v, n);
        // The source points into the vector's own storage. For n = 10 and n = 20 the storage is
        // full, so this AddTail grows it while the source is still being read.
        v.AddTail(v.Element(0));
        v.AddTail(v.Element(n - 1));
        ASSERT_EQ(v.GetCount(), (unsigned int)n + 2) << n;
        EXPECT_EQ(v.Element(n)->x, 0) << n;
        EXPECT_EQ(v.Element(n)->y, 0) << n;
        EXPECT_EQ(v.Element(n + 1)->x, n - 1) << n;
        EXPECT_EQ(v.Element(n + 1)->y, 1 - n) << n;
    }
}
