// Colour blend of a 4000 x 3000 image from eight points, smoothed (the
// default) and unsmoothed (every pixel searches the triangles or the hull).
#include "Blend.h"
#include "PixelBuffer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BlendImage(benchmark::State& state)
{
    PixelBuffer image(4000, 3000, 32, false, false, false);
    image.Clean(0x808080);
    for (auto _ : state) {
        std::vector<BlendPoint> points = {{500, 400, 0xFF0000},  {3500, 300, 0x00FF00}, {3800, 2600, 0x0000FF},
                                          {300, 2800, 0xFFFF00}, {2000, 1500, 0xFFFFFF}, {1200, 900, 0x00FFFF},
                                          {2900, 2100, 0xFF00FF}, {2200, 500, 0x000000}};
        Blend blend;
        blend.SetPixelBuffer(&image);
        blend.SetBlendPointList(points.data(), int(points.size()));
        blend.SetSmooth(state.range(0) != 0);
        blend.DoBlend();
        benchmark::DoNotOptimize(image.Get(1, 1));
    }
}
BENCHMARK(BlendImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
