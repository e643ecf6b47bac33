// Redraw costs of the image view on a 6000 x 4000 image with a 1600 x 1200
// drawing surface: a brush dab's region and the whole surface, at factors 1,
// 4 and -4. The region cost must not depend on the image size. Also one
// drag event of a free-draw rubber band early and late in a long stroke.
#include <cmath>
#include <random>

#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include "BenchApplication.h"

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "PixelBuffer.h"
#include "Selection.h"
#include "Zoom.h"

namespace {
PixelBuffer* BigImage()
{
    PixelBuffer* image = new PixelBuffer(6000, 4000, 32, true, true, false);
    std::mt19937 rng(1);
    for (int y = 0; y < 4000; ++y) {
        Pixel* row = reinterpret_cast<Pixel*>(image->GetPixelAddress(0, y));
        for (int x = 0; x < 6000; ++x)
            row[x] = rng() & 0xFFFFFF;
    }
    return image;
}

// One shared view: building the image costs more than every benchmark.
ImageFrame* View(int factor, bool tints = false)
{
    Application();
    static ImageFrame* view = nullptr;
    if (!view) {
        view = new ImageFrame(nullptr, 1, 1600, 1200);
        view->ReplacePixelbuffer(BigImage());
        view->show();
        QApplication::processEvents();
    }
    Zoom* zoom = view->GetGlobalStorage()->m_p_Zoom;
    zoom->SetSelectionMaskVisible(tints);
    zoom->SetSafetyMaskVisible(tints);
    if (view->GetZoomFactor() != factor)
        view->SetZoomAndRegion(factor, RectRegion(1000, 1000, 1, 1));
    QApplication::processEvents();
    return view;
}

void BM_RedrawBufferRegion32(benchmark::State& state)
{
    ImageFrame* view = View(int(state.range(0)), state.range(1) != 0);
    // A 32 x 32 dab inside the visible part of the image.
    const RectRegion dab(view->GetLeft() + 50, view->GetTop() + 40, 32, 32);
    for (auto _ : state)
        view->RedrawBufferRegion(dab);
    QApplication::processEvents();
}

void BM_RedrawAll(benchmark::State& state)
{
    ImageFrame* view = View(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        view->RedrawAll(false);
    QApplication::processEvents();
}

// A dab as the user sees it: render the region, then the paint event copies it.
void BM_StrokeDabWithPaint(benchmark::State& state)
{
    ImageFrame* view = View(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        const RectRegion dab(view->GetLeft() + 50 + (i++ % 100), view->GetTop() + 40, 32, 32);
        view->RedrawBufferRegion(dab);
        QApplication::processEvents();
    }
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

QPoint FreeDrawPoint(int i)
{
    const double t = i * 0.01;
    return QPoint(400 + int(300 * std::cos(t * 1.3) * std::sin(t * 0.21)), 300 + int(250 * std::sin(t)));
}

void* NoTool(void*, void*) { return nullptr; }

// One drag event of a free-draw gesture, painted, after range(0) points of
// the same gesture: its cost must not grow with the square of the stroke.
void BM_FreeDrawDragAfterPoints(benchmark::State& state)
{
    Application();
    ImageFrame view(nullptr, 1, 800, 600);
    view.show();
    QApplication::processEvents();
    view.GetGlobalStorage()->m_p_Selection->ActivateSelection(8, "Free", Callback(NoTool, nullptr));
    DrawingArea* area = view.GetDrawingArea();
    SendMouse(area, QEvent::MouseButtonPress, FreeDrawPoint(0), Qt::LeftButton);
    int i = 1;
    for (; i < state.range(0); ++i)
        SendMouse(area, QEvent::MouseMove, FreeDrawPoint(i), Qt::LeftButton);
    QApplication::processEvents();
    for (auto _ : state) {
        SendMouse(area, QEvent::MouseMove, FreeDrawPoint(i++), Qt::LeftButton);
        QApplication::processEvents();
    }
    SendMouse(area, QEvent::MouseButtonRelease, FreeDrawPoint(i), Qt::NoButton);
}
}

BENCHMARK(BM_FreeDrawDragAfterPoints)->Arg(100)->Arg(3000)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawBufferRegion32)->ArgsProduct({{1, 4, -4}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawAll)->ArgsProduct({{1, 4, -4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeDabWithPaint)->Arg(1)->Arg(4)->Arg(-4)->Unit(benchmark::kMicrosecond);
