#ifndef TESSEL_PANELWINDOWUNDERX_H
#define TESSEL_PANELWINDOWUNDERX_H

#include <QPoint>
#include <QPointer>
#include <QString>

#include "ApplicationFrame.h"
#include "MainFrame.h"
#include "ScopedSetting.h"
#include "ToolPanelFactory.h"

class MainFrame;
class PixelBuffer;
class QApplication;
class QWidget;

// A main window with the real tool panels, for a program that uses them with
// the real pointer under an X server: the window stands at the top left of
// the screen and its view shows the image at zoom 1 from its top left corner.
class PanelWindowUnderX
{
public:
    // Takes the image over.
    PanelWindowUnderX(QApplication* application, PixelBuffer* image, const QString& name);
    // Waits for the pointer and keys sent, then deletes the window.
    ~PanelWindowUnderX();
    PanelWindowUnderX(const PanelWindowUnderX&) = delete;
    PanelWindowUnderX& operator=(const PanelWindowUnderX&) = delete;

    MainFrame* Window() const { return m_p_Window; }
    QWidget* View() const;
    // False when the window never showed; that is a failure already told.
    bool Shown() const { return m_b_Shown; }
    // Puts the panel at the screen place and opens it with the entry of the
    // window's menu; false (a failure told) when it never shows.
    bool OpenPanel(QWidget* panel, const QString& menu, const QString& entry, QPoint place);
    // Closes the panel with its own "Close" button.
    static void ClosePanel(QWidget* panel);

private:
    ApplicationFrame m_Frame;
    ToolPanelFactory m_Factory;
    ScopedSetting<PanelFactory*> m_FactoryInstalled{MainFrame::SetPanelFactory, &m_Factory};
    // A window that an exit took along is not deleted again.
    QPointer<MainFrame> m_p_Window;
    bool m_b_Shown;
};

#endif
