// The neighbourhood filters (median and mean) on a 4000 x 3000 photo, on one
// thread and on the worker pool, beside OpenCV's medianBlur and blur, which
// bench/filter_opencv.py times single-threaded in the same run on the same
// pixels: the median at half widths 1, 3 and 7, the mean at every half width
// the filter panel offers (and both at 0, without a peer). For a fair figure
// on one core run it pinned, e.g. "taskset -c 3 FilterBench"; the peer
// inherits the pinning. The image equals the undo picture, as it does after
// every edit in the program, so no run copies it. Counters: "best_ms", our
// best elapsed time; "opencv_ms" and "opencv_bgra_ms", OpenCV's best on the
// three colour channels and on all four bytes; "ratio", best against the
// three-channel time. On one thread also "cpu_ms", "opencv_cpu_ms" and
// "cpu_ratio", the same by processor time, which other work on a busy
// machine disturbs less; and "load", the machine's load average over the
// last minute when the case ended.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ctime>
#include <string>

#include "BenchPeers.h"
#include "BenchPhoto.h"
#include "Filter.h"
#include "PixelBuffer.h"

namespace {

const int Width = 4000, Height = 3000;
const int WidestHalf = 15; // the filter panel's widest

PixelBuffer* Photo()
{
    static PixelBuffer* photo = BenchPhoto(Width, Height);
    return photo;
}

PixelBuffer* UndoPicture(GlobalStorage*) { return Photo(); }

// Processor time of the whole process: with one thread, that of the filter.
double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct PeerTime
{
    double bgr = 0, bgra = 0;
};

// OpenCV's times, measured once on first use.
const std::map<std::string, PeerTime>& Peers()
{
    static std::map<std::string, PeerTime> times = [] {
        std::map<std::string, PeerTime> t;
        QStringList halves;
        for (int half = 1; half <= WidestHalf; ++half)
            halves << QString::number(half);
        for (const auto& [name, time] : PeerTimes("filter_opencv.py", Photo(), halves))
            t[name] = {time[0], time[1]};
        return t;
    }();
    return times;
}

// Args: half width, threads (1, or 0 for the whole pool).
void Run(benchmark::State& state, int type, const char* peer)
{
    const auto& peers = Peers();
    const int half = (int)state.range(0);
    Filter::SetWorkers((int)state.range(1));
    Filter::SetActualPictureSource(UndoPicture);
    std::unique_ptr<PixelBuffer> image(new PixelBuffer(Photo()));
    Filter filter(nullptr);
    filter.SetFilterType(type);
    filter.SetFilterWidth(half);
    filter.SetOriginalBuffer(image.get());
    const size_t bytes = (size_t)Width * Height * 4;
    const bool oneThread = state.range(1) == 1;
    double best = 1e9, bestCpu = 1e9;
    for (auto _ : state) {
        std::memcpy(image->GetPixelAddress(0, 0), Photo()->GetPixelAddress(0, 0), bytes);
        const double startCpu = ProcessorSeconds();
        auto start = std::chrono::steady_clock::now();
        filter.DoFilter();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bestCpu = std::min(bestCpu, ProcessorSeconds() - startCpu);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    Filter::SetWorkers(0);
    Filter::SetActualPictureSource(nullptr);
    state.counters["best_ms"] = best * 1000;
    if (oneThread)
        state.counters["cpu_ms"] = bestCpu * 1000;
    double load = 0;
    if (getloadavg(&load, 1) == 1)
        state.counters["load"] = load;
    // Half width 0 has no peer; the median's then measures what every run
    // pays before filtering (finding the unfiltered source).
    if (half == 0)
        return;
    auto it = peers.find(peer + std::to_string(half));
    if (it == peers.end()) {
        state.SkipWithError("no OpenCV time (python3-opencv missing?)");
        return;
    }
    state.counters["opencv_ms"] = it->second.bgr * 1000;
    state.counters["opencv_bgra_ms"] = it->second.bgra * 1000;
    state.counters["ratio"] = best / it->second.bgr;
    auto cpu = peers.find(peer + std::to_string(half) + "_cpu");
    if (oneThread && cpu != peers.end()) {
        state.counters["opencv_cpu_ms"] = cpu->second.bgr * 1000;
        state.counters["cpu_ratio"] = bestCpu / cpu->second.bgr;
    }
}

void BM_FilterMedian(benchmark::State& state) { Run(state, 1, "median"); }
void BM_FilterMean(benchmark::State& state) { Run(state, 2, "mean"); }

} // namespace

BENCHMARK(BM_FilterMedian)
    ->ArgsProduct({{0, 1, 3, 7}, {1, 0}})
    ->ArgNames({"half", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMean)
    ->ArgsProduct({benchmark::CreateDenseRange(0, WidestHalf, 1), {1}})
    ->ArgsProduct({{1, 3, 7}, {0}})
    ->ArgNames({"half", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
