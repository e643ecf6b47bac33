#ifndef TESSEL_PANELTESTWINDOW_H
#define TESSEL_PANELTESTWINDOW_H

#include <QByteArray>
#include <QTemporaryDir>

#include "MainFrame.h"
#include "ScopedSetting.h"
#include "ToolPanelFactory.h"

class ApplicationFrame;
class MainFrame;
class QApplication;

// A main window with the real tool panels, in a home directory of its own
// (the settings the panels write stay there), for the tests of the panels.
class PanelTestWindow
{
public:
    PanelTestWindow();
    ~PanelTestWindow();
    PanelTestWindow(const PanelTestWindow&) = delete;
    PanelTestWindow& operator=(const PanelTestWindow&) = delete;

    // The QApplication of a panel test, made on first use.
    static QApplication* App();

    MainFrame* Window() const { return m_p_Window; }
    // The application frame, for more windows of the same program.
    ApplicationFrame* Frame() const { return m_p_Frame; }
    // The window goes first, while the application's records still stand.
    void DeleteWindow();

private:
    QTemporaryDir m_Home;
    QByteArray m_qb_OldHome;
    ToolPanelFactory m_Factory;
    ScopedSetting<PanelFactory*> m_FactoryInstalled{MainFrame::SetPanelFactory, &m_Factory};
    ApplicationFrame* m_p_Frame = nullptr;
    MainFrame* m_p_Window = nullptr;
};

#endif
