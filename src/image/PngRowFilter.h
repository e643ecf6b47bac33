#ifndef TESSEL_PNGROWFILTER_H
#define TESSEL_PNGROWFILTER_H

#include <cstddef>

// The filter of a PNG row, chosen as libpng's own search chooses it: each of
// the five filters applied to the row, and the first of those whose bytes,
// taken as signed numbers, lie nearest to 0 in sum. The plain form goes byte
// by byte and filter by filter, and is kept as the reference of the fast one.
class PngRowFilter
{
public:
    // The n bytes of row, bpp bytes a pixel, over prev (the row above; zeros
    // above the first). out holds 5 * (n + 1) bytes: filter f writes its
    // byte f and its n filtered bytes at out + f * (n + 1). Returns the
    // chosen filter's n + 1 bytes.
    static const unsigned char* Choose(const unsigned char* row, const unsigned char* prev, size_t n, size_t bpp,
                                       unsigned char* out);
    static const unsigned char* ChoosePlain(const unsigned char* row, const unsigned char* prev, size_t n, size_t bpp,
                                            unsigned char* out);
};

#endif
