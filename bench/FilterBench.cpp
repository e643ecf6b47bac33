// The neighbourhood filters (median and mean) on a 4000 x 3000 photo at half
// widths 1, 3 and 7 (and 0, without a peer), on one thread and on the worker
// pool, beside OpenCV's medianBlur and blur, which bench/filter_opencv.py
// times single-threaded in the same run on the same pixels. The image equals
// the undo picture, as it does after every edit in the program, so no run
// copies it. Counters: "best_ms", our best run; "opencv_ms" and
// "opencv_bgra_ms", OpenCV's best on the three colour channels and on all
// four bytes; "ratio", best against the three-channel time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "BenchPhoto.h"
#include "PeerTimes.h"
#include "Filter.h"
#include "PixelBuffer.h"

namespace {

const int Width = 4000, Height = 3000;

PixelBuffer* Photo()
{
    static PixelBuffer* photo = BenchPhoto(Width, Height);
    return photo;
}

PixelBuffer* UndoPicture(GlobalStorage*) { return Photo(); }

struct PeerTime
{
    double bgr = 0, bgra = 0;
};

// OpenCV's times, measured once on first use.
const std::map<std::string, PeerTime>& Peers()
{
    static std::map<std::string, PeerTime> times = PeerTimes<PeerTime>("filter_opencv.py", Photo());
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
    double best = 1e9;
    for (auto _ : state) {
        std::memcpy(image->GetPixelAddress(0, 0), Photo()->GetPixelAddress(0, 0), bytes);
        auto start = std::chrono::steady_clock::now();
        filter.DoFilter();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    Filter::SetWorkers(0);
    Filter::SetActualPictureSource(nullptr);
    state.counters["best_ms"] = best * 1000;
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
    ->ArgsProduct({{0, 1, 3, 7}, {1, 0}})
    ->ArgNames({"half", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
