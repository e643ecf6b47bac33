/*
 * Paints shapes and brush stamps into a PixelBuffer and records the area touched in
 * m_ChangedRegion, or in a region passed in or returned. Most shapes come down to clipped
 * horizontal runs through DrawHorizontalLine, or to single pixels through DrawPixel. These apply
 * the brush's recolour, lightness, saturation or filter mode, then transparency. With one-time
 * drawing on, they also apply the touched flags in the target's used-pixel mask, which let each
 * pixel change once per figure. Mask mode points both current brushes at a black or white mask
 * brush.
 */
#include "BufferPainter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>

#include "BufferPainterEdges.h"
#include "ColorCalculation.h"
#include "CubicBezierSpline.h"
#include "GeoCoordinateList.h"
#include "PainterRandom.h"
#include "PixelBuffer.h"
#include "Utilities.h"

namespace {

typedef long long Int64;

// Shapes may reach far beyond the int range once offsets and widths are
// added; coordinates are computed in 64 bits and clamped where they are
// stored back into ints (regions, edge crossings).
int ClampInt(Int64 v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int)v;
}

// Region corners are held within +-2^30 so that a region's size still fits
// an int; the view clips every region to the image anyway.
const Int64 c_RegionLimit = (1 << 30) - 1;

int RegionCoordinate(Int64 v)
{
    return (int)std::clamp(v, -c_RegionLimit, c_RegionLimit);
}

int RegionCoordinate(int v)
{
    return RegionCoordinate((Int64)v);
}

float RegionCoordinate(float v)
{
    return std::clamp(v, -(float)c_RegionLimit, (float)c_RegionLimit);
}

// a + d * i / n with the division truncating toward zero, free of overflow.
Int64 StepValue(Int64 a, Int64 d, Int64 i, Int64 n)
{
    // Example: a = 0, d = -5, i = 1, n = 2 gives -5 / 2 = -2, not -3. The 128-bit product keeps d
    // * i exact for any 64-bit inputs.
    return a + (Int64)((__int128)d * i / n);
}

// Truncation toward zero of a float coordinate; values beyond what a raster
// can hold are pinned so that later arithmetic stays defined.
int TruncCoordinate(float v)
{
    // NaN is the only value unequal to itself, and it maps to 0.
    if (!(v == v))
        return 0;
    if (v > 1.0e9f)
        return 1000000000;
    if (v < -1.0e9f)
        return -1000000000;
    return (int)v;
}

float Hypotenuse(Int64 a, Int64 b)
{
    // Arguments that fit an int go to the shared helper; longer ones are measured in double.
    if (a >= INT_MIN && a <= INT_MAX && b >= INT_MIN && b <= INT_MAX)
        return Utilities::Hypothenusis((int)a, (int)b);
    return (float)std::sqrt((double)a * (double)a + (double)b * (double)b);
}

// The layer that holds the touched flags of a target's used-pixel mask, or
// null without one.
PixelBuffer* TouchedFlags(PixelBuffer* target)
{
    // A 1-bit used-pixel mask holds the flags itself. A deeper one, the 32-bit copy ApplyFilter
    // reads, keeps them in its own used-pixel mask when it has one.
    PixelBuffer* used = target->GetUsedPixelMask();
    if (!used || used->GetDepth() == 1)
        return used;
    PixelBuffer* inner = used->GetUsedPixelMask();
    return inner ? inner : used;
}

// Calls row(j) for every j in 1..last (ascending) for which row cy + j or
// row cy - j lies within 0..height-1; other j would paint nothing.
void ForEachVisibleRowPair(Int64 cy, Int64 last, int height, const std::function<void(Int64)>& row)
{
    // a0..a1 are the j with row cy + j on the target, and b0..b1 the j with row cy - j on it.
    // Example cy = 5, height = 10, last = 8: a = 1..4 and b = 1..5 overlap and merge into one pass
    // over 1..5. With cy = -100 and last = 200, a = 100..109 and b is empty, so 190 rows are never
    // visited.
    Int64 a0 = std::max<Int64>(1, -cy), a1 = std::min<Int64>(last, height - 1 - cy);
    Int64 b0 = std::max<Int64>(1, cy - (height - 1)), b1 = std::min<Int64>(last, cy);
    if (a0 > a1) {
        a0 = b0;
        a1 = b1;
    } else if (b0 <= b1 && (b0 <= a1 + 1 && a0 <= b1 + 1)) {
        a0 = std::min(a0, b0);
        a1 = std::max(a1, b1);
        b0 = 1;
        b1 = 0;
    } else if (b0 <= b1 && b0 < a0) {
        std::swap(a0, b0);
        std::swap(a1, b1);
    }
    for (Int64 j = a0; j <= a1; j++)
        row(j);
    // When a was empty it took b's bounds, and this test keeps that range from being walked twice.
    if (b0 <= b1 && !(b0 == a0 && b1 == a1))
        for (Int64 j = b0; j <= b1; j++)
            row(j);
}

} // namespace

BufferPainter::BufferPainter()
    : m_p_CurrentBorderBrush(&m_BorderBrush), m_p_CurrentInnerBrush(&m_InnerBrush), m_b_DrawInner(true),
      m_b_TransparencyEnable(false), m_i_TransparencyFactor(0), m_i_LineWidth(1), m_i_FilterWidth(1),
      m_b_FilterNearDistanceActive(false), m_i_FilterNearDistance(30), m_i_FilterAlgorithm(0),
      m_i_CopyOffsetX(0), m_i_CopyOffsetY(0), m_i_SpeckleSize(5), m_i_SpeckleDivisor(1000),
      m_i_SmearStrength(10), m_p_SmearBuffer(nullptr), m_ui_RecolorFrom(0), m_ui_RecolorTo(0),
      m_i_RecolorDistance(0), m_i_RecolorFromH(0), m_i_RecolorFromL(0), m_i_RecolorFromS(0), m_i_RecolorToH(0),
      m_i_RecolorToL(0), m_i_RecolorToS(0), m_b_OneTimeDraw(false), m_b_MaskMode(false),
      m_p_Random(PainterRandom::Default())
{
    m_BorderBrush.SetColor(0xFFAA88);
    m_InnerBrush.SetColor(0x55FF55);
    m_MaskBrushReduce.SetColor(0x000000);
    m_MaskBrushExtend.SetColor(0xFFFFFF);
    // Selects the normal brushes and caches the HLS form of the default recolour pair, so the
    // brush pointers and recolour state are set before the first draw.
    SetMaskMode(false, false);
    SetRecolorParameter(0x0000FF, 0xFFFF00, 1);
}

BufferPainter::~BufferPainter()
{
    delete m_p_SmearBuffer;
}

void BufferPainter::SetBrushShape(PixelBuffer* shape)
{
    // The border brush takes the given buffer and each mask brush a separate copy of it. The inner
    // brush's shape is not changed.
    m_BorderBrush.SetBrushShape(shape);
    m_MaskBrushReduce.SetBrushShape(shape ? new PixelBuffer(shape) : nullptr);
    m_MaskBrushExtend.SetBrushShape(shape ? new PixelBuffer(shape) : nullptr);
}

void BufferPainter::ResetBrushModes()
{
    // Only the border brush's modes are cleared; the inner brush keeps its own.
    m_BorderBrush.m_b_LightnessMode = false;
    m_BorderBrush.m_b_SaturationMode = false;
    m_BorderBrush.m_b_FilterMode = false;
    m_BorderBrush.m_b_RecolorMode = false;
}

void BufferPainter::SetRecolorParameter(Pixel from, Pixel to, int distance)
{
    m_ui_RecolorFrom = from;
    m_ui_RecolorTo = to;
    m_i_RecolorDistance = distance;
    ColorCalculation::PixelToHLS(from, m_i_RecolorFromH, m_i_RecolorFromL, m_i_RecolorFromS);
    ColorCalculation::PixelToHLS(to, m_i_RecolorToH, m_i_RecolorToL, m_i_RecolorToS);
}

void BufferPainter::SetMaskMode(bool mask, bool extend)
{
    // Both current pointers go to one mask brush, black for reducing and white for extending, so
    // outline and inner areas paint the mask alike.
    if (mask) {
        PainterBrush* brush = extend ? &m_MaskBrushExtend : &m_MaskBrushReduce;
        m_p_CurrentBorderBrush = brush;
        m_p_CurrentInnerBrush = brush;
    } else {
        m_p_CurrentBorderBrush = &m_BorderBrush;
        m_p_CurrentInnerBrush = &m_InnerBrush;
    }
    m_b_MaskMode = mask;
}

void BufferPainter::SetSpeckleParameter(int size, int divisor)
{
    m_i_SpeckleSize = size;
    // The divisor is the bound for a random draw and is held at 1 or more; the size is stored as
    // given.
    m_i_SpeckleDivisor = divisor < 1 ? 1 : divisor;
}

void BufferPainter::SetSmearParameter(int strength)
{
    m_i_SmearStrength = strength;
}

void BufferPainter::SetRandomSource(PainterRandom* source)
{
    m_p_Random = source ? source : PainterRandom::Default();
}

// ---------------------------------------------------------------------------
// Pixel pipeline

void BufferPainter::DrawPixel(PixelBuffer* target, PainterBrush* brush, int x, int y)
{
    // Nothing is ever written outside the target, whatever the brush.
    if (x < 0 || y < 0 || x >= target->GetWidth() || y >= target->GetHeight())
        return;
    // Order of the pipeline: clip, then recolour, lightness or saturation, filter, and last the
    // brush's own pixel with transparency. One-time drawing adds the touched flags to every
    // branch.
    PixelBuffer* flags = m_b_OneTimeDraw ? TouchedFlags(target) : nullptr;

    if (brush->m_b_RecolorMode) {
        // In recolour mode a flag is set only when the colour really changed, so a pixel the
        // recolour leaves alone stays open to a later pass of the same figure.
        if (flags && flags->Get(x, y))
            return;
        Pixel old = target->Get(x, y);
        Pixel recolored = CalculateRecolor(old);
        if (recolored != old) {
            target->Set(x, y, recolored);
            if (flags)
                flags->Set(x, y, 1);
        }
        return;
    }

    // For every other mode, the flag is taken before the effect runs, even when the brush then
    // yields no valid pixel.
    if (flags) {
        if (flags->Get(x, y))
            return;
        flags->Set(x, y, 1);
    }

    if (brush->m_b_LightnessMode || brush->m_b_SaturationMode) {
        Pixel old = target->Get(x, y);
        int h, l, s;
        ColorCalculation::RGBToHLS(PixelRed(old), PixelGreen(old), PixelBlue(old), h, l, s);
        int& v = brush->m_b_LightnessMode ? l : s;
        // Lightness wins when both modes are on. The factor is added in 64 bits, so even a huge
        // factor clamps to 0..100 instead of overflowing.
        v = (int)std::clamp<Int64>((Int64)v + brush->m_i_LightnessFactor, 0, 100);
        int r, g, b;
        ColorCalculation::HLSToRGB(h, l, s, r, g, b);
        target->Set(x, y, MakePixel(r, g, b));
        return;
    }
    if (brush->m_b_FilterMode) {
        ApplyFilter(target, x, y);
        return;
    }

    bool valid;
    Pixel value = brush->GetBrushPixel(x, y, valid);
    if (!valid)
        return;
    // A factor of 0 or less writes the brush value unchanged; a positive one blends it with the
    // old pixel.
    if (m_b_TransparencyEnable && m_i_TransparencyFactor > 0)
        value = ColorCalculation::TransparentColor(target->Get(x, y), value, m_i_TransparencyFactor);
    target->Set(x, y, value);
}

void BufferPainter::DrawPixel(PixelBuffer* target, Pixel value, int x, int y)
{
    // Uses the same clipping, touched flags and transparency as the brush version, without any
    // brush mode; DrawCopyBrush sends copied pixels through here.
    if (x < 0 || y < 0 || x >= target->GetWidth() || y >= target->GetHeight())
        return;
    if (m_b_OneTimeDraw) {
        PixelBuffer* flags = TouchedFlags(target);
        if (flags) {
            if (flags->Get(x, y))
                return;
            flags->Set(x, y, 1);
        }
    }
    if (m_b_TransparencyEnable && m_i_TransparencyFactor > 0)
        value = ColorCalculation::TransparentColor(target->Get(x, y), value, m_i_TransparencyFactor);
    target->Set(x, y, value);
}

Pixel BufferPainter::CalculateRecolor(Pixel pixel) const
{
    int h, l, s;
    ColorCalculation::PixelToHLS(pixel, h, l, s);
    // Hue distance is measured on the colour circle: h = 350 against a from-hue of 10 gives 340,
    // folded to 20.
    int d = std::abs(h - m_i_RecolorFromH);
    if (d > 180)
        d = 360 - d;
    if (d > m_i_RecolorDistance)
        return pixel;
    // The hue moves by the same offset as from-hue to to-hue, wrapped once by 360.
    int nh = h - m_i_RecolorFromH + m_i_RecolorToH;
    if (nh >= 360)
        nh -= 360;
    else if (nh < 0)
        nh += 360;
    // Lightness and saturation keep their relative distance from the source. Example: l = 60 with
    // from 40 and to 50 gives (20 * 100 / 40 + 100) * 50 / 100 = 75. A source value of 0 gives the
    // target value itself.
    auto scale = [](int v, int from, int to) {
        int r = from > 0 ? ((v - from) * 100 / from + 100) * to / 100 : 100 * to / 100;
        return std::clamp(r, 0, 100);
    };
    return ColorCalculation::HLSToPixel(nh, scale(l, m_i_RecolorFromL, m_i_RecolorToL),
                                        scale(s, m_i_RecolorFromS, m_i_RecolorToS));
}

void BufferPainter::ApplyFilter(PixelBuffer* target, int x, int y)
{
    // The neighbourhood comes from the copy of the image kept in a 32-bit
    // used-pixel mask; a 1-bit mask holds no colours to filter.
    PixelBuffer* source = target->GetUsedPixelMask();
    if (!source || source->GetDepth() != 32)
        return;
    // The half width is stored unchecked: the window is clipped in 64 bits.
    Int64 w = m_i_FilterWidth;
    int sw = source->GetWidth(), sh = source->GetHeight();
    // Example: a half width of 1 at (0, 0) clips the 3 x 3 window to columns and rows 0..1.
    Int64 top = std::max<Int64>(0, y - w), bottom = std::min<Int64>(sh - 1, y + w);
    Int64 left = std::max<Int64>(0, x - w), right = std::min<Int64>(sw - 1, x + w);
    if (top > bottom || left > right)
        return;
    int y0 = (int)top, y1 = (int)bottom, x0 = (int)left, x1 = (int)right;
    Pixel c = source->Get(x, y);
    bool nearRule = m_b_FilterNearDistanceActive;
    int algorithm = m_i_FilterAlgorithm;
    // Algorithm 0 is the mean, 1 the median, and 2 the sharpened value 2c - mean; any other number
    // leaves the pixel alone.
    if (algorithm < 0 || algorithm > 2)
        return;

    Int64 n = 0;
    Int64 sum[3] = {0, 0, 0};
    size_t window = (size_t)(y1 - y0 + 1) * (size_t)(x1 - x0 + 1);
    // The median buffers grow to the largest window seen and are reused by later calls.
    if (algorithm == 1)
        for (auto& m : m_Median)
            if (m.size() < window)
                m.resize(window);
    for (int yy = y0; yy <= y1; yy++) {
        for (int xx = x0; xx <= x1; xx++) {
            Pixel p = source->Get(xx, yy);
            // With the near rule, only neighbours within m_i_FilterNearDistance of the centre
            // colour are counted, so colours beyond that distance do not enter the result.
            if (nearRule && Utilities::PixelDistance(p, c) > m_i_FilterNearDistance)
                continue;
            if (algorithm == 1) {
                m_Median[0][n] = (unsigned char)PixelRed(p);
                m_Median[1][n] = (unsigned char)PixelGreen(p);
                m_Median[2][n] = (unsigned char)PixelBlue(p);
            } else {
                sum[0] += PixelRed(p);
                sum[1] += PixelGreen(p);
                sum[2] += PixelBlue(p);
            }
            n++;
        }
    }
    int out[3];
    if (algorithm == 0) {
        if (n < 1)
            return;
        for (int k = 0; k < 3; k++)
            out[k] = (int)std::min<Int64>(sum[k] / n, 255);
    } else if (algorithm == 2) {
        if (n < 1)
            return;
        int cc[3] = {PixelRed(c), PixelGreen(c), PixelBlue(c)};
        // Example: a centre channel of 100 with a mean of 80 gives (2 * 100 * n - 80 * n) / n =
        // 120, clamped to 0..255.
        for (int k = 0; k < 3; k++)
            out[k] = (int)std::clamp<Int64>((2 * cc[k] * n - sum[k]) / n, 0, 255);
    } else {
        // The median needs at least three counted pixels, while the mean and sharpen need one;
        // otherwise the pixel is left as it was.
        if (n < 3)
            return;
        // The entry at n / 2 of the descending order, found without a full sort.
        for (int k = 0; k < 3; k++) {
            unsigned char* v = m_Median[k].data();
            std::nth_element(v, v + n / 2, v + n, std::greater<unsigned char>());
            out[k] = v[n / 2];
        }
    }
    target->Set(x, y, MakePixel(out[0], out[1], out[2]));
}

// ---------------------------------------------------------------------------
// Shapes

void BufferPainter::DrawHorizontalLine(PixelBuffer* target, PainterBrush* brush, Int64 xa, Int64 xb, Int64 y)
{
    // Both ends are inclusive and may come in either order. The 64-bit ends let callers pass
    // far-off coordinates, which are clipped before being narrowed to int.
    if (xa > xb)
        std::swap(xa, xb);
    // Pixels outside the target are never written, so the run is clipped first.
    if (y < 0 || y >= target->GetHeight())
        return;
    xa = std::max<Int64>(xa, 0);
    xb = std::min<Int64>(xb, (Int64)target->GetWidth() - 1);
    if (xa > xb)
        return;
    int row = (int)y;
    // The fast path needs a brush that reports plain colour, a 32-bit target and no active safety
    // mask. It keeps DrawPixel's touched flags and transparency but writes the brush colour
    // straight into the row's memory.
    if (brush->IsPlainColor() && target->GetDepth() == 32
        && !(target->GetSafetyMaskActive() && target->GetSafetyMask())) {
        // The common case without effects or protection: write the row directly.
        Pixel* pixels = (Pixel*)target->GetPixelAddress(0, row);
        PixelBuffer* flags = m_b_OneTimeDraw ? TouchedFlags(target) : nullptr;
        Pixel color = brush->m_ui_Color;
        bool transparent = m_b_TransparencyEnable && m_i_TransparencyFactor > 0;
        for (int x = (int)xa; x <= (int)xb; x++) {
            if (flags) {
                if (flags->Get(x, row))
                    continue;
                flags->Set(x, row, 1);
            }
            pixels[x] = transparent ? ColorCalculation::TransparentColor(pixels[x], color, m_i_TransparencyFactor)
                                    : color;
        }
        return;
    }
    for (int x = (int)xa; x <= (int)xb; x++)
        DrawPixel(target, brush, x, row);
}

void BufferPainter::DrawPoint(PixelBuffer* target, int x, int y)
{
    DrawPixel(target, m_p_CurrentBorderBrush, x, y);
    m_ChangedRegion.SetXYWH(RegionCoordinate(x), RegionCoordinate(y), 1, 1);
}

void BufferPainter::DrawLine(PixelBuffer* target, int x1, int y1, int x2, int y2)
{
    BaseDrawLine(target, m_p_CurrentBorderBrush, x1, y1, x2, y2, m_i_LineWidth, m_ChangedRegion);
}

namespace {

// Range of steps i in [lo, hi] for which a + d * i / n lies within vmin..vmax;
// the value is monotone in i, so the steps form one interval. False when none.
bool ClipSteps(Int64 a, Int64 d, Int64 n, Int64 vmin, Int64 vmax, Int64& lo, Int64& hi)
{
    // lo and hi give the step interval to search and receive the result, so a second call narrows
    // the first. Example a = -5, d = 10, n = 10 (value -5 + i) with range 0..3: first = 5, last =
    // 8.
    auto value = [&](Int64 i) { return StepValue(a, d, i, n); };
    auto inRange = [&](Int64 i) { Int64 v = value(i); return v >= vmin && v <= vmax; };
    // First step not before the range and last step not after it.
    auto before = [&](Int64 i) { return d >= 0 ? value(i) < vmin : value(i) > vmax; };
    auto after = [&](Int64 i) { return d >= 0 ? value(i) > vmax : value(i) < vmin; };
    Int64 l = lo, h = hi;
    while (l < h) {
        Int64 m = l + (h - l) / 2;
        if (before(m))
            l = m + 1;
        else
            h = m;
    }
    Int64 first = l;
    l = first;
    h = hi;
    while (l < h) {
        Int64 m = l + (h - l + 1) / 2;
        if (after(m))
            h = m - 1;
        else
            l = m;
    }
    Int64 last = l;
    // When the line never enters the range, first and last land outside it; checking both ends
    // catches that case.
    if (first > last || !inRange(first) || !inRange(last))
        return false;
    lo = first;
    hi = last;
    return true;
}

// One of the two outline walkers of a wide line: x moves by one step (dir)
// whenever its error runs out. The per-row rules are applied k rows at a
// time in closed form, so far-away rows cost nothing.
struct Walker
{
    Int64 x;
    __int128 e;

    // e -= k * dec; then while e < 0 (or <= 0 with strict) x += dir, e += inc;
    // then x is held at the bound (floor for dir < 0, ceiling for dir > 0).
    void Advance(Int64 k, Int64 dec, Int64 inc, int dir, bool strict, Int64 bound)
    {
        if (k <= 0)
            return;
        // Example: e = 3, dec = 5, inc = 4 over k = 2 rows gives e = -7, and ceil(7 / 4) = 2 steps
        // bring e to 1 and move x by 2 * dir. With strict, an e landing exactly on 0 takes one
        // step more.
        e -= (__int128)k * dec;
        if (e < 0 || (strict && e == 0)) {
            __int128 need = -e;
            __int128 m = strict ? need / inc + 1 : (need + inc - 1) / inc;
            e += m * inc;
            Int64 steps = m > (__int128)INT64_MAX / 4 ? INT64_MAX / 4 : (Int64)m;
            x += dir * steps;
        }
        x = dir < 0 ? std::max(x, bound) : std::min(x, bound);
    }
};

} // namespace

void BufferPainter::BaseDrawLine(PixelBuffer* target, PainterBrush* brush, int x1, int y1, int x2, int y2,
                                 int width, RectRegion& region)
{
    Int64 X1 = x1, Y1 = y1, X2 = x2, Y2 = y2, w = width;
    Int64 dx = X2 - X1, dy = Y2 - Y1;
    Int64 H = target->GetHeight(), W = target->GetWidth();

    // There are three cases: axis-parallel lines become bands of rows, one-pixel oblique lines
    // become clipped steps, and wide oblique lines become a turned rectangle scanned row by row.
    if (dx == 0 || dy == 0) {
        // A straight line: a band of w pixels across, centred by w / 2.
        bool vertical = dx == 0;
        Int64 from = vertical ? Y1 : X1, to = vertical ? Y2 : X2;
        if (from > to)
            std::swap(from, to);
        Int64 a = vertical ? X1 : Y1, b = a;
        // Example X1 = 10, w = 4: the band covers 8..11, one pixel more before the centre than
        // after it.
        if (w != 1) {
            a -= w / 2;
            b = a + w - 1;
        }
        if (vertical) {
            for (Int64 y = std::max<Int64>(from, 0); y <= std::min(to, H - 1); y++)
                DrawHorizontalLine(target, brush, a, b, y);
            region.SetXYXY(RegionCoordinate(a), RegionCoordinate(from), RegionCoordinate(b), RegionCoordinate(to));
        } else {
            for (Int64 y = std::max<Int64>(a, 0); y <= std::min(b, H - 1); y++)
                DrawHorizontalLine(target, brush, from, to, y);
            region.SetXYXY(RegionCoordinate(from), RegionCoordinate(a), RegionCoordinate(to), RegionCoordinate(b));
        }
        return;
    }
    if (w == 1) {
        // The thin line takes n = max(|dx|, |dy|) steps, one pixel each. Only the steps inside the
        // target in both x and y are visited, so a huge line costs just its visible part.
        Int64 n = std::max(std::abs(dx), std::abs(dy));
        Int64 lo = 0, hi = n;
        if (ClipSteps(X1, dx, n, 0, W - 1, lo, hi) && ClipSteps(Y1, dy, n, 0, H - 1, lo, hi))
            for (Int64 i = lo; i <= hi; i++)
                DrawPixel(target, brush, (int)StepValue(X1, dx, i, n), (int)StepValue(Y1, dy, i, n));
        region.SetXYXY(RegionCoordinate(x1), RegionCoordinate(y1), RegionCoordinate(x2), RegionCoordinate(y2));
        return;
    }

    // A wide oblique line is a filled rectangle turned along the line.
    if (X1 > X2) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
        dx = -dx;
        dy = -dy;
    }
    float L = Hypotenuse(dx, dy);
    float h = (float)w * 0.5f;
    // ia and ib are the rounded x and y offsets from the centre line to each long side, half the
    // width along the line's normal. For a 45-degree line of width 4, both are round(2 * 0.707) =
    // 1.
    Int64 ia = (Int64)(h * (float)std::abs(dy) / L + 0.5f);
    Int64 ib = (Int64)(h * (float)dx / L + 0.5f);
    Int64 Tx, Ty, Lx, Ly, Rx, Ry, Bx, By, P, Q;
    // T, L, R and B are the top, left, right and bottom corners of the rectangle. Both walkers
    // start at T: the left one heads to L and then B, the right one to R and then B. P and Q hold
    // the slope terms for the current orientation.
    if (Y2 > Y1) {
        Tx = X1 + ia, Ty = Y1 - ib;
        Lx = X1 - ia, Ly = Y1 + ib;
        Rx = X2 + ia, Ry = Y2 - ib;
        Bx = X2 - ia, By = Y2 + ib;
        P = dx, Q = dy;
    } else {
        Lx = X1 - ia, Ly = Y1 - ib;
        Bx = X1 + ia, By = Y1 + ib;
        Tx = X2 - ia, Ty = Y2 - ib;
        Rx = X2 + ia, Ry = Y2 + ib;
        P = -dy, Q = dx;
    }
    Walker left{Tx, (__int128)(P / 2 - Q / 2)};
    Walker right{Tx, (__int128)(Q / 2 - P / 2)};
    // With no rows consumed (dec 0), these move the walkers only while their starting error is
    // negative, and hold them within their corners.
    left.Advance(1, 0, P, -1, false, Lx);
    right.Advance(1, 0, Q, +1, false, Rx);

    // The walkers' steps after rows from..from+k-1, split at the rows where
    // each changes its rule.
    auto advance = [&](Int64 from, Int64 k) {
        // Each walker switches rule at its corner row (Ly or Ry), where it is reset to the corner
        // with a fresh error. This lets one call cover many rows at once.
        Int64 to = from + k; // exclusive
        left.Advance(std::min(to, Ly) - from, Q, P, -1, false, Lx);
        if (Ly >= from && Ly < to) {
            left.x = Lx;
            left.e = Q / 2;
        }
        left.Advance(to - std::max(from, Ly + 1), P, Q, +1, true, Bx);
        right.Advance(std::min(to, Ry) - from, P, Q, +1, false, Rx);
        if (Ry >= from && Ry < to) {
            right.x = Rx;
            right.e = P / 2;
        }
        right.Advance(to - std::max(from, Ry + 1), Q, P, -1, false, Bx);
    };
    Int64 first = std::max<Int64>(Ty, 0), last = std::min(By, H - 1);
    // Rows above the target are skipped in one closed-form advance rather than row by row.
    if (first > Ty)
        advance(Ty, first - Ty);
    for (Int64 y = first; y <= last; y++) {
        DrawHorizontalLine(target, brush, left.x, right.x, y);
        advance(y, 1);
    }
    region.SetXYXY(RegionCoordinate(Lx), RegionCoordinate(Ty), RegionCoordinate(Rx), RegionCoordinate(By));
}

void BufferPainter::DrawRectangle(PixelBuffer* target, int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    Int64 X1 = x1, Y1 = y1, X2 = x2, Y2 = y2, w = m_i_LineWidth;
    Int64 W = X2 - X1 + 1, H = Y2 - Y1 + 1;
    // Border bands need room: when 2w reaches the width or the height, every row is drawn in full
    // with the border brush.
    bool banded = 2 * w < W && 2 * w < H;
    // A run from a to b; nothing when b < a.
    auto run = [&](PainterBrush* brush, Int64 a, Int64 b, Int64 y) {
        if (a <= b)
            DrawHorizontalLine(target, brush, a, b, y);
    };
    Int64 top = std::max<Int64>(Y1, 0), bottom = std::min<Int64>(Y2, (Int64)target->GetHeight() - 1);
    for (Int64 y = top; y <= bottom; y++) {
        // Example: a 10 x 10 rectangle at w = 2 draws rows Y1..Y1+1 and Y2-1..Y2 in full. Each
        // middle row gets X1..X1+1 and X2-1..X2 in the border brush and X1+2..X2-2 in the inner
        // one.
        if (!banded || y < Y1 + w || y > Y2 - w) {
            run(m_p_CurrentBorderBrush, X1, X2, y);
            continue;
        }
        run(m_p_CurrentBorderBrush, X1, X1 + w - 1, y);
        if (m_b_DrawInner && X1 + w <= X2 - w)
            run(m_p_CurrentInnerBrush, X1 + w, X2 - w, y);
        run(m_p_CurrentBorderBrush, X2 - w + 1, X2, y);
    }
    m_ChangedRegion.SetXYXY(RegionCoordinate(X1), RegionCoordinate(Y1), RegionCoordinate(X2), RegionCoordinate(Y2));
}

void BufferPainter::DrawEllipseSimple(PixelBuffer* target, PainterBrush* brush, int cx, int cy, int rx, int ry)
{
    if (ry == 0)
        return;
    float ry2 = (float)ry * (float)ry;
    float k = (float)rx * (float)rx / ry2;
    ForEachVisibleRowPair(cy, ry, target->GetHeight(), [&](Int64 j) {
        // Half width on row j is rx * sqrt(1 - j²/ry²), rounded. Example rx = 4, ry = 2: j = 1
        // gives sqrt(12) = 3.46, drawn as cx-3..cx+3; j = 2 gives 0 and is skipped; the centre row
        // spans cx-4..cx+4.
        float x = std::sqrt(k * (float)((Int64)ry * ry - j * j));
        if (x > 0) {
            Int64 ix = (Int64)(x + 0.5f);
            DrawHorizontalLine(target, brush, cx - ix, cx + ix, cy + j);
            DrawHorizontalLine(target, brush, cx - ix, cx + ix, cy - j);
        }
    });
    float x = std::sqrt(k * ry2);
    if (x > 0) {
        Int64 ix = (Int64)(x + 0.5f);
        DrawHorizontalLine(target, brush, cx - ix, cx + ix, cy);
    }
}

void BufferPainter::DrawEllipseRow(PixelBuffer* target, int cx, Int64 y, Int64 ixo, Int64 ixi, bool ring)
{
    Int64 X = cx;
    // A solid row is all border brush. A ring row has border from the outer edge to just outside
    // the inner edge on each side, with the inner brush between when inner drawing is on.
    if (!ring) {
        DrawHorizontalLine(target, m_p_CurrentBorderBrush, X - ixo, X + ixo, y);
        return;
    }
    DrawHorizontalLine(target, m_p_CurrentBorderBrush, X - ixo, X - ixi - 1, y);
    if (m_b_DrawInner)
        DrawHorizontalLine(target, m_p_CurrentInnerBrush, X - ixi, X + ixi, y);
    DrawHorizontalLine(target, m_p_CurrentBorderBrush, X + ixi + 1, X + ixo, y);
}

void BufferPainter::DrawEllipse(PixelBuffer* target, int cx, int cy, int rx, int ry)
{
    int w = m_i_LineWidth;
    // Width 0 without inner drawing paints nothing and reports an empty region.
    if (w == 0 && !m_b_DrawInner) {
        m_ChangedRegion.SetEmpty();
        return;
    }
    Int64 irx = (Int64)rx - w, iry = (Int64)ry - w;
    // When the width eats a whole radius, the ellipse is solid in the border brush. Width 0 makes
    // it solid in the inner brush; otherwise it is drawn as a ring.
    if (irx <= 0 || iry <= 0)
        DrawEllipseSimple(target, m_p_CurrentBorderBrush, cx, cy, rx, ry);
    else if (w == 0)
        DrawEllipseSimple(target, m_p_CurrentInnerBrush, cx, cy, rx, ry);
    else if (ry != 0) {
        float ry2 = (float)ry * (float)ry, iry2 = (float)iry * (float)iry;
        float ko = (float)rx * (float)rx / ry2;
        float ki = (float)irx * (float)irx / iry2;
        ForEachVisibleRowPair(cy, ry, target->GetHeight(), [&](Int64 j) {
            float xo = std::sqrt(ko * (float)((Int64)ry * ry - j * j));
            Int64 ixo = (Int64)(xo + 0.5f);
            // Rows within the inner ellipse's vertical reach are ring rows, and rows beyond it are
            // solid border. Example ry = 6, w = 2: iry = 4, so j = 1..3 are rings, j = 4..5 are
            // solid, and j = 6 has no width.
            if (j < iry) {
                float xi = std::sqrt(ki * (float)(iry * iry - j * j));
                Int64 ixi = (Int64)(xi + 0.5f);
                if (xo > 0) {
                    DrawEllipseRow(target, cx, (Int64)cy + j, ixo, ixi, true);
                    DrawEllipseRow(target, cx, (Int64)cy - j, ixo, ixi, true);
                }
            } else if (ixo >= 1) {
                DrawEllipseRow(target, cx, (Int64)cy + j, ixo, 0, false);
                DrawEllipseRow(target, cx, (Int64)cy - j, ixo, 0, false);
            }
        });
        float xo = std::sqrt(ko * ry2);
        float xi = std::sqrt(ki * iry2);
        DrawEllipseRow(target, cx, cy, (Int64)(xo + 0.5f), (Int64)(xi + 0.5f), true);
    }
    m_ChangedRegion.SetXYXY(RegionCoordinate((Int64)cx - rx), RegionCoordinate((Int64)cy - ry), RegionCoordinate((Int64)cx + rx),
                            RegionCoordinate((Int64)cy + ry));
}

RectRegion BufferPainter::DrawEllipseSimple(PixelBuffer* target, PainterBrush* brush, float cx, float cy, float rx,
                                            float ry)
{
    RectRegion region;
    // The region is returned rather than stored in m_ChangedRegion, so DrawFigure can gather the
    // dabs. Non-finite inputs draw nothing and give an empty region.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry))
        return region;
    // With ry = 0, k is not finite and every half width works out as NaN, so nothing is drawn.
    float k = rx * rx / (ry * ry);
    int height = target->GetHeight();
    auto row = [&](float ix, float yf) {
        int y = TruncCoordinate(yf);
        if (y < 0 || y >= height)
            return;
        DrawHorizontalLine(target, brush, TruncCoordinate(cx - ix), TruncCoordinate(cx + ix), y);
    };
    if (ry >= 1.0f) {
        // Only the j whose rows can meet the target are visited.
        double last = std::min<double>(std::floor(ry), 4.0e9);
        // The visible j ranges are found in double with two rows of slack for the truncation. last
        // is capped at 4e9 so that the Int64 loop counters stay in range.
        double a0 = std::max(1.0, std::ceil(-(double)cy) - 2), a1 = std::min(last, (double)height - cy + 2);
        double b0 = std::max(1.0, std::ceil((double)cy - height) - 2), b1 = std::min(last, (double)cy + 2);
        auto rowPair = [&](Int64 j) {
            float x = std::sqrt(k * (ry * ry - (float)j * (float)j));
            if (x > 0) {
                float ix = std::trunc(x);
                row(ix, cy + (float)j);
                row(ix, cy - (float)j);
            }
        };
        if (a0 <= a1 && b0 <= b1 && b0 <= a1 + 1 && a0 <= b1 + 1) {
            for (Int64 j = (Int64)std::min(a0, b0); j <= (Int64)std::max(a1, b1); j++)
                rowPair(j);
        } else {
            if (b0 <= b1 && b0 < a0) {
                std::swap(a0, b0);
                std::swap(a1, b1);
            }
            // An empty range may hold bounds beyond every integer: test before converting.
            if (a0 <= a1)
                for (Int64 j = (Int64)a0; j <= (Int64)a1; j++)
                    rowPair(j);
            if (b0 <= b1)
                for (Int64 j = (Int64)b0; j <= (Int64)b1; j++)
                    rowPair(j);
        }
    }
    // The centre row's half width is rx itself. An ry below 1 draws only this row, which is how
    // DrawFigure's one-pixel dabs (radius 0.25, half width 0) come out.
    float x = std::sqrt(k * ry * ry);
    if (x > 0)
        row(std::trunc(x), cy);
    float tcx = std::trunc(cx), tcy = std::trunc(cy);
    region.SetXYXY(RegionCoordinate(tcx - rx), RegionCoordinate(tcy - ry), RegionCoordinate(tcx + rx),
                   RegionCoordinate(tcy + ry));
    return region;
}

// ---------------------------------------------------------------------------
// Free figures, splines and the edge-table fill

int BufferPainter::CalculateInitialLastDirection(const std::vector<PixelCoordinate>& points)
{
    int n = (int)points.size();
    if (n == 0)
        return 0;
    // Returns the direction of the last edge that moves vertically before the outline comes back
    // to points[0]: the closing edge when it is not horizontal, otherwise the last point off row
    // y0. A single point gives 0.
    int y0 = points[0].y;
    if (n == 1 || points[n - 1].y != y0)
        return ClampInt((Int64)y0 - points[n - 1].y);
    for (int i = n - 1; i >= 0; i--)
        if (points[i].y != y0)
            return ClampInt((Int64)y0 - points[i].y);
    return 0;
}

void BufferPainter::CalculateEdgesOfLine(BufferPainterEdges* edges, PixelCoordinate from, PixelCoordinate to,
                                         int& lastDirection)
{
    Int64 dx = (Int64)to.x - from.x, dy = (Int64)to.y - from.y;
    if (dy == 0)
        return;
    int s = dy > 0 ? 1 : -1;
    // A vertex where the outline turns back (a local top or bottom) is crossed by both edges, so
    // its row gets two entries. Where the outline goes on in the same direction, the previous edge
    // has already entered the start row. Horizontal edges leave lastDirection untouched.
    bool turnsBack = (lastDirection < 0 && dy > 0) || (lastDirection > 0 && dy < 0);
    Int64 startStep = turnsBack ? 0 : 1;
    Int64 n = std::max(std::abs(dx), std::abs(dy));
    Int64 ady = std::abs(dy);
    // Row from.y + s * k is first reached at step ceil(k * n / |dy|): the walk
    // moves at most one row a step. Row from.y itself belongs to this edge only
    // when it starts at step 0; otherwise the previous edge entered it.
    Int64 k0 = startStep, k1 = ady;
    Int64 lo = edges->GetStartLine(), hi = edges->GetEndLine();
    if (s > 0) {
        k0 = std::max(k0, lo - from.y);
        k1 = std::min(k1, hi - from.y);
    } else {
        k0 = std::max(k0, from.y - hi);
        k1 = std::min(k1, from.y - lo);
    }
    for (Int64 k = k0; k <= k1; k++) {
        // Example from (0, 0) to (6, 2): n = 6 and |dy| = 2. Row 1 is first reached at step ceil(6
        // / 2) = 3, giving x = 3, and row 2 at step 6, giving x = 6.
        Int64 i = std::max<Int64>(startStep, (Int64)(((__int128)k * n + ady - 1) / ady));
        edges->AddLinePoint(ClampInt(StepValue(from.x, dx, i, n)), (int)(from.y + s * k));
    }
    lastDirection = ClampInt(dy);
}

void BufferPainter::DrawEdgesField(PixelBuffer* target, PainterBrush* brush, BufferPainterEdges* edges,
                                   RectRegion* region)
{
    region->SetEmpty();
    for (int y = edges->GetStartLine(); y <= edges->GetEndLine(); y++) {
        BufferPainterEdgesLine* line = edges->GetLine(y);
        if (!line || line->GetNumber() < 2)
            continue;
        // Crossings are taken in pairs, one run per pair; an odd last crossing is left out.
        for (int i = 0; i + 1 < line->GetNumber(); i += 2) {
            int xa = line->GetPoint(i), xb = line->GetPoint(i + 1);
            DrawHorizontalLine(target, brush, xa, xb, y);
            region->AddPoint(RegionCoordinate(xa), y);
            region->AddPoint(RegionCoordinate(xb), y);
        }
        // Stops before y++ could overflow when the table ends at INT_MAX.
        if (y == INT_MAX)
            break;
    }
}

void BufferPainter::FillPolygon(PixelBuffer* target, const std::vector<PixelCoordinate>& points, RectRegion* region)
{
    region->SetEmpty();
    if (points.empty())
        return;
    int start = points[0].y, end = points[0].y;
    for (const PixelCoordinate& p : points) {
        start = std::min(start, p.y);
        end = std::max(end, p.y);
    }
    // Rows outside the target would paint nothing: the table holds only the
    // rows the figure shares with the target.
    start = std::max(start, 0);
    end = std::min(end, target->GetHeight() - 1);
    if (start > end)
        return;
    BufferPainterEdges edges(start, end);
    int lastDirection = CalculateInitialLastDirection(points);
    for (size_t i = 1; i < points.size(); i++)
        CalculateEdgesOfLine(&edges, points[i - 1], points[i], lastDirection);
    // The closing edge from the last point back to the first completes the outline, and the fill
    // uses the inner brush.
    CalculateEdgesOfLine(&edges, points.back(), points.front(), lastDirection);
    DrawEdgesField(target, m_p_CurrentInnerBrush, &edges, region);
}

void BufferPainter::DrawFigure(PixelBuffer* target, const std::vector<PixelCoordinate>& points,
                               const std::vector<GeoCoordinate>* dabs, bool closed)
{
    int n = (int)points.size();
    bool savedOneTime = m_b_OneTimeDraw;
    // One-time drawing covers the whole figure: overlapping dabs and lines change each pixel once,
    // and the fill later skips pixels the outline already took. The flags live in the target's
    // used-pixel mask, created and cleared here.
    m_b_OneTimeDraw = true;
    target->CreateUsedPixelMask(1, false);
    target->UsedPixelMaskClean();

    RectRegion running;
    int w = m_i_LineWidth;
    if (w > 0) {
        // Dabs of radius (w - 0.5) / 2 sit on every point; w = 1 gives 0.25, a single pixel.
        float radius = ((float)w - 0.5f) * 0.5f;
        auto dab = [&](int i) {
            float x = dabs ? (*dabs)[i].GetX() : (float)points[i].x;
            float y = dabs ? (*dabs)[i].GetY() : (float)points[i].y;
            running.AddRegion(DrawEllipseSimple(target, m_p_CurrentBorderBrush, x, y, radius, radius));
        };
        // A closed figure starts from the last point, so the segment back to the first point is
        // drawn too.
        int prev = closed ? n - 1 : 0;
        dab(prev);
        for (int i = closed ? 0 : 1; i < n; i++) {
            const PixelCoordinate& a = points[prev];
            const PixelCoordinate& b = points[i];
            // Points at most one pixel apart on both axes are joined by their dabs alone; farther
            // ones get a line of the current width.
            if (std::abs((Int64)a.x - b.x) > 1 || std::abs((Int64)a.y - b.y) > 1)
                DrawLine(target, a.x, a.y, b.x, b.y);
            dab(i);
            prev = i;
        }
    }
    // The figure's region is the union of its dabs, replacing whatever DrawLine recorded.
    m_ChangedRegion = running;
    if (closed && m_b_DrawInner) {
        RectRegion fill;
        FillPolygon(target, points, &fill);
        m_ChangedRegion.AddRegion(fill);
    }
    // The caller's one-time setting is restored, while the used-pixel mask stays on the target.
    m_b_OneTimeDraw = savedOneTime;
}

void BufferPainter::DrawFreeFigure(PixelBuffer* target, PMemVector<PixelCoordinate>* points, bool closed)
{
    int n = points ? (int)points->GetCount() : 0;
    if (n == 0) {
        m_ChangedRegion.SetEmpty();
        return;
    }
    std::vector<PixelCoordinate> list(n);
    for (int i = 0; i < n; i++)
        list[i] = *points->Element(i);
    DrawFigure(target, list, nullptr, closed);
}

void BufferPainter::DrawSpline(PixelBuffer* target, GeoCoordinateList* controlPoints, bool closed)
{
    if (!controlPoints || controlPoints->GetCount() == 0) {
        m_ChangedRegion.SetEmpty();
        return;
    }
    CubicBezierSpline spline;
    // Parts of the curve that cannot reach the target need no pixel-fine points.
    float margin = (float)std::abs((Int64)m_i_LineWidth) + 2.0f;
    spline.SetInterestArea(-margin, -margin, (float)target->GetWidth() + margin,
                           (float)target->GetHeight() + margin);
    const std::unique_ptr<GeoCoordinateList> list(
        spline.CalculateInterpolationList(controlPoints, 0.0f, 0.0f, !closed));
    int m = list->GetCount();
    // Each segment takes four consecutive points starting at index 3s, and an index past the end
    // wraps to the first point.
    for (int s = 0; s < m / 3; s++) {
        GeoCoordinate four[4];
        for (int k = 0; k < 4; k++)
            four[k] = list->Get((3 * s + k) % m);
        spline.StartCalculationSplinePoints(four, s > 0);
    }

    GeoCoordinateList* result = spline.GetResultList();
    int n = result->GetCount();
    std::vector<GeoCoordinate> dabs(n);
    std::vector<PixelCoordinate> points(n);
    for (int i = 0; i < n; i++) {
        dabs[i] = result->Get(i);
        // Float positions are kept for the dabs, and truncated pixel positions for the lines and
        // the fill.
        points[i] = PixelCoordinate{TruncCoordinate(dabs[i].GetX()), TruncCoordinate(dabs[i].GetY())};
    }
    if (n == 0) {
        m_ChangedRegion.SetEmpty();
        return;
    }
    DrawFigure(target, points, &dabs, closed);
}

// ---------------------------------------------------------------------------
// Brush tools

namespace {

// Calls f(i, j) for every set pixel of a 1-bit shape, row by row from the top,
// each row from the left.
template <typename F> void ForEachShapePixel(PixelBuffer* shape, F f)
{
    int sw = shape->GetWidth(), sh = shape->GetHeight();
    for (int j = 0; j < sh; j++)
        for (int i = 0; i < sw; i++)
            if (shape->Get(i, j) != 0)
                f(i, j);
}

// The target position of shape pixel (i, j) of a stamp at (x, y), taken in
// 64 bits; false when it lies outside the target, where nothing is written.
bool StampPosition(PixelBuffer* target, int x, int y, Int64 i, Int64 j, int& px, int& py)
{
    Int64 tx = (Int64)x + i, ty = (Int64)y + j;
    if (tx < 0 || ty < 0 || tx >= target->GetWidth() || ty >= target->GetHeight())
        return false;
    px = (int)tx;
    py = (int)ty;
    return true;
}

// The first pixel from x up to last of the 1-bit row starting at bit row
// whose bit equals want; last + 1 when there is none.
int NextMarkBit(const unsigned char* bits, size_t row, int x, int last, bool want)
{
    // Bits run least significant first within each byte, and aligned bytes made entirely of the
    // unwanted value are skipped whole. Example: looking for a 1 from bit 0 in bytes 0x00, 0x10
    // skips the first byte and stops at bit 12.
    const unsigned char skip = want ? 0x00 : 0xFF;
    size_t i = row + (size_t)x;
    const size_t end = row + (size_t)last + 1;
    while (i < end) {
        if ((i & 7) == 0 && i + 8 <= end && bits[i >> 3] == skip) {
            i += 8;
            continue;
        }
        if ((((bits[i >> 3] >> (i & 7)) & 1) != 0) == want)
            break;
        i++;
    }
    return (int)(i - row);
}

// Calls run(x, end, y) for every run of non-zero pixels of the buffer within
// columns x0..x1 and rows y0..y1 (all inside it), row by row from the top,
// each row from the left. A 1-bit buffer's runs are found in its packed bits.
template <typename F> void ForEachMarkedRun(PixelBuffer* mark, int x0, int y0, int x1, int y1, F run)
{
    if (mark->GetDepth() == 1) {
        const unsigned char* bits = mark->GetData();
        for (int y = y0; y <= y1; y++) {
            // Rows are taken as packed back to back, with row y starting at bit y * width.
            const size_t row = (size_t)y * (size_t)mark->GetWidth();
            for (int x = NextMarkBit(bits, row, x0, x1, true); x <= x1; x = NextMarkBit(bits, row, x, x1, true)) {
                // A run ends just before the next clear bit, or at x1 when none comes.
                const int end = NextMarkBit(bits, row, x, x1, false) - 1;
                run(x, end, y);
                x = end + 1;
            }
        }
        return;
    }
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            if (mark->Get(x, y) == 0)
                continue;
            int end = x;
            while (end < x1 && mark->Get(end + 1, y) != 0)
                end++;
            run(x, end, y);
            x = end;
        }
}

} // namespace

void BufferPainter::DrawBrush(PixelBuffer* target, int x, int y)
{
    PixelBuffer* shape = m_p_CurrentBorderBrush->GetBrushShape();
    if (!shape)
        return;
    // The stamp's top-left corner is at (x, y); the shape is not centred on that point.
    m_ChangedRegion.SetXYWH(RegionCoordinate(x), RegionCoordinate(y), shape->GetWidth(), shape->GetHeight());
    // Each row's runs of set shape pixels go to the run painter, which visits
    // them left to right as single pixels would be, writing plain colour
    // straight into the row: a stroke stamps hundreds of pixels per event.
    PainterBrush* brush = m_p_CurrentBorderBrush;
    ForEachMarkedRun(shape, 0, 0, shape->GetWidth() - 1, shape->GetHeight() - 1, [&](int i, int end, int j) {
        DrawHorizontalLine(target, brush, (Int64)x + i, (Int64)x + end, (Int64)y + j);
    });
}

void BufferPainter::DrawCopyBrush(PixelBuffer* target, int x, int y)
{
    PixelBuffer* shape = m_p_CurrentBorderBrush->GetBrushShape();
    if (!shape)
        return;
    m_ChangedRegion.SetXYWH(RegionCoordinate(x), RegionCoordinate(y), shape->GetWidth(), shape->GetHeight());
    int w = target->GetWidth(), h = target->GetHeight();
    ForEachShapePixel(shape, [&](int i, int j) {
        // The source is the stamp pixel shifted by the copy offset, and stamp pixels whose source
        // lies off the target are skipped.
        Int64 sx = (Int64)x + i + m_i_CopyOffsetX, sy = (Int64)y + j + m_i_CopyOffsetY;
        if (sx < 0 || sy < 0 || sx >= w || sy >= h)
            return;
        // Read and written pixel by pixel: a stroke may copy what it just painted.
        int px, py;
        if (StampPosition(target, x, y, i, j, px, py))
            DrawPixel(target, (Pixel)target->Get((int)sx, (int)sy), px, py);
    });
}

Pixel BufferPainter::AirBrushColor(Pixel a, Pixel b, int percent)
{
    int ca[3] = {PixelRed(a), PixelGreen(a), PixelBlue(a)};
    int cb[3] = {PixelRed(b), PixelGreen(b), PixelBlue(b)};
    int out[3];
    // Keeps percent of the old colour and the rest of the brush colour, rounded: a = 100, b = 200
    // at 95 gives 105. Then a = 100, b = 105 at 98 blends to 100.1, which rounds back to 100, so
    // repeated stamps would stay there without the random nudge below.
    for (int k = 0; k < 3; k++)
        out[k] = (int)((ca[k] * percent + cb[k] * (100 - percent)) / 100.0 + 0.5);
    // A channel the blend leaves where it was steps towards the brush now and
    // then; the chance comes from the painter's random source.
    for (int k = 0; k < 3; k++)
        if (out[k] == ca[k] && cb[k] != ca[k] && m_p_Random->Random(201) > percent)
            out[k] += cb[k] > ca[k] ? 1 : -1;
    return MakePixel(out[0], out[1], out[2]);
}

void BufferPainter::DrawAirBrush(PixelBuffer* target, int x, int y)
{
    PixelBuffer* shape = m_p_CurrentBorderBrush->GetBrushShape();
    if (!shape)
        return;
    m_ChangedRegion.SetXYWH(RegionCoordinate(x), RegionCoordinate(y), shape->GetWidth(), shape->GetHeight());
    Int64 hw = shape->GetWidth() / 2, hh = shape->GetHeight() / 2;
    // R is the squared distance from the centre to the corner of the half box. Example 21 x 21: hw
    // = hh = 10 and R = 200. Pixels with d < 8 keep 95 percent of the old colour and the outermost
    // ones 98, so the centre takes the most paint.
    Int64 R = hw * hw + hh * hh;
    PainterBrush* brush = m_p_CurrentBorderBrush;
    ForEachShapePixel(shape, [&](int i, int j) {
        Int64 d = (hw - i) * (hw - i) + (hh - j) * (hh - j);
        int level = d < R / 25 ? 95 : d < R / 9 ? 96 : d < R / 4 ? 97 : 98;
        int px, py;
        if (!StampPosition(target, x, y, i, j, px, py))
            return;
        bool valid;
        Pixel value = brush->GetBrushPixel(px, py, valid);
        // Written with target->Set directly, so no touched flags, transparency or brush modes
        // apply.
        if (valid)
            target->Set(px, py, AirBrushColor(target->Get(px, py), value, level));
    });
}

void BufferPainter::DrawSpeckle(PixelBuffer* target, int x, int y)
{
    PixelBuffer* shape = m_p_CurrentBorderBrush->GetBrushShape();
    if (!shape)
        return;
    int sw = shape->GetWidth(), sh = shape->GetHeight();
    m_ChangedRegion.SetXYWH(RegionCoordinate(x), RegionCoordinate(y), sw, sh);
    PainterBrush* brush = m_p_CurrentBorderBrush;
    ForEachShapePixel(shape, [&](int i, int j) {
        // A shape pixel seeds a dot only when the random draw bounded by m_i_SpeckleDivisor comes
        // out 0.
        if (m_p_Random->Random(m_i_SpeckleDivisor) != 0)
            return;
        int size = m_p_Random->Random(m_i_SpeckleSize) + 1;
        int r = size / 2 + 1;
        // A dot is drawn only when its whole square of radius r fits inside the shape's box.
        // Example size 3: r = 2, and the disc a² + b² <= 4 covers 13 pixels.
        if (i - r < 0 || i + r >= sw || j - r < 0 || j + r >= sh)
            return;
        for (int b = -r; b <= r; b++)
            for (int a = -r; a <= r; a++)
                if (a * a + b * b <= r * r) {
                    int px, py;
                    if (StampPosition(target, x, y, (Int64)i + a, (Int64)j + b, px, py))
                        DrawPixel(target, brush, px, py);
                }
    });
}

void BufferPainter::DrawSmear(PixelBuffer* target, int x, int y, int dx, int dy)
{
    // The shape is taken from the normal border brush, whichever brush mask mode has selected.
    PixelBuffer* shape = m_BorderBrush.GetBrushShape();
    if (!shape)
        return;
    int sw = shape->GetWidth(), sh = shape->GetHeight();
    m_ChangedRegion.SetXYWH(RegionCoordinate(x), RegionCoordinate(y), sw, sh);
    // The scratch stamp is rebuilt only when the shape's size or the target's depth changes.
    if (!m_p_SmearBuffer || m_p_SmearBuffer->GetWidth() != sw || m_p_SmearBuffer->GetHeight() != sh
        || m_p_SmearBuffer->GetDepth() != target->GetDepth()) {
        delete m_p_SmearBuffer;
        m_p_SmearBuffer = new PixelBuffer(sw, sh, target->GetDepth(), true, true, true);
    }
    int w = target->GetWidth(), h = target->GetHeight();
    auto inside = [&](Int64 px, Int64 py) { return px >= 0 && py >= 0 && px < w && py < h; };
    float L = Utilities::Hypothenusis(dx, dy);
    bool moved = dx != 0 || dy != 0;
    int p = m_i_SmearStrength;
    ForEachShapePixel(shape, [&](int i, int j) {
        Int64 px = (Int64)x + i, py = (Int64)y + j;
        if (!inside(px, py))
            return;
        Pixel v = target->Get((int)px, (int)py);
        // Each pixel is blended, by factor 100 - p + Random(p), with the pixel a random distance t
        // ahead along the motion (dx, dy) scaled by t / L.
        float t = m_p_Random->Random(5.0f);
        // Without motion L is 0, so the pixel is copied unchanged.
        if (moved) {
            Int64 qx = px + (Int64)((float)dx * (t / L));
            Int64 qy = py + (Int64)((float)dy * (t / L));
            if (inside(qx, qy))
                v = ColorCalculation::TransparentColor(v, target->Get((int)qx, (int)qy),
                                                       100 - p + m_p_Random->Random(p));
        }
        m_p_SmearBuffer->SetRaw(i, j, v);
    });
    // Every value of the stamp is taken before any is written back.
    ForEachShapePixel(shape, [&](int i, int j) {
        Int64 px = (Int64)x + i, py = (Int64)y + j;
        if (inside(px, py))
            target->Set((int)px, (int)py, m_p_SmearBuffer->Get(i, j));
    });
}

void BufferPainter::DrawMarkedPixel(PixelBuffer* target, PixelBuffer* mark, RectRegion* area)
{
    m_ChangedRegion.SetEmpty();
    if (!mark || (area && area->IsEmpty()))
        return;
    int x0 = 0, y0 = 0, x1 = target->GetWidth() - 1, y1 = target->GetHeight() - 1;
    if (area)
        area->GetXYXY(x0, y0, x1, y1);
    // Outside the mark every pixel reads 0.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    // Columns and rows are clipped to the mark, and DrawHorizontalLine clips to the target.
    x1 = std::min(x1, mark->GetWidth() - 1);
    y1 = std::min(y1, mark->GetHeight() - 1);
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    PainterBrush* brush = m_p_CurrentBorderBrush;
    auto paint = [&](int x, int end, int y) {
        DrawHorizontalLine(target, brush, x, end, y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, end);
        minY = std::min(minY, y);
        // Rows arrive in ascending order, so the latest row is the bottom of the box.
        maxY = y;
    };
    // Runs of marked pixels, painted left to right like single pixels. A fill
    // marks millions of pixels, found eight at a time in the packed bits.
    ForEachMarkedRun(mark, x0, y0, x1, y1, paint);
    if (minX <= maxX)
        m_ChangedRegion.SetXYXY(minX, minY, maxX, maxY);
}
