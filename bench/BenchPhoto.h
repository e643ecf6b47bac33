#ifndef TESSEL_BENCHPHOTO_H
#define TESSEL_BENCHPHOTO_H

#include "FileLoader.h"
#include "PixelBuffer.h"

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

#endif
