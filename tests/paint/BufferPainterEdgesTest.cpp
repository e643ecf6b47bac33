#include <gtest/gtest.h>

#include <vector>

#include "BufferPainter.h"
#include "BufferPainterEdges.h"

namespace {

std::vector<int> Crossings(BufferPainterEdgesLine* line)
{
    std::vector<int> v;
    for (int i = 0; i < line->GetNumber(); i++)
        v.push_back(line->GetPoint(i));
    return v;
}

} // namespace

TEST(BufferPainterEdges, CrossingsStayDescendingAndDuplicatesCancel)
{
    BufferPainterEdgesLine line;
    for (int x : {5, -3, 12, 0, 7})
        line.AddPoint(x);
    EXPECT_EQ(Crossings(&line), (std::vector<int>{12, 7, 5, 0, -3}));
    line.AddPoint(5);
    line.AddPoint(-3);
    EXPECT_EQ(Crossings(&line), (std::vector<int>{12, 7, 0}));
    EXPECT_EQ(line.GetPoint(-1), 0);
    EXPECT_EQ(line.GetPoint(3), 0);
    EXPECT_EQ(line.GetPoint(1), 7);
}

TEST(BufferPainterEdges, LineGrowsWhenCountPlusOneReachesTheCapacity)
{
    BufferPainterEdgesLine line;
    EXPECT_EQ(line.GetCapacity(), 11);
    for (int i = 0; i < 10; i++)
        line.AddPoint(i);
    EXPECT_EQ(line.GetCapacity(), 11);
    line.AddPoint(100);
    EXPECT_EQ(line.GetCapacity(), 22);
    EXPECT_EQ(line.GetNumber(), 11);
    EXPECT_EQ(line.GetPoint(0), 100);
    EXPECT_EQ(line.GetPoint(10), 0);
}

TEST(BufferPainterEdges, TableIgnoresRowsOutsideItsLines)
{
    BufferPainterEdges edges(3, 5);
    edges.AddLinePoint(1, 2);
    edges.AddLinePoint(4, 3);
    edges.AddLinePoint(9, 5);
    edges.AddLinePoint(9, 6);
    EXPECT_EQ(edges.GetLine(2), nullptr);
    EXPECT_EQ(edges.GetLine(6), nullptr);
    EXPECT_EQ(Crossings(edges.GetLine(3)), (std::vector<int>{4}));
    EXPECT_EQ(edges.GetLine(4)->GetNumber(), 0);
    EXPECT_EQ(Crossings(edges.GetLine(5)), (std::vector<int>{9}));
    BufferPainterEdges none(5, 3);
    EXPECT_EQ(none.GetLine(4), nullptr);
    none.AddLinePoint(0, 4);
}

TEST(BufferPainterEdges, InitialDirectionIsTheLastEdgeIntoPointZero)
{
    struct Case { std::vector<PixelCoordinate> points; int expected; } cases[] = {
        {{{0, 0}, {10, 0}, {5, 10}}, -10},
        {{{0, 7}}, 0},
        {{{0, 4}, {5, 9}, {3, 4}}, -5},       // the last point shares y0: look further back
        {{{0, 4}, {5, 9}, {8, 1}, {3, 4}}, 3}, // 4 - 1
        {{{0, 4}, {5, 4}}, 0},
        {{}, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(BufferPainter::CalculateInitialLastDirection(c.points), c.expected);
}

TEST(BufferPainterEdges, EdgesEnterOneCrossingPerRow)
{
    BufferPainterEdges edges(0, 10);
    // Steep edge turning back: starts at step 0, so its first row is entered.
    int last = -5;
    BufferPainter::CalculateEdgesOfLine(&edges, {10, 0}, {5, 10}, last);
    EXPECT_EQ(last, 10);
    for (int y = 0; y <= 10; y++)
        EXPECT_EQ(Crossings(edges.GetLine(y)), (std::vector<int>{10 - y / 2})) << y;

    // Flat edge in the same direction: its start row belongs to the previous edge.
    BufferPainterEdges flat(0, 3);
    last = 1;
    BufferPainter::CalculateEdgesOfLine(&flat, {0, 0}, {12, 3}, last);
    EXPECT_EQ(flat.GetLine(0)->GetNumber(), 0);
    EXPECT_EQ(Crossings(flat.GetLine(1)), (std::vector<int>{4}));
    EXPECT_EQ(Crossings(flat.GetLine(2)), (std::vector<int>{8}));
    EXPECT_EQ(Crossings(flat.GetLine(3)), (std::vector<int>{12}));

    // Horizontal edges enter nothing and keep the direction.
    last = -2;
    BufferPainter::CalculateEdgesOfLine(&flat, {0, 2}, {9, 2}, last);
    EXPECT_EQ(last, -2);
    EXPECT_EQ(Crossings(flat.GetLine(2)), (std::vector<int>{8}));
}
