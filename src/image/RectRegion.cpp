/*
 * Keeps a rectangle in two parallel sets of fields, integer and float, and m_b_Float says which
 * set is live. Every setter writes either start and size or start and end. It then calls AdjustEnd
 * or AdjustWidthHeight to derive the other pair and to recompute m_b_Empty from the sizes, so the
 * six numbers of the live form agree. Getters answer in either form, truncating floats through
 * ToInt. The combining operations work in the region's current form, except that ClipAt turns an
 * integer region float against a float clip, and AddCoordinate makes an empty region float.
 */
#include "RectRegion.h"

#include <algorithm>
#include <utility>

#include "GeoCoordinate.h"
#include "PixelBuffer.h"

namespace {

// Truncation toward zero, held within +-(2^30 - 1): a box read from a
// document may hold any float, a plain cast of one beyond the range of int is
// undefined, and a width computed from two held ends still fits an int. Not a
// number reads 0.
int ToInt(float v)
{
    const int limit = (1 << 30) - 1;
    // NaN is the only value unequal to itself; without this test both comparisons below are false
    // for it and the cast would be reached.
    if (!(v == v))
        return 0;
    // (float)limit rounds to exactly 2^30, so anything from 2^30 up clamps: 3e9 reads 1073741823,
    // while -7.9 falls through to the cast and reads -7.
    if (v >= (float)limit)
        return limit;
    if (v <= (float)-limit)
        return -limit;
    return (int)v;
}

} // namespace

RectRegion::RectRegion()
    : m_i_StartX(0), m_i_StartY(0), m_i_Width(0), m_i_Height(0), m_i_EndX(0), m_i_EndY(0), m_f_StartX(0),
      m_f_StartY(0), m_f_Width(0), m_f_Height(0), m_f_EndX(0), m_f_EndY(0), m_b_Empty(true), m_b_Float(false)
{
}

RectRegion::RectRegion(int x, int y, int width, int height) : RectRegion()
{
    SetXYWH(x, y, width, height);
}

RectRegion::RectRegion(float x, float y, float width, float height) : RectRegion()
{
    SetXYWH(x, y, width, height);
}

RectRegion::RectRegion(PixelBuffer* buffer) : RectRegion()
{
    Set(buffer);
}

// Ends from start and size: start 10 with width 5 gives end 14, while width 0 gives end 9, before
// the start, and marks the region empty.
void RectRegion::AdjustEnd()
{
    if (m_b_Float) {
        m_f_EndX = m_f_StartX + m_f_Width - 1.0f;
        m_f_EndY = m_f_StartY + m_f_Height - 1.0f;
        m_b_Empty = m_f_Width <= 0 || m_f_Height <= 0;
    } else {
        m_i_EndX = m_i_StartX + m_i_Width - 1;
        m_i_EndY = m_i_StartY + m_i_Height - 1;
        m_b_Empty = m_i_Width <= 0 || m_i_Height <= 0;
    }
}

// The inverse of AdjustEnd: start 3 with end 3 gives width 1, a single pixel; an end before the
// start gives a size of 0 or less and an empty region.
void RectRegion::AdjustWidthHeight()
{
    if (m_b_Float) {
        m_f_Width = m_f_EndX - m_f_StartX + 1.0f;
        m_f_Height = m_f_EndY - m_f_StartY + 1.0f;
        m_b_Empty = m_f_Width <= 0 || m_f_Height <= 0;
    } else {
        m_i_Width = m_i_EndX - m_i_StartX + 1;
        m_i_Height = m_i_EndY - m_i_StartY + 1;
        m_b_Empty = m_i_Width <= 0 || m_i_Height <= 0;
    }
}

// Reading: float numbers are truncated toward zero when read as integers.

#define TESSEL_RECT_GETTERS(Name, Int, Flt)                                                                            \
    int RectRegion::Get##Name() const { return m_b_Empty ? 0 : m_b_Float ? ToInt(Flt) : Int; }                          \
    float RectRegion::Get##Name##Float() const { return m_b_Empty ? 0.0f : m_b_Float ? Flt : (float)Int; }

// In float form the integer getters truncate, so a start of 2.7 reads 2 and one of -2.7 reads -2.
TESSEL_RECT_GETTERS(StartX, m_i_StartX, m_f_StartX)
TESSEL_RECT_GETTERS(StartY, m_i_StartY, m_f_StartY)
TESSEL_RECT_GETTERS(EndX, m_i_EndX, m_f_EndX)
TESSEL_RECT_GETTERS(EndY, m_i_EndY, m_f_EndY)
TESSEL_RECT_GETTERS(Width, m_i_Width, m_f_Width)
TESSEL_RECT_GETTERS(Height, m_i_Height, m_f_Height)
#undef TESSEL_RECT_GETTERS

void RectRegion::GetXYXY(int& startX, int& startY, int& endX, int& endY) const
{
    startX = GetStartX();
    startY = GetStartY();
    endX = GetEndX();
    endY = GetEndY();
}

// Setting

void RectRegion::SetEmpty()
{
    // Only the live form is zeroed and the form is kept; the other form's numbers stay as they
    // were.
    if (m_b_Float)
        m_f_StartX = m_f_StartY = m_f_Width = m_f_Height = m_f_EndX = m_f_EndY = 0;
    else
        m_i_StartX = m_i_StartY = m_i_Width = m_i_Height = m_i_EndX = m_i_EndY = 0;
    m_b_Empty = true;
}

void RectRegion::SetXYWH(int x, int y, int width, int height)
{
    m_b_Float = false;
    m_i_StartX = x;
    m_i_StartY = y;
    m_i_Width = width;
    m_i_Height = height;
    AdjustEnd();
}

void RectRegion::SetXYWH(float x, float y, float width, float height)
{
    m_b_Float = true;
    m_f_StartX = x;
    m_f_StartY = y;
    m_f_Width = width;
    m_f_Height = height;
    AdjustEnd();
}

// Corners may come in any order: (5, 9, 2, 1) gives start (2, 1), end (5, 9), width 4 and height
// 9.
void RectRegion::SetXYXY(int x1, int y1, int x2, int y2)
{
    m_b_Float = false;
    m_i_StartX = std::min(x1, x2);
    m_i_EndX = std::max(x1, x2);
    m_i_StartY = std::min(y1, y2);
    m_i_EndY = std::max(y1, y2);
    AdjustWidthHeight();
}

void RectRegion::SetXYXY(float x1, float y1, float x2, float y2)
{
    m_b_Float = true;
    m_f_StartX = std::min(x1, x2);
    m_f_EndX = std::max(x1, x2);
    m_f_StartY = std::min(y1, y2);
    m_f_EndY = std::max(y1, y2);
    AdjustWidthHeight();
}

// One end of one axis changes; the ends are put back in order afterwards.
#define TESSEL_RECT_END_SETTER(Name, Field)                                                                \
    void RectRegion::Set##Name(int v)                                                                                  \
    {                                                                                                                  \
        if (m_b_Float)                                                                                                 \
            m_f_##Field = (float)v;                                                                                    \
        else                                                                                                           \
            m_i_##Field = v;                                                                                           \
        OrderEnds();                                                                                                   \
    }                                                                                                                  \
    void RectRegion::Set##Name(float v)                                                                                \
    {                                                                                                                  \
        if (m_b_Float)                                                                                                 \
            m_f_##Field = v;                                                                                           \
        else                                                                                                           \
            m_i_##Field = ToInt(v);                                                                                     \
        OrderEnds();                                                                                                   \
    }

// Each end setter keeps the form, truncating a float in integer form, and swaps ends that cross:
// start 0, end 9, then SetStartX(12) leaves start 9, end 12, width 4. After SetEmpty, SetEndX(4)
// gives x 0..4 and height 1, so the region is no longer empty.
TESSEL_RECT_END_SETTER(StartX, StartX)
TESSEL_RECT_END_SETTER(StartY, StartY)
TESSEL_RECT_END_SETTER(EndX, EndX)
TESSEL_RECT_END_SETTER(EndY, EndY)
#undef TESSEL_RECT_END_SETTER

void RectRegion::OrderEnds()
{
    if (m_b_Float) {
        if (m_f_StartX > m_f_EndX)
            std::swap(m_f_StartX, m_f_EndX);
        if (m_f_StartY > m_f_EndY)
            std::swap(m_f_StartY, m_f_EndY);
    } else {
        if (m_i_StartX > m_i_EndX)
            std::swap(m_i_StartX, m_i_EndX);
        if (m_i_StartY > m_i_EndY)
            std::swap(m_i_StartY, m_i_EndY);
    }
    AdjustWidthHeight();
}

// The caller passes the size for both forms and only the live one is stored; the start stays and
// the end follows: start 4 with SetWidth(2.9f) in integer form gives width 2, end 5.
void RectRegion::StoreSize(bool horizontal, int size, float sizeFloat)
{
    if (m_b_Float)
        (horizontal ? m_f_Width : m_f_Height) = sizeFloat;
    else
        (horizontal ? m_i_Width : m_i_Height) = size;
    AdjustEnd();
}

void RectRegion::SetWidth(int width)
{
    StoreSize(true, width, (float)width);
}

void RectRegion::SetWidth(float width)
{
    StoreSize(true, ToInt(width), width);
}

void RectRegion::SetHeight(int height)
{
    StoreSize(false, height, (float)height);
}

void RectRegion::SetHeight(float height)
{
    StoreSize(false, ToInt(height), height);
}

// The form is set before the null test so that SetEmpty zeroes the integer fields and a null
// buffer leaves an empty integer region.
void RectRegion::Set(PixelBuffer* buffer)
{
    m_b_Float = false;
    if (!buffer) {
        SetEmpty();
        return;
    }
    SetXYWH(0, 0, buffer->GetWidth(), buffer->GetHeight());
}

// All six numbers are copied and m_b_Empty is kept; values beyond 2^24 in magnitude may round.
void RectRegion::ConvertToFloat()
{
    m_f_StartX = (float)m_i_StartX;
    m_f_StartY = (float)m_i_StartY;
    m_f_Width = (float)m_i_Width;
    m_f_Height = (float)m_i_Height;
    m_f_EndX = (float)m_i_EndX;
    m_f_EndY = (float)m_i_EndY;
    m_b_Float = true;
}

void RectRegion::MoveOffset(int dx, int dy)
{
    // Moving both ends by the same amount leaves the sizes unchanged, so no Adjust call is needed.
    if (m_b_Empty)
        return;
    if (m_b_Float) {
        m_f_StartX += (float)dx;
        m_f_EndX += (float)dx;
        m_f_StartY += (float)dy;
        m_f_EndY += (float)dy;
    } else {
        m_i_StartX += dx;
        m_i_EndX += dx;
        m_i_StartY += dy;
        m_i_EndY += dy;
    }
}

// Combining

void RectRegion::ClipAt(const RectRegion& clip)
{
    // An empty region stays empty whatever the clip, and an empty clip empties it.
    if (m_b_Empty)
        return;
    if (clip.m_b_Empty) {
        SetEmpty();
        return;
    }
    // Against a float clip an integer region turns float, so the clip's fractions are not
    // truncated; a float region reads an integer clip exactly through its float getters.
    if (!m_b_Float && clip.m_b_Float)
        ConvertToFloat();
    if (m_b_Float) {
        // 0..9 against 10..20 is disjoint and empties the region, while 0..9 against 9..20 keeps
        // column 9, width 1.
        if (m_f_EndX < clip.GetStartXFloat() || m_f_StartX > clip.GetEndXFloat() ||
            m_f_EndY < clip.GetStartYFloat() || m_f_StartY > clip.GetEndYFloat()) {
            SetEmpty();
            return;
        }
        // The intersection: 0..9 clipped at 5..20 gives 5..9, width 5.
        m_f_StartX = std::max(m_f_StartX, clip.GetStartXFloat());
        m_f_EndX = std::min(m_f_EndX, clip.GetEndXFloat());
        m_f_StartY = std::max(m_f_StartY, clip.GetStartYFloat());
        m_f_EndY = std::min(m_f_EndY, clip.GetEndYFloat());
    } else {
        if (m_i_EndX < clip.GetStartX() || m_i_StartX > clip.GetEndX() || m_i_EndY < clip.GetStartY() ||
            m_i_StartY > clip.GetEndY()) {
            SetEmpty();
            return;
        }
        m_i_StartX = std::max(m_i_StartX, clip.GetStartX());
        m_i_EndX = std::min(m_i_EndX, clip.GetEndX());
        m_i_StartY = std::max(m_i_StartY, clip.GetStartY());
        m_i_EndY = std::min(m_i_EndY, clip.GetEndY());
    }
    AdjustWidthHeight();
}

// Negative amounts shrink, and shrinking past the other end empties the region: 0..9 with left and
// right of -6 gives 6..3, width -2. Emptiness is not checked first, so after SetEmpty, Extend(1,
// 1, 1, 1) gives -1..1 on both axes.
void RectRegion::Extend(int left, int top, int right, int bottom)
{
    if (m_b_Float) {
        m_f_StartX -= (float)left;
        m_f_StartY -= (float)top;
        m_f_EndX += (float)right;
        m_f_EndY += (float)bottom;
    } else {
        m_i_StartX -= left;
        m_i_StartY -= top;
        m_i_EndX += right;
        m_i_EndY += bottom;
    }
    AdjustWidthHeight();
}

void RectRegion::AddRegion(const RectRegion& other)
{
    // An empty region takes the other region wholesale, its form included.
    if (m_b_Empty) {
        *this = other;
        return;
    }
    if (other.m_b_Empty)
        return;
    // The bounding box in this region's form, with the other read through the matching getters;
    // 0..4 plus 10..12 gives 0..12, width 13, the gap included.
    if (m_b_Float) {
        m_f_StartX = std::min(m_f_StartX, other.GetStartXFloat());
        m_f_StartY = std::min(m_f_StartY, other.GetStartYFloat());
        m_f_EndX = std::max(m_f_EndX, other.GetEndXFloat());
        m_f_EndY = std::max(m_f_EndY, other.GetEndYFloat());
    } else {
        m_i_StartX = std::min(m_i_StartX, other.GetStartX());
        m_i_StartY = std::min(m_i_StartY, other.GetStartY());
        m_i_EndX = std::max(m_i_EndX, other.GetEndX());
        m_i_EndY = std::max(m_i_EndY, other.GetEndY());
    }
    AdjustWidthHeight();
}

namespace
{
// Moves start or end of one axis out to v; true when a number changed.
template <typename T> bool Widen(T& start, T& end, T v)
{
    // With start at or before end, v lies past at most one of them, so at most one number changes.
    if (v < start) {
        start = v;
        return true;
    }
    if (v > end) {
        end = v;
        return true;
    }
    return false;
}
} // namespace

void RectRegion::AddPoint(int x, int y)
{
    // An empty region becomes a 1 by 1 integer region at the point, whatever form it had.
    if (m_b_Empty) {
        SetXYWH(x, y, 1, 1);
        return;
    }
    bool changed;
    if (m_b_Float) {
        changed = Widen(m_f_StartX, m_f_EndX, (float)x);
        // The call comes before ||, so the y axis is always widened; with the operands swapped, a
        // change on x would skip it.
        changed = Widen(m_f_StartY, m_f_EndY, (float)y) || changed;
    } else {
        changed = Widen(m_i_StartX, m_i_EndX, x);
        changed = Widen(m_i_StartY, m_i_EndY, y) || changed;
    }
    if (changed)
        AdjustWidthHeight();
}

void RectRegion::AddCoordinate(GeoCoordinate* point)
{
    if (!point)
        return;
    float x = point->GetX(), y = point->GetY();
    if (m_b_Empty) {
        // Start and end are the point itself, not start + 1.0 - 1.0 rounded.
        m_b_Float = true;
        m_f_StartX = m_f_EndX = x;
        m_f_StartY = m_f_EndY = y;
        m_f_Width = m_f_Height = 1.0f;
        m_b_Empty = false;
        return;
    }
    // An integer region stays integer: the coordinate is truncated and added as a pixel.
    if (!m_b_Float) {
        AddPoint(ToInt(x), ToInt(y));
        return;
    }
    bool changed = Widen(m_f_StartX, m_f_EndX, x);
    changed = Widen(m_f_StartY, m_f_EndY, y) || changed;
    if (changed)
        AdjustWidthHeight();
}

bool RectRegion::PointInRegion(int x, int y) const
{
    // Float ends are truncated before the test: ends 0.5 and 3.7 accept x from 0 to 3.
    if (m_b_Float)
        return ToInt(m_f_StartX) <= x && x <= ToInt(m_f_EndX) && ToInt(m_f_StartY) <= y && y <= ToInt(m_f_EndY);
    return m_i_StartX <= x && x <= m_i_EndX && m_i_StartY <= y && y <= m_i_EndY;
}

bool RectRegion::PointInRegion(float x, float y) const
{
    if (m_b_Float)
        return m_f_StartX <= x && x <= m_f_EndX && m_f_StartY <= y && y <= m_f_EndY;
    // Truncation lets x = 4.9 pass against an end of 4, and -0.5 pass against a start of 0.
    return PointInRegion(ToInt(x), ToInt(y));
}

bool RectRegion::PointInRegion(GeoCoordinate point) const
{
    float x = point.GetX(), y = point.GetY();
    if (m_b_Float)
        return m_f_StartX <= x && x <= m_f_EndX && m_f_StartY <= y && y <= m_f_EndY;
    // Unlike the float overload, this test does not truncate the coordinate: x = 4.5 against
    // integer ends 0..4 fails, where PointInRegion(4.5f, y) passes.
    return (float)m_i_StartX <= x && x <= (float)m_i_EndX && (float)m_i_StartY <= y && y <= (float)m_i_EndY;
}

// The other region is read through the getters in this region's form, so an empty other is tested
// as the point (0, 0).
bool RectRegion::ContainsRegion(const RectRegion& other) const
{
    if (m_b_Float)
        return other.GetStartXFloat() >= m_f_StartX && other.GetEndXFloat() <= m_f_EndX &&
               other.GetStartYFloat() >= m_f_StartY && other.GetEndYFloat() <= m_f_EndY;
    return other.GetStartX() >= m_i_StartX && other.GetEndX() <= m_i_EndX && other.GetStartY() >= m_i_StartY &&
           other.GetEndY() <= m_i_EndY;
}

bool RectRegion::OverlapsRegion(const RectRegion& other) const
{
    // Closed intervals overlap on both axes; regions that share an edge overlap.
    if (m_b_Float)
        return m_f_StartX <= other.GetEndXFloat() && other.GetStartXFloat() <= m_f_EndX &&
               m_f_StartY <= other.GetEndYFloat() && other.GetStartYFloat() <= m_f_EndY;
    return m_i_StartX <= other.GetEndX() && other.GetStartX() <= m_i_EndX && m_i_StartY <= other.GetEndY() &&
           other.GetStartY() <= m_i_EndY;
}
