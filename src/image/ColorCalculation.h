#ifndef TESSEL_COLORCALCULATION_H
#define TESSEL_COLORCALCULATION_H

#include "Pixel.h"

// Colour conversions and blends shared by the painting engine, the image
// operations and the colour selection. HLS is hue 0..359 degrees, lightness
// and saturation 0..100 percent; every float-to-int step truncates.
class ColorCalculation
{
public:
    static void RGBToHLS(int r, int g, int b, int& hue, int& lightness, int& saturation);
    static void PixelToHLS(Pixel colour, int& hue, int& lightness, int& saturation);
    static void HLSToRGB(int hue, int lightness, int saturation, int& r, int& g, int& b);
    static Pixel HLSToPixel(int hue, int lightness, int saturation);

    // percent is the share of a (the old pixel), rounded half up.
    static Pixel TransparentColor(Pixel a, Pixel b, int percent);
    // Like TransparentColor, but a channel the blend would leave unchanged
    // steps once towards b now and then, so a weak airbrush still shows.
    static Pixel TransparentAirBrushColor(Pixel a, Pixel b, int percent);
    // factor is the share of b.
    static Pixel MixColor(Pixel a, Pixel b, float factor);
    static int ColorDifferenceRGB(Pixel a, Pixel b);
};

// One channel of the HLS-to-RGB conversion; hue in degrees, wrapped once.
double HueValue(double m1, double m2, double hue);

#endif
