#ifndef TESSEL_COLORPICKERPICTURES_H
#define TESSEL_COLORPICKERPICTURES_H

class PixelBuffer;

// The two pictures a colour picker shows: the hue/saturation wheel and the
// lightness strip of one hue and saturation, painted into 32-bit images.
namespace ColorPickerPictures {

// Hue (0..359, counted from the right-hand side of the wheel) and saturation
// (0 at the centre, 100 from the rim on) of a point of the wheel of the given
// radius.
void WheelPointToHueSaturation(int x, int y, int radius, int& hue, int& saturation);

// Every pixel of an image of (2 radius + 1) pixels square takes the hue and
// saturation of its wheel point at lightness 50.
void PaintHueWheel(PixelBuffer* image, int radius);

// Two rows per lightness step from 0 at the top to 100, each row one colour,
// as far down as the strip reaches.
void PaintLightnessStrip(PixelBuffer* strip, int hue, int saturation);

} // namespace ColorPickerPictures

#endif
