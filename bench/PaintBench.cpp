// Painting inside mouse events: a brush stroke, a large filled ellipse, a
// flood fill of a noisy area and a filled free figure, on 4000 x 3000 images.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BufferFill.h"
#include "BufferPainter.h"
#include "LineIterator.h"
#include "PixelBuffer.h"

namespace {

// Fills each channel from the pixel's own position: red is x & 0xFF, green is y & 0xFF and blue is
// (x + y) & 0xFF. Neighbouring pixels therefore differ, and the pattern repeats every 256 pixels.
// For example, (300, 10) gives red 44, green 10 and blue 54.
std::unique_ptr<PixelBuffer> Photo(int w, int h)
{
    std::unique_ptr<PixelBuffer> image(new PixelBuffer(w, h, 32, false, false, false));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            image->SetRaw(x, y, MakePixel(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
    return image;
}

// Sets a bit wherever a pixel's centre lies within radius size / 2. For size 20, r is 10: pixel
// (0, 0) gives 2 * 9.5² = 180.5 > 100 and stays clear, while (10, 0) gives 0.25 + 90.25 = 90.5 ≤
// 100 and is set.
PixelBuffer* RoundShape(int size)
{
    PixelBuffer* shape = new PixelBuffer(size, size, 1, false, false, false);
    double r = size / 2.0;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if ((x + 0.5 - r) * (x + 0.5 - r) + (y + 0.5 - r) * (y + 0.5 - r) <= r * r)
                shape->SetRaw(x, y, 1);
    return shape;
}

void BM_BrushStroke1000Width20OneTime(benchmark::State& state)
{
    auto image = Photo(4000, 3000);
    image->CreateUsedPixelMask(1, false);
    BufferPainter painter;
    painter.SetBrushShape(RoundShape(20));
    painter.SetBorderColor(0x3366CC);
    painter.SetTransparencyEnable(true);
    painter.SetTransparencyFactor(40);
    painter.SetOneTimeDraw(true);
    for (auto _ : state) {
        // Cleared at the start of each iteration, so every timed stroke starts from the same mask
        // state rather than the one the previous stroke left.
        image->UsedPixelMaskClean();
        LineIterator walk(1000, 1000, 2000, 1300);
        int x, y;
        // The do-while paints the first point before Next is asked for another; Next returning
        // false ends the stroke.
        walk.Start(x, y);
        do {
            // Subtracting half the brush's 20 pixels centres each stamp on the line point.
            painter.DrawBrush(image.get(), x - 10, y - 10);
        } while (walk.Next(x, y));
    }
}
BENCHMARK(BM_BrushStroke1000Width20OneTime)->Unit(benchmark::kMillisecond);

void BM_FilledEllipseRadius1000(benchmark::State& state)
{
    auto image = Photo(4000, 3000);
    BufferPainter painter;
    painter.SetLineWidth(3);
    // Centre (2000, 1500) with radius 1000 spans x 1000..3000 and y 500..2500, inside the 4000 x
    // 3000 image.
    for (auto _ : state)
        painter.DrawEllipse(image.get(), 2000, 1500, 1000, 1000);
}
BENCHMARK(BM_FilledEllipseRadius1000)->Unit(benchmark::kMillisecond);

// A noisy grey area: each channel 128 plus noise in -12..12, so that most
// neighbours lie within the tolerance of 30 and some do not.
std::unique_ptr<PixelBuffer> NoisyArea(int w, int h)
{
    std::unique_ptr<PixelBuffer> image(new PixelBuffer(w, h, 32, false, false, false));
    unsigned int s = 20261214;
    auto noise = [&s]() {
        // A linear congruential step from a fixed seed, so every run builds the same noise.
        s = s * 1664525u + 1013904223u;
        // The top byte (0..255) mod 25 gives 0..24, then minus 12 gives -12..12; for example, 200
        // → 0 → -12.
        return (int)((s >> 24) % 25) - 12;
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The declarators are sequenced, so r, g and b take the noise in that order; each
            // channel lies in 116..140.
            int r = 128 + noise(), g = 128 + noise(), b = 128 + noise();
            image->SetRaw(x, y, MakePixel(r, g, b));
        }
    return image;
}

// The paint panel's fill from the centre of a 2000 x 2000 image into a mark.
BufferFill FillFromCentre(PixelBuffer* image, PixelBuffer* mark)
{
    BufferFill fill;
    fill.SetColorDistance(30);
    fill.m_p_Image = image;
    fill.m_p_MarkBuffer = mark;
    fill.m_ui_FillValue = 1;
    // The colour to replace is sampled at the seed pixel. The image must therefore be at least
    // 1001 x 1001.
    fill.m_ui_ReplaceColor = image->Get(1000, 1000);
    fill.StartFill(1000, 1000);
    return fill;
}

void BM_FloodFillNoisy2000Tolerance30(benchmark::State& state)
{
    auto image = NoisyArea(2000, 2000);
    // The OpenCV peer (bench/floodfill_opencv.py) reads the same pixels.
    if (const char* path = std::getenv("TESSEL_FILL_IMAGE")) {
        if (FILE* f = std::fopen(path, "wb")) {
            for (int y = 0; y < 2000; y++)
                for (int x = 0; x < 2000; x++) {
                    Pixel p = image->Get(x, y);
                    unsigned char rgb[3] = {(unsigned char)PixelRed(p), (unsigned char)PixelGreen(p),
                                            (unsigned char)PixelBlue(p)};
                    std::fwrite(rgb, 1, 3, f);
                }
            std::fclose(f);
        }
    }
    // The seed is set to exact grey 128, the middle of the noise range, after any dump above.
    image->SetRaw(1000, 1000, MakePixel(128, 128, 128));
    int filled = 0;
    for (auto _ : state) {
        // Built anew inside the loop, so each fill starts on a fresh mark; its construction is
        // timed along with the fill.
        PixelBuffer mark(image.get(), 1, false, false, true);
        filled = FillFromCentre(image.get(), &mark).GetFilledCount();
    }
    // Reports the count from the last iteration only.
    state.counters["filled"] = filled;
}
BENCHMARK(BM_FloodFillNoisy2000Tolerance30)->Unit(benchmark::kMillisecond);

// The paint panel's fill tool: the fill marks, the brush paints the marks.
void BM_FillToolNoisy2000Tolerance30(benchmark::State& state)
{
    auto image = NoisyArea(2000, 2000);
    image->SetRaw(1000, 1000, MakePixel(128, 128, 128));
    // Painting goes into this separate buffer, so the image the fill reads keeps its pixels across
    // iterations.
    std::unique_ptr<PixelBuffer> target(new PixelBuffer(image.get()));
    BufferPainter painter;
    painter.SetBorderColor(0x3366CC);
    for (auto _ : state) {
        PixelBuffer mark(image.get(), 1, false, false, true);
        RectRegion region = FillFromCentre(image.get(), &mark).GetChangedRegion();
        painter.DrawMarkedPixel(target.get(), &mark, &region);
    }
}
BENCHMARK(BM_FillToolNoisy2000Tolerance30)->Unit(benchmark::kMillisecond);

void BM_FilledFreeFigure10000Points(benchmark::State& state)
{
    auto image = Photo(4000, 3000);
    PMemVector<PixelCoordinate> points(10);
    for (int i = 0; i < 10000; i++) {
        double a = 2 * 3.141592653589793 * i / 10000;
        // Seventeen lobes around the centre: x stays within 650..3350 and y within 150..2850.
        // Point 0 lands at (3100, 1500).
        double r = 1100 + 250 * std::sin(a * 17);
        PixelCoordinate p{(int)(2000 + r * std::cos(a)), (int)(1500 + r * std::sin(a))};
        points.AddTail(&p);
    }
    BufferPainter painter;
    painter.SetLineWidth(3);
    for (auto _ : state)
        painter.DrawFreeFigure(image.get(), &points, true);
}
BENCHMARK(BM_FilledFreeFigure10000Points)->Unit(benchmark::kMillisecond);

} // namespace
