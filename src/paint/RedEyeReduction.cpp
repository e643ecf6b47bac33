/*
 * Recolours reddish pixels inside the eye regions. MakeEyeMask paints the ellipse inscribed in
 * each box into a 1-bit mask of the image's size and records the rectangle the ellipses cover.
 * Reduce walks that rectangle and hands each masked pixel to CheckPoint, which darkens and
 * desaturates red ones. The mask is kept until the next run or destruction. Reduce does nothing
 * without an image and at least one region.
 */
#include "RedEyeReduction.h"

#include <algorithm>

#include "BufferPainter.h"
#include "ColorCalculation.h"
#include "PixelBuffer.h"

RedEyeReduction::RedEyeReduction() : m_p_Image(nullptr), m_p_EyeMask(nullptr), m_i_DarkeningFactor(0) {}

RedEyeReduction::~RedEyeReduction() { delete m_p_EyeMask; }

void RedEyeReduction::SetDarkeningFactor(int factor)
{
    // Pinning the factor to 0..MaxDarkeningFactor keeps the divisor f + 1 in CheckPoint at least
    // 1.
    m_i_DarkeningFactor = std::clamp(factor, 0, MaxDarkeningFactor);
}

bool RedEyeReduction::MakeEyeMask(RectRegion& drawn)
{
    drawn.SetEmpty();
    delete m_p_EyeMask;
    m_p_EyeMask = new PixelBuffer(m_p_Image, 1, false, false, false);
    if (!m_p_EyeMask->IsValid() || m_p_EyeMask->GetWidth() <= 0 || m_p_EyeMask->GetHeight() <= 0)
        return false;

    BufferPainter painter;
    painter.SetBorderColor(1);
    painter.SetInnerColor(1);
    painter.SetDrawInnerEnable(true);
    const long long width = m_p_EyeMask->GetWidth(), height = m_p_EyeMask->GetHeight();
    // left and top start past the image and right and bottom before it, so they form a valid
    // rectangle only once an ellipse is drawn.
    long long left = width, top = height, right = -1, bottom = -1;
    for (const RectRegion& box : m_EyeRegions) {
        // Wide sums: the box may come from a document with any numbers in it.
        long long sx = box.GetStartX(), sy = box.GetStartY();
        // This gives the centre and radii of the inscribed ellipse: box (10, 20)-(30, 26) gives
        // centre (20, 23) and radii (10, 3).
        long long cx = (sx + box.GetEndX()) / 2, cy = (sy + box.GetEndY()) / 2;
        long long rx = cx - sx, ry = cy - sy;
        // Boxes fewer than three pixels across, or reversed, get a zero or negative radius and are
        // skipped.
        if (rx <= 0 || ry <= 0)
            continue;
        // An ellipse beside the image paints nothing.
        if (cx + rx < 0 || cy + ry < 0 || cx - rx >= width || cy - ry >= height)
            continue;
        painter.DrawEllipse(m_p_EyeMask, (int)cx, (int)cy, (int)rx, (int)ry);
        // The covered rectangle is clipped to the image so Reduce can index the mask with it
        // directly.
        left = std::min(left, std::max(cx - rx, 0LL));
        top = std::min(top, std::max(cy - ry, 0LL));
        right = std::max(right, std::min(cx + rx, width - 1));
        bottom = std::max(bottom, std::min(cy + ry, height - 1));
    }
    if (right >= left && bottom >= top)
        drawn.SetXYXY((int)left, (int)top, (int)right, (int)bottom);
    return true;
}

void RedEyeReduction::Reduce(RectRegion& changed)
{
    changed.SetEmpty();
    if (!m_p_Image || m_EyeRegions.empty())
        return;
    // Only a colour image has hues to correct.
    if (!m_p_Image->IsValid() || m_p_Image->GetDepth() != 32)
        return;
    RectRegion drawn;
    // If no ellipse was drawn, there is nothing to correct.
    if (!MakeEyeMask(drawn) || drawn.IsEmpty())
        return;

    // Only the rectangle the ellipses covered can hold mask bits; it is walked
    // in the same row order as the whole image would be.
    const unsigned char* bits = m_p_EyeMask->GetData();
    const size_t width = (size_t)m_p_EyeMask->GetWidth();
    for (int y = drawn.GetStartY(); y <= drawn.GetEndY(); y++) {
        size_t row = (size_t)y * width;
        for (int x = drawn.GetStartX(); x <= drawn.GetEndX(); x++) {
            size_t i = row + (size_t)x;
            // The mask is read as bits packed eight to a byte in row order, lowest bit first.
            if (((bits[i >> 3] >> (i & 7)) & 1u) && CheckPoint(x, y) == 1)
                changed.AddPoint(x, y);
        }
    }
}

int RedEyeReduction::CheckPoint(int x, int y)
{
    if (!m_p_Image)
        return 0;
    Pixel pixel = m_p_Image->Get(x, y);
    int h, l, s;
    ColorCalculation::RGBToHLS(PixelRed(pixel), PixelGreen(pixel), PixelBlue(pixel), h, l, s);
    // Only pixels with hue below 30 or above 330 and saturation above 30 change.
    if ((h >= 30 && h <= 330) || s <= 30)
        return 0;
    const int f = m_i_DarkeningFactor;
    // For example, s 80, l 60 and f 3 give darkened (40 * 60) / 100 = 24 and lightness (24 * 3 +
    // 60) / 4 = 33, and saturation becomes 20.
    int darkened = ((120 - s) * l) / 100;
    int lightness = (darkened * f + l) / (f + 1);
    m_p_Image->Set(x, y, ColorCalculation::HLSToPixel(h, lightness, 20));
    return 1;
}
