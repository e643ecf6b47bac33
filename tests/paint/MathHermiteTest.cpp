/*
 * Checks MathHermite, the cubic a t^3 + b t^2 + c t + d that runs from p0 with slope m0 at t = 0
 * to p1 with slope m1 at t = 1, together with Calc, the all-zero default and Set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathHermite.h"

namespace {

TEST(MathHermite, CoefficientsFromEndValuesAndSlopes)
{
    struct Case {
        double p0, m0, p1, m1;
        double a, b, c, d;
    };
    // The expected coefficients follow a = 2p0 + m0 - 2p1 + m1, b = -3p0 - 2m0 + 3p1 - m1, c = m0
    // and d = p0. All of them are small integers, so exact equality holds.
    const Case cases[] = {
        {0, 0, 1, 0, -2, 3, 0, 0},   // the blend's ease: 3t^2 - 2t^3
        {1, 2, 3, 4, 2, -2, 2, 1},   // 2-6+2+4, -3+9-4-4
        {5, 0, 5, 0, 0, 0, 0, 5},    // flat
        {0, 1, 1, 1, 0, 0, 1, 0},    // the line t
    };
    for (const Case& c : cases) {
        MathHermite h(c.p0, c.m0, c.p1, c.m1);
        EXPECT_EQ(h.GetA(), c.a) << c.p0 << " " << c.m0 << " " << c.p1 << " " << c.m1;
        EXPECT_EQ(h.GetB(), c.b);
        EXPECT_EQ(h.GetC(), c.c);
        EXPECT_EQ(h.GetD(), c.d);
    }
}

TEST(MathHermite, ValuesAlongTheSegment)
{
    struct Case {
        double p0, m0, p1, m1, t, value;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0.0, 0.0},
        {0, 0, 1, 0, 0.25, 0.15625},  // -2/64 + 3/16
        {0, 0, 1, 0, 0.5, 0.5},
        {0, 0, 1, 0, 1.0, 1.0},
        {1, 2, 3, 4, 0.0, 1.0},
        {1, 2, 3, 4, 0.5, 1.75},      // 0.25 - 0.5 + 1 + 1
        {1, 2, 3, 4, 1.0, 3.0},
        {1, 2, 3, 4, 2.0, 13.0},      // 16 - 8 + 4 + 1: outside 0..1 it just extends
    };
    for (const Case& c : cases)
        EXPECT_EQ(MathHermite(c.p0, c.m0, c.p1, c.m1).Calc(c.t), c.value) << "t " << c.t;
}

TEST(MathHermite, DefaultIsZeroAndSetReplaces)
{
    MathHermite h;
    EXPECT_EQ(h.Calc(0.7), 0.0);
    h.Set(0, 0, 1, 0);
    // The second Set replaces all four coefficients, leaving only the constant 2.
    h.Set(2, 0, 2, 0);
    EXPECT_EQ(h.Calc(0.3), 2.0);
    EXPECT_TRUE(std::isnan(h.Calc(std::nan(""))));
}

} // namespace
