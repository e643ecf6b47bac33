#ifndef TESSEL_BENCHWINDOW_H
#define TESSEL_BENCHWINDOW_H

#include <QApplication>
#include <QTemporaryDir>

#include "ApplicationFrame.h"
#include "BenchApplication.h"
#include "MainFrame.h"
#include "ToolPanelFactory.h"

// A main window of the program with its real panels, over a scratch home
// (the settings it writes stay there), for the benchmarks that time work
// started from a window.
struct BenchWindow
{
    QTemporaryDir home;
    ApplicationFrame* frame = nullptr;
    ToolPanelFactory panels;
    MainFrame* window = nullptr;

    BenchWindow()
    {
        qputenv("HOME", home.path().toLocal8Bit());
        QApplication* application = Application();
        frame = new ApplicationFrame(application);
        frame->SetTerminateHandler([] {});
        MainFrame::SetPanelFactory(&panels);
        window = new MainFrame(nullptr, application, frame);
        frame->AddMainFrame(window);
    }
    ~BenchWindow()
    {
        frame->RemoveMainFrame(window);
        delete window;
        MainFrame::SetPanelFactory(nullptr);
        delete frame;
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    // On the (offscreen) screen at the size the view benchmarks use.
    void Show()
    {
        window->resize(1200, 900);
        window->show();
        QApplication::processEvents();
    }
};

#endif
