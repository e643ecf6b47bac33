// The four image effects on a 4000 x 3000 photo-like image; each run starts
// from a fresh copy (not timed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Effects.h"
#include "PixelBuffer.h"

namespace {

// Smooth colour gradients with a little noise and some sharp edges, so that
// outlines, tiles and the colour histogram all have something to work on.
std::unique_ptr<PixelBuffer> Photo(int w, int h)
{
    std::unique_ptr<PixelBuffer> image(new PixelBuffer(w, h, 32, false, false, false));
    unsigned int s = 20261214;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            s = s * 1664525u + 1013904223u;
            int noise = (int)((s >> 24) & 15);
            int r = (int)(127 + 120 * std::sin(x * 0.003)) + noise;
            int g = (int)(127 + 120 * std::cos(y * 0.004)) + noise;
            int b = ((x / 250 + y / 250) & 1) ? 200 - noise : 40 + noise;
            image->SetRaw(x, y, MakePixel(std::min(r, 255), std::min(g, 255), b));
        }
    return image;
}

PixelBuffer* Source()
{
    static std::unique_ptr<PixelBuffer> photo = Photo(4000, 3000);
    return photo.get();
}

template <typename Run> void RunOnCopy(benchmark::State& state, Run run)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PixelBuffer> image(new PixelBuffer(Source()));
        state.ResumeTiming();
        run(image.get());
        benchmark::DoNotOptimize(image->GetData());
    }
}

void BM_Comic(benchmark::State& state)
{
    RunOnCopy(state, [&](PixelBuffer* image) {
        Effects effects;
        effects.SetComicAlgorithmus(3, (int)state.range(0));
        effects.DoComicEffect(image);
    });
}
BENCHMARK(BM_Comic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: size, form, shine-through, random size.
void BM_Mosaic(benchmark::State& state)
{
    RunOnCopy(state, [&](PixelBuffer* image) {
        Effects effects;
        effects.SetMosaicSize((int)state.range(0), state.range(3) != 0);
        effects.SetMosaicForm((int)state.range(1));
        effects.SetMosaicShineThrough((int)state.range(2));
        effects.DoMosaicEffect(image);
    });
}
BENCHMARK(BM_Mosaic)
    ->Args({1, 0, 0, 0})
    ->Args({5, 0, 5, 0})
    ->Args({10, 1, 10, 1})
    ->Args({10, 0, 0, 0})
    ->Unit(benchmark::kMillisecond);

// Arguments: number of colours, least difference.
void BM_ColorReduce(benchmark::State& state)
{
    RunOnCopy(state, [&](PixelBuffer* image) {
        Effects effects;
        effects.SetColorReduceLeastDifference((int)state.range(1));
        effects.DoColorReduce(image, (int)state.range(0));
    });
}
BENCHMARK(BM_ColorReduce)->Args({2, 20})->Args({100, 20})->Args({100, 1})->Args({100, 50})->Unit(benchmark::kMillisecond);

void BM_BlackWhite(benchmark::State& state)
{
    RunOnCopy(state, [&](PixelBuffer* image) {
        Effects effects;
        effects.SetBlackWhiteColors(0x102030, 0xF0E0D0);
        effects.SetBlackWhiteOpticalCorrection(state.range(0) != 0);
        effects.DoBlackWhiteEffect(image);
    });
}
BENCHMARK(BM_BlackWhite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
