#ifndef TESSEL_BENCHMAINWINDOW_H
#define TESSEL_BENCHMAINWINDOW_H

#include <QApplication>
#include <QTemporaryDir>

#include "ApplicationFrame.h"
#include "BenchApplication.h"
#include "MainFrame.h"
#include "ToolPanelFactory.h"

// A shown main window with the real tool panels, its settings in a scratch
// home, for the benchmarks that time work from the window's events to its
// repaint. A benchmark program keeps one: building it costs more than what
// is timed.
struct BenchMainWindow
{
    QTemporaryDir home;
    ApplicationFrame* frame = nullptr;
    ToolPanelFactory panels;
    MainFrame* main = nullptr;

    BenchMainWindow(int width, int height)
    {
        qputenv("HOME", home.path().toLocal8Bit());
        QApplication* application = Application();
        frame = new ApplicationFrame(application);
        frame->SetTerminateHandler([] {});
        MainFrame::SetPanelFactory(&panels);
        main = new MainFrame(nullptr, application, frame);
        frame->AddMainFrame(main);
        main->resize(width, height);
        main->show();
    }
};

#endif
