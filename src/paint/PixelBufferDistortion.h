#ifndef TESSEL_PIXELBUFFERDISTORTION_H
#define TESSEL_PIXELBUFFERDISTORTION_H

#include "GeoLine.h"

class PixelBuffer;

// Keystone correction: two drawn lines that should be parallel meet, when
// extended, in a vanishing point. Every row (vertical correction) or column
// (horizontal correction) is stretched about that point so that all lines
// through it, the two drawn ones among them, become vertical or horizontal.
// Keeps only why its last call gave no result.
class PixelBufferDistortion
{
public:
    // Why the last call gave no result, so that the user can be told how to
    // draw the lines instead.
    enum class Refusal
    {
        None,
        NoImage,    // empty, or of a depth the correction does not handle
        NoCrossing, // parallel lines, or a line of no length: no vanishing point
        MeetLevel,  // they meet level with the image (within its height, or width)
        NoStretch,  // the image is too thin across the lines to stretch anything
        TooLarge,   // the result could not be held
    };

    PixelBufferDistortion();
    ~PixelBufferDistortion();

    // A new buffer, owned by the caller, with all three masks (inactive), or
    // null when no correction is possible: parallel or degenerate lines, lines
    // meeting level with the image, an empty image, or a result beyond the
    // size limits of PixelBuffer. The source is never changed.
    PixelBuffer* AdjustLinesToVertical(PixelBuffer* image, GeoLine line1, GeoLine line2);
    PixelBuffer* AdjustLinesToHorizontal(PixelBuffer* image, GeoLine line1, GeoLine line2);
    // Whether the last null result came from a corrected image too large to
    // be held (rather than from lines that allow no correction).
    bool WasTooLarge() const { return m_Refusal == Refusal::TooLarge; }
    Refusal GetRefusal() const { return m_Refusal; }

private:
    PixelBuffer* Adjust(PixelBuffer* image, GeoLine line1, GeoLine line2, bool vertical);

    Refusal m_Refusal = Refusal::None;
};

#endif
