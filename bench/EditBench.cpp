// The first ten edits of a freshly loaded 4000 x 3000 photo, each timed from
// the key press to the refreshed view: the key "8" turns the image by half a
// turn through the rotation panel, the view redraws, and the main window
// records the new undo state (a full copy) and rebuilds the undo thumbnails.
// Until the undo ring is full every state lands in memory the process never
// touched, so this runs alone in its own program, in a fresh process.
// Counters: each edit's time in milliseconds and the slowest.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "ApplicationFrame.h"
#include "BenchPhoto.h"
#include "FileLoader.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "ToolPanelFactory.h"
#include "Undo.h"

namespace {

void BM_FirstTenEditsKeyToView(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    {
        ApplicationFrame frame(&application);
        frame.SetTerminateHandler([] {});
        ToolPanelFactory panels;
        MainFrame::SetPanelFactory(&panels);
        MainFrame* window = new MainFrame(nullptr, &application, &frame);
        frame.AddMainFrame(window);
        window->resize(1200, 900);
        window->show();
        window->ReplaceNewImage(BenchPhoto(4000, 3000), "photo.png");
        QApplication::processEvents();
        for (auto _ : state) {
            double slowest = 0;
            for (int edit = 1; edit <= 10; edit++) {
                int before = window->GetUndo()->GetImagesFilled();
                auto start = std::chrono::steady_clock::now();
                QTest::keyClick(window, Qt::Key_8);
                QApplication::processEvents(); // the repaint of the view
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (window->GetUndo()->GetImagesFilled() == before && before < 9) {
                    state.SkipWithError("the key made no edit");
                    break;
                }
                state.counters["edit" + std::to_string(edit)] = ms;
                slowest = std::max(slowest, ms);
            }
            state.counters["slowest"] = slowest;
        }
        frame.RemoveMainFrame(window);
        delete window;
        MainFrame::SetPanelFactory(nullptr);
    }
}

} // namespace

BENCHMARK(BM_FirstTenEditsKeyToView)->Iterations(1)->Unit(benchmark::kMillisecond);
