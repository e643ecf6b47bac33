#ifndef TESSEL_PAINTTESTSUPPORT_H
#define TESSEL_PAINTTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "PainterRandom.h"
#include "Pixel.h"

class PixelBuffer;
class RectRegion;

// A 32-bit image of the given size filled with one colour.
PixelBuffer* MakeImage(int width, int height, Pixel fill);
std::unique_ptr<PixelBuffer> OwnedImage(int width, int height, Pixel fill);

// The image as text, one line per row: '.' for the background colour, the
// letter of the colour in the legend ("B" for legend[0], "I" for legend[1]...),
// '?' for anything else. Makes shapes readable in expectations.
std::string Picture(PixelBuffer* image, Pixel background, const std::vector<std::pair<char, Pixel>>& legend);

// The grey of the given level.
Pixel Grey(int level);

// A pixel that names its own position, so that a pixel of a result tells
// where it came from.
Pixel Tag(int x, int y);

// The region is not empty and spans the given corners, both included.
void ExpectRegion(const RectRegion& region, int x1, int y1, int x2, int y2);

// Number of pixels of the given value.
int CountValue(PixelBuffer* image, unsigned int value);

// A random source whose numbers the test decides: Random(n) gives the
// scripted int (limited to n - 1), Random(f) the scripted fraction of f.
class ScriptedRandom : public PainterRandom
{
public:
    int Random(int n) override;
    float Random(float limit) override;

    int m_i_Int = 0;
    float m_f_Fraction = 0.0f;
    int m_i_IntCalls = 0;
    int m_i_FloatCalls = 0;
};

#endif
