#ifndef TESSEL_BENCHPHOTO_H
#define TESSEL_BENCHPHOTO_H

#include "FileLoader.h"
#include "PixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// A photo-like image: smooth gradients with a little seeded noise, so that
// compressors and filters meet neither a flat nor a random picture.
inline PixelBuffer* BenchPhoto(int width, int height)
{
    PixelBuffer* p = FileLoader::CreateImage(width, height);
    for (int y = 0; y < height; y++) {
        Pixel* row = reinterpret_cast<Pixel*>(p->GetPixelAddress(0, y));
        for (int x = 0; x < width; x++) {
            unsigned noise = (unsigned)(x * 7919 + y * 104729) * 2654435761u;
            row[x] = MakePixel((x * 255 / (width - 1) + (int)(noise >> 29)) & 0xFF,
                               (y * 255 / (height - 1) + (int)((noise >> 20) & 7)) & 0xFF,
                               (((x / 7 + y / 5) & 0xFF) + (int)((noise >> 12) & 7)) & 0xFF);
        }
    }
    return p;
}

// A small photograph enlarged to width x height: soft seeded shapes with
// sensor noise at 1/8 of the size, scaled up with bicubic interpolation.
// Neighbouring bytes are often equal, as in an enlargement, yet nothing
// repeats as in a drawing.
inline PixelBuffer* BenchEnlargedPhoto(int width, int height)
{
    const int sw = std::max(2, width / 8), sh = std::max(2, height / 8);
    std::mt19937 random(20261215u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> grain(0.0f, 2.5f);
    struct Blob
    {
        float x, y, radius, colour[3];
    };
    std::vector<Blob> blobs(24);
    for (Blob& b : blobs)
        b = {unit(random) * sw, unit(random) * sh, (0.08f + 0.3f * unit(random)) * sw,
             {unit(random) * 200 - 100, unit(random) * 200 - 100, unit(random) * 200 - 100}};
    std::vector<float> small((size_t)sw * sh * 3);
    for (int y = 0; y < sh; y++)
        for (int x = 0; x < sw; x++)
            for (int c = 0; c < 3; c++) {
                float v = 60.0f + 60.0f * c * (float)y / (float)sh;
                for (const Blob& b : blobs) {
                    const float dx = (x - b.x) / b.radius, dy = (y - b.y) / b.radius;
                    v += b.colour[c] * std::exp(-(dx * dx + dy * dy));
                }
                small[((size_t)y * sw + x) * 3 + c] = v + grain(random);
            }
    // Catmull-Rom weights of the four source samples around t in [0, 1).
    auto weights = [](float t, float w[4]) {
        const float t2 = t * t, t3 = t2 * t;
        w[0] = 0.5f * (-t3 + 2 * t2 - t);
        w[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
        w[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
        w[3] = 0.5f * (t3 - t2);
    };
    PixelBuffer* p = FileLoader::CreateImage(width, height);
    for (int y = 0; y < height; y++) {
        const float sy = (y + 0.5f) * sh / height - 0.5f;
        const int y0 = (int)std::floor(sy);
        float wy[4];
        weights(sy - (float)y0, wy);
        Pixel* row = reinterpret_cast<Pixel*>(p->GetPixelAddress(0, y));
        for (int x = 0; x < width; x++) {
            const float sx = (x + 0.5f) * sw / width - 0.5f;
            const int x0 = (int)std::floor(sx);
            float wx[4];
            weights(sx - (float)x0, wx);
            int rgb[3];
            for (int c = 0; c < 3; c++) {
                float v = 0;
                for (int j = 0; j < 4; j++) {
                    const int yy = std::clamp(y0 - 1 + j, 0, sh - 1);
                    for (int i = 0; i < 4; i++) {
                        const int xx = std::clamp(x0 - 1 + i, 0, sw - 1);
                        v += wy[j] * wx[i] * small[((size_t)yy * sw + xx) * 3 + c];
                    }
                }
                rgb[c] = std::clamp((int)std::lround(v), 0, 255);
            }
            row[x] = MakePixel(rgb[0], rgb[1], rgb[2]);
        }
    }
    return p;
}

// A smooth gradient over the whole picture in all three channels.
inline PixelBuffer* BenchGradient(int width, int height)
{
    PixelBuffer* p = FileLoader::CreateImage(width, height);
    for (int y = 0; y < height; y++) {
        Pixel* row = reinterpret_cast<Pixel*>(p->GetPixelAddress(0, y));
        for (int x = 0; x < width; x++)
            row[x] = MakePixel(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                               255 - (x + y) * 255 / std::max(1, width + height - 2));
    }
    return p;
}

// A drawing: seeded discs, boxes and strokes in a few flat colours on
// white, their edges smoothed over about a pixel as a drawing program does.
inline PixelBuffer* BenchDrawing(int width, int height)
{
    static const Pixel palette[8] = {0x1F4E79, 0xC00000, 0xFFC000, 0x70AD47, 0x7030A0, 0x000000, 0xED7D31, 0x5B9BD5};
    std::mt19937 random(4242u);
    auto below = [&](int n) { return (int)(random() % (unsigned)n); };
    PixelBuffer* p = FileLoader::CreateImage(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            p->SetRaw(x, y, 0xFFFFFF);
    const int unit = std::max(4, std::min(width, height) / 30);
    // Coverage 0..1 of a pixel by a shape whose signed distance there is d.
    auto paint = [&](int x0, int y0, int x1, int y1, Pixel colour, auto distance) {
        for (int y = std::max(0, y0); y < std::min(height, y1); y++)
            for (int x = std::max(0, x0); x < std::min(width, x1); x++) {
                const float cover = std::clamp(0.5f - distance((float)x + 0.5f, (float)y + 0.5f), 0.0f, 1.0f);
                if (cover <= 0)
                    continue;
                const Pixel old = p->Get(x, y);
                int mixed[3];
                for (int c = 0; c < 3; c++) {
                    const int shift = 16 - 8 * c;
                    const float a = (float)(old >> shift & 0xFF), b = (float)(colour >> shift & 0xFF);
                    mixed[c] = (int)std::lround(a + (b - a) * cover);
                }
                p->SetRaw(x, y, MakePixel(mixed[0], mixed[1], mixed[2]));
            }
    };
    for (int k = 0; k < 60; k++) {
        const Pixel colour = palette[below(8)];
        const float cx = (float)below(width), cy = (float)below(height);
        const float r = (float)(unit / 2 + below(unit * 3));
        switch (k % 3) {
        case 0:
            paint((int)(cx - r - 2), (int)(cy - r - 2), (int)(cx + r + 2), (int)(cy + r + 2), colour,
                  [&](float x, float y) { return std::hypot(x - cx, y - cy) - r; });
            break;
        case 1:
            paint((int)(cx - r), (int)(cy - r / 2), (int)(cx + r), (int)(cy + r / 2), colour,
                  [](float, float) { return -1.0f; });
            break;
        default: {
            // A stroke of width unit / 6 towards a random end.
            const float ex = (float)below(width), ey = (float)below(height), half = (float)unit / 12 + 0.5f;
            const float dx = ex - cx, dy = ey - cy, length2 = std::max(1.0f, dx * dx + dy * dy);
            paint((int)(std::min(cx, ex) - half - 2), (int)(std::min(cy, ey) - half - 2),
                  (int)(std::max(cx, ex) + half + 2), (int)(std::max(cy, ey) + half + 2), colour,
                  [&](float x, float y) {
                      const float t = std::clamp(((x - cx) * dx + (y - cy) * dy) / length2, 0.0f, 1.0f);
                      return std::hypot(x - cx - t * dx, y - cy - t * dy) - half;
                  });
        }
        }
    }
    return p;
}

#endif
