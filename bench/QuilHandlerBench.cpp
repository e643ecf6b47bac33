// Kernel filters on a 4000 x 3000 image, whole runs as the filter panel starts them.
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "QuilENGINE2D.h"
#include "QuilHandler.h"
#include "WorkerPool.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <memory>
#include <random>

namespace {

QTemporaryDir* g_dir = nullptr;
QuilHandler* g_handler = nullptr;

QuilHandler* handler()
{
    if (!g_handler) {
        g_dir = new QTemporaryDir;
        g_handler = new QuilHandler(g_dir->path());
    }
    return g_handler;
}

// A binary PPM (P6, maxval 255), as the peer comparison script writes it.
std::unique_ptr<PixelBuffer> readPpm(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0)
        return nullptr;
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    in.read((char*)rgb.data(), (std::streamsize)rgb.size());
    auto img = std::make_unique<PixelBuffer>(w, h, 32, false, false, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[((size_t)y * w + x) * 3];
            img->Set(x, y, MakePixel(p[0], p[1], p[2]));
        }
    return img;
}

// A photo-like test image: smooth gradients with seeded noise; or the image
// named by TESSEL_BENCH_IMAGE, so that peers can be timed on the same pixels.
std::unique_ptr<PixelBuffer> testImage(int w, int h)
{
    if (const char* path = getenv("TESSEL_BENCH_IMAGE"))
        if (auto img = readPpm(path))
            return img;
    auto img = std::make_unique<PixelBuffer>(w, h, 32, false, false, false);
    std::mt19937 rng(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int n = (int)(rng() % 32) - 16;
            auto c = [&](int v) { return std::clamp(v + n, 0, 255); };
            img->Set(x, y, MakePixel(c(x * 255 / w), c(y * 255 / h), c(((x + y) / 8) % 256)));
        }
    return img;
}

// threads 0: the worker pool as the program runs it; 1: the calling thread only.
void Kernel(benchmark::State& state, const char* name, int threads = 0)
{
    QuilHandler* h = handler();
    WorkerPool::Instance().SetMaxWorkers(threads);
    auto source = testImage(4000, 3000);
    for (auto _ : state) {
        state.PauseTiming();
        auto img = std::make_unique<PixelBuffer>(source.get());
        state.ResumeTiming();
        h->ProcessImage(img.get(), name);
        benchmark::DoNotOptimize(img->Get(10, 10));
    }
    WorkerPool::Instance().SetMaxWorkers(0);
}

// The first run of a kernel in a session: a fresh handler, and worker threads
// that keep no working memory. cold: nothing kept in the pixel storage either,
// as in a fresh process; otherwise the storage holds what the previous image
// copy gave back, as after any earlier work in a session.
void FirstKernel(benchmark::State& state, const char* name, bool cold, int threads = 0)
{
    handler(); // the kernel tree is unpacked once
    WorkerPool::Instance().SetMaxWorkers(threads);
    auto source = testImage(4000, 3000);
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<QuilHandler>(g_dir->path());
        auto img = std::make_unique<PixelBuffer>(source.get());
        QuilENGINE2D::ReleaseScratch();
        if (cold)
            PixelPlane::ReleaseKeptPixels();
        state.ResumeTiming();
        fresh->ProcessImage(img.get(), name);
        benchmark::DoNotOptimize(img->Get(10, 10));
    }
    WorkerPool::Instance().SetMaxWorkers(0);
}

// A 10 x 10 image: what a run costs beside the pixels themselves.
void SmallKernel(benchmark::State& state, const char* name)
{
    QuilHandler* h = handler();
    auto img = std::make_unique<PixelBuffer>(10, 10, 32, false, false, false);
    for (auto _ : state) {
        h->ProcessImage(img.get(), name);
        benchmark::DoNotOptimize(img->Get(5, 5));
    }
}

} // namespace

BENCHMARK_CAPTURE(Kernel, rc_nw, "Edge/rc_nw")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, gaussian5x5, "Smooth/Gaussian/gaussian5x5")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, median3x3, "Morphology/median3x3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, open9x9, "Morphology/Opening/open9x9")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, kirsch_max, "Edge/Kirsch/max")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, sobel_max, "Edge/sobel_max")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, soft_test, "Morphology/Soft/test")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The same on one core, beside the peers' single-threaded figures.
BENCHMARK_CAPTURE(Kernel, gaussian5x5_1t, "Smooth/Gaussian/gaussian5x5", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, median3x3_1t, "Morphology/median3x3", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, open9x9_1t, "Morphology/Opening/open9x9", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, kirsch_max_1t, "Edge/Kirsch/max", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Kernel, sobel_max_1t, "Edge/sobel_max", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
// First runs beside the later runs above (Kernel/...).
BENCHMARK_CAPTURE(FirstKernel, gaussian5x5_first, "Smooth/Gaussian/gaussian5x5", false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK_CAPTURE(FirstKernel, gaussian5x5_cold, "Smooth/Gaussian/gaussian5x5", true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK_CAPTURE(FirstKernel, median3x3_first, "Morphology/median3x3", false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK_CAPTURE(FirstKernel, median3x3_cold, "Morphology/median3x3", true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK_CAPTURE(FirstKernel, sobel_max_first, "Edge/sobel_max", false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK_CAPTURE(SmallKernel, small_median3x3, "Morphology/median3x3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SmallKernel, small_kirsch_max, "Edge/Kirsch/max")->Unit(benchmark::kMicrosecond);
