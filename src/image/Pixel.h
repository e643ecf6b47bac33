#ifndef TESSEL_PIXEL_H
#define TESSEL_PIXEL_H

// A colour word 0x00RRGGBB: red in bits 16-23, green 8-15, blue 0-7, top byte 0
// (the layout of Qt's QRgb). Documents store it as a decimal integer.
typedef unsigned int Pixel;

inline constexpr int PixelRed(Pixel p) { return (p >> 16) & 0xFF; }
inline constexpr int PixelGreen(Pixel p) { return (p >> 8) & 0xFF; }
inline constexpr int PixelBlue(Pixel p) { return p & 0xFF; }
inline constexpr Pixel MakePixel(int r, int g, int b)
{
    return ((Pixel)(r & 0xFF) << 16) | ((Pixel)(g & 0xFF) << 8) | (Pixel)(b & 0xFF);
}

#endif
