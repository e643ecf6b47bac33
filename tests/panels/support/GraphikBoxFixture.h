#ifndef TESSEL_GRAPHIKBOXFIXTURE_H
#define TESSEL_GRAPHIKBOXFIXTURE_H

#include <QApplication>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "ApplicationFrame.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphikBox.h"
#include "QUIconButton.h"
#include "ShapeRules.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "PixelBuffer.h"
#include "PanelTestWindow.h"
#include "PointerEvents.h"
#include "Undo.h"

// A main window with the real panels over a scratch home, showing a white
// 64 x 48 image with both masks, and the shapes panel.
class GraphikBoxFixture : public ::testing::Test
{
public:
    static constexpr Pixel White = 0xFFFFFF;
    static constexpr Pixel LineInk = 0x00FF00;
    static constexpr Pixel InnerInk = 0x0044FF;

protected:
    void SetUp() override
    {
        m_p_Test = std::make_unique<PanelTestWindow>();
        m_p_Window = m_p_Test->Window();
        m_p_Storage = m_p_Window->GetImageFrame()->GetGlobalStorage();
        m_p_Panel = PanelOf(m_p_Window);
        NewImage(64, 48, true, true);
        m_p_Window->show();
        m_p_Panel->show();
        QApplication::processEvents();
        m_p_Storage->m_p_MessageServer->AddMessageReceiver(CountChange, this, "ImageChanged");
    }
    void TearDown() override
    {
        for (MainFrame* w : m_l_Extra) {
            m_p_Test->Frame()->RemoveMainFrame(w);
            delete w;
        }
        m_p_Storage->m_p_MessageServer->RemoveMessageReceiver(this);
        m_p_Test.reset();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // A second window of the same program, deleted with the test.
    MainFrame* OtherWindow()
    {
        MainFrame* window = new MainFrame(nullptr, PanelTestWindow::App(), m_p_Test->Frame());
        m_p_Test->Frame()->AddMainFrame(window);
        m_l_Extra.push_back(window);
        return window;
    }
    static GraphikBox* PanelOf(MainFrame* window)
    {
        return qobject_cast<GraphikBox*>(window->GetPanel(PanelFactory::GraphikPanel));
    }
    void NewImage(int w, int h, bool selection, bool safety)
    {
        PixelBuffer* image = new PixelBuffer(w, h, 32, selection, safety, true);
        image->Clean(White);
        m_p_Window->ReplaceNewImage(image, "white.png");
        QApplication::processEvents();
        m_i_Changes = 0;
    }
    static void* CountChange(void* self, QString, void*)
    {
        static_cast<GraphikBoxFixture*>(self)->m_i_Changes++;
        return nullptr;
    }

    PixelBuffer* Image() { return m_p_Window->GetImageFrame()->GetActualPixelBuffer(); }
    DrawingArea* Area() { return m_p_Window->GetImageFrame()->GetDrawingArea(); }
    MaskSettings* Masks() { return m_p_Storage->m_p_MaskSettings; }
    int UndoIndex() { return m_p_Window->GetUndo()->GetActualImageIndex(); }

    // Real mouse events on the view, whose coordinates are the image's.
    void Press(QPoint p) { ::Press(Area(), p); }
    void Release(QPoint p) { ::Release(Area(), p); }
    void Hover(QPoint p) { ::Hover(Area(), p); }
    void Stroke(const std::vector<QPoint>& path) { ::Stroke(Area(), path); }
    void Click(QPoint p) { Stroke({p}); }
    // A click on the tool's button in the panel.
    void ChooseTool(int mode)
    {
        QWidget* button = (QWidget*)m_p_Panel->GetToolButton(mode);
        const QPoint centre = button->rect().center();
        ::Press(button, centre);
        ::Release(button, centre);
    }

    QTemporaryDir m_Home; // documents the tests write
    std::unique_ptr<PanelTestWindow> m_p_Test;
    MainFrame* m_p_Window = nullptr;
    GlobalStorage* m_p_Storage = nullptr;
    GraphikBox* m_p_Panel = nullptr;
    std::vector<MainFrame*> m_l_Extra;
    int m_i_Changes = 0;
};

// What a shape should leave on a white canvas, worked out from the shape
// rules directly: pixel by pixel, without the painter.
class Expected
{
public:
    static constexpr Pixel White = GraphikBoxFixture::White;
    static constexpr Pixel LineInk = GraphikBoxFixture::LineInk;
    static constexpr Pixel InnerInk = GraphikBoxFixture::InnerInk;

    Expected(int w, int h) : m_w(w), m_h(h), m_p(size_t(w) * h, GraphikBoxFixture::White) {}
    void Set(int x, int y, Pixel c)
    {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_p[size_t(y) * m_w + x] = c;
    }
    void Rectangle(int x1, int y1, int x2, int y2, int w, bool inner)
    {
        ShapeRules::Rectangle(x1, y1, x2, y2, w, inner, [&](int x, int y, bool in) { Set(x, y, in ? InnerInk : LineInk); });
    }
    void Ellipse(int cx, int cy, int rx, int ry, int w, bool inner)
    {
        ShapeRules::Ellipse(cx, cy, rx, ry, w, inner, [&](int x, int y, bool in) { Set(x, y, in ? InnerInk : LineInk); });
    }
    void HorizontalLine(int x1, int x2, int y, int w)
    {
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
                const Pixel want = m_p[size_t(y) * m_w + x], got = image->Get(x, y) & 0xFFFFFF;
                if (want == got)
                    continue;
                ++count;
                if (shown++ < 8)
                    out += "(" + std::to_string(x) + "," + std::to_string(y) + ") want " + std::to_string(want)
                           + " got " + std::to_string(got) + "; ";
            }
        return count ? std::to_string(count) + " pixels differ: " + out : "";
    }

private:
    int m_w, m_h;
    std::vector<Pixel> m_p;
};


#endif
