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

namespace {

// The edge walk step by step: every step from the start step, a point entered
// when its row lies past the last entered one. The row before the start
// counts as entered; for an edge going on in the previous direction that is
// its start row, which the previous edge entered.
void WalkEdge(BufferPainterEdges* edges, PixelCoordinate from, PixelCoordinate to, int& lastDirection)
{
    int dx = to.x - from.x, dy = to.y - from.y;
    if (dy == 0)
        return;
    int s = dy > 0 ? 1 : -1;
    bool turnsBack = (lastDirection < 0 && dy > 0) || (lastDirection > 0 && dy < 0);
    int start = turnsBack ? 0 : 1;
    int n = std::max(std::abs(dx), std::abs(dy));
    int entered = turnsBack ? from.y - s : from.y;
    for (int i = start; i <= n; i++) {
        int x = from.x + dx * i / n, y = from.y + dy * i / n;
        if ((y - entered) * s > 0) {
            edges->AddLinePoint(x, y);
            entered = y;
        }
    }
    lastDirection = dy;
}

} // namespace

TEST(BufferPainterEdges, RowFormulaMatchesTheStepWalk)
{
    unsigned int state = 99;
    auto next = [&](int lo, int hi) {
        state = state * 1103515245u + 12345u;
        return lo + (int)((state >> 8) % (unsigned)(hi - lo + 1));
    };
    for (int round = 0; round < 300; round++) {
        PixelCoordinate from{next(-40, 40), next(-40, 40)}, to{next(-40, 40), next(-40, 40)};
        int lastA = next(-3, 3), lastB = lastA;
        // Rows partly outside the table are left out by both.
        BufferPainterEdges fast(-20, 25), walked(-20, 25);
        BufferPainter::CalculateEdgesOfLine(&fast, from, to, lastA);
        WalkEdge(&walked, from, to, lastB);
        EXPECT_EQ(lastA, lastB);
        for (int y = -20; y <= 25; y++)
            ASSERT_EQ(Crossings(fast.GetLine(y)), Crossings(walked.GetLine(y)))
                << round << ": " << from.x << "," << from.y << " -> " << to.x << "," << to.y << " row " << y;
    }
}
