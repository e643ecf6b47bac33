/*
 * Checks PixelVector, a row of unsigned entries whose width is the requested bit count rounded up
 * to whole bytes, capped at 32 bits. Entries start at zero and are stored as little-endian bytes.
 * Set keeps only the low bits that fit, and Inc wraps to zero at the entry width. Indices outside
 * the vector are ignored and read as 0, and Clean writes one value to every entry.
 */
#include <gtest/gtest.h>

#include "PixelVector.h"

TEST(PixelVector, EntryWidthRoundsUpToWholeBytes)
{
    // Depth is in bits: 9 to 16 bits take two bytes, and any request above 32 gives 32.
    struct { int bits, depth; } cases[] = {
        {1, 8}, {8, 8}, {9, 16}, {12, 16}, {16, 16}, {17, 24}, {24, 24}, {25, 32}, {32, 32}, {64, 32},
    };
    for (auto& c : cases) {
        PixelVector v(c.bits, 5);
        EXPECT_EQ(v.GetDepth(), c.depth) << c.bits;
        EXPECT_EQ(v.GetLength(), 5);
        EXPECT_EQ(v.GetSize(), 5 * c.depth / 8);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(v.Get(i), 0u) << "zeroed at construction";
    }
}

TEST(PixelVector, TwentyFourBitEntriesAreLittleEndianBytes)
{
    PixelVector v(24, 2);
    ASSERT_EQ(v.GetSize(), 6);
    v.Set(1, 0xFFABCDEFu); // the top byte does not fit
    const unsigned char* d = v.GetData();
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[3], 0xEF);
    EXPECT_EQ(d[4], 0xCD);
    EXPECT_EQ(d[5], 0xAB);
    EXPECT_EQ(v.Get(1), 0xABCDEFu);
    EXPECT_EQ(v.Get(0), 0u);
}

TEST(PixelVector, SetKeepsLowBitsAndIncWrapsAtTheEntryWidth)
{
    // For 16 bits, 0x12345 keeps 0x2345 and Inc then gives 0x2346; all-ones values wrap to 0.
    struct { int bits; unsigned int set, stored, afterInc; } cases[] = {
        {8, 0x1FF, 0xFF, 0},
        {8, 0x17F, 0x7F, 0x80},
        {16, 0x1FFFF, 0xFFFF, 0},
        {16, 0x12345, 0x2345, 0x2346},
        {24, 0xFFFFFF, 0xFFFFFF, 0},
        {24, 0x0100FFFF, 0xFFFF, 0x10000},
        {32, 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {32, 0x7FFFFFFF, 0x7FFFFFFF, 0x80000000},
    };
    for (auto& c : cases) {
        PixelVector v(c.bits, 3);
        v.Set(1, c.set);
        EXPECT_EQ(v.Get(1), c.stored) << c.bits << " bits";
        v.Inc(1);
        EXPECT_EQ(v.Get(1), c.afterInc) << c.bits << " bits";
        EXPECT_EQ(v.Get(0), 0u);
        EXPECT_EQ(v.Get(2), 0u);
    }
}

TEST(PixelVector, OutOfRangeIndicesAreIgnored)
{
    for (int bits : {8, 16, 24, 32}) {
        PixelVector v(bits, 4);
        for (int index : {-1, 4, 1000, -1000}) {
            v.Set(index, 7);
            v.Inc(index);
            EXPECT_EQ(v.Get(index), 0u);
        }
        // No ignored write may have touched any byte.
        for (int i = 0; i < v.GetSize(); i++)
            EXPECT_EQ(v.GetData()[i], 0) << bits << " bits, byte " << i;
    }
    PixelVector none(32, 0);
    EXPECT_EQ(none.GetLength(), 0);
    // A zero-length vector accepts Inc and Clean without writing and reads 0.
    none.Inc(0);
    none.Clean(3);
    EXPECT_EQ(none.Get(0), 0u);
}

TEST(PixelVector, CleanFillsEveryEntry)
{
    PixelVector v(24, 4);
    v.Clean(0x123456);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(v.Get(i), 0x123456u);
    v.Clean(0);
    for (int i = 0; i < v.GetSize(); i++)
        EXPECT_EQ(v.GetData()[i], 0);

    // A histogram: clean, then count.
    PixelVector h(32, 256);
    // Clean(0) after Clean(5) must reset every count; 300 increments over indices 0 to 2 give 100
    // each.
    h.Clean(5);
    h.Clean(0);
    for (int i = 0; i < 300; i++)
        h.Inc(i % 3);
    EXPECT_EQ(h.Get(0), 100u);
    EXPECT_EQ(h.Get(2), 100u);
    EXPECT_EQ(h.Get(3), 0u);
}
