#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "BSpline.h"

namespace {

// A control vector whose component c of point j is values[j][c - 1]; unused
// components stay zero.
void Fill(D3Vector& v, const std::vector<std::vector<double>>& values)
{
    for (size_t j = 0; j < values.size(); j++) {
        D3Coordinate p;
        for (size_t c = 0; c < values[j].size(); c++)
            p.SetComponent(int(c) + 1, values[j][c]);
        v.Set(int(j), p);
    }
}

TEST(BSpline, OrderAndKnots)
{
    BSpline s;
    EXPECT_EQ(s.GetOrder(), 3);
    for (int k : {2, 1, 0, -4})
        s.SetOrder(k);
    EXPECT_EQ(s.GetOrder(), 3);
    s.SetOrder(4);
    EXPECT_EQ(s.GetOrder(), 4);

    EXPECT_EQ(BSpline::Minimum(3, 7), 3);
    EXPECT_EQ(BSpline::Minimum(7, -3), -3);

    // Order 3 over five points: 2 2 2 3 4 5 5 5.
    const int knots[][2] = {{-1, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 5}, {100, 5}};
    for (const auto& kn : knots)
        EXPECT_EQ(BSpline::TruncateIndex(kn[0], 3, 5), kn[1]) << "u(" << kn[0] << ")";
}

// Order 3 over four points, count 9: two intervals of four steps, t = 2,
// 2.25, ..., 4. Component 1 holds the points at the knot averages 2, 2.5,
// 3.5, 4, so the curve is t itself; component 2 is constant; component 3 is
// worked out by hand for points 0, 8, 16, 0.
TEST(BSpline, CurveThroughFourPoints)
{
    D3Vector control(4);
    Fill(control, {{2, 0.75, 0}, {2.5, 0.75, 8}, {3.5, 0.75, 16}, {4, 0.75, 0}});
    D3Vector out(9);
    int count = 9;
    BSpline s;
    ASSERT_EQ(s.CalculateBSpline1Dimension(&control, 4, &out, count), 0);
    EXPECT_EQ(count, 9);
    for (int i = 0; i < 9; i++) {
        EXPECT_NEAR(out.Get(i).GetComponent(1), 2 + 0.25 * i, 1e-12) << i;
        EXPECT_EQ(out.Get(i).GetComponent(2), 0.75) << i;
    }
    // Ends on the end points, the middle knot halfway between the inner two,
    // t = 2.5 weighs 1/4, 5/8, 1/8.
    const double third[][2] = {{0, 0}, {2, 7}, {4, 12}, {8, 0}};
    for (const auto& e : third)
        EXPECT_NEAR(out.Get(int(e[0])).GetComponent(3), e[1], 1e-12) << "sample " << e[0];
}

// Three points of order 3 give the quadratic Bezier curve of the three.
TEST(BSpline, ThreePointsGiveTheQuadraticBezier)
{
    D3Vector control(3);
    Fill(control, {{0, 1}, {16, 2}, {0, 5}});
    D3Vector out(5);
    int count = 5;
    BSpline s;
    ASSERT_EQ(s.CalculateBSpline1Dimension(&control, 3, &out, count), 0);
    EXPECT_EQ(count, 5);
    for (int i = 0; i < 5; i++) {
        double u = 0.25 * i;
        double b0 = (1 - u) * (1 - u), b1 = 2 * u * (1 - u), b2 = u * u;
        EXPECT_NEAR(out.Get(i).GetComponent(1), b1 * 16, 1e-12) << i;
        EXPECT_NEAR(out.Get(i).GetComponent(2), b0 * 1 + b1 * 2 + b2 * 5, 1e-12) << i;
    }
}

// Samples per interval come from (count - 1) / intervals, rounded down; the
// count handed back says how many were written.
TEST(BSpline, CountIsRoundedDownToWholeSteps)
{
    D3Vector control(4);
    Fill(control, {{2}, {2.5}, {3.5}, {4}});
    struct Case {
        int given, written;
    };
    const Case cases[] = {{5, 5}, {8, 7}, {10, 9}, {12, 11}};
    for (const Case& c : cases) {
        D3Vector out(c.given);
        int count = c.given;
        BSpline s;
        ASSERT_EQ(s.CalculateBSpline1Dimension(&control, 4, &out, count), 0) << c.given;
        EXPECT_EQ(count, c.written) << c.given;
        EXPECT_NEAR(out.Get(c.written - 1).GetComponent(1), 4.0, 1e-12) << c.given;
        // Nothing beyond the written samples.
        for (int i = c.written; i < c.given; i++)
            EXPECT_EQ(out.Get(i).GetComponent(1), 0.0);
    }
}

TEST(BSpline, CurveRefusals)
{
    D3Vector control(8);
    Fill(control, {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}});
    struct Case {
        int order, n, count;
        const char* why;
    };
    const Case cases[] = {
        {3, 4, 4, "fewer than two steps per interval"},
        {3, 4, 0, "no samples"},
        {3, 4, -5, "negative count"},
        {3, 4, INT_MIN, "count at the bottom of int"},
        {3, 2, 100, "two points"},
        {3, 0, 100, "no points"},
        {3, -3, 100, "negative points"},
        {5, 4, 100, "order above the number of points"},
        {INT_MAX, 8, 100, "absurd order"},
    };
    for (const Case& c : cases) {
        BSpline s;
        s.SetOrder(c.order);
        D3Vector out(4);
        int count = c.count;
        EXPECT_EQ(s.CalculateBSpline1Dimension(&control, c.n, &out, count), 1) << c.why;
        EXPECT_EQ(count, c.count) << c.why;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(out.Get(i).GetComponent(1), 0.0) << c.why;
    }
    BSpline s;
    int count = 9;
    D3Vector out(9);
    EXPECT_EQ(s.CalculateBSpline1Dimension(nullptr, 4, &out, count), 1);
    EXPECT_EQ(s.CalculateBSpline1Dimension(&control, 4, nullptr, count), 1);
    EXPECT_EQ(count, 9);
}

// An output shorter than the count keeps what fits; a huge count on a small
// output does not write past it.
TEST(BSpline, ShortOutputKeepsWhatFits)
{
    D3Vector control(4);
    Fill(control, {{2}, {2.5}, {3.5}, {4}});
    D3Vector out(3);
    int count = 9;
    BSpline s;
    ASSERT_EQ(s.CalculateBSpline1Dimension(&control, 4, &out, count), 0);
    EXPECT_EQ(count, 9);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(out.Get(i).GetComponent(1), 2 + 0.25 * i, 1e-12);
}

// Order 4 (cubic) over five points still starts and ends on the end points
// and reproduces a constant.
TEST(BSpline, HigherOrderKeepsEndsAndConstants)
{
    D3Vector control(5);
    Fill(control, {{1, 0.5}, {7, 0.5}, {-3, 0.5}, {2, 0.5}, {9, 0.5}});
    BSpline s;
    s.SetOrder(4);
    D3Vector out(7);
    int count = 7;  // two intervals, three steps each
    ASSERT_EQ(s.CalculateBSpline1Dimension(&control, 5, &out, count), 0);
    EXPECT_EQ(count, 7);
    EXPECT_NEAR(out.Get(0).GetComponent(1), 1.0, 1e-12);
    EXPECT_NEAR(out.Get(6).GetComponent(1), 9.0, 1e-12);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(out.Get(i).GetComponent(2), 0.5) << i;
}

// A surface over 4 x 3 control points whose component 1 sits at the knot
// averages in x (2, 2.5, 3.5, 4), component 2 in y (2, 2.5, 3), component 3
// holds their product and component 4 a constant: the surface gives back x,
// y, x * y and the constant at every sample.
void FillLinearNet(D3Matrix& control)
{
    const double gx[] = {2, 2.5, 3.5, 4};
    const double gy[] = {2, 2.5, 3};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            control.Set(x, y, D3Coordinate(gx[x], gy[y], gx[x] * gy[y], 0.25, 0.0));
}

// The net sampled 9 x 5: x and y in steps of 0.25 from 2.
class LinearNet : public ::testing::Test
{
protected:
    void SetUp() override { FillLinearNet(control); }
    void Sample()
    {
        int countX = 9, countY = 5;
        ASSERT_EQ(spline.CalculateBSpline2Dimensions(&control, 4, 3, &out, countX, countY), 0);
        EXPECT_EQ(countX, 9);
        EXPECT_EQ(countY, 5);
    }

    D3Matrix control{4, 3};
    D3Matrix out{9, 5};
    BSpline spline;
};

TEST_F(LinearNet, SurfaceReproducesIt)
{
    Sample();
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 9; i++) {
            double x = 2 + 0.25 * i, y = 2 + 0.25 * j;
            D3Coordinate p = out.Get(i, j);
            EXPECT_NEAR(p.GetComponent(1), x, 1e-12) << i << "," << j;
            EXPECT_NEAR(p.GetComponent(2), y, 1e-12) << i << "," << j;
            EXPECT_NEAR(p.GetComponent(3), x * y, 1e-12) << i << "," << j;
            EXPECT_EQ(p.GetComponent(4), 0.25) << i << "," << j;
        }
}

// The corners of the sampled surface are the corner control points, and the
// middle of a 3 x 3 net of order 3 is the tensor Bezier weighting 1/4, 1/2,
// 1/4 in each direction.
TEST(BSpline, SurfaceCornersAndMiddle)
{
    D3Matrix control(3, 3);
    const double v[3][3] = {{1, 5, 2}, {0, 16, 8}, {4, 3, 6}};  // v[y][x]
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            control.Set(x, y, D3Coordinate(0.0, 0.0, v[y][x], 0.0, 0.0));
    D3Matrix out(5, 5);
    int countX = 5, countY = 5;
    BSpline s;
    ASSERT_EQ(s.CalculateBSpline2Dimensions(&control, 3, 3, &out, countX, countY), 0);
    EXPECT_NEAR(out.Get(0, 0).GetComponent(3), 1, 1e-12);
    EXPECT_NEAR(out.Get(4, 0).GetComponent(3), 2, 1e-12);
    EXPECT_NEAR(out.Get(0, 4).GetComponent(3), 4, 1e-12);
    EXPECT_NEAR(out.Get(4, 4).GetComponent(3), 6, 1e-12);
    // Each row weighted 1/4, 1/2, 1/4 gives 3.25, 10 and 4; the rows again.
    EXPECT_NEAR(out.Get(2, 2).GetComponent(3), 0.25 * 3.25 + 0.5 * 10 + 0.25 * 4, 1e-12);
}

// Entries no sample reaches keep their values; samples beyond the output are
// dropped without harm.
TEST(BSpline, SurfaceOutputLargerOrSmallerThanTheSamples)
{
    D3Matrix control(4, 3);
    FillLinearNet(control);
    const D3Coordinate marker(99, 99, 99, 99, 99);

    D3Matrix large(12, 7);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 12; x++)
            large.Set(x, y, marker);
    int countX = 9, countY = 5;
    BSpline s;
    ASSERT_EQ(s.CalculateBSpline2Dimensions(&control, 4, 3, &large, countX, countY), 0);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 12; x++) {
            bool reached = x < 9 && y < 5;
            EXPECT_EQ(large.Get(x, y).GetComponent(4), reached ? 0.25 : 99.0) << x << "," << y;
        }

    D3Matrix small(4, 2);
    countX = 9;
    countY = 5;
    ASSERT_EQ(s.CalculateBSpline2Dimensions(&control, 4, 3, &small, countX, countY), 0);
    EXPECT_EQ(countX, 9);
    EXPECT_EQ(countY, 5);
    EXPECT_NEAR(small.Get(3, 1).GetComponent(1), 2.75, 1e-12);
    EXPECT_NEAR(small.Get(3, 1).GetComponent(2), 2.25, 1e-12);
}

// The counts are rounded down to whole steps in each direction, as the blend
// asks for W + 18 by H + 18 samples of a coarse grid.
TEST(BSpline, SurfaceCountsRoundDown)
{
    D3Matrix control(4, 3);
    FillLinearNet(control);
    D3Matrix out(12, 12);
    int countX = 12, countY = 8;  // (11 / 2) * 2 + 1, (7 / 1) * 1 + 1
    BSpline s;
    ASSERT_EQ(s.CalculateBSpline2Dimensions(&control, 4, 3, &out, countX, countY), 0);
    EXPECT_EQ(countX, 11);
    EXPECT_EQ(countY, 8);
    EXPECT_NEAR(out.Get(10, 7).GetComponent(3), 12.0, 1e-12);
}

TEST(BSpline, SurfaceRefusalsLeaveEverythingAsItWas)
{
    D3Matrix control(5, 5);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++)
            control.Set(x, y, D3Coordinate(1, 1, 1, 1, 1));
    struct Case {
        int order, n, m, countX, countY;
        const char* why;
    };
    const Case cases[] = {
        {3, 2, 3, 9, 9, "two columns"},
        {3, 3, 2, 9, 9, "two rows"},
        {3, 0, 0, 9, 9, "no points"},
        {3, 4, 3, 4, 9, "too few samples across"},
        {3, 4, 3, 9, 2, "too few samples down"},
        {3, 4, 3, INT_MIN, 9, "count across at the bottom of int"},
        {3, 4, 3, 9, INT_MIN, "count down at the bottom of int"},
        {5, 4, 5, 99, 99, "order above the columns"},
        {4, 4, 3, 99, 99, "order above the rows"},
        {INT_MAX, 5, 5, 99, 99, "absurd order"},
    };
    for (const Case& c : cases) {
        BSpline s;
        s.SetOrder(c.order);
        D3Matrix out(6, 6);
        int countX = c.countX, countY = c.countY;
        EXPECT_EQ(s.CalculateBSpline2Dimensions(&control, c.n, c.m, &out, countX, countY), 1) << c.why;
        EXPECT_EQ(countX, c.countX) << c.why;
        EXPECT_EQ(countY, c.countY) << c.why;
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 6; x++)
                ASSERT_EQ(out.Get(x, y).GetComponent(1), 0.0) << c.why;
    }
    BSpline s;
    D3Matrix out(6, 6);
    int countX = 9, countY = 9;
    EXPECT_EQ(s.CalculateBSpline2Dimensions(nullptr, 4, 3, &out, countX, countY), 1);
    EXPECT_EQ(s.CalculateBSpline2Dimensions(&control, 4, 3, nullptr, countX, countY), 1);
    EXPECT_EQ(countX, 9);
}

// NaN in the parameter or the control net travels into the samples; nothing
// loops or reads outside, and the counts stay as for ordinary values.
TEST_F(LinearNet, NotANumberPassesThrough)
{
    const double nan = std::nan("");
    control.Set(1, 1, D3Coordinate(nan, 2.5, 0.0, 0.25, 0.0));
    Sample();
    EXPECT_TRUE(std::isnan(out.Get(4, 2).GetComponent(1)));
    EXPECT_NEAR(out.Get(4, 2).GetComponent(2), 2.5, 1e-12);

    // A column at a NaN parameter, through the matrix just stored.
    D3Vector column(3), row(4), work(4), samples(5);
    int count = 5;
    ASSERT_EQ(spline.ColumnCurve(nan, 2, &samples, count, &column, &row, &work), 0);
    EXPECT_EQ(count, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(std::isnan(samples.Get(i).GetComponent(2))) << i;

    D3Vector curve(4);
    Fill(curve, {{2}, {2.5}, {3.5}, {4}});
    D3Vector work3(3);
    D3Coordinate point(7, 7, 7, 7, 7);
    spline.DeBoorPoints(&curve, 4, nan, 2, &work3, point);
    EXPECT_TRUE(std::isnan(point.GetComponent(1)));
}

// A column picked at one parameter is the curve through the rows' points
// there: at x = 3 (the knot between the intervals) component 1 is 3 in every
// sample, and component 2 runs down the rows.
TEST_F(LinearNet, ColumnCurveAtOneParameter)
{
    Sample();

    D3Vector column(3), row(4), work(4), samples(5);
    int count = 5;
    ASSERT_EQ(spline.ColumnCurve(3.0, 3, &samples, count, &column, &row, &work), 0);
    for (int j = 0; j < 5; j++) {
        EXPECT_NEAR(samples.Get(j).GetComponent(1), 3.0, 1e-12) << j;
        EXPECT_NEAR(samples.Get(j).GetComponent(2), 2 + 0.25 * j, 1e-12) << j;
    }
    int tooFew = 2;
    EXPECT_EQ(spline.ColumnCurve(3.0, 3, &samples, tooFew, &column, &row, &work), 1);
    EXPECT_EQ(tooFew, 2);
}

// Without a stored control matrix a column has nothing to read.
TEST(BSpline, ColumnCurveWithoutControl)
{
    BSpline s;
    D3Vector column(3), row(4), work(4), samples(5);
    int count = 5;
    EXPECT_EQ(s.ColumnCurve(2.0, 2, &samples, count, &column, &row, &work), 1);
    EXPECT_EQ(count, 5);
}

} // namespace

namespace {

TEST(BSpline, SurfaceByColumnsMatchesTheWholeSurface)
{
    // An irregular 5 x 4 net; the streamed form must hand out exactly the
    // entries of the matrix form, zero where no sample reaches.
    D3Matrix control(5, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            control.Set(x, y, D3Coordinate(double(x), double(y), (x * 7 + y * 3) % 5 / 4.0, (x * y) % 3 / 2.0, 0.25));
    const struct
    {
        int width, height, countX, countY;
    } cases[] = {{20, 15, 20, 15}, {30, 25, 20, 15}, {10, 8, 20, 15}};
    for (auto c : cases) {
        BSpline whole;
        D3Matrix out(c.width, c.height);
        int wholeX = c.countX, wholeY = c.countY;
        ASSERT_EQ(whole.CalculateBSpline2Dimensions(&control, 5, 4, &out, wholeX, wholeY), 0);

        BSpline streamed;
        int streamX = c.countX, streamY = c.countY, columns = 0;
        int result = streamed.CalculateBSpline2DimensionsColumns(
            &control, 5, 4, c.height, streamX, streamY, [&](int x, D3Vector* column) {
                columns++;
                if (x >= c.width) // the matrix form drops these
                    return;
                for (int y = 0; y < c.height; y++)
                    for (int k = 1; k <= 5; k++)
                        ASSERT_EQ(column->Get(y).GetComponent(k), out.Get(x, y).GetComponent(k))
                            << x << "," << y << " component " << k;
            });
        ASSERT_EQ(result, 0);
        EXPECT_EQ(streamX, wholeX);
        EXPECT_EQ(streamY, wholeY);
        EXPECT_EQ(columns, wholeX);
    }
    BSpline refused;
    int countX = 20, countY = 15;
    EXPECT_EQ(refused.CalculateBSpline2DimensionsColumns(&control, 5, 2, 15, countX, countY, [](int, D3Vector*) {}),
              1);
}

} // namespace
