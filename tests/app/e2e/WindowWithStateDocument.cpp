// Writes a document whose every tool panel holds state, for the end-to-end
// tests that open it:
//   tessel_window_with_state_document <picture> <document.tessel>
#include <QApplication>
#include <QFile>

#include <cstdio>

#include "ApplicationFrame.h"
#include "ImageInfo.h"
#include "MainFrame.h"
#include "ToolPanelFactory.h"
#include "WindowWithState.h"
#include "ScopedSetting.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <picture> <document.tessel>\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    int status = 0;
    {
        ApplicationFrame frame(&application);
        frame.SetTerminateHandler([] {});
        ToolPanelFactory panels;
        ScopedSetting<PanelFactory*> installed(MainFrame::SetPanelFactory, &panels);
        MainFrame* window = new MainFrame(nullptr, &application, &frame);
        frame.AddMainFrame(window);
        QString failure;
        if (window->LoadImage(QFile::decodeName(argv[1])) != 0)
            failure = "the picture did not load";
        if (failure.isEmpty())
            failure = GiveEveryPanelState(window);
        // A stored name: an empty one is taken from the file's name on opening.
        window->GetImageInfo()->m_qs_ImageName = "harbour";
        window->GetImageInfo()->m_qs_Comment = "every panel holds something";
        if (failure.isEmpty() && window->SaveFile(QFile::decodeName(argv[2]), &failure) != 0)
            failure = "the document was not written: " + failure;
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
            status = 1;
        }
        delete window;
    }
    return status;
}
