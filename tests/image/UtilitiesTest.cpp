/*
 * Tests of the Utilities helpers: exchanging values, the float hypotenuse of two int legs, sorting
 * an inclusive byte range in descending order, and drawing random numbers within a bound. Each
 * result is checked exactly, and the byte sort is also compared with std::sort over many random
 * arrays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Utilities.h"

TEST(Utilities, SwapExchanges)
{
    int a = 1, b = -2;
    Utilities::swap(a, b);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 1);
    float x = 1.5f, y = -0.25f;
    Utilities::swap(x, y);
    EXPECT_EQ(x, -0.25f);
    EXPECT_EQ(y, 1.5f);
}

TEST(Utilities, Hypothenusis)
{
    struct { int a, b; float expected; } cases[] = {
        {3, 4, 5.0f}, {-5, 12, 13.0f}, {0, 0, 0.0f}, {1, 1, (float)std::sqrt(2.0)}, {50000, 0, 50000.0f},
        {-60000, 80000, 100000.0f},
    };
    for (auto& c : cases)
        EXPECT_EQ(Utilities::Hypothenusis(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST(Utilities, QSortBytesSortsTheRangeDescending)
{
    unsigned char bytes[] = {3, 9, 1, 9, 5};
    Utilities::QSortBytes(bytes, 0, 4);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 5), (std::vector<unsigned char>{9, 9, 5, 3, 1}));

    // Only first..last is touched.
    unsigned char part[] = {1, 2, 3, 4, 5, 6};
    // The bounds are inclusive: indices 1..4 hold 2,3,4,5 and become 5,4,3,2, while 1 and 6 stay
    // put.
    Utilities::QSortBytes(part, 1, 4);
    EXPECT_EQ(std::vector<unsigned char>(part, part + 6), (std::vector<unsigned char>{1, 5, 4, 3, 2, 6}));

    unsigned char one[] = {7};
    Utilities::QSortBytes(one, 0, 0);
    EXPECT_EQ(one[0], 7);

    // A fixed seed makes every failing array reproducible.
    std::mt19937 gen(42);
    for (int size : {2, 3, 9, 25, 49, 256}) {
        for (int round = 0; round < 20; round++) {
            std::vector<unsigned char> v(size);
            // Narrow value ranges give many equal bytes, as in flat image areas.
            int range = round % 2 ? 256 : 4;
            for (auto& b : v)
                b = (unsigned char)(gen() % range);
            std::vector<unsigned char> expected = v;
            std::sort(expected.begin(), expected.end(), std::greater<>());
            Utilities::QSortBytes(v.data(), 0, size - 1);
            EXPECT_EQ(v, expected) << "size " << size;
        }
    }
}

TEST(Utilities, RandomStaysInRange)
{
    // A bound of one or less always yields 0.
    EXPECT_EQ(Utilities::Random(1), 0);
    EXPECT_EQ(Utilities::Random(0), 0);
    EXPECT_EQ(Utilities::Random(-5), 0);

    std::vector<int> seen(10, 0);
    for (int i = 0; i < 2000; i++) {
        int r = Utilities::Random(10);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        seen[r]++;
    }
    // With 2000 draws over ten values, every value must appear at least once.
    for (int count : seen)
        EXPECT_GT(count, 0);

    for (int i = 0; i < 1000; i++) {
        float f = Utilities::Random(2.5f);
        ASSERT_GE(f, 0.0f);
        // For floats the upper bound itself is allowed.
        ASSERT_LE(f, 2.5f);
    }
    EXPECT_EQ(Utilities::Random(0.0f), 0.0f);
}
