#ifndef TESSEL_MOTIVEGEOMETRY_H
#define TESSEL_MOTIVEGEOMETRY_H

#include <QString>

#include "PMemVector.h"
#include "PixelBuffer.h"
#include "PixelCoordinate.h"
#include "RectRegion.h"

// The sizes of motives, cut-out pictures floating above the image in a box
// of their own, and the cutting of them: what the motive panel shows and
// takes as typed, and the boxes documents may give them.
namespace MotiveGeometry {

// A motive's box may lie this far outside any image and be this large; a
// box that says more is not followed, so that no drawing or insertion walks
// giant boxes.
constexpr float MaxCoordinate = 2.0f * (float)PixelBuffer::MaxSide;
constexpr float MaxExtent = (float)PixelBuffer::MaxSide;

// The leading number of a typed text as atof reads it (leading blanks and a
// sign allowed, no number gives 0), but in the C locale whatever the user's.
float LeadingNumber(const QString& text);
// The side of the box a typed text asks for: a scale of the picture's side,
// or the side itself. False when the text gives nothing a box can take:
// no positive number, or a side below one pixel or beyond the largest.
bool TypedSide(const QString& text, int pictureSide, bool scale, float& side);
// Whether a box is finite, not empty, near the image and not too large.
bool IsReasonableBox(const RectRegion& box);

// The texts of the two size fields for a box over a picture: the scales
// "%7f" when scale is asked and the picture has pixels, else the box's
// sides in pixels.
struct SizeTexts
{
    QString x, y;
};
SizeTexts SizeFields(const RectRegion& box, int pictureWidth, int pictureHeight, bool scale);

// The part of the image inside the closed free-hand figure through the
// points, its border included, as a new picture with the box it was cut
// from; null when the points or the image give nothing.
PixelBuffer* CutFreeHand(PixelBuffer* image, PMemVector<PixelCoordinate>* points, RectRegion& box);

} // namespace MotiveGeometry

#endif
