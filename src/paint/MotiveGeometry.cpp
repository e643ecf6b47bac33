/*
 * Helpers for box and size input. Typed sizes are parsed into pixel sides, which can be fractions
 * of the picture side in scale mode. Boxes are checked against MaxCoordinate and MaxExtent, and a
 * box's size is formatted back into text. An image region outlined freehand is cut out through a
 * stencil.
 */
#include "MotiveGeometry.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

#include "BufferPainter.h"

namespace MotiveGeometry {

float LeadingNumber(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    // from_chars accepts neither leading whitespace nor a '+', so both are skipped here; text
    // after the number is ignored, and empty or non-numeric text gives 0.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    if (std::from_chars(p, end, value).ec != std::errc())
        return 0.0f;
    return (float)value;
}

bool TypedSide(const QString& text, int pictureSide, bool scale, float& side)
{
    const float v = LeadingNumber(text);
    // The negated comparison also rejects NaN.
    if (!(v > 0.0f) || !std::isfinite(v))
        return false;
    // In scale mode the text is a fraction, so 0.5 of an 800-pixel side gives 400.
    const float size = scale ? (float)pictureSide * v : v;
    // "inf", "1e30" and sizes below one pixel would make a box nothing can
    // draw or insert.
    if (!std::isfinite(size) || size < 1.0f || size > MaxExtent)
        return false;
    side = size;
    return true;
}

bool IsReasonableBox(const RectRegion& box)
{
    const float values[] = {box.GetStartXFloat(), box.GetStartYFloat(), box.GetEndXFloat(), box.GetEndYFloat()};
    for (float v : values)
        if (!std::isfinite(v) || std::fabs(v) > MaxCoordinate)
            return false;
    return !box.IsEmpty() && box.GetWidthFloat() <= MaxExtent && box.GetHeightFloat() <= MaxExtent;
}

SizeTexts SizeFields(const RectRegion& box, int pictureWidth, int pictureHeight, bool scale)
{
    const int w = box.GetWidth(), h = box.GetHeight();
    // A zero picture side falls back to whole pixels, avoiding division by zero; 200 of 800 prints
    // as "0.250000".
    if (scale && pictureWidth > 0 && pictureHeight > 0)
        return {QString::asprintf("%7f", (double)((float)w / (float)pictureWidth)),
                QString::asprintf("%7f", (double)((float)h / (float)pictureHeight))};
    return {QString::asprintf("%d", w), QString::asprintf("%d", h)};
}

PixelBuffer* CutFreeHand(PixelBuffer* image, PMemVector<PixelCoordinate>* points, RectRegion& box)
{
    if (!image || !image->IsValid() || !points || points->GetCount() == 0)
        return nullptr;
    PixelBuffer stencil(image, 1, false, false, false);
    if (!stencil.IsValid())
        return nullptr;
    // The outline is filled with 1 into the stencil, and only the pixels it marks are copied into
    // the new image, with box passed along by address.
    BufferPainter painter;
    painter.SetBorderColor(1);
    painter.SetInnerColor(1);
    painter.SetDrawInnerEnable(true);
    painter.DrawFreeFigure(&stencil, points, true);
    return image->CreateNewImageFromSelected(&box, &stencil);
}

} // namespace MotiveGeometry
