// One zoom step from the window's key to the repainted view: ">" then "<"
// on a real main window, each followed by the repaint it asked for, on a
// 4000 x 3000 photo and on a 2000 x 1500 one. A step renders the drawing
// surface only, so both take the same time at factors where the image
// covers the surface; scaling the whole picture per step would cost four
// times as much on the larger image.
// Beside each figure: the floor a step would pay if it scaled the whole
// image (every second pixel of every second row copied out, nearest
// neighbour); and the rendering of the surface alone at the starting factor
// beside OpenCV's nearest-neighbour resize of the visible part to the
// surface (bench/zoom_opencv.py), the same work. Times are the thread's
// processor time where the machine's load would blur the wall-clock figure.
#include <QApplication>
#include <QProcess>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BenchWindow.h"
#include "BenchPhoto.h"
#include "DrawingArea.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PixelBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Window : BenchWindow
{
    int width = 0;

    Window()
    {
        Show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            std::fprintf(stderr, "the window did not become active: keys will not reach it\n");
    }

    ImageFrame* View() const { return window->GetImageFrame(); }

    // A new photo only when the size changes: making one costs more than the steps.
    void ShowPhoto(int w, int h)
    {
        if (width != w) {
            window->ReplaceNewImage(BenchPhoto(w, h), "photo.png");
            width = w;
        }
        QApplication::processEvents();
    }

    void Key(Qt::Key key)
    {
        QTest::keyClick(window, key, Qt::ShiftModifier);
        QApplication::processEvents(); // the repaint the step asked for
    }
};

Window& TheWindow()
{
    static Window* window = new Window;
    return *window;
}

// The machine is shared: the thread's own processor time shows the cost of
// a step apart from waits for the processor.
double ThreadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Nearest-neighbour halving of the whole image: what one step would cost at
// least if it scaled the picture instead of rendering the surface.
double WholeImageHalvingMs(const PixelBuffer* image)
{
    const int w = image->GetWidth(), h = image->GetHeight();
    static std::vector<Pixel> half;
    half.resize((size_t)(w / 2) * (h / 2));
    const auto start = Clock::now();
    for (int y = 0; y < h / 2; y++) {
        const Pixel* row = reinterpret_cast<const Pixel*>(const_cast<PixelBuffer*>(image)->GetPixelAddress(0, 2 * y));
        Pixel* out = &half[(size_t)y * (w / 2)];
        for (int x = 0; x < w / 2; x++)
            out[x] = row[2 * x];
    }
    benchmark::DoNotOptimize(half.data());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Steps between factor from and the next factor in, by the keys.
void BM_ZoomStepByKey(benchmark::State& state)
{
    const int w = int(state.range(0)), h = w * 3 / 4;
    const int from = int(state.range(1));
    Window& win = TheWindow();
    win.ShowPhoto(w, h);
    ImageFrame* view = win.View();
    view->SetZoomFactor(from);
    // The panel's slider must agree with the view before the keys move it.
    while (view->GetZoomFactor() != 1)
        win.Key(view->GetZoomFactor() > 1 ? Qt::Key_Less : Qt::Key_Greater);
    for (int guard = 0; view->GetZoomFactor() != from && guard < 20; guard++)
        win.Key(from > 1 ? Qt::Key_Greater : Qt::Key_Less);
    if (view->GetZoomFactor() != from) {
        state.SkipWithError("the keys did not reach the window");
        return;
    }
    double steps = 0, cpu = 0, render = 0, halving = 0;
    int n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        win.Key(Qt::Key_Greater);
        win.Key(Qt::Key_Less);
        cpu += ThreadCpuMs() - cpuStart;
        steps += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.PauseTiming();
        // The rendering of the surface alone, what the peer's resize does.
        const double renderStart = ThreadCpuMs();
        view->RedrawAll(false);
        render += ThreadCpuMs() - renderStart;
        QApplication::processEvents();
        if (view->GetZoomFactor() != from) {
            state.SkipWithError("a step did not come back");
            break;
        }
        halving += WholeImageHalvingMs(view->GetActualPixelBuffer());
        n++;
        state.ResumeTiming();
    }
    if (n == 0)
        return;
    const DrawingArea* area = view->GetDrawingArea();
    state.counters["step_ms"] = steps / n / 2;
    state.counters["step_cpu_ms"] = cpu / n / 2;
    state.counters["render_cpu_ms"] = render / n;
    state.counters["whole_image_halving_ms"] = halving / n;
    // What a step renders against what scaling the whole image would cost.
    state.counters["render_ratio_to_halving"] = render / halving;
    state.counters["surface_w"] = area->GetWidth();
    state.counters["surface_h"] = area->GetHeight();

    // The peer renders the same surface at the same factor.
    QProcess peer;
    peer.start("/usr/bin/python3", {QString(TESSEL_BENCH_DIR) + "/zoom_opencv.py", QString::number(w),
                                     QString::number(h), QString::number(area->GetWidth()),
                                     QString::number(area->GetHeight()), QString::number(from)});
    peer.waitForFinished(-1);
    bool ok = false;
    const double opencv = peer.readAllStandardOutput().trimmed().toDouble(&ok);
    if (ok && opencv > 0) {
        state.counters["opencv_resize_ms"] = opencv;
        state.counters["render_ratio_to_opencv"] = (render / n) / opencv;
    } else {
        std::fprintf(stderr, "zoom_opencv.py failed (python3-opencv missing?)\n");
    }
}
BENCHMARK(BM_ZoomStepByKey)
    ->Args({4000, 1})
    ->Args({2000, 1})
    ->Args({4000, 2})
    ->Args({2000, 2})
    ->Args({4000, -2})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace
