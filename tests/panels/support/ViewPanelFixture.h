#ifndef TESSEL_VIEWPANELFIXTURE_H
#define TESSEL_VIEWPANELFIXTURE_H

#include <QApplication>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ApplicationFrame.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "Undo.h"

// For the panels that work on the view with the pointer: a shown main window
// with the real panels over a scratch home, showing a white image with all
// three masks, counting the view's "ImageChanged" messages (one per undo
// state the window records).
class ViewPanelFixture : public ::testing::Test
{
public:
    static constexpr Pixel White = 0xFFFFFF;

protected:
    ViewPanelFixture(int width, int height) : m_i_Width(width), m_i_Height(height) {}

    void SetUp() override
    {
        m_p_Test = std::make_unique<PanelTestWindow>();
        m_p_Window = m_p_Test->Window();
        m_p_Frame = m_p_Test->Frame();
        m_p_Storage = m_p_Window->GetImageFrame()->GetGlobalStorage();
        NewImage(m_i_Width, m_i_Height, true, true);
        m_p_Window->show();
        QApplication::processEvents();
        m_p_Storage->m_p_MessageServer->AddMessageReceiver(CountChange, this, "ImageChanged");
    }
    void TearDown() override
    {
        for (MainFrame* w : m_l_Extra) {
            m_p_Frame->RemoveMainFrame(w);
            delete w;
        }
        if (m_p_Window)
            m_p_Storage->m_p_MessageServer->RemoveMessageReceiver(this);
        m_p_Test.reset();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor was left on";
    }

    // A second window of the same program, deleted with the test.
    MainFrame* OtherWindow()
    {
        MainFrame* window = new MainFrame(nullptr, PanelTestWindow::App(), m_p_Frame);
        m_p_Frame->AddMainFrame(window);
        m_l_Extra.push_back(window);
        return window;
    }
    // Closes the test's own window while the program goes on.
    void CloseWindow()
    {
        m_p_Frame->RemoveMainFrame(m_p_Window);
        m_p_Storage->m_p_MessageServer->RemoveMessageReceiver(this);
        m_p_Test->DeleteWindow();
        m_p_Window = nullptr;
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
        static_cast<ViewPanelFixture*>(self)->m_i_Changes++;
        return nullptr;
    }

    PixelBuffer* Image() { return m_p_Window->GetImageFrame()->GetActualPixelBuffer(); }
    DrawingArea* Area() { return m_p_Window->GetImageFrame()->GetDrawingArea(); }
    MaskSettings* Masks() { return m_p_Storage->m_p_MaskSettings; }
    int UndoIndex() { return m_p_Window->GetUndo()->GetActualImageIndex(); }

    // Real mouse events on the view, whose coordinates are the image's.
    void Press(QPoint p) { ::Press(Area(), p); }
    void Drag(QPoint p) { DragTo(Area(), p); }
    void Release(QPoint p) { ::Release(Area(), p); }
    void Hover(QPoint p) { ::Hover(Area(), p); }
    void Stroke(const std::vector<QPoint>& path) { ::Stroke(Area(), path); }
    void Click(QPoint p) { Stroke({p}); }

    QTemporaryDir m_Home; // documents the tests write
    std::unique_ptr<PanelTestWindow> m_p_Test;
    ApplicationFrame* m_p_Frame = nullptr;
    MainFrame* m_p_Window = nullptr;
    GlobalStorage* m_p_Storage = nullptr;
    std::vector<MainFrame*> m_l_Extra;
    int m_i_Changes = 0;

private:
    int m_i_Width, m_i_Height;
};

#endif
