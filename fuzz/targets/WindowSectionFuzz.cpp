// The main window's section of a document: the input is its control text,
// read by a window with the program's tool panels, each panel reading its own
// structure and the image information its record.
#include "ApplicationFrame.h"
#include "FuzzSupport.h"
#include "MainFrame.h"
#include "TesselFileWriter.h"
#include "ToolPanelFactory.h"

#include <QApplication>

namespace {

MainFrame* Window()
{
    static MainFrame* window = nullptr;
    if (!window) {
        QApplication* application = FuzzSupport::Application();
        ApplicationFrame* frame = new ApplicationFrame(application);
        static ToolPanelFactory panels;
        MainFrame::SetPanelFactory(&panels);
        window = new MainFrame(nullptr, application, frame);
        frame->AddMainFrame(window);
    }
    return window;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MainFrame* window = Window();
    TesselFileWriter reader;
    if (reader.OpenForReadControlData(QByteArray(reinterpret_cast<const char*>(data), (qsizetype)size)) != 0)
        return 0;
    window->LoadFile(&reader);
    QApplication::processEvents();
    return 0;
}
