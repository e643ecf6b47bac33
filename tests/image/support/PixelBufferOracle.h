#ifndef TESSEL_TEST_PIXELBUFFERORACLE_H
#define TESSEL_TEST_PIXELBUFFERORACLE_H

// Plain per-pixel forms of PixelBuffer's transforms, written only with
// Get, Set and SetRaw, as the oracle for the row-walking implementations.

#include <string>

#include "PixelBuffer.h"

namespace Oracle
{
enum Masks { NoMasks = 0, Selection = 1, Safety = 2, Used1 = 4, Used32 = 8, Blank = 16 };

// A buffer of random pixels with the given random masks (with Blank: their
// depth-1 layers all 0, as a loaded image has them); all flags off.
PixelBuffer* RandomBuffer(int width, int height, int depth, int masks, unsigned seed);
// Empty string when both buffers hold the same pixels, masks (recursively) and flags.
std::string Difference(const PixelBuffer* expected, const PixelBuffer* actual);

PixelBuffer* QuarterTurned(const PixelBuffer* b, int angle);
PixelBuffer* Mirrored(const PixelBuffer* b, bool leftRight);
PixelBuffer* Rotated(const PixelBuffer* b, double angle);
PixelBuffer* Scaled(const PixelBuffer* b, int width, int height);
void ConvertColors(PixelBuffer* b, const unsigned char* red, const unsigned char* green, const unsigned char* blue);
PixelBuffer* Extended(const PixelBuffer* b, int left, int right, int top, int bottom, unsigned fill, bool allMasks);
PixelBuffer* FromRegion(const PixelBuffer* b, int x, int y, int width, int height);
} // namespace Oracle

#endif
