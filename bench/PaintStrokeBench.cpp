// Painting from the window, timed from the pointer event to the refreshed
// view: a 1,000-event brush stroke of width 20 on a 4000 x 3000 image at zoom
// 1 and at zoom -4, and a fill click on a 2000 x 2000 region. The events go
// to the view's drawing surface of a real main window, through its mouse
// dispatcher and selection engine, into the paint panel's brush and fill,
// and every event is followed by the repaint it asked for.
// Beside each figure: a plain memcpy of the bytes the event touched (the
// image rows under its changed region and the surface rows it redraws),
// the floor any painting of that region must pay; beside the fill also
// OpenCV's flood fill of the same square (bench/fill_opencv.py), which only
// fills, where the click also redraws and records the undo state.
#include <QApplication>
#include <QMouseEvent>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchApplication.h"
#include "BenchWindow.h"
#include "DrawingArea.h"
#include "FileLoader.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PaintBox.h"
#include "PanelFactory.h"
#include "QULabelSlider.h"
#include "PixelBuffer.h"
#include "Zoom.h"

namespace {

using Clock = std::chrono::steady_clock;

PixelBuffer* Photo(int width, int height)
{
    PixelBuffer* p = FileLoader::CreateImage(width, height);
    for (int y = 0; y < height; y++) {
        Pixel* row = reinterpret_cast<Pixel*>(p->GetPixelAddress(0, y));
        for (int x = 0; x < width; x++)
            row[x] = MakePixel(x & 0xFF, y & 0xFF, (x + y) & 0xFF);
    }
    return p;
}

// The changed region of one stroke event of the width-20 brush: the
// stamps from the previous point up to the current one.
RectRegion StrokeRegion(int x0, int y0, int x1, int y1)
{
    RectRegion r;
    r.SetXYXY(std::min(x0, x1) - 10, std::min(y0, y1) - 10, std::max(x0, x1) + 9, std::max(y0, y1) + 9);
    return r;
}

// One main window for the whole program: building it and its image costs
// more than a stroke.
struct Window : BenchWindow
{
    PaintBox* panel = nullptr;

    Window()
    {
        Show();
        window->ReplaceNewImage(Photo(4000, 3000), "photo.png");
        QApplication::processEvents();
        window->PaintBoxMenu();
        panel = static_cast<PaintBox*>(window->GetPanel(PanelFactory::PaintPanel));
        panel->findChild<QULabelSlider*>("ThicknessSlider")->SetValue(20, "");
        panel->ThicknessChanged(20);
        QApplication::processEvents();
    }

    ImageFrame* View() const { return window->GetImageFrame(); }
    DrawingArea* Area() const { return View()->GetDrawingArea(); }

    PixelBuffer* Image() const { return View()->GetActualPixelBuffer(); }

    void ToBuffer(QPoint p, int& x, int& y) const
    {
        View()->GetGlobalStorage()->m_p_Zoom->GetBufferCoordinate(p.x(), p.y(), x, y);
    }

    void SetZoom(int factor)
    {
        if (View()->GetZoomFactor() != factor)
            View()->SetZoomAndRegion(factor, RectRegion(0, 0, 4000, 3000));
        QApplication::processEvents();
    }

    void Send(QEvent::Type type, QPoint p)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(p), QPointF(Area()->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(Area(), &event);
        QApplication::processEvents(); // the repaint the event asked for
    }
};

Window& TheWindow()
{
    static Window* window = new Window;
    return *window;
}

// Copies the image rows under each region and the surface rows it redraws,
// between buffers of the same size that are already in memory.
double MemcpyMicroseconds(const std::vector<RectRegion>& regions, int factor)
{
    static std::vector<Pixel> from(4000 * 3000, 1), to(4000 * 3000, 2);
    auto surface = [factor](int v) { return factor >= 1 ? v * factor : v / -factor; };
    const auto start = Clock::now();
    for (const RectRegion& r : regions) {
        if (r.IsEmpty())
            continue;
        int x0, y0, x1, y1;
        r.GetXYXY(x0, y0, x1, y1);
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, 3999);
        y1 = std::min(y1, 2999);
        for (int y = y0; y <= y1; y++)
            std::memcpy(&to[(size_t)y * 4000 + x0], &from[(size_t)y * 4000 + x0], (size_t)(x1 - x0 + 1) * 4);
        const int sw = surface(x1 - x0 + 1) + 1, sh = surface(y1 - y0 + 1) + 1;
        for (int y = 0; y < sh; y++)
            std::memcpy(&to[(size_t)y * 4000], &from[(size_t)y * 4000 + 2000], (size_t)sw * 4);
    }
    benchmark::DoNotOptimize(to.data());
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A hand's stroke: a wave across the visible picture, about three surface
// pixels per event.
QPoint StrokePoint(int i)
{
    const double t = i / 1000.0;
    return QPoint(100 + int(800 * t), 400 + int(250 * std::sin(t * 6.283 * 2)));
}

void BM_BrushStroke1000EventsWidth20(benchmark::State& state)
{
    const int factor = int(state.range(0));
    Window& w = TheWindow();
    w.SetZoom(factor);
    w.panel->ActivateBrush();
    std::vector<RectRegion> regions;
    int px, py;
    w.ToBuffer(StrokePoint(0), px, py);
    for (int i = 1; i <= 1000; i++) {
        int x, y;
        w.ToBuffer(StrokePoint(i), x, y);
        regions.push_back(StrokeRegion(px, py, x, y));
        px = x;
        py = y;
    }
    double stroke = 0, reference = 0, release = 0;
    int strokes = 0;
    for (auto _ : state) {
        w.Send(QEvent::MouseButtonPress, StrokePoint(0));
        const auto start = Clock::now();
        for (int i = 1; i <= 1000; i++)
            w.Send(QEvent::MouseMove, StrokePoint(i));
        const auto end = Clock::now();
        stroke += std::chrono::duration<double, std::micro>(end - start).count();
        // The release records the undo state of the whole image.
        w.Send(QEvent::MouseButtonRelease, StrokePoint(1000));
        release += std::chrono::duration<double, std::milli>(Clock::now() - end).count();
        reference += MemcpyMicroseconds(regions, factor);
        int x, y;
        w.ToBuffer(StrokePoint(500), x, y);
        if (w.Image()->Get(x, y) != 0x335577) {
            state.SkipWithError("the stroke painted nothing");
            break;
        }
        strokes++;
    }
    state.counters["us_per_event"] = stroke / strokes / 1000;
    state.counters["release_ms"] = release / strokes;
    state.counters["memcpy_us_per_event"] = reference / strokes / 1000;
    state.counters["ratio"] = stroke / reference;
}
BENCHMARK(BM_BrushStroke1000EventsWidth20)->Arg(1)->Arg(-4)->Iterations(5)->Unit(benchmark::kMillisecond);

// A 2000 x 2000 square of one colour in the photo, filled by one click on
// it; the click also records the undo state of the whole image.
void BM_FillClick2000x2000(benchmark::State& state)
{
    Window& w = TheWindow();
    w.SetZoom(-4);
    w.panel->ActivateFill();
    RectRegion square;
    square.SetXYWH(1000, 500, 2000, 2000);
    const std::vector<RectRegion> regions{square};
    double reference = 0;
    int clicks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PixelBuffer* image = w.Image();
        for (int y = 500; y < 2500; y++) {
            Pixel* row = reinterpret_cast<Pixel*>(image->GetPixelAddress(1000, y));
            std::fill(row, row + 2000, MakePixel(200, 200, 200));
        }
        state.ResumeTiming();
        w.Send(QEvent::MouseButtonPress, QPoint(500, 375));
        w.Send(QEvent::MouseButtonRelease, QPoint(500, 375));
        state.PauseTiming();
        const Pixel corner = w.Image()->Get(1000, 500), inside = w.Image()->Get(2999, 2499);
        if (corner != inside || corner == MakePixel(200, 200, 200) || w.Image()->Get(999, 500) == corner) {
            state.SkipWithError("the click filled no 2000 x 2000 region");
            break;
        }
        reference += MemcpyMicroseconds(regions, -4);
        clicks++;
        state.ResumeTiming();
    }
    if (clicks == 0)
        return;
    state.counters["memcpy_ms"] = reference / clicks / 1000;
    QProcess peer;
    peer.start("/usr/bin/python3", {QString(TESSEL_BENCH_DIR) + "/fill_opencv.py"});
    peer.waitForFinished(-1);
    bool ok = false;
    const double opencv = peer.readAllStandardOutput().trimmed().toDouble(&ok);
    if (ok && opencv > 0)
        state.counters["opencv_fill_ms"] = opencv;
    else
        std::fprintf(stderr, "fill_opencv.py failed (python3-opencv missing?)\n");
}
BENCHMARK(BM_FillClick2000x2000)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
