#ifndef TESSEL_UTILITIES_H
#define TESSEL_UTILITIES_H

#include "Pixel.h"

// Small numeric helpers: distances, the median sort and the random source of
// the airbrush, speckle, smear and mosaic. The generator is the C library's
// random(), never seeded, so every run draws the same sequence.
class Utilities
{
public:
    static void swap(int& a, int& b);
    static void swap(float& a, float& b);
    static float Hypothenusis(int a, int b);
    // |dR| + |dG| + |dB|, 0..765: the colour tolerance measure.
    static int PixelDistance(Pixel a, Pixel b);
    // Sorts bytes[first..last] into descending order.
    static void QSortBytes(unsigned char* bytes, int first, int last);
    // 0..n-1; 0 when n <= 0.
    static int Random(int n);
    // 0..limit.
    static float Random(float limit);
};

#endif
