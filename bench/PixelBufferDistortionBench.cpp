// Keystone correction of a 12-megapixel 32-bit image with a selection mask:
// lines meeting well outside the image widen the far edge by about a third.
// Scaling the same image to the result's size is the floor to compare with.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "GeoLine.h"
#include "PixelBuffer.h"
#include "PixelBufferDistortion.h"

namespace
{
const int Width = 4000, Height = 3000;

PixelBuffer* Image(bool withMask)
{
    static std::unique_ptr<PixelBuffer> images[2];
    std::unique_ptr<PixelBuffer>& image = images[withMask];
    if (!image) {
        image.reset(new PixelBuffer(Width, Height, 32, withMask, false, false));
        std::mt19937 rng(1);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                image->SetRaw(x, y, rng() & 0xFFFFFF);
                if (withMask)
                    image->GetSelectionMask()->SetRaw(x, y, (x / 7 + y / 5) % 3 != 0);
            }
    }
    return image.get();
}

// Argument 0: with a selection mask; argument 1: vertical (else horizontal).
void Correct(benchmark::State& state)
{
    PixelBuffer* image = Image(state.range(0));
    const bool vertical = state.range(1);
    PixelBufferDistortion distortion;
    GeoLine a(1000, 2999, 2000, -8000), b(3000, 2999, 2000, -8000); // wider by about a third
    GeoLine c(3999, 500, -12000, 1500), d(3999, 2500, -12000, 1500);
    for (auto _ : state) {
        std::unique_ptr<PixelBuffer> result(vertical ? distortion.AdjustLinesToVertical(image, a, b)
                                                     : distortion.AdjustLinesToHorizontal(image, c, d));
        benchmark::DoNotOptimize(result.get());
        state.counters["pixels"] = result ? (double)result->GetWidth() * result->GetHeight() : 0.0;
    }
}

void ScaleFloor(benchmark::State& state)
{
    PixelBuffer* image = Image(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<PixelBuffer> result(image->Scale(5500, Height));
        benchmark::DoNotOptimize(result.get());
    }
}
} // namespace

BENCHMARK(Correct)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(ScaleFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
