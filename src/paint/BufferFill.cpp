#include "BufferFill.h"

#include "PixelBuffer.h"
#include "Utilities.h"

BufferFill::BufferFill()
    : m_p_Image(nullptr), m_p_MarkBuffer(nullptr), m_ui_FillValue(0), m_ui_ReplaceColor(0), m_i_StackCount(0),
      m_i_ImageHeight(0), m_i_ImageWidth(0), m_i_MinX(0), m_i_MinY(0), m_i_MaxX(0), m_i_MaxY(0),
      m_i_FilledCount(0), m_i_MaxStackCount(0), m_ui_ReferenceColor(0), m_i_ColorDistance(0),
      m_ui_ColorDistanceColor(0x808080), m_b_DistanceFromColor(false), m_p_Written(nullptr),
      m_ui_StoredValue(0), m_p_ImageRows(nullptr)
{
}

RectRegion BufferFill::GetChangedRegion() const
{
    RectRegion region;
    region.SetXYXY(m_i_MinX, m_i_MinY, m_i_MaxX, m_i_MaxY);
    return region;
}

inline bool BufferFill::HasToFill(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_i_ImageWidth || y >= m_i_ImageHeight)
        return false;
    // A pixel the written buffer protects would never take the fill value and
    // would be visited again and again: it is not fillable.
    if (m_p_Written->GetSafetyMaskActive() && m_p_Written->GetSafetyMask()
        && m_p_Written->GetSafetyMask()->Get(x, y) == 1)
        return false;
    Pixel pixel = m_p_ImageRows ? ((const Pixel*)m_p_ImageRows)[(size_t)y * m_i_ImageWidth + x]
                                : m_p_Image->Get(x, y);
    if (!m_p_MarkBuffer)
        return pixel == m_ui_ReplaceColor;
    if (m_p_MarkBuffer->Get(x, y) == m_ui_StoredValue)
        return false;
    if (m_i_ColorDistance > 0)
        return Utilities::PixelDistance(pixel, m_ui_ReferenceColor) < m_i_ColorDistance;
    return pixel == m_ui_ReplaceColor;
}

inline void BufferFill::FillPoint(int x, int y)
{
    m_p_Written->Set(x, y, m_ui_FillValue);
    m_i_FilledCount++;
    if (x < m_i_MinX)
        m_i_MinX = x;
    if (x > m_i_MaxX)
        m_i_MaxX = x;
    if (y < m_i_MinY)
        m_i_MinY = y;
    if (y > m_i_MaxY)
        m_i_MaxY = y;
}

void BufferFill::Push(int x, int y)
{
    if ((size_t)(2 * m_i_StackCount + 2) > m_i_Stack.size())
        m_i_Stack.resize(m_i_Stack.size() < 10000 ? 10000 : 2 * m_i_Stack.size());
    m_i_Stack[2 * m_i_StackCount] = x;
    m_i_Stack[2 * m_i_StackCount + 1] = y;
    m_i_StackCount++;
    if (m_i_StackCount > m_i_MaxStackCount)
        m_i_MaxStackCount = m_i_StackCount;
}

bool BufferFill::Pop(int& x, int& y)
{
    if (m_i_StackCount == 0)
        return false;
    m_i_StackCount--;
    x = m_i_Stack[2 * m_i_StackCount];
    y = m_i_Stack[2 * m_i_StackCount + 1];
    return true;
}

// The value a buffer of the given depth keeps when it is set to v.
static Pixel StoredValue(PixelBuffer* buffer, Pixel v)
{
    switch (buffer->GetDepth()) {
    case 1: return v != 0 ? 1 : 0;
    case 8: return v & 0xFF;
    default: return v;
    }
}

void BufferFill::StartFill(int x, int y)
{
    m_i_StackCount = 0;
    m_i_FilledCount = 0;
    m_i_MinX = m_i_MaxX = x;
    m_i_MinY = m_i_MaxY = y;
    if (!m_p_Image)
        return;
    m_i_ImageWidth = m_p_Image->GetWidth();
    m_i_ImageHeight = m_p_Image->GetHeight();
    m_p_Written = m_p_MarkBuffer ? m_p_MarkBuffer : m_p_Image;
    m_ui_StoredValue = StoredValue(m_p_Written, m_ui_FillValue);
    // Without a mark buffer a fill value that reads back as the colour to
    // replace would keep every filled pixel fillable.
    if (!m_p_MarkBuffer && m_ui_StoredValue == m_ui_ReplaceColor)
        return;
    // A mark buffer smaller than the image would keep its outside pixels
    // fillable for ever.
    if (m_p_MarkBuffer && (m_p_MarkBuffer->GetWidth() < m_i_ImageWidth
                           || m_p_MarkBuffer->GetHeight() < m_i_ImageHeight))
        return;
    m_p_ImageRows = m_p_Image->GetDepth() == 32 && m_i_ImageWidth > 0 ? m_p_Image->GetPixelAddress(0, 0) : nullptr;
    m_ui_ReferenceColor = m_b_DistanceFromColor ? m_ui_ColorDistanceColor : (Pixel)m_p_Image->Get(x, y);

    int cx = x, cy = y;
    do {
        if (!HasToFill(cx, cy))
            continue;
        FillPoint(cx, cy);
        bool aboveOpen = true, belowOpen = true;
        if (HasToFill(cx, cy - 1)) {
            Push(cx, cy - 1);
            aboveOpen = false;
        }
        if (HasToFill(cx, cy + 1)) {
            Push(cx, cy + 1);
            belowOpen = false;
        }
        bool aboveOpenRight = aboveOpen, belowOpenRight = belowOpen;
        // One seed for each run above and below the filled run.
        auto neighbours = [&](int px, bool& above, bool& below) {
            if (HasToFill(px, cy - 1)) {
                if (above) {
                    Push(px, cy - 1);
                    above = false;
                }
            } else
                above = true;
            if (HasToFill(px, cy + 1)) {
                if (below) {
                    Push(px, cy + 1);
                    below = false;
                }
            } else
                below = true;
        };
        for (int px = cx - 1; px >= 0 && HasToFill(px, cy); px--) {
            FillPoint(px, cy);
            neighbours(px, aboveOpen, belowOpen);
        }
        for (int px = cx + 1; px < m_i_ImageWidth && HasToFill(px, cy); px++) {
            FillPoint(px, cy);
            neighbours(px, aboveOpenRight, belowOpenRight);
        }
    } while (Pop(cx, cy));
    m_p_ImageRows = nullptr;
}
