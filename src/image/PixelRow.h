#ifndef TESSEL_PIXELROW_H
#define TESSEL_PIXELROW_H

#include "Pixel.h"

// Conversions of whole rows between Pixel words and the byte layouts of the
// codec libraries; the readers and writers share them so that each format
// converts a row in one tight loop. The Plain forms convert pixel by pixel
// in the obvious way and are kept as the reference of the fast ones.
class PixelRow
{
public:
    // R, G, B bytes per pixel.
    static void ToRgb(const Pixel* in, unsigned char* out, int count);
    static void FromRgb(const unsigned char* in, Pixel* out, int count);
    // B, G, R bytes per pixel (BMP).
    static void FromBgr(const unsigned char* in, Pixel* out, int count);
    // One grey byte per pixel, R = G = B.
    static void FromGrey(const unsigned char* in, Pixel* out, int count);

    static void ToRgbPlain(const Pixel* in, unsigned char* out, int count);
    static void FromRgbPlain(const unsigned char* in, Pixel* out, int count);
};

#endif
