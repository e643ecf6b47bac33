/*
 * Converts between 0..255 RGB channels and HLS (hue in degrees, lightness and saturation in
 * percent), and blends two pixels channel by channel. Each Pixel is split with PixelRed,
 * PixelGreen and PixelBlue and rebuilt with MakePixel. HLSToRGB gets each channel from HueValue,
 * at hue offsets of 120 and 240 degrees. The blends differ in how they round: integer half up,
 * half up with a random nudge, or float rounding clamped to 0..255.
 */
#include "ColorCalculation.h"

#include <algorithm>
#include <cmath>

#include "Utilities.h"

void ColorCalculation::RGBToHLS(int r, int g, int b, int& hue, int& lightness, int& saturation)
{
    double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    double max = std::max(R, std::max(G, B));
    double min = std::min(R, std::min(G, B));
    // Lightness is the mean of the largest and smallest channel in percent; for example, max 1.0
    // and min 0.0 give 50.
    double l = (max + min) * 50.0;
    double h = 0.0, s = 0.0;
    // A grey (max equals min) keeps hue and saturation at 0, which also avoids dividing by d = 0
    // below.
    if (!(std::fabs(min - max) < 0.0001)) {
        double d = max - min;
        if (max + min <= 1.0)
            s = d * 100 / (max + min);
        else
            s = d * 100 / (2.0 - max - min);
        double rc = (R - min) / d, gc = (G - min) / d, bc = (B - min) / d;
        // The largest channel's scaled value is 1. For r=255, g=0, b=128: rc=1, gc=0, bc≈0.502, so
        // h≈-0.502, then 5.498, then about 329.9 degrees, truncated to 329.
        if (rc >= 0.999)
            h = gc - bc;
        else if (gc >= 0.999)
            h = bc + 2.0 - rc;
        else
            h = rc + 4.0 - gc;
        if (h < 0)
            h += 6.0;
        h = h * 60.0;
        if (h >= 360.0)
            h -= 360.0;
    }
    hue = (int)h;
    lightness = (int)l;
    saturation = (int)s;
}

void ColorCalculation::PixelToHLS(Pixel colour, int& hue, int& lightness, int& saturation)
{
    RGBToHLS(PixelRed(colour), PixelGreen(colour), PixelBlue(colour), hue, lightness, saturation);
}

double HueValue(double m1, double m2, double hue)
{
    // Wraps only once. The hues HLSToRGB passes reach at most 359+240=599, which becomes 239.
    if (hue < 0)
        hue += 360;
    else if (hue > 360)
        hue -= 360;
    if (hue < 60)
        return m1 + (m2 - m1) * hue / 60;
    if (hue < 180)
        return m2;
    if (hue < 240)
        return m1 + (m2 - m1) * (240 - hue) / 60;
    return m1;
}

void ColorCalculation::HLSToRGB(int hue, int lightness, int saturation, int& r, int& g, int& b)
{
    double L = lightness / 100.0, S = saturation / 100.0;
    // m2 is the highest channel value and m1 the lowest, mirrored around L.
    double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    double m1 = 2 * L - m2;
    r = (int)(HueValue(m1, m2, hue + 120) * 255.0);
    g = (int)(HueValue(m1, m2, hue) * 255.0);
    b = (int)(HueValue(m1, m2, hue + 240) * 255.0);
}

Pixel ColorCalculation::HLSToPixel(int hue, int lightness, int saturation)
{
    int r, g, b;
    HLSToRGB(hue, lightness, saturation, r, g, b);
    return MakePixel(r, g, b);
}

static int TransparentChannel(int a, int b, int percent)
{
    // Example: a=200, b=100, percent=25 gives (5000+7500+50)/100 = 125.
    return (a * percent + b * (100 - percent) + 50) / 100;
}

Pixel ColorCalculation::TransparentColor(Pixel a, Pixel b, int percent)
{
    return MakePixel(TransparentChannel(PixelRed(a), PixelRed(b), percent),
                     TransparentChannel(PixelGreen(a), PixelGreen(b), percent),
                     TransparentChannel(PixelBlue(a), PixelBlue(b), percent));
}

static int AirBrushChannel(int a, int b, int percent)
{
    int c = (int)((a * percent + b * (100 - percent)) / 100.0 + 0.5);
    // A random number is drawn only when the blend left the channel at a although b differs. The
    // channel then steps one unit towards b when the draw exceeds percent.
    if (c == a && b != a && Utilities::Random(201) > percent)
        c += b > a ? 1 : -1;
    return c;
}

Pixel ColorCalculation::TransparentAirBrushColor(Pixel a, Pixel b, int percent)
{
    // Evaluated in this order on purpose: each channel may draw a random number.
    int r = AirBrushChannel(PixelRed(a), PixelRed(b), percent);
    int g = AirBrushChannel(PixelGreen(a), PixelGreen(b), percent);
    int bl = AirBrushChannel(PixelBlue(a), PixelBlue(b), percent);
    return MakePixel(r, g, bl);
}

static int MixChannel(int a, int b, float factor)
{
    // Adding 0.5 before truncation rounds half up; for example, a=0, b=255, factor 0.5 gives
    // 127.5+0.5, which becomes 128.
    float c = (float)a * (1.0f - factor) + (float)b * factor + 0.5f;
    // Rounded sums above 255 are cut to 255; the lower limit keeps a factor
    // outside 0..1 from spilling into the neighbouring channel.
    return (int)std::clamp(c, 0.0f, 255.0f);
}

Pixel ColorCalculation::MixColor(Pixel a, Pixel b, float factor)
{
    return MakePixel(MixChannel(PixelRed(a), PixelRed(b), factor), MixChannel(PixelGreen(a), PixelGreen(b), factor),
                     MixChannel(PixelBlue(a), PixelBlue(b), factor));
}

int ColorCalculation::ColorDifferenceRGB(Pixel a, Pixel b)
{
    return Utilities::PixelDistance(a, b);
}
