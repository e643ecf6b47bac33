#ifndef TESSEL_PANELIMAGES_H
#define TESSEL_PANELIMAGES_H

#include <string>

class PixelBuffer;

// A 32-bit image of the given size in which every pixel differs from its
// neighbours, so that a turn, mirror or shift by one shows; with all three
// masks.
PixelBuffer* NewPatternImage(int width, int height);
// "" when both images have the same size and pixels, else where they first differ.
std::string ImageDifference(PixelBuffer* actual, PixelBuffer* expected);

#endif
