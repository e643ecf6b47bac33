/*
 * Starts the Qt application and its shared frame, gives the main windows the panel factory that
 * lives on this call's stack, opens one window per file argument or one empty window, calls the
 * started hook and runs the event loop; afterwards it frees the windows, unsets the factory and
 * frees the frame while the application still exists.
 */
#include "ProgramEntry.h"

#include <QApplication>
#include <QFile>

#include "ApplicationFrame.h"
#include "FileDialog.h"
#include "MainFrame.h"
#include "ToolPanelFactory.h"

int ProgramEntry::Run(int& argc, char** argv, const std::function<void(ApplicationFrame*)>& started)
{
    QApplication application(argc, argv);
    ApplicationFrame* frame = new ApplicationFrame(&application);
    FileDialog::Install();
    ToolPanelFactory panels;
    MainFrame::SetPanelFactory(&panels);

    // Qt has taken its own options out of argc and argv.
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            MainFrame* window = new MainFrame(nullptr, &application, frame);
            frame->AddMainFrame(window);
            // QFile::decodeName turns the argument from the local 8-bit file name encoding into a
            // QString.
            window->LoadImage(QFile::decodeName(argv[i]));
            window->show();
        }
    } else {
        MainFrame* window = new MainFrame(nullptr, &application, frame);
        frame->AddMainFrame(window);
        window->show();
    }
    if (started)
        started(frame);

    const int result = application.exec();
    // The windows are gone by now; what remains goes before the application.
    for (int i = frame->GetNumberOfMainFrames() - 1; i >= 0; --i)
        delete frame->GetMainFrame(i);
    // The factory is a local of this call, so the static pointer to it is cleared before it goes
    // out of scope.
    MainFrame::SetPanelFactory(nullptr);
    delete frame;
    return result;
}
