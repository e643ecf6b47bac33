/*
 * Tests the geometric stage of a blend, before any colour is written: the hull of the points, the
 * one-bit hull mask, the list of connecting lines and the triangles built from them, plus the
 * trace output and the BlendLine and BlendTriangle helpers on their own. The Triangulation fixture
 * hands a point vector to a Blend over a blank 32-bit image and runs CalculateBorderPoints,
 * CreateLineList and CreateTriangleList in that order. The tests then read hull points, lines and
 * triangles back and compare their corner pointers with the addresses of the fixture's own points.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "Blend.h"
#include "PixelBuffer.h"

namespace {

struct Spot
{
    int x, y;
};

std::vector<BlendPoint> MakePoints(std::initializer_list<Spot> spots)
{
    std::vector<BlendPoint> points;
    for (Spot s : spots)
        points.emplace_back(s.x, s.y, 0u);
    return points;
}

// Runs the geometric steps of a blend on the points over an image of the given size.
struct Triangulation
{
    // The three steps run in this order because each reads what the one before it built: hull,
    // then lines, then triangles.
    Triangulation(std::vector<BlendPoint> p, int width = 120, int height = 120)
        : points(std::move(p)), image(new PixelBuffer(width, height, 32, false, false, false))
    {
        blend.SetPixelBuffer(image.get());
        blend.SetBlendPointList(points.data(), int(points.size()));
        blend.CalculateBorderPoints();
        blend.CreateLineList();
        blend.CreateTriangleList();
    }

    // Copies the hull coordinates in the order the blend stores them, so a test can check the
    // walking direction.
    std::vector<Spot> Hull() const
    {
        std::vector<Spot> hull;
        for (unsigned int i = 0; i < blend.GetHullPoints().GetCount(); i++) {
            BlendPoint* p = blend.GetHullPoints().GetIndex(i);
            hull.push_back({p->m_i_X, p->m_i_Y});
        }
        return hull;
    }

    // Declared before blend, so blend is destroyed first, while the points and the image it refers
    // to still exist.
    std::vector<BlendPoint> points;
    std::unique_ptr<PixelBuffer> image;
    Blend blend;
};

void ExpectSpots(const std::vector<Spot>& actual, std::initializer_list<Spot> expected)
{
    // ASSERT rather than EXPECT, so a length mismatch stops the test before actual is indexed past
    // its end.
    ASSERT_EQ(actual.size(), expected.size());
    size_t i = 0;
    for (Spot e : expected) {
        EXPECT_EQ(actual[i].x, e.x) << "entry " << i;
        EXPECT_EQ(actual[i].y, e.y) << "entry " << i;
        i++;
    }
}

TEST(BlendTriangulation, HullWalksClockwiseFromTheTopmostLeftmostPoint)
{
    // The interior point (50,50) gets hull flag 0. The walk goes (10,10), (100,10), (100,100),
    // (10,100), which is clockwise with y growing downward.
    Triangulation t(MakePoints({{50, 50}, {100, 100}, {10, 100}, {100, 10}, {10, 10}}));
    ExpectSpots(t.Hull(), {{10, 10}, {100, 10}, {100, 100}, {10, 100}});
    EXPECT_EQ(t.points[0].m_i_HullFlag, 0);
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(t.points[i].m_i_HullFlag, 1) << i;

    // (10,5) and (30,5) tie for topmost, and the leftmost of them starts the walk.
    Triangulation tie(MakePoints({{30, 5}, {20, 40}, {10, 5}}));
    ExpectSpots(tie.Hull(), {{10, 5}, {30, 5}, {20, 40}});
}

TEST(BlendTriangulation, HullMaskHoldsOneOnAndInsideTheHull)
{
    Triangulation t(MakePoints({{10, 10}, {100, 10}, {100, 100}, {10, 100}, {50, 50}}));
    // The mask is a bare one-bit buffer of the image's size; edge pixels such as (55,10) count as
    // inside.
    PixelBuffer* mask = t.blend.GetHullMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetDepth(), 1);
    EXPECT_EQ(mask->GetWidth(), 120);
    EXPECT_EQ(mask->GetSelectionMask(), nullptr);
    const struct
    {
        int x, y;
        unsigned int bit;
    } cases[] = {{10, 10, 1}, {100, 100, 1}, {55, 10, 1}, {50, 50, 1}, {11, 99, 1},
                 {9, 50, 0},  {101, 50, 0},  {50, 9, 0},  {50, 101, 0}, {0, 0, 0}};
    for (auto c : cases)
        EXPECT_EQ(mask->Get(c.x, c.y), c.bit) << c.x << "," << c.y;
}

TEST(BlendTriangulation, SquareKeepsOneDiagonalAndMakesTwoTriangles)
{
    // Four sides and two diagonals make six raw lines; the diagonals cross, so only one survives,
    // leaving five.
    Triangulation t(MakePoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    ASSERT_EQ(t.blend.GetLines().GetCount(), 5u);
    // Sorted by length: the four sides come first, then the surviving diagonal.
    for (unsigned int i = 0; i < 4; i++)
        EXPECT_DOUBLE_EQ(t.blend.GetLines().GetIndex(i)->m_d_Length, 10.0);
    BlendLine* diagonal = t.blend.GetLines().GetIndex(4);
    std::set<BlendPoint*> ends{diagonal->m_p_First, diagonal->m_p_Second};
    // Equal lengths keep the order they were made in: 0-2 before 1-3.
    EXPECT_EQ(ends, (std::set<BlendPoint*>{&t.points[0], &t.points[2]}));

    ASSERT_EQ(t.blend.GetTriangles().GetCount(), 2u);
    for (unsigned int i = 0; i < 2; i++) {
        BlendTriangle* tri = t.blend.GetTriangles().GetIndex(i);
        std::set<BlendPoint*> corners{tri->m_p_A, tri->m_p_B, tri->m_p_C};
        EXPECT_EQ(corners.size(), 3u);
        EXPECT_TRUE(corners.count(&t.points[0]) && corners.count(&t.points[2]));
        // A is the corner its first two lines share.
        for (BlendLine* line : {tri->m_p_LineA, tri->m_p_LineB})
            EXPECT_TRUE(line->m_p_First == tri->m_p_A || line->m_p_Second == tri->m_p_A);
    }
}

TEST(BlendTriangulation, InnerPointSplitsTheOuterTriangle)
{
    // Three sides plus three spokes to (8,8) cross nothing, so all six stay, and each of the three
    // triangles has (8,8) as a corner.
    Triangulation t(MakePoints({{0, 0}, {30, 0}, {0, 30}, {8, 8}}));
    EXPECT_EQ(t.blend.GetLines().GetCount(), 6u);
    ASSERT_EQ(t.blend.GetTriangles().GetCount(), 3u);
    for (unsigned int i = 0; i < 3; i++) {
        BlendTriangle* tri = t.blend.GetTriangles().GetIndex(i);
        EXPECT_TRUE(tri->m_p_A == &t.points[3] || tri->m_p_B == &t.points[3] || tri->m_p_C == &t.points[3]);
    }
    ExpectSpots(t.Hull(), {{0, 0}, {30, 0}, {0, 30}});
}

TEST(BlendTriangulation, CollinearPointsLeaveNoTriangle)
{
    // Overlapping collinear segments do not count as crossing, so all six pairs stay, yet no
    // triangle is formed.
    Triangulation t(MakePoints({{0, 5}, {10, 5}, {20, 5}, {30, 5}}));
    EXPECT_EQ(t.blend.GetLines().GetCount(), 6u);
    EXPECT_EQ(t.blend.GetTriangles().GetCount(), 0u);
    ExpectSpots(t.Hull(), {{0, 5}, {10, 5}, {20, 5}, {30, 5}});
}

TEST(BlendTriangulation, OddPointSetsFinishWithoutFault)
{
    // Duplicates, points far outside the image and three on one line.
    Triangulation dup(MakePoints({{5, 5}, {5, 5}, {20, 20}, {5, 5}}), 30, 30);
    // Only a range is checked, so the exact handling of duplicates may vary.
    EXPECT_GE(dup.blend.GetHullPoints().GetCount(), 2u);
    EXPECT_LE(dup.blend.GetHullPoints().GetCount(), 4u);

    // The hull lies far outside a 20 by 20 image yet encloses it, so both image corners read 1 in
    // the mask.
    Triangulation outside(MakePoints({{-500, -500}, {900, -400}, {100, 800}}), 20, 20);
    ExpectSpots(outside.Hull(), {{-500, -500}, {900, -400}, {100, 800}});
    ASSERT_NE(outside.blend.GetHullMask(), nullptr);
    EXPECT_EQ(outside.blend.GetHullMask()->Get(0, 0), 1u);
    EXPECT_EQ(outside.blend.GetHullMask()->Get(19, 19), 1u);
    EXPECT_EQ(outside.blend.GetTriangles().GetCount(), 1u);

    // Three collinear points still yield one triangle, flagged degenerate, while four yield none.
    Triangulation line(MakePoints({{0, 0}, {10, 10}, {20, 20}}), 30, 30);
    ASSERT_EQ(line.blend.GetTriangles().GetCount(), 1u);
    EXPECT_TRUE(line.blend.GetTriangles().GetIndex(0)->IsDegenerate());
}

TEST(BlendTriangulation, TraceReportsTheStepsWhileSwitchedOn)
{
    Blend probe;
    int module = -1;
    // The trace module is found by its name, so the test does not rely on its index.
    for (int i = 0; i < Tracer::GetNumberOfModules(); i++)
        if (Tracer::GetEntry(i).m_qs_Name == "Blend")
            module = i;
    ASSERT_GE(module, 0);
    Tracer::SetActive(module, true);
    testing::internal::CaptureStderr();
    Triangulation t(MakePoints({{0, 0}, {30, 0}, {0, 30}, {8, 8}}));
    std::string text = testing::internal::GetCapturedStderr();
    Tracer::SetActive(module, false);
    for (const char* expected : {"Start Punkt ", "Borderpoint ", " raw lines created \n", "lines created \n",
                                 "Traingle ", "points (", "lines (", "SuperTriangle found, actual = (", " tr2="})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    // The module is off again here, so a second triangulation must print nothing.
    testing::internal::CaptureStderr();
    Triangulation quiet(MakePoints({{0, 0}, {30, 0}, {0, 30}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(BlendLine, CrossingAndLength)
{
    // (0,0) to (10,10) is the diagonal under test; its length is sqrt(200), about 14.14.
    BlendPoint p[6] = {{0, 0, 0}, {10, 10, 0}, {0, 10, 0}, {10, 0, 0}, {5, 5, 0}, {20, 20, 0}};
    BlendLine diagonal(&p[0], &p[1]);
    EXPECT_DOUBLE_EQ(diagonal.m_d_Length, std::sqrt(200.0));
    const struct
    {
        int a, b;
        bool cuts;
    } cases[] = {
        {2, 3, true},  // the other diagonal
        {4, 3, true},  // ends on this line's middle
        {1, 5, false}, // shares an end, runs on along the same line
        {0, 3, false}, // shares an end
        {4, 5, false}, // parallel, overlapping
    };
    // Each case is checked both ways round, so CutsLine must give the same answer whichever line
    // it is called on.
    for (auto c : cases) {
        BlendLine other(&p[c.a], &p[c.b]);
        EXPECT_EQ(diagonal.CutsLine(&other), c.cuts) << c.a << "-" << c.b;
        EXPECT_EQ(other.CutsLine(&diagonal), c.cuts) << c.a << "-" << c.b;
    }
    // (0,10)-(5,5) stops short of the line from (10,0) to (20,20).
    BlendLine apart(&p[2], &p[4]);
    BlendLine awayFrom(&p[3], &p[5]);
    EXPECT_FALSE(apart.CutsLine(&awayFrom));

    // The short and same-length lines both measure 10 and the long one about 14.14.
    // CompareLineLength takes pointers to the line pointers and returns -1, 1 or 0.
    BlendLine shortLine(&p[0], &p[3]), longLine(&p[0], &p[1]), sameLength(&p[0], &p[2]);
    BlendLine* lines[3] = {&shortLine, &longLine, &sameLength};
    EXPECT_EQ(CompareLineLength(&lines[0], &lines[1]), -1);
    EXPECT_EQ(CompareLineLength(&lines[1], &lines[0]), 1);
    EXPECT_EQ(CompareLineLength(&lines[0], &lines[2]), 0);
}

TEST(BlendTriangle, EdgesAndCornersAreInside)
{
    BlendPoint p[3] = {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}};
    BlendLine ab(&p[0], &p[1]), ac(&p[0], &p[2]), bc(&p[1], &p[2]);
    // Legs of 20 put (10,10) exactly on the hypotenuse, which counts as inside; (11,10) lies just
    // beyond it and is outside.
    BlendTriangle tri(&ab, &ac, &bc, &p[0], &p[1], &p[2]);
    const struct
    {
        float x, y;
        bool inside;
    } cases[] = {{5, 5, true},   {0, 0, true},   {20, 0, true}, {10, 10, true}, {0, 7, true},
                 {11, 10, false}, {-1, 5, false}, {5, -1, false}, {30, 30, false}};
    for (auto c : cases)
        EXPECT_EQ(tri.CoordinateInTriangle(c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(tri.IsDegenerate());
}

} // namespace
