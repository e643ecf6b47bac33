/*
 * Makes one shared QApplication and builds a window and its application frame under a temporary
 * HOME; teardown deletes the window, then the frame, and restores HOME last.
 */
#include "PanelTestWindow.h"

#include <QApplication>
#include <QFile>

#include "ApplicationFrame.h"
#include "MainFrame.h"

QApplication* PanelTestWindow::App()
{
    // These are static because QApplication keeps argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "paneltest";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QApplication::instance());
}

PanelTestWindow::PanelTestWindow()
{
    App();
    m_qb_OldHome = qgetenv("HOME");
    // HOME is switched before the frame and window exist, so whatever they read or write under
    // home lands in the temporary directory.
    qputenv("HOME", QFile::encodeName(m_Home.path()));
    m_p_Frame = new ApplicationFrame(App());
    m_p_Frame->SetTerminateHandler([]() {});
    m_p_Window = new MainFrame(nullptr, App(), m_p_Frame);
    m_p_Frame->AddMainFrame(m_p_Window);
}

PanelTestWindow::~PanelTestWindow()
{
    DeleteWindow();
    delete m_p_Frame;
    qputenv("HOME", m_qb_OldHome);
}

void PanelTestWindow::DeleteWindow()
{
    delete m_p_Window;
    m_p_Window = nullptr;
}
