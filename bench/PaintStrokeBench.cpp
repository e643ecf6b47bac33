// Painting from the window, timed from the pointer event to the refreshed
// view: a 1,000-event brush stroke of width 20 on a 4000 x 3000 image at zoom
// 1 and at zoom -4, and a fill click on a 2000 x 2000 region. The events go
// to the view's drawing surface of a real main window, through its mouse
// dispatcher and selection engine, into the paint step, and every event is
// followed by the repaint it asked for.
// Beside each figure: a plain memcpy of the bytes the event touched (the
// image rows under its changed region and the surface rows it redraws),
// the floor any painting of that region must pay.
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ApplicationFrame.h"
#include "BenchApplication.h"
#include "BufferFill.h"
#include "BufferPainter.h"
#include "DrawingArea.h"
#include "FileLoader.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "LineIterator.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "Selection.h"
#include "ToolPanelFactory.h"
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

// The paint panel's circle of size n: a pixel is set when its centre lies
// within n / 2 of the shape's centre.
PixelBuffer* Circle(int n)
{
    PixelBuffer* shape = new PixelBuffer(n, n, 1, false, false, true);
    const int h = (n + 1) / 2;
    const float c = (n - 1) * 0.5f;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < h; i++) {
            const float d = (float)std::sqrt((double)((c - j) * (c - j) + (c - i) * (c - i)));
            if (2 * d <= (float)n) {
                shape->SetRaw(i, j, 1);
                shape->SetRaw(i, n - 1 - j, 1);
                shape->SetRaw(n - 1 - i, j, 1);
                shape->SetRaw(n - 1 - i, n - 1 - j, 1);
            }
        }
    return shape;
}

// What the paint panel does for a brush stroke and a fill click; it records
// each event's changed region for the memcpy reference.
struct PaintTool
{
    GlobalStorage* storage = nullptr;
    BufferPainter painter;
    bool fill = false;
    bool previousValid = false;
    int previousX = 0, previousY = 0;
    std::vector<RectRegion> regions;

    static void* Arrived(void* self, void* data) { return static_cast<PaintTool*>(self)->Step(data); }

    void* Step(void* data)
    {
        auto* d = static_cast<SelectionCallbackData*>(data);
        if (d->m_i_Reason == 0 || d->m_i_Reason == 2)
            return nullptr;
        Selection* selection = storage->m_p_Selection;
        const int type = selection->GetMouseEventType();
        if (type == 0)
            previousValid = false;
        if (fill)
            Fill();
        else if (type != 3)
            Brush();
        if (type == 2)
            previousValid = false;
        else if (type == 0 || type == 1) {
            previousValid = true;
            selection->GetSelectionPoint(previousX, previousY);
        }
        return nullptr;
    }

    void Centre(int& x, int& y)
    {
        int w = 0, h = 0;
        painter.GetBrushShape()->GetWidthHeight(w, h);
        x -= w / 2;
        y -= h / 2;
    }

    void Brush()
    {
        PixelBuffer* target = storage->m_p_PixelBuffer;
        int x, y;
        storage->m_p_Selection->GetSelectionPoint(x, y);
        Centre(x, y);
        RectRegion region;
        int px = previousX, py = previousY;
        Centre(px, py);
        if (!previousValid || (px == x && py == y)) {
            painter.DrawBrush(target, x, y);
            region = painter.GetChangedRegion();
        } else {
            LineIterator walk(px, py, x, y);
            region.SetEmpty();
            int sx, sy;
            walk.Start(sx, sy);
            painter.DrawBrush(target, sx, sy);
            region.AddRegion(painter.GetChangedRegion());
            while (walk.Running() && walk.Next(sx, sy)) {
                painter.DrawBrush(target, sx, sy);
                region.AddRegion(painter.GetChangedRegion());
            }
        }
        storage->m_p_ImageFrame->RedrawBufferRegion(region);
        regions.push_back(region);
    }

    void Fill()
    {
        PixelBuffer* image = storage->m_p_PixelBuffer;
        int x, y;
        storage->m_p_Selection->GetSelectionPoint(x, y);
        painter.SetOneTimeDraw(false);
        BufferFill filler;
        filler.SetColorDistance(0);
        filler.SetColorDistanceFrom(0);
        std::unique_ptr<PixelBuffer> mark(new PixelBuffer(image, 1, false, false, true));
        filler.m_p_Image = image;
        filler.m_p_MarkBuffer = mark.get();
        filler.m_ui_FillValue = 1;
        filler.m_ui_ReplaceColor = image->Get(x, y);
        filler.StartFill(x, y);
        RectRegion region = filler.GetChangedRegion();
        painter.SetMaskMode(false, false);
        painter.DrawMarkedPixel(image, mark.get(), &region);
        region = filler.GetChangedRegion();
        storage->m_p_ImageFrame->RedrawBufferRegion(region);
        regions.push_back(region);
    }
};

// One main window for the whole program: building it and its image costs
// more than a stroke.
struct Window
{
    QTemporaryDir home;
    ApplicationFrame* frame = nullptr;
    ToolPanelFactory panels;
    MainFrame* main = nullptr;
    PaintTool tool;

    Window()
    {
        qputenv("HOME", home.path().toLocal8Bit());
        QApplication* application = Application();
        frame = new ApplicationFrame(application);
        frame->SetTerminateHandler([] {});
        MainFrame::SetPanelFactory(&panels);
        main = new MainFrame(nullptr, application, frame);
        frame->AddMainFrame(main);
        main->resize(1200, 900);
        main->show();
        main->ReplaceNewImage(Photo(4000, 3000), "photo.png");
        QApplication::processEvents();
        tool.storage = View()->GetGlobalStorage();
        tool.painter.SetLineWidth(1);
        tool.painter.SetDrawInnerEnable(false);
        tool.painter.SetBrushShape(Circle(20));
        tool.painter.SetBorderColor(0x335577);
    }

    ImageFrame* View() const { return main->GetImageFrame(); }
    DrawingArea* Area() const { return View()->GetDrawingArea(); }

    void Arm(bool fill)
    {
        tool.fill = fill;
        tool.storage->m_p_Selection->ActivateSelection(fill ? 1 : 4, fill ? "Fill" : "Brush",
                                                       Callback(PaintTool::Arrived, &tool));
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
    w.Arm(false);
    double stroke = 0, reference = 0;
    int strokes = 0;
    for (auto _ : state) {
        w.tool.regions.clear();
        w.Send(QEvent::MouseButtonPress, StrokePoint(0));
        const auto start = Clock::now();
        for (int i = 1; i <= 1000; i++)
            w.Send(QEvent::MouseMove, StrokePoint(i));
        stroke += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        w.Send(QEvent::MouseButtonRelease, StrokePoint(1000));
        reference += MemcpyMicroseconds(w.tool.regions, factor) / (double)w.tool.regions.size() * 1000;
        strokes++;
    }
    state.counters["us_per_event"] = stroke / strokes / 1000;
    state.counters["memcpy_us_per_event"] = reference / strokes / 1000;
    state.counters["ratio"] = stroke / reference;
}
BENCHMARK(BM_BrushStroke1000EventsWidth20)->Arg(1)->Arg(-4)->Iterations(5)->Unit(benchmark::kMillisecond);

// A 2000 x 2000 square of one colour in the photo, filled by one click on it.
void BM_FillClick2000x2000(benchmark::State& state)
{
    Window& w = TheWindow();
    w.SetZoom(-4);
    PixelBuffer* image = w.tool.storage->m_p_PixelBuffer;
    w.Arm(true);
    double reference = 0;
    int clicks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int y = 500; y < 2500; y++) {
            Pixel* row = reinterpret_cast<Pixel*>(image->GetPixelAddress(1000, y));
            std::fill(row, row + 2000, MakePixel(200, 200, 200));
        }
        w.tool.regions.clear();
        state.ResumeTiming();
        w.Send(QEvent::MouseButtonPress, QPoint(500, 375));
        w.Send(QEvent::MouseButtonRelease, QPoint(500, 375));
        state.PauseTiming();
        if (w.tool.regions.size() != 1 || w.tool.regions[0].GetWidth() != 2000) {
            state.SkipWithError("the click filled no 2000 x 2000 region");
            break;
        }
        reference += MemcpyMicroseconds(w.tool.regions, -4);
        clicks++;
        state.ResumeTiming();
    }
    if (clicks)
        state.counters["memcpy_ms"] = reference / clicks / 1000;
}
BENCHMARK(BM_FillClick2000x2000)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
