/*
 * Builds a real main window with the real tool panels for pointer tests under X, pins it at the
 * screen's top left with a fixed size, and records whether it was ever exposed. Panels open
 * through the window's menu and close through their own button; the destructor first waits for the
 * xdotool input already sent.
 */
#include "PanelWindowUnderX.h"

#include <QAbstractButton>
#include <QMenuBar>
#include <QTest>

#include "DrawingArea.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "XDriver.h"

PanelWindowUnderX::PanelWindowUnderX(QApplication* application, PixelBuffer* image, const QString& name)
    : m_Frame(application)
{
    m_Frame.SetTerminateHandler([] {});
    m_p_Window = new MainFrame(nullptr, application, &m_Frame);
    m_Frame.AddMainFrame(m_p_Window);
    m_p_Window->ReplaceNewImage(image, name);
    m_p_Window->move(0, 0);
    m_p_Window->resize(400, 320);
    m_p_Window->show();
    // A failure is told here once; callers check Shown() instead of reporting again.
    m_b_Shown = QTest::qWaitForWindowExposed(m_p_Window, 30000);
    if (!m_b_Shown)
        Fail("the window was never shown");
}

PanelWindowUnderX::~PanelWindowUnderX()
{
    FinishXdotool();
    // m_p_Window is a QPointer, so a window already destroyed is null here and deleting it does
    // nothing.
    delete m_p_Window;
}

QWidget* PanelWindowUnderX::View() const
{
    return m_p_Window->GetImageFrame()->GetDrawingArea();
}

bool PanelWindowUnderX::OpenPanel(QWidget* panel, const QString& menu, const QString& entry, QPoint place)
{
    panel->move(place);
    // The settle wait runs only when the menu entry was actually chosen.
    return ChooseMenuEntry(m_p_Window->menuBar(), menu, entry) && WaitSettled(panel, "the panel " + entry);
}

void PanelWindowUnderX::ClosePanel(QWidget* panel)
{
    // Without a "Close" button nothing is clicked, and WaitFor reports the panel still shown.
    if (QAbstractButton* close = ButtonOf(panel, "Close"))
        ClickButton(close);
    WaitFor([&] { return panel->isHidden(); }, "the panel to close");
}
