/*
 * Pastes a motive into a destination. The setters only store buffers and settings, and
 * InsertObject reads whatever they last stored. It walks the part of the target region inside the
 * destination and samples the picture at the scaled nearest position. Pixels outside the motive
 * are skipped, and each remaining colour is written, mixed by transparency and by the border fade.
 */
#include "PixelBufferObject.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ColorCalculation.h"
#include "PixelBuffer.h"

PixelBufferObject::PixelBufferObject()
    : m_p_Destination(nullptr), m_p_Picture(nullptr), m_b_Transparency(false), m_i_TransparencyPercent(0),
      m_b_MergeBorder(false), m_i_BorderWidth(0)
{
}

PixelBufferObject::~PixelBufferObject() {}

void PixelBufferObject::SetDestinationBuffer(PixelBuffer* destination) { m_p_Destination = destination; }
void PixelBufferObject::SetPicture(PixelBuffer* picture) { m_p_Picture = picture; }
void PixelBufferObject::SetRegion(RectRegion region) { m_rr_Region = region; }

void PixelBufferObject::SetTransparency(bool on, int percent)
{
    m_b_Transparency = on;
    m_i_TransparencyPercent = percent;
}

void PixelBufferObject::SetMergeBorder(bool on, int width)
{
    m_b_MergeBorder = on;
    m_i_BorderWidth = width;
}

RectRegion PixelBufferObject::InsertObject()
{
    PixelBuffer* dest = m_p_Destination;
    PixelBuffer* picture = m_p_Picture;
    if (!picture || !dest || !dest->IsValid() || dest->GetDepth() != 32)
        return RectRegion();
    const RectRegion& region = m_rr_Region;
    int sw = picture->GetWidth(), sh = picture->GetHeight();
    int regionWidth = region.GetWidth(), regionHeight = region.GetHeight();
    // Without an active selection mask no pixel belongs to the motive.
    if (region.IsEmpty() || regionWidth <= 0 || regionHeight <= 0 || sw <= 0 || sh <= 0 ||
        !picture->GetSelectionMaskActive() || !picture->GetSelectionMask())
        return region;

    std::unique_ptr<PixelBuffer> distance;
    // The distance buffer is made only when merging, and the unique_ptr frees it on every return.
    if (m_b_MergeBorder)
        distance.reset(picture->CreateBorderDistanceBuffer());
    // A share above 100 would push channels out of range into their neighbours.
    int t = m_b_Transparency ? std::min(m_i_TransparencyPercent, 100) : 0;
    int b = m_i_BorderWidth;

    // These are source pixels per target pixel: a 50-wide picture in a 100-wide region gives fx
    // 0.5, so target column startX + 37 reads source column 18.
    float fx = (float)sw / (float)regionWidth;
    float fy = (float)sh / (float)regionHeight;
    int startX = region.GetStartX(), startY = region.GetStartY();
    // Positions outside the destination change nothing, so the walk covers only
    // the part inside; the counters follow from the distance to the region's start.
    int x0 = std::max(startX, 0), x1 = std::min(region.GetEndX(), dest->GetWidth() - 1);
    int y0 = std::max(startY, 0), y1 = std::min(region.GetEndY(), dest->GetHeight() - 1);
    // A region wholly outside the destination changes nothing, but it is still returned.
    if (x0 > x1 || y0 > y1)
        return region;

    // The clamp keeps float rounding from yielding a source index of sw or sh.
    auto scaled = [](long long counter, float factor, int size) {
        int s = (int)((float)counter * factor);
        return std::clamp(s, 0, size - 1);
    };
    // Source columns are worked out once, since every row uses the same ones.
    std::vector<int> sourceX((size_t)(x1 - x0 + 1));
    for (int x = x0; x <= x1; ++x)
        sourceX[(size_t)(x - x0)] = scaled((long long)x - startX, fx, sw);

    for (int y = y0; y <= y1; ++y) {
        int sy = scaled((long long)y - startY, fy, sh);
        for (int x = x0; x <= x1; ++x) {
            int sx = sourceX[(size_t)(x - x0)];
            // Pixels outside the motive leave the destination unchanged.
            if (!picture->IsSelected(sx, sy))
                continue;
            Pixel c = picture->Get(sx, sy);
            int d = distance ? (int)distance->Get(sx, sy) : 0;
            // Within b of the border the share p runs from 100 at distance 0 to 0 at distance b.
            // For example, with b 4, d 1 gives 75. The b > 0 test keeps the division sound.
            if (distance && b > 0 && d <= b) {
                int p = 100 - (d * 100) / b;
                // Transparency lifts the fade into t..100: with t 20, a share of 75 becomes (80 *
                // 75) / 100 + 20 = 80.
                if (t > 0)
                    p = ((100 - t) * p) / 100 + t;
                c = ColorCalculation::TransparentColor(dest->Get(x, y), c, p);
            } else if (t > 0) {
                c = ColorCalculation::TransparentColor(dest->Get(x, y), c, t);
            }
            dest->Set(x, y, c);
        }
    }
    return region;
}
