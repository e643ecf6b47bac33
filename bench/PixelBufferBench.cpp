// Whole-image transforms on a 12-megapixel 32-bit image with an active
// selection mask, beside a plain copy of the same 48 MB as the floor.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "PixelBuffer.h"

namespace
{
// 4000 * 3000 is 12 million pixels, or 48 MB at four bytes each.
const int Width = 4000, Height = 3000;

PixelBuffer* Image()
{
    // The static initialiser builds the image once, on first use, and every benchmark shares it.
    // Any benchmark that changes it in place changes it for the ones that run later.
    static std::unique_ptr<PixelBuffer> image = [] {
        auto* b = new PixelBuffer(Width, Height, 32, true, false, false);
        std::mt19937 rng(1);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                // Seed 1 gives the same pixels on every run; the & 0xFFFFFF keeps the top byte
                // zero.
                b->SetRaw(x, y, rng() & 0xFFFFFF);
                // Selects about two thirds of the pixels in 7 x 5 blocks: x 0..6 with y 0..4 gives
                // 0 and stays unselected, while x 7..13 gives 1 and is selected.
                b->GetSelectionMask()->SetRaw(x, y, (x / 7 + y / 5) % 3 != 0);
            }
        b->SetSelectionMaskActive(true);
        return std::unique_ptr<PixelBuffer>(b);
    }();
    return image.get();
}

void CopyFloor(benchmark::State& state)
{
    std::vector<unsigned char> from((size_t)Width * Height * 4, 1), to(from.size(), 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        // Stops the copy from being dropped as unused.
        benchmark::ClobberMemory();
    }
}

void QuarterTurn(benchmark::State& state)
{
    PixelBuffer* b = Image();
    for (auto _ : state)
        b->Rotate(90);
}

void Mirror(benchmark::State& state)
{
    PixelBuffer* b = Image();
    for (auto _ : state)
        b->MirrorX();
}

void RotateByAngle(benchmark::State& state)
{
    PixelBuffer* b = Image();
    for (auto _ : state)
        delete b->Rotate(0.3);
}

void ScaleTo(benchmark::State& state)
{
    PixelBuffer* b = Image();
    // Argument 50 gives 2000 x 1500, and 200 gives 8000 x 6000.
    int percent = (int)state.range(0);
    for (auto _ : state)
        delete b->Scale(Width * percent / 100, Height * percent / 100);
}

void DeepCopy(benchmark::State& state)
{
    PixelBuffer* b = Image();
    for (auto _ : state)
        delete new PixelBuffer(b);
}

void ColourTables(benchmark::State& state)
{
    PixelBuffer* b = Image();
    unsigned char table[256];
    // Maps i to 255 - i, inverting each channel; applying it twice gives back the original pixels.
    for (int i = 0; i < 256; ++i)
        table[i] = (unsigned char)(255 - i);
    for (auto _ : state)
        b->ConvertColors(table, table, table);
}
} // namespace

BENCHMARK(CopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuarterTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mirror)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RotateByAngle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScaleTo)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeepCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ColourTables)->Unit(benchmark::kMillisecond)->UseRealTime();
