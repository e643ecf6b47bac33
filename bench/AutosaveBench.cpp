// How long one autosave of a 4000 x 3000 image holds the GUI thread: the
// whole document written on it (what a plain save does), against the part
// an autosave keeps on it (the entries), the packing running on a worker
// thread. The worker's own time is reported as a counter.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "Autosave.h"
#include "BenchPhoto.h"
#include "BenchWindow.h"
#include "FileLoader.h"
#include "MainFrame.h"
#include "PixelBuffer.h"

namespace {

struct Shell : BenchWindow
{
    Shell()
    {
        window->ReplaceNewImage(BenchPhoto(4000, 3000), "photo.png");
        QApplication::processEvents();
    }
};

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Before: the document written whole on the GUI thread.
void BM_DocumentSaveOnGuiThread(benchmark::State& state)
{
    Shell shell;
    const QString path = shell.home.filePath("whole.tessel");
    for (auto _ : state)
        if (shell.window->SaveFile(path) != 0)
            state.SkipWithError("the document was not written");
}
BENCHMARK(BM_DocumentSaveOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// After: the autosave's time on the GUI thread until the window is free
// again (the entries); packing runs beside it and is waited for untimed.
void BM_AutosaveGuiThreadBlocking(benchmark::State& state)
{
    Shell shell;
    Autosave* autosave = shell.window->GetAutosave();
    std::chrono::steady_clock::time_point packing;
    double worker = 0;
    Autosave::SetObserver([&](Autosave*, Autosave::Stage stage, const QString&, bool ok) {
        if (stage == Autosave::Stage::Packing)
            packing = std::chrono::steady_clock::now();
        if (stage == Autosave::Stage::Finished) {
            worker += Milliseconds(packing);
            if (!ok)
                state.SkipWithError("the autosave was not written");
        }
    });
    for (auto _ : state) {
        autosave->DoSave();
        state.PauseTiming();
        while (autosave->IsSaving())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.ResumeTiming();
    }
    state.counters["worker_ms"] = benchmark::Counter(worker, benchmark::Counter::kAvgIterations);
    Autosave::SetObserver(nullptr);
}
BENCHMARK(BM_AutosaveGuiThreadBlocking)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
