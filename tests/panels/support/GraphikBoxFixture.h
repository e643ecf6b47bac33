/*
 * Supports the shapes-panel tests with two classes. GraphikBoxFixture builds a ViewPanelFixture
 * over a 64 x 48 image, shows the GraphikBox panel in SetUp, and picks a drawing tool by pressing
 * and releasing at the centre of that tool's button. Expected keeps its own white canvas and fills
 * it with the two ink colours, using either ShapeRules or a plain horizontal run. Compare then
 * lists where a shown image differs from that canvas, and returns an empty string when every pixel
 * matches.
 */
#ifndef TESSEL_GRAPHIKBOXFIXTURE_H
#define TESSEL_GRAPHIKBOXFIXTURE_H

#include <QApplication>
#include <QPoint>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GraphikBox.h"
#include "NamedControl.h"
#include "QUIconButton.h"
#include "ShapeRules.h"
#include "ViewPanelFixture.h"

// The shapes panel over a white 64 x 48 image.
class GraphikBoxFixture : public ViewPanelFixture
{
public:
    static constexpr Pixel LineInk = 0x00FF00;
    static constexpr Pixel InnerInk = 0x0044FF;

protected:
    GraphikBoxFixture() : ViewPanelFixture(64, 48) {}

    void SetUp() override
    {
        // The base SetUp must run first, because PanelOf reads the window it provides.
        ViewPanelFixture::SetUp();
        m_p_Panel = PanelOf(m_p_Window);
        m_p_Panel->show();
        QApplication::processEvents();
    }

    static GraphikBox* PanelOf(MainFrame* window)
    {
        return qobject_cast<GraphikBox*>(window->GetPanel(PanelFactory::GraphikPanel));
    }
    // The button of a tool, modes 1 to 8.
    static QUIconButton* ToolButton(GraphikBox* panel, int mode)
    {
        // Index 0 is blank so that mode numbers index the array directly. The mode must lie within
        // 1 to NumberOfTools.
        const char* names[GraphikBox::NumberOfTools + 1] = {
            "",           "GraphPoint",  "GraphLine", "GraphRectangle", "GraphQuadrat",
            "GraphEllipse", "GraphCircle", "GraphFree", "GraphConstruct"};
        return Named<QUIconButton>(panel, names[mode]);
    }
    // A click on the tool's button in the panel.
    void ChooseTool(int mode)
    {
        // Press and release at the same centre point act as one click on the button.
        QWidget* button = ToolButton(m_p_Panel, mode);
        const QPoint centre = button->rect().center();
        ::Press(button, centre);
        ::Release(button, centre);
    }

    GraphikBox* m_p_Panel = nullptr;
};

// What a shape should leave on a white canvas, worked out from the shape
// rules directly: pixel by pixel, without the painter.
class Expected
{
public:
    static constexpr Pixel White = GraphikBoxFixture::White;
    static constexpr Pixel LineInk = GraphikBoxFixture::LineInk;
    static constexpr Pixel InnerInk = GraphikBoxFixture::InnerInk;

    // Starts as w * h white pixels. size_t keeps the product from overflowing int.
    Expected(int w, int h) : m_w(w), m_h(h), m_p(size_t(w) * h, GraphikBoxFixture::White) {}
    void Set(int x, int y, Pixel c)
    {
        // Points off the canvas are dropped, so shapes may run past an edge: Set(-1, 5, c) does
        // nothing.
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_p[size_t(y) * m_w + x] = c;
    }
    void Rectangle(int x1, int y1, int x2, int y2, int w, bool inner)
    {
        // ShapeRules calls back once per pixel, and its flag picks the fill ink over the outline
        // ink.
        ShapeRules::Rectangle(x1, y1, x2, y2, w, inner, [&](int x, int y, bool in) { Set(x, y, in ? InnerInk : LineInk); });
    }
    void Ellipse(int cx, int cy, int rx, int ry, int w, bool inner)
    {
        ShapeRules::Ellipse(cx, cy, rx, ry, w, inner, [&](int x, int y, bool in) { Set(x, y, in ? InnerInk : LineInk); });
    }
    void HorizontalLine(int x1, int x2, int y, int w)
    {
        // Rows are centred on y. For w 3 and y 10 they are rows 9 to 11; for w 4 they are rows 8
        // to 11, one extra row above.
        for (int row = y - w / 2; row < y - w / 2 + w; ++row)
            for (int x = x1; x <= x2; ++x)
                Set(x, row, LineInk);
    }
    // Differences to the image as "(x,y) want/got" for the first few.
    std::string Compare(PixelBuffer* image) const
    {
        std::string out;
        int shown = 0, count = 0;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                // The top byte is masked off so that only colour is compared.
                const Pixel want = m_p[size_t(y) * m_w + x], got = image->Get(x, y) & 0xFFFFFF;
                if (want == got)
                    continue;
                ++count;
                // Only the first eight differences are written out, but count keeps counting all
                // of them.
                if (shown++ < 8)
                    out += std::string("(").append(std::to_string(x)) + "," + std::to_string(y) + ") want " + std::to_string(want)
                           + " got " + std::to_string(got) + "; ";
            }
        return count ? std::to_string(count) + " pixels differ: " + out : "";
    }

private:
    int m_w, m_h;
    std::vector<Pixel> m_p;
};


#endif
