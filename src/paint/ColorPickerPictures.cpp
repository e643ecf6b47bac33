/*
 * Maps wheel pixels to hue and saturation. It paints the wheel at lightness 50 and the strip as
 * bands of rows, taking every colour from ColorCalculation::HLSToPixel.
 */
#include "ColorPickerPictures.h"

#include <algorithm>

#include "ColorCalculation.h"
#include "GeoCoordinate.h"
#include "Geometry.h"
#include "PixelBuffer.h"

namespace ColorPickerPictures {

void WheelPointToHueSaturation(int x, int y, int radius, int& hue, int& saturation)
{
    const GeoCoordinate centre{float(radius), float(radius)};
    const int distance = int(centre.DifferenceTo(float(x), float(y)));
    // Saturation grows linearly with distance from the centre and is capped at 100. With radius
    // 50, a distance of 25 gives 50, and a corner at distance 70 gives 140, capped to 100. A zero
    // radius gives 0 instead of dividing.
    saturation = radius > 0 ? std::min(distance * 100 / radius, 100) : 0;
    hue = int(Geometry::AngleRadianToDegree(centre.AngleTo(float(x), float(y))));
    // A negative angle is moved up by one full turn, so -90 becomes 270.
    if (hue < 0)
        hue += 360;
    if (hue > 359)
        hue -= 360;
}

void PaintHueWheel(PixelBuffer* image, int radius)
{
    // Every pixel of the n x n square is painted, including the corners outside the circle, which
    // get saturation 100.
    const int n = 2 * radius + 1;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int hue = 0;
            int saturation = 0;
            WheelPointToHueSaturation(x, y, radius, hue, saturation);
            image->SetRaw(x, y, ColorCalculation::HLSToPixel(hue, 50, saturation));
        }
    }
}

void PaintLightnessStrip(PixelBuffer* strip, int hue, int saturation)
{
    const int width = strip->GetWidth(), height = strip->GetHeight();
    for (int l = 0; l <= 100; ++l) {
        const Pixel color = ColorCalculation::HLSToPixel(hue, l, saturation);
        // Lightness l fills rows 2l and 2l + 1, so 202 rows show all of 0..100. A shorter strip
        // stops early, and a taller one leaves its lower rows unpainted.
        for (int row = 2 * l; row <= 2 * l + 1 && row < height; ++row)
            for (int x = 0; x < width; ++x)
                strip->SetRaw(x, row, color);
    }
}

} // namespace ColorPickerPictures
