// Whole-image transforms of a loaded 4000 x 3000 photo (three empty masks,
// flags off, as every image reader makes it), each beside OpenCV's
// nearest-neighbour counterpart, which bench/transform_peers.py times in the
// same run on the same pixels. Counters: "best_ms", our best iteration;
// "opencv_ms" and "opencv_1t_ms", OpenCV's best with all threads and with
// one; "ratio", best against best with all threads.
// The BM_Panel cases time the same work from the rotation or size panel's
// button to the refreshed view of a main window: the transform, the new
// image handed to the view, the view redrawn and the undo state the window
// records (a full copy). There "library_ms" is the transform alone and
// "ratio" is best_ms against OpenCV on one thread.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "BenchPeers.h"
#include "BenchWindow.h"
#include "FileLoader.h"
#include "GeoLine.h"
#include "GraphicObjectLine.h"
#include "ImageFrame.h"
#include "ManipulationBox.h"
#include "PixelBuffer.h"
#include "PixelBufferDistortion.h"
#include "RotationBox.h"

namespace {

const int Width = 4000, Height = 3000;
const double Angle = 0.3;
const double Angle30 = 3.141592653589793 / 6;
// Lines meeting far above the image: the top edge widens by about a third.
const GeoLine KeystoneA(1000, 2999, 2000, -8000), KeystoneB(3000, 2999, 2000, -8000);

// Smooth gradients with fine texture, like a photograph.
PixelBuffer* LoadedPhoto()
{
    static PixelBuffer* image = [] {
        PixelBuffer* p = FileLoader::CreateImage(Width, Height);
        for (int y = 0; y < Height; y++) {
            Pixel* row = reinterpret_cast<Pixel*>(p->GetPixelAddress(0, y));
            for (int x = 0; x < Width; x++) {
                unsigned noise = (unsigned)(x * 7919 + y * 104729) * 2654435761u;
                row[x] = MakePixel((x * 255 / (Width - 1) + (int)(noise >> 29)) & 0xFF,
                                   (y * 255 / (Height - 1) + (int)((noise >> 20) & 7)) & 0xFF,
                                   (((x / 7 + y / 5) & 0xFF) + (int)((noise >> 12) & 7)) & 0xFF);
            }
        }
        return p;
    }();
    return image;
}

struct PeerTime
{
    double all = 0, one = 0;
};

// OpenCV's times, measured once on first use.
const std::map<std::string, PeerTime>& Peers()
{
    static std::map<std::string, PeerTime> times = [] {
        std::map<std::string, PeerTime> t;
        PixelBuffer* image = LoadedPhoto();
        std::unique_ptr<PixelBuffer> rotated(image->Rotate(Angle));
        std::unique_ptr<PixelBuffer> rotated30(image->Rotate(Angle30));
        PixelBufferDistortion distortion;
        std::unique_ptr<PixelBuffer> keystone(distortion.AdjustLinesToVertical(image, KeystoneA, KeystoneB));
        if (!rotated || !rotated30 || !keystone)
            return t;
        const QStringList sizes = {QString::number(rotated->GetWidth()),   QString::number(rotated->GetHeight()),
                                   QString::number(keystone->GetWidth()),  QString::number(keystone->GetHeight()),
                                   QString::number(rotated30->GetWidth()), QString::number(rotated30->GetHeight())};
        for (const auto& [name, time] : PeerTimes("transform_peers.py", image, sizes))
            t[name] = {time[0], time[1]};
        return t;
    }();
    return times;
}

template <typename Work> void Compare(benchmark::State& state, const char* peer, Work work)
{
    const auto& peers = Peers();
    work(); // the first run may find no kept storage yet
    double best = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        work();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    auto it = peers.find(peer);
    if (it == peers.end()) {
        state.SkipWithError("no OpenCV time (python3-opencv missing?)");
        return;
    }
    state.counters["opencv_ms"] = it->second.all * 1000;
    state.counters["opencv_1t_ms"] = it->second.one * 1000;
    state.counters["best_ms"] = best * 1000;
    state.counters["ratio"] = best / it->second.all;
}

void BM_Scale50(benchmark::State& state)
{
    Compare(state, "scale50", [] { delete LoadedPhoto()->Scale(Width / 2, Height / 2); });
}

void BM_MirrorX(benchmark::State& state)
{
    Compare(state, "mirror_x", [] { LoadedPhoto()->MirrorX(); });
}

void BM_MirrorY(benchmark::State& state)
{
    Compare(state, "mirror_y", [] { LoadedPhoto()->MirrorY(); });
}

void BM_RotateByAngle(benchmark::State& state)
{
    Compare(state, "rotate", [] { delete LoadedPhoto()->Rotate(Angle); });
}

void BM_Keystone(benchmark::State& state)
{
    PixelBufferDistortion distortion;
    Compare(state, "keystone",
            [&] { delete distortion.AdjustLinesToVertical(LoadedPhoto(), KeystoneA, KeystoneB); });
}

// One main window with the real panels for the whole program.
struct PanelWindow : BenchWindow
{
    PanelWindow() { Show(); }
    static PanelWindow& Get()
    {
        static PanelWindow* w = new PanelWindow(); // lives to the end of the program
        return *w;
    }
    RotationBox* Rotation() const
    {
        return qobject_cast<RotationBox*>(window->GetPanel(PanelFactory::RotationPanel));
    }
    ManipulationBox* Manipulation() const
    {
        return qobject_cast<ManipulationBox*>(window->GetPanel(PanelFactory::ManipulationPanel));
    }
};

// Each run starts from a fresh copy of the photo in the window (not timed).
template <typename Press, typename Library>
void ComparePanel(benchmark::State& state, const char* peer, Press press, Library library)
{
    PanelWindow& w = PanelWindow::Get();
    const auto& peers = Peers();
    double best = 1e9, libraryBest = 1e9;
    for (auto _ : state) {
        w.window->ReplaceNewImage(new PixelBuffer(LoadedPhoto()), "photo.png");
        QApplication::processEvents();
        PixelBuffer* before = w.window->GetImageFrame()->GetActualPixelBuffer();
        auto start = std::chrono::steady_clock::now();
        press();
        QApplication::processEvents(); // the repaint of the view
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (w.window->GetImageFrame()->GetActualPixelBuffer() == before) {
            state.SkipWithError("the button made no new image");
            return;
        }
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);

        start = std::chrono::steady_clock::now();
        delete library(LoadedPhoto());
        libraryBest = std::min(libraryBest,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    auto it = peers.find(peer);
    if (it == peers.end()) {
        state.SkipWithError("no OpenCV time (python3-opencv missing?)");
        return;
    }
    state.counters["best_ms"] = best * 1000;
    state.counters["library_ms"] = libraryBest * 1000;
    state.counters["opencv_1t_ms"] = it->second.one * 1000;
    state.counters["ratio"] = best / it->second.one;
}

void BM_PanelRotate30(benchmark::State& state)
{
    RotationBox* panel = PanelWindow::Get().Rotation();
    panel->findChild<QLineEdit*>("AngleField")->setText("30");
    ComparePanel(
        state, "rotate30", [panel] { panel->RotateFree(); }, [](PixelBuffer* p) { return p->Rotate(Angle30); });
}

void PanelScale(benchmark::State& state, const char* peer, int width, int height)
{
    ManipulationBox* panel = PanelWindow::Get().Manipulation();
    QLineEdit* widthField = panel->findChild<QLineEdit*>("NewWidthField");
    QLineEdit* heightField = panel->findChild<QLineEdit*>("NewHeightField");
    QPushButton* scaleButton = panel->findChild<QPushButton*>("ScaleButton");
    ComparePanel(
        state, peer,
        [=] {
            widthField->setText(QString::number(width));
            heightField->setText(QString::number(height));
            scaleButton->click();
        },
        [=](PixelBuffer* p) { return p->Scale(width, height); });
}

void BM_PanelScale50(benchmark::State& state) { PanelScale(state, "scale50", Width / 2, Height / 2); }
void BM_PanelScale200(benchmark::State& state) { PanelScale(state, "scale200", Width * 2, Height * 2); }

void BM_PanelKeystone(benchmark::State& state)
{
    RotationBox* panel = PanelWindow::Get().Rotation();
    ComparePanel(
        state, "keystone",
        [panel] {
            // The new image put the lines back to their places: drawn again.
            panel->GetFirstLine()->SetStartPoint(KeystoneA.GetStartPoint());
            panel->GetFirstLine()->SetEndPoint(KeystoneA.GetEndPoint());
            panel->GetSecondLine()->SetStartPoint(KeystoneB.GetStartPoint());
            panel->GetSecondLine()->SetEndPoint(KeystoneB.GetEndPoint());
            panel->AdjustToVertical();
        },
        [](PixelBuffer* p) { return PixelBufferDistortion().AdjustLinesToVertical(p, KeystoneA, KeystoneB); });
}

} // namespace

BENCHMARK(BM_Scale50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorX)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorY)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateByAngle)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystone)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelRotate30)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelScale50)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelScale200)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelKeystone)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
