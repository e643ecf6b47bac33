// Opening and saving a 4000 x 3000 photo-like image as a document
// (".tessel"), beside the same image opened and saved as PNG by the program
// and by OpenCV (bench/png_opencv.py, run from here in the same run). The counters "vs_png" give document / our PNG and "vs_opencv"
// document / OpenCV's PNG; "bytes" is the size of the file written. Every
// save goes to a path removed just before, so none pays for replacing a
// file, and a document save includes writing it out to the disk.
#include "BenchPhoto.h"
#include "FileLoader.h"
#include "PixelBuffer.h"
#include "PixelRow.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

const int Width = 4000;
const int Height = 3000;

struct Files
{
    QTemporaryDir dir;
    std::unique_ptr<PixelBuffer> image{BenchPhoto(Width, Height)};
    QString Path(const char* name) const { return dir.path() + "/" + name; }
    Files()
    {
        FileLoader loader(nullptr);
        loader.SaveFile(Path("photo.tessel"), image.get());
        loader.SaveFile(Path("photo.png"), image.get());
        // Raw R, G, B bytes for the OpenCV peer.
        QFile raw(Path("photo.rgb"));
        if (raw.open(QIODevice::WriteOnly)) {
            QByteArray row(3 * Width, '\0');
            for (int y = 0; y < Height; y++) {
                PixelRow::ToRgb(reinterpret_cast<Pixel*>(image->GetPixelAddress(0, y)),
                                reinterpret_cast<unsigned char*>(row.data()), Width);
                raw.write(row);
            }
        }
    }
};

Files& Shared()
{
    static Files files;
    return files;
}

std::map<std::string, double> s_Times;

template <typename Work> void Timed(benchmark::State& state, const std::string& key, Work work)
{
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        work();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    s_Times[key] = total / (double)state.iterations();
}

void Save(benchmark::State& state, const char* file, const char* key)
{
    Files& f = Shared();
    FileLoader loader(nullptr);
    Timed(state, key, [&] {
        QFile::remove(f.Path(file));
        if (loader.SaveFile(f.Path(file), f.image.get()) != 0)
            state.SkipWithError("not saved");
    });
    state.counters["bytes"] = (double)QFileInfo(f.Path(file)).size();
}

void Open(benchmark::State& state, const char* file, const char* key)
{
    Files& f = Shared();
    FileLoader loader(nullptr);
    Timed(state, key, [&] {
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(f.Path(file)));
        if (!image || image->GetWidth() != Width)
            state.SkipWithError("not opened");
    });
}

void BM_PngSave(benchmark::State& state) { Save(state, "out.png", "png save"); }
void BM_PngOpen(benchmark::State& state) { Open(state, "photo.png", "png open"); }

void BM_DocumentSave(benchmark::State& state)
{
    Save(state, "out.tessel", "document save");
    if (s_Times.count("png save"))
        state.counters["vs_png"] = s_Times["document save"] / s_Times["png save"];
}

void BM_DocumentOpen(benchmark::State& state)
{
    Open(state, "photo.tessel", "document open");
    if (s_Times.count("png open"))
        state.counters["vs_png"] = s_Times["document open"] / s_Times["png open"];
}

// OpenCV's default PNG save and load, timed by the peer script itself (its
// start-up is not counted): the best of three of each.
void BM_OpenCvPng(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) {
        QProcess peer;
        peer.start("/usr/bin/python3", {QString(TESSEL_BENCH_DIR) + "/png_opencv.py", f.Path("photo.rgb"),
                                        QString::number(Width), QString::number(Height), f.Path("cv.png"), "3",
                                        "open"});
        peer.waitForFinished(-1);
        const QList<QByteArray> out = peer.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 3) {
            state.SkipWithError("png_opencv.py failed (python3-opencv missing?)");
            return;
        }
        const double save = out[0].toDouble(), open = out[2].toDouble();
        state.SetIterationTime(save + open);
        state.counters["save_ms"] = save * 1000;
        state.counters["open_ms"] = open * 1000;
        if (s_Times.count("document save"))
            state.counters["save_vs_opencv"] = s_Times["document save"] / save;
        if (s_Times.count("document open"))
            state.counters["open_vs_opencv"] = s_Times["document open"] / open;
    }
}

} // namespace

BENCHMARK(BM_PngSave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PngOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DocumentSave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DocumentOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenCvPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
