#ifndef TESSEL_PANELWINDOWUNDERX_H
#define TESSEL_PANELWINDOWUNDERX_H

#include <QString>

#include "ApplicationFrame.h"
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

private:
    ApplicationFrame m_Frame;
    ToolPanelFactory m_Factory;
    MainFrame* m_p_Window;
    bool m_b_Shown;
};

// Tells what failed, or that the program passed, and gives its exit status.
int FinishUnderX(const char* passed);

#endif
