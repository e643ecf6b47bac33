#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BrushShape.h"
#include "PixelBuffer.h"
#include "ShapePoints.h"

namespace {

using namespace ShapePoints;

const std::vector<std::string> Circle5 = {".###.", "#####", "#####", "#####", ".###."};

} // namespace

TEST(BrushShape, EveryStyleAndSizeGivesTheDrawnFigure)
{
    struct Case
    {
        int style;
        int size;
        std::vector<std::string> rows; // width x height as drawn
    };
    const Case cases[] = {
        {BrushShape::Circle, 1, {"#"}},
        {BrushShape::Circle, 2, {"##", "##"}},
        {BrushShape::Circle, 3, {"###", "###", "###"}},
        {BrushShape::Circle, 4, {".##.", "####", "####", ".##."}},
        {BrushShape::Circle, 5, Circle5},
        {BrushShape::Circle, 7, {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
        {BrushShape::Square, 3, {"###", "###", "###"}},
        {BrushShape::Vertical, 5, {"#", "#", "#", "#", "#"}},
        {BrushShape::Horizontal, 4, {"####"}},
        {BrushShape::NWSE, 3, {"##.", ".##", "..#"}},
        {BrushShape::SWNE, 3, {"..#", ".##", "##."}},
        {BrushShape::NWSE, 1, {"#"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PixelBuffer> shape = BrushShape::Make(c.style, c.size, nullptr);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->GetDepth(), 1);
        EXPECT_EQ(shape->GetWidth(), (int)c.rows[0].size()) << c.style << "/" << c.size;
        EXPECT_EQ(shape->GetHeight(), (int)c.rows.size()) << c.style << "/" << c.size;
        EXPECT_EQ(Show(SetPixels(shape.get())), Show(FromRows(c.rows))) << c.style << "/" << c.size;
    }
    EXPECT_EQ(SetPixels(BrushShape::Make(0, 5, nullptr).get()).size(), 21u);

    // Size 0 is empty in every drawn style; an unknown style is an empty n x n.
    for (int style = BrushShape::Circle; style < BrushShape::Free; ++style) {
        std::unique_ptr<PixelBuffer> shape = BrushShape::Make(style, 0, nullptr);
        EXPECT_TRUE(SetPixels(shape.get()).empty()) << style;
    }
    std::unique_ptr<PixelBuffer> unknown = BrushShape::Make(9, 4, nullptr);
    EXPECT_EQ(unknown->GetWidth(), 4);
    EXPECT_TRUE(SetPixels(unknown.get()).empty());
}

// Every size a brush takes, against the figures worked out in integers: a
// pixel belongs to the circle when its centre lies within n / 2 of the
// block's centre, (2x - (n - 1))^2 + (2y - (n - 1))^2 <= n^2; the diagonals
// are two neighbouring lines of pixels.
TEST(BrushShape, DrawnStylesMatchTheirIntegerFormsAtEverySize)
{
    for (int n = 0; n <= 64; ++n) {
        struct Style
        {
            int style;
            bool (*inside)(int x, int y, int n);
        };
        const Style styles[] = {
            {BrushShape::Circle,
             [](int x, int y, int n) {
                 const long long dx = 2LL * x - (n - 1), dy = 2LL * y - (n - 1);
                 return dx * dx + dy * dy <= (long long)n * n;
             }},
            {BrushShape::Square, [](int, int, int) { return true; }},
            {BrushShape::NWSE, [](int x, int y, int) { return x == y || x == y + 1; }},
            {BrushShape::SWNE, [](int x, int y, int n) { return x + y == n - 1 || x + y == n; }},
        };
        for (const Style& s : styles) {
            Points expected;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    if (s.inside(x, y, n))
                        expected.insert({x, y});
            std::unique_ptr<PixelBuffer> shape = BrushShape::Make(s.style, n, nullptr);
            ASSERT_EQ(shape->GetWidth(), n);
            ASSERT_EQ(shape->GetHeight(), n);
            EXPECT_EQ(Show(SetPixels(shape.get())), Show(expected)) << s.style << "/" << n;
        }
        // The bars are one pixel across, n long.
        std::unique_ptr<PixelBuffer> vertical = BrushShape::Make(BrushShape::Vertical, n, nullptr);
        std::unique_ptr<PixelBuffer> horizontal = BrushShape::Make(BrushShape::Horizontal, n, nullptr);
        EXPECT_EQ(vertical->GetWidth(), std::min(n, 1));
        EXPECT_EQ(vertical->GetHeight(), n);
        EXPECT_EQ(horizontal->GetWidth(), n);
        EXPECT_EQ(horizontal->GetHeight(), std::min(n, 1));
        EXPECT_EQ((int)SetPixels(vertical.get()).size(), n);
        EXPECT_EQ((int)SetPixels(horizontal.get()).size(), n);
    }
    // Sizes beyond the largest brush are held to it, negative ones to 0.
    EXPECT_EQ(BrushShape::Make(BrushShape::Square, 5000, nullptr)->GetWidth(), 1024);
    EXPECT_EQ(BrushShape::Make(BrushShape::Square, -3, nullptr)->GetWidth(), 0);
}

TEST(BrushShape, FreeFigureIsTheSelectionScaledIntoTheBox)
{
    // A 4 x 2 figure whose left half is selected.
    PixelBuffer figure(4, 2, 32, true, false, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            figure.GetSelectionMask()->SetRaw(x, y, 1);
    EXPECT_EQ(Show(SetPixels(BrushShape::Make(BrushShape::Free, 4, &figure).get())), Show(FromRows({"##..", "##.."})));
    EXPECT_EQ(Show(SetPixels(BrushShape::Make(BrushShape::Free, 2, &figure).get())), Show(FromRows({"#."})));
    // Size 0 still gives one pixel; without a mask nothing is set; without a
    // figure the shape is one empty pixel.
    std::unique_ptr<PixelBuffer> zero = BrushShape::Make(BrushShape::Free, 0, &figure);
    EXPECT_EQ(zero->GetWidth(), 1);
    EXPECT_EQ(zero->GetHeight(), 1);
    PixelBuffer plain(3, 3, 32, false, false, false);
    EXPECT_TRUE(SetPixels(BrushShape::Make(BrushShape::Free, 3, &plain).get()).empty());
    std::unique_ptr<PixelBuffer> none = BrushShape::Make(BrushShape::Free, 5, nullptr);
    EXPECT_EQ(none->GetWidth(), 1);
    EXPECT_EQ(none->GetDepth(), 1);
    EXPECT_TRUE(SetPixels(none.get()).empty());
}

// A drawing becomes a figure by the lightness of each pixel: a channel sum
// above 384 is background.
TEST(BrushShape, DrawingTurnsIntoABlackSelectedFigure)
{
    struct Case
    {
        Pixel in;
        bool dark;
    };
    const Case cases[] = {
        {0x000000, true},  {0xFFFFFF, false}, {0x808000, true}, // 256
        {0x808080, true},                                        // 384: still dark
        {0x808081, false},                                       // 385
        {0xFF8100, true},                                        // 384 over two channels
        {0xFF8200, false},                                       // 385
        {0xFF00FF, false}, {0x7F7F7F, true},
    };
    const int n = (int)(sizeof(cases) / sizeof(cases[0]));
    for (bool withMask : {false, true}) {
        PixelBuffer drawing(n, 1, 32, withMask, false, false);
        for (int i = 0; i < n; ++i)
            drawing.SetRaw(i, 0, cases[i].in);
        BrushShape::FigureFromDrawing(&drawing);
        ASSERT_TRUE(drawing.GetSelectionMask());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(drawing.Get(i, 0), cases[i].dark ? 0x000000u : 0xFFFFFFu) << std::hex << cases[i].in;
            EXPECT_EQ(drawing.GetSelectionMask()->Get(i, 0), cases[i].dark ? 1u : 0u) << std::hex << cases[i].in;
        }
    }
}

TEST(BrushShape, IconShowsTheSelectedFigureInBlackOnWhite)
{
    PixelBuffer figure(4, 4, 32, true, false, false);
    figure.Clean(0x123456);
    for (int i = 0; i < 4; ++i)
        figure.GetSelectionMask()->SetRaw(i, i, 1);
    std::unique_ptr<PixelBuffer> icon = BrushShape::FigureIcon(&figure, 4);
    ASSERT_TRUE(icon);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(icon->Get(x, y), x == y ? 0x000000u : 0xFFFFFFu) << x << "," << y;
    // Without a selection the icon is all white; without a figure there is none.
    PixelBuffer plain(2, 2, 32, false, false, false);
    std::unique_ptr<PixelBuffer> blank = BrushShape::FigureIcon(&plain, 2);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->Get(0, 0), 0xFFFFFFu);
    EXPECT_EQ(blank->Get(1, 1), 0xFFFFFFu);
    EXPECT_EQ(BrushShape::FigureIcon(nullptr, 20), nullptr);
}
