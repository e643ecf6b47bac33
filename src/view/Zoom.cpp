/*
 * Renders the visible part of a PixelBuffer into an RGB32 QImage at an integer zoom factor, where
 * a factor of 1 or more magnifies and a negative factor -s shows every s-th pixel, then draws the
 * layers' graphic objects and a pixel grid on top. DoZoom picks a loop by factor, in a plain or
 * treated variant when colour correction or mask tints are on. Each loop writes only inside the
 * destination area clipped to the image and records what it wrote in the output area, which the
 * grid then uses. Object geometry is mapped from buffer to window pixels and set through
 * TestAndSet, which refuses pixels outside the destination area.
 */
#include "Zoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <QImage>

#include "DrawingArea.h"
#include "CubicBezierSpline.h"
#include "GeoLine.h"
#include "GlobalStorage.h"
#include "GraphicObjectAttribute.h"
#include "GraphicObjectEllipse.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectRectangle.h"
#include "GraphicObjectSpline.h"
#include "PixelBuffer.h"

namespace {
// The off-screen image is RGB32, which wants an opaque top byte.
constexpr Pixel k_Opaque = 0xFF000000u;


// Each of count source pixels, made opaque, as a run of n window pixels.
template <int N>
inline void FillBlocks(Pixel* out, const Pixel* s, int count)
{
    // Each source pixel becomes N equal window pixels; with N fixed at compile time the inner loop
    // has a constant count.
    for (int i = 0; i < count; ++i) {
        const Pixel v = s[i] | k_Opaque;
        for (int k = 0; k < N; ++k)
            out[i * N + k] = v;
    }
}

// The same for a factor known only at run time; the offsets are computed in size_t, so i * n is
// not formed in int.
inline void FillBlocks(Pixel* out, const Pixel* s, int count, int n)
{
    for (int i = 0; i < count; ++i)
        std::fill(out + (size_t)i * n, out + (size_t)(i + 1) * n, s[i] | k_Opaque);
}

// Every S-th of count source pixels, made opaque.
template <int S>
inline void Sample(Pixel* out, const Pixel* s, int count)
{
    // Reads s[0], s[S], ... s[(count - 1) * S], so the source row must hold that many pixels.
    for (int i = 0; i < count; ++i)
        out[i] = s[i * S] | k_Opaque;
}

// Treats a destination scan line as an array of Pixel, one per window column.
inline Pixel* DestinationRow(QImage* image, int y)
{
    return reinterpret_cast<Pixel*>(image->scanLine(y));
}
}

// Starts with identity correction tables, so enabling correction before a curve is set leaves
// colours unchanged, and registers itself in the storage when one is given.
Zoom::Zoom(GlobalStorage* storage) : Tracer("Zoom"), m_p_GlobalStorage(storage)
{
    for (int i = 0; i < 256; ++i) {
        m_uc_CorrectionRed[i] = (unsigned char)i;
        m_uc_CorrectionGreen[i] = (unsigned char)i;
        m_uc_CorrectionBlue[i] = (unsigned char)i;
    }
    if (m_p_GlobalStorage)
        m_p_GlobalStorage->m_p_Zoom = this;
}

// Unregisters only when the storage still points here, so a Zoom registered later stays in place.
Zoom::~Zoom()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom == this)
        m_p_GlobalStorage->m_p_Zoom = nullptr;
}

// Averages each channel with a shift and drops the top byte: 0xFF0000 and 0x0000FF give 0x7F007F.
// Callers add the opaque byte afterwards.
Pixel Zoom::MergeColors(Pixel a, Pixel b)
{
    const Pixel r = ((PixelRed(a) + PixelRed(b)) >> 1);
    const Pixel g = ((PixelGreen(a) + PixelGreen(b)) >> 1);
    const Pixel bl = ((PixelBlue(a) + PixelBlue(b)) >> 1);
    return (r << 16) | (g << 8) | bl;
}

void Zoom::SetGridParameters(int offsetX, int offsetY, int spacingX, int spacingY)
{
    // Spacings come from documents too: below 1 they would divide by zero.
    m_i_GridSpacingX = std::max(1, spacingX);
    m_i_GridSpacingY = std::max(1, spacingY);
    // Kept in 0 .. spacing - 1 so that a negative offset still yields rows.
    m_i_GridOffsetX = ((offsetX % m_i_GridSpacingX) + m_i_GridSpacingX) % m_i_GridSpacingX;
    m_i_GridOffsetY = ((offsetY % m_i_GridSpacingY) + m_i_GridSpacingY) % m_i_GridSpacingY;
}

// Each non-null table is copied whole, 256 bytes; a null one keeps that channel's current table.
void Zoom::SetCorrectionCurve(unsigned char* red, unsigned char* green, unsigned char* blue)
{
    if (red)
        memcpy(m_uc_CorrectionRed, red, 256);
    if (green)
        memcpy(m_uc_CorrectionGreen, green, 256);
    if (blue)
        memcpy(m_uc_CorrectionBlue, blue, 256);
}

// Looks up each channel in its table; the top byte of the result is zero.
Pixel Zoom::ApplyCorrection(Pixel p) const
{
    return ((Pixel)m_uc_CorrectionRed[PixelRed(p)] << 16) | ((Pixel)m_uc_CorrectionGreen[PixelGreen(p)] << 8)
        | (Pixel)m_uc_CorrectionBlue[PixelBlue(p)];
}

// Maps a window pixel to the buffer pixel it shows: magnification divides by the factor, reduction
// by s multiplies by s. Factor 3 turns x = 7 into 2 + left, factor -2 turns it into 14 + left. The
// result is clamped into the buffer, or to 0 when there is no buffer.
void Zoom::GetBufferCoordinate(int x, int y, int& bx, int& by)
{
    const int f = m_i_ZoomFactor;
    if (f >= 1) {
        bx = x / f + m_i_SourceLeft;
        by = y / f + m_i_SourceTop;
    } else {
        bx = m_i_SourceLeft + x * (-f);
        by = m_i_SourceTop + y * (-f);
    }
    const int w = m_p_SourceBuffer ? m_p_SourceBuffer->GetWidth() : 1;
    const int h = m_p_SourceBuffer ? m_p_SourceBuffer->GetHeight() : 1;
    bx = std::clamp(bx, 0, std::max(0, w - 1));
    by = std::clamp(by, 0, std::max(0, h - 1));
}

// The inverse mapping. Without clamp it returns false whatever the result; with clamp the result
// is pulled into the drawing area, or to 0 without one, and the return tells whether it had to
// move.
bool Zoom::GetWindowCoordinate(int bx, int by, int& x, int& y, bool clamp)
{
    const int f = m_i_ZoomFactor;
    if (f >= 1) {
        x = (bx - m_i_SourceLeft) * f;
        y = (by - m_i_SourceTop) * f;
    } else {
        x = (bx - m_i_SourceLeft) / (-f);
        y = (by - m_i_SourceTop) / (-f);
    }
    if (!clamp)
        return false;
    DrawingArea* area = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_DrawingArea : nullptr;
    const int w = area ? area->GetWidth() : 1;
    const int h = area ? area->GetHeight() : 1;
    const int cx = std::clamp(x, 0, std::max(0, w - 1));
    const int cy = std::clamp(y, 0, std::max(0, h - 1));
    const bool clamped = cx != x || cy != y;
    x = cx;
    y = cy;
    return clamped;
}

void Zoom::TraceArea(const char* title, int sx, int sy, int ex, int ey)
{
    if (!TraceActive())
        return;
    *this << title << sx << "sy:" << sy << "ex:" << ex << "ey" << ey << "\n";
}

void Zoom::TraceDestinationArea(const char* title)
{
    int sx, sy, ex, ey;
    m_r_DestinationArea.GetXYXY(sx, sy, ex, ey);
    TraceArea(title, sx, sy, ex, ey);
}

// A mask is returned only when treating and its visibility flag is set; reading it needs a source
// buffer.
void Zoom::TintedMasks(bool treat, const PixelBuffer*& selection, const PixelBuffer*& safety) const
{
    selection = (treat && m_b_SelectionMaskVisible) ? m_p_SourceBuffer->GetSelectionMask() : nullptr;
    safety = (treat && m_b_SafetyMaskVisible) ? m_p_SourceBuffer->GetSafetyMask() : nullptr;
}

// Only 32-bit and 8-bit buffers are copied; for any other depth the loops still report their
// output area and leave the destination pixels as they were.
bool Zoom::IsShownDepth() const
{
    const int depth = m_p_SourceBuffer->GetDepth();
    return depth == 32 || depth == 8;
}

// Returns count pixels of row y from column x. A 32-bit row is read in place; an 8-bit one is
// expanded into m_v_GreyRow, which the next call overwrites, so the pointer holds only until then.
const Pixel* Zoom::SourceRow(int x, int y, int count)
{
    if (m_p_SourceBuffer->GetDepth() == 32)
        return reinterpret_cast<const Pixel*>(m_p_SourceBuffer->GetPixelAddress(x, y));
    // 8-bit images are shown grey at every factor: each byte is the level of
    // all three channels.
    if (m_v_GreyRow.size() < size_t(count))
        m_v_GreyRow.resize(size_t(count));
    const unsigned char* s = reinterpret_cast<const unsigned char*>(m_p_SourceBuffer->GetPixelAddress(x, y));
    for (int i = 0; i < count; ++i)
        m_v_GreyRow[size_t(i)] = Pixel(s[i]) * 0x010101u;
    return m_v_GreyRow.data();
}

// Intersects the destination area with the image's bounds; false when there is no area, no image
// or no overlap.
bool Zoom::ClippedDestination(int& sx, int& sy, int& ex, int& ey) const
{
    if (m_r_DestinationArea.IsEmpty() || !m_p_DestinationImage)
        return false;
    m_r_DestinationArea.GetXYXY(sx, sy, ex, ey);
    sx = std::max(sx, 0);
    sy = std::max(sy, 0);
    ex = std::min(ex, m_p_DestinationImage->width() - 1);
    ey = std::min(ey, m_p_DestinationImage->height() - 1);
    return sx <= ex && sy <= ey;
}

// Correction comes first, then the selection tint, then the safety tint, so a pixel in both masks
// ends as about a quarter of itself, a quarter selection colour and half safety colour.
Pixel Zoom::TreatPixel(Pixel p, int px, int py, const PixelBuffer* selection,
                       const PixelBuffer* safety) const
{
    if (m_b_CorrectionEnabled)
        p = ApplyCorrection(p);
    if (selection && const_cast<PixelBuffer*>(selection)->Get(px, py))
        p = MergeColors(p, m_px_SelectionMaskColor);
    if (safety && const_cast<PixelBuffer*>(safety)->Get(px, py))
        p = MergeColors(p, m_px_SafetyMaskColor);
    return p;
}

// Clearing the output area first means any early return leaves it empty, which AddGridLines takes
// as nothing drawn. Objects are drawn over the image and the grid over both.
void Zoom::DoZoom()
{
    m_r_OutputArea.SetEmpty();
    if (!m_p_SourceBuffer || !m_p_DestinationImage)
        return;
    // The treated variants run when any per-pixel change is on; otherwise pixels are copied
    // straight.
    const bool treat = m_b_SelectionMaskVisible || m_b_SafetyMaskVisible || m_b_CorrectionEnabled;
    if (m_i_ZoomFactor == 1) {
        if (treat)
            DoZoom1To1WithMasks();
        else
            DoZoom1To1();
    } else if (m_i_ZoomFactor >= 2) {
        if (treat)
            DoZoom1ToLargerWithMasks();
        else
            DoZoom1ToLarger();
    } else {
        // The remaining factors take the reduction path, which uses the negated factor as its
        // step.
        if (treat)
            DoZoom1ToSmallerWithMasks();
        else
            DoZoom1ToSmaller();
    }
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_GraphicObjectMain
        && m_p_GlobalStorage->m_p_GraphicObjectMain->IsVisible())
        ZoomGraphicObjects();
    if (m_b_GridVisible)
        AddGridLines();
}


// Window pixel (x, y) shows buffer pixel (x + left, y + top).
void Zoom::DoZoom1To1()
{
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    const int w = m_p_SourceBuffer->GetWidth();
    const int h = m_p_SourceBuffer->GetHeight();
    // Stops at the image's right and bottom edges as seen from the source offset.
    ex = std::min(ex, w - m_i_SourceLeft - 1);
    ey = std::min(ey, h - m_i_SourceTop - 1);
    TraceArea("Zoom sx:", sx, sy, ex, ey);
    if (sx > ex || sy > ey)
        return;
    const int n = ex - sx + 1;
    if (IsShownDepth())
        for (int y = sy; y <= ey; ++y) {
            Pixel* d = DestinationRow(m_p_DestinationImage, y) + sx;
            const Pixel* s = SourceRow(sx + m_i_SourceLeft, y + m_i_SourceTop, n);
            for (int i = 0; i < n; ++i)
                d[i] = s[i] | k_Opaque;
        }
    m_r_OutputArea.SetXYXY(sx, sy, ex, ey);
}

// The same mapping as DoZoom1To1, with each pixel passed through TreatPixel at its buffer
// position.
void Zoom::DoZoom1To1WithMasks()
{
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    const int w = m_p_SourceBuffer->GetWidth();
    const int h = m_p_SourceBuffer->GetHeight();
    ex = std::min(ex, w - m_i_SourceLeft - 1);
    ey = std::min(ey, h - m_i_SourceTop - 1);
    TraceArea("ZoomWithMask sx:", sx, sy, ex, ey);
    if (sx > ex || sy > ey)
        return;
    if (IsShownDepth()) {
        const PixelBuffer *selection, *safety;
        TintedMasks(true, selection, safety);
        for (int y = sy; y <= ey; ++y) {
            const int py = y + m_i_SourceTop;
            const Pixel* s = SourceRow(sx + m_i_SourceLeft, py, ex - sx + 1);
            Pixel* d = DestinationRow(m_p_DestinationImage, y);
            for (int x = sx; x <= ex; ++x)
                d[x] = TreatPixel(s[x - sx], x + m_i_SourceLeft, py, selection, safety) | k_Opaque;
        }
    }
    m_r_OutputArea.SetXYXY(sx, sy, ex, ey);
}

void Zoom::DoZoom1ToLarger()
{
    DoZoom1ToLargerLoop(false);
}

void Zoom::DoZoom1ToLargerWithMasks()
{
    DoZoom1ToLargerLoop(true);
}

// Magnifies by n: window column x shows buffer column x / n + left, and likewise for rows. Each
// buffer row is built once; the other window rows of its block are copies of it.
void Zoom::DoZoom1ToLargerLoop(bool treat)
{
    const int n = m_i_ZoomFactor;
    TraceDestinationArea("Zoom 1 to larger sx:");
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    const int w = m_p_SourceBuffer->GetWidth();
    const int h = m_p_SourceBuffer->GetHeight();
    // The buffer pixel under the area's top-left corner; nothing is drawn when it lies beyond the
    // image.
    const int bx = sx / n + m_i_SourceLeft;
    const int by = sy / n + m_i_SourceTop;
    if (bx >= w || by >= h)
        return;
    // Last window column and row that still show an image pixel.
    ex = std::min(ex, (w - m_i_SourceLeft) * n - 1);
    ey = std::min(ey, (h - m_i_SourceTop) * n - 1);
    if (IsShownDepth()) {
        const PixelBuffer *selection, *safety;
        TintedMasks(treat, selection, safety);
        const size_t rowBytes = size_t(ex - sx + 1) * sizeof(Pixel);
        // builtRow is the buffer row last built and built points at its window row; the copy works
        // because the rows of one block are consecutive.
        int builtRow = -1;
        const Pixel* built = nullptr;
        for (int y = sy; y <= ey; ++y) {
            const int py = y / n + m_i_SourceTop;
            Pixel* d = DestinationRow(m_p_DestinationImage, y) + sx;
            if (py == builtRow) {
                // Every window row of a block repeats the first one.
                memcpy(d, built, rowBytes);
                continue;
            }
            const Pixel* s = SourceRow(bx, py, w - bx); // s[0] is column bx
            int x = sx;
            int px = bx;
            // run is what is left of the first block: with n = 4 and sx = 6, 6 % 4 = 2 gives run =
            // 2, so columns 6 and 7 show bx and column 8 starts the next block. On a block edge
            // run equals n.
            int run = n - sx % n;
            Pixel* out = d;
            if (!treat) {
                if (run != n) { // the rest of a block cut by the area's left edge
                    const int count = std::min(run, ex - x + 1);
                    std::fill(out, out + count, s[0] | k_Opaque);
                    out += count;
                    x += count;
                    ++px;
                    run = n;
                }
                // The whole blocks, the small factors with a fixed count that
                // the compiler unrolls; the loop below ends the row.
                const int blocks = std::max(0, (ex - x + 1) / n);
                // from is the source pixel of the first whole block.
                const Pixel* from = s + (px - bx);
                switch (n) {
                case 2: FillBlocks<2>(out, from, blocks); break;
                case 3: FillBlocks<3>(out, from, blocks); break;
                case 4: FillBlocks<4>(out, from, blocks); break;
                default: FillBlocks(out, from, blocks, n); break;
                }
                out += blocks * n;
                x += blocks * n;
                px += blocks;
            }
            // Ends the row: in the treated path this covers every block, the cut first one
            // included; in the plain path only a partial last block remains.
            while (x <= ex) {
                Pixel v = s[px - bx];
                if (treat)
                    v = TreatPixel(v, px, py, selection, safety);
                v |= k_Opaque;
                // The last block is cut at the area's right edge.
                const int count = std::min(run, ex - x + 1);
                std::fill(out, out + count, v);
                out += count;
                x += count;
                ++px;
                run = n;
            }
            builtRow = py;
            built = d;
        }
    }
    m_r_OutputArea.SetXYXY(sx, sy, ex, ey);
}

void Zoom::DoZoom1ToSmaller()
{
    DoZoom1ToSmallerLoop(false);
}

void Zoom::DoZoom1ToSmallerWithMasks()
{
    DoZoom1ToSmallerLoop(true);
}

// Reduces by s: window column x shows buffer column x * s + left, one pixel of every s without
// averaging.
void Zoom::DoZoom1ToSmallerLoop(bool treat)
{
    const int s = -m_i_ZoomFactor;
    TraceDestinationArea("Zoom to smaller sx:");
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    const int w = m_p_SourceBuffer->GetWidth();
    const int h = m_p_SourceBuffer->GetHeight();
    // Clamped at 0 when the source offset would start before the image.
    const int bx = std::max(0, sx * s + m_i_SourceLeft);
    const int by = std::max(0, sy * s + m_i_SourceTop);
    if (bx >= w || by >= h) {
        if (TraceActive())
            *this << "Start larger than buffer\n";
        return;
    }
    // Limits the area to the samples the row holds, ceil((w - bx) / s): with w = 10, bx = 3 and s
    // = 4 that is 2, columns 3 and 7, so ex is at most sx + 1.
    ex = std::min(ex, sx + (w - bx + s - 1) / s - 1);
    ey = std::min(ey, sy + (h - by + s - 1) / s - 1);
    if (IsShownDepth()) {
        const PixelBuffer *selection, *safety;
        TintedMasks(treat, selection, safety);
        for (int y = sy; y <= ey; ++y) {
            // Rows step by s from by, the buffer row under sy.
            const int py = by + (y - sy) * s;
            const Pixel* src = SourceRow(bx, py, w - bx); // src[0] is column bx
            Pixel* d = DestinationRow(m_p_DestinationImage, y);
            int px = bx;
            if (treat) {
                for (int x = sx; x <= ex; ++x, px += s)
                    d[x] = TreatPixel(src[px - bx], px, py, selection, safety) | k_Opaque;
            } else {
                // A fixed step lets the compiler gather with shuffles.
                const int count = ex - sx + 1;
                switch (s) {
                case 2: Sample<2>(d + sx, src, count); break;
                case 3: Sample<3>(d + sx, src, count); break;
                case 4: Sample<4>(d + sx, src, count); break;
                default:
                    for (int x = sx; x <= ex; ++x, px += s)
                        d[x] = src[px - bx] | k_Opaque;
                    break;
                }
            }
        }
    }
    m_r_OutputArea.SetXYXY(sx, sy, ex, ey);
}

// Draws the grid only at factor 1 or more, and only on pixels inside both the destination area and
// the output area of the last DoZoom.
void Zoom::AddGridLines()
{
    const int f = m_i_ZoomFactor;
    if (f < 1 || m_r_OutputArea.IsEmpty())
        return;
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    // Only the part of the surface that shows the image gets grid pixels.
    int osx, osy, oex, oey;
    m_r_OutputArea.GetXYXY(osx, osy, oex, oey);
    sx = std::max(sx, osx);
    sy = std::max(sy, osy);
    ex = std::min(ex, oex);
    ey = std::min(ey, oey);
    if (sx > ex || sy > ey)
        return;
    const int w = m_p_SourceBuffer->GetWidth();
    const int h = m_p_SourceBuffer->GetHeight();
    const int ox = m_i_GridOffsetX;
    const int oy = m_i_GridOffsetY;
    const int dx = m_i_GridSpacingX;
    const int dy = m_i_GridSpacingY;
    const Pixel colour = m_px_GridColor | k_Opaque;
    // Distance from buffer column bx to the next grid column, one with (column - ox) % dx == 0:
    // with ox = 2, dx = 5 and bx = 9, d = 7, 7 % 5 = 2, result 3, column 12. As ox lies in 0 .. dx
    // - 1 and bx is not negative, one addition of dx makes d non-negative.
    auto firstColumn = [&](int bx) {
        int d = bx - ox;
        if (d < 0)
            d += dx;
        return (d % dx > 0) ? dx - d % dx : 0;
    };

    if (f == 1) {
        const int bx = sx + m_i_SourceLeft;
        TraceArea("Zoom Grid sx:", sx, sy, ex, ey);
        if (TraceActive())
            *this << "Zoom Grid StartSourceX:" << bx << "StartSourceY:" << sy + m_i_SourceTop << "\n";
        const int k = firstColumn(bx);
        for (int y = sy; y <= ey; ++y) {
            Pixel* d = DestinationRow(m_p_DestinationImage, y);
            // A buffer row on the grid becomes a full line across the area; other rows get one
            // pixel on each grid column.
            if ((y + m_i_SourceTop) % dy == oy) {
                std::fill(d + sx, d + ex + 1, colour);
            } else {
                for (int x = sx + k; x <= ex; x += dx)
                    d[x] = colour;
            }
        }
        return;
    }

    TraceArea("Zoom Grid 1 to larger sx:", sx, sy, ex, ey);
    // When magnified, a grid line or column is one window pixel wide, on the first row or column
    // of its buffer pixel's block.
    const int n = f;
    const int bx = sx / n + m_i_SourceLeft;
    // by tracks the buffer row of y and advances after the last window row of each block.
    int by = sy / n + m_i_SourceTop;
    if (bx >= w || by >= h)
        return;
    const int k = firstColumn(bx);
    for (int y = sy; y <= ey; ++y) {
        Pixel* d = DestinationRow(m_p_DestinationImage, y);
        if (y % n == 0 && by % dy == oy) {
            std::fill(d + sx, d + ex + 1, colour);
        } else {
            // (sx / n + k) * n is the window column of buffer column bx + k; stepping by dx * n
            // visits the following grid columns, and a column left of sx, from a block cut by the
            // edge, is skipped.
            for (int x = (sx / n + k) * n; x <= ex; x += dx * n)
                if (x >= sx)
                    d[x] = colour;
        }
        if (y % n == n - 1) {
            ++by;
            // Stops past the image's last row.
            if (by >= h)
                break;
        }
    }
}

namespace {
// The point attribute of a kind, or null when the object lacks it.
const GeoCoordinate* PointAttribute(GraphicObject* object, int type)
{
    GraphicObjectAttribute* attribute = object->GetAttribute(type);
    return attribute ? &attribute->m_gc_Point : nullptr;
}

// The start and end point of a two-point kind moved by (dx, dy); false when
// either is missing.
bool EndPoints(GraphicObject* object, float dx, float dy, float& ax, float& ay, float& bx, float& by)
{
    const GeoCoordinate* a = PointAttribute(object, GraphicAttributeTypeStartpoint);
    const GeoCoordinate* b = PointAttribute(object, GraphicAttributeTypeEndpoint);
    if (!a || !b)
        return false;
    ax = a->GetX() + dx;
    ay = a->GetY() + dy;
    bx = b->GetX() + dx;
    by = b->GetY() + dy;
    return true;
}
}

// Walks the layers and their objects in order, so later objects draw over earlier ones; null or
// hidden layers are skipped.
void Zoom::ZoomGraphicObjects()
{
    GraphicObjectMain* main = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_GraphicObjectMain : nullptr;
    if (TraceActive())
        *this << "ZoomGraphicObjects()\n";
    if (!main || !m_p_DestinationImage)
        return;
    for (int l = 0; l < main->GetLayerCount(); ++l) {
        GraphicObjectLayer* layer = main->GetLayer(l);
        if (TraceActive())
            *this << "ZoomGraphicObjects() - layer " << l << "\n";
        if (!layer || !layer->IsVisible())
            continue;
        if (TraceActive())
            *this << "ZoomGraphicObjects() - is visible, objects =" << layer->GetObjectCount() << "\n";
        for (int i = 0; i < layer->GetObjectCount(); ++i) {
            GraphicObject* object = layer->GetObject(i);
            if (MayTouchDestination(object))
                ZoomDrawSingleObject(object);
        }
    }
}

bool Zoom::MayTouchDestination(GraphicObject* object)
{
    // A redraw of a small area skips the objects whose box, with room for
    // the marker and the centring of magnified ends, lies wholly outside it.
    // Splines may swing past their points' box, so they are always drawn.
    if (!object || dynamic_cast<GraphicObjectSpline*>(object))
        return true;
    GraphicObjectPoint* point = dynamic_cast<GraphicObjectPoint*>(object);
    const RectRegion box = point ? GetObjectPointZoomSize(point) : object->GetSize();
    if (box.IsEmpty())
        return true;
    // The box is widened to whole pixels, one before and two after, then mapped to the window; a
    // non-finite corner keeps the object.
    float x0 = std::floor(box.GetStartXFloat()) - 1.0f, y0 = std::floor(box.GetStartYFloat()) - 1.0f;
    float x1 = std::ceil(box.GetEndXFloat()) + 2.0f, y1 = std::ceil(box.GetEndYFloat()) + 2.0f;
    ToWindow(x0, y0);
    ToWindow(x1, y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return true;
    // The margin adds the point marker size and the width of a magnified block.
    const float m = float(m_i_PointMarkerSize + std::abs(m_i_ZoomFactor) + 1);
    int sx, sy, ex, ey;
    m_r_DestinationArea.GetXYXY(sx, sy, ex, ey);
    // Rejects only a box lying wholly beyond one side of the destination area.
    return !(x1 + m < float(sx) || x0 - m > float(ex) || y1 + m < float(sy) || y0 - m > float(ey));
}

// A class deriving from a kind tested earlier is drawn as that kind, since the first matching
// dynamic_cast wins.
void Zoom::ZoomDrawSingleObject(GraphicObject* object)
{
    if (TraceActive())
        *this << "ZoomDrawSingleObject()\n";
    if (!object) {
        if (TraceActive())
            *this << "NULL Object\n";
        return;
    }
    if (!object->IsVisible()) {
        if (TraceActive())
            *this << "Invisible Object\n";
        return;
    }
    // The kind decides, not the stored type number: a document may claim any.
    if (dynamic_cast<GraphicObjectPoint*>(object))
        ZoomDrawObjectPoint(object, 0, 0);
    else if (dynamic_cast<GraphicObjectLine*>(object))
        ZoomDrawObjectLine(object, 0, 0);
    else if (dynamic_cast<GraphicObjectRectangle*>(object))
        ZoomDrawObjectRectangle(object, 0, 0);
    else if (dynamic_cast<GraphicObjectEllipse*>(object))
        ZoomDrawObjectEllipse(object, 0, 0);
    else if (dynamic_cast<GraphicObjectImage*>(object))
        ZoomDrawObjectImage(object, 0, 0);
    else if (dynamic_cast<GraphicObjectPolygon*>(object))
        ZoomDrawObjectPolygon(object, 0, 0);
    else if (dynamic_cast<GraphicObjectSpline*>(object))
        ZoomDrawObjectSpline(object, 0, 0);
    else if (TraceActive())
        *this << "Unknown Object\n";
    // A selected object also gets its size box outlined over it in the work colour, or 0xEEEEEE
    // without a main object.
    if (object->IsSelected()) {
        GraphicObjectMain* main = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_GraphicObjectMain : nullptr;
        ZoomDrawObjectBorder(object->GetSize(), main ? main->GetWorkColor() : 0xEEEEEE);
    }
}

// Every object pixel passes here: it is set only inside the destination area and the image, always
// opaque, so objects never write outside the area being refreshed.
void Zoom::TestAndSet(int x, int y, Pixel color)
{
    if (!m_p_DestinationImage || !m_r_DestinationArea.PointInRegion(x, y))
        return;
    if (x < 0 || y < 0 || x >= m_p_DestinationImage->width() || y >= m_p_DestinationImage->height())
        return;
    reinterpret_cast<QRgb*>(m_p_DestinationImage->scanLine(y))[x] = 0xFF000000u | color;
}

// From factor 3 on, moves a block's top-left window pixel to its middle: factors 4 and 5 both add
// 2. Factor 2 has no middle pixel and stays at the corner.
void Zoom::CenterCoordinate(int& x, int& y) const
{
    if (m_i_ZoomFactor >= 3) {
        x += m_i_ZoomFactor / 2;
        y += m_i_ZoomFactor / 2;
    }
}

// Uses integer division too, so a float lands on the same pixel as with the int version.
void Zoom::CenterCoordinate(float& x, float& y) const
{
    if (m_i_ZoomFactor >= 3) {
        x += float(m_i_ZoomFactor / 2);
        y += float(m_i_ZoomFactor / 2);
    }
}

// The buffer-to-window mapping in floats, without clamping or rounding.
void Zoom::ToWindow(float& x, float& y) const
{
    x -= float(m_i_SourceLeft);
    y -= float(m_i_SourceTop);
    if (m_i_ZoomFactor >= 1) {
        x *= float(m_i_ZoomFactor);
        y *= float(m_i_ZoomFactor);
    } else {
        x /= float(-m_i_ZoomFactor);
        y /= float(-m_i_ZoomFactor);
    }
}

// Grows the point's box by the marker's reach in buffer pixels: marker 5 at factor 2 gives 5 / 2 +
// 1 = 3, at factor -3 gives 15. A null point gives an empty region.
RectRegion Zoom::GetObjectPointZoomSize(GraphicObjectPoint* point)
{
    RectRegion r;
    if (!point)
        return r;
    r = point->GetSize();
    const int e = m_i_ZoomFactor >= 1 ? m_i_PointMarkerSize / m_i_ZoomFactor + 1
                                      : m_i_PointMarkerSize * -m_i_ZoomFactor;
    r.Extend(e, e, e, e);
    return r;
}

void Zoom::RasterizeLine(int x1, int y1, int x2, int y2, Pixel color)
{
    // Walk the major axis (a) from its lower end, stepping the minor axis (b)
    // by the error term; a 45 degree line counts as shallow.
    const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    int a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
    int a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    const int da = a2 - a1;
    const int db = std::abs(b2 - b1);
    // step is 0 for a line along the major axis.
    const int step = b2 > b1 ? 1 : (b2 < b1 ? -1 : 0);
    // Only the stretch of the major axis inside the area is walked: the
    // minor offset and the error term at its first pixel follow from the
    // count of steps before it, so the pixels are those of the whole walk.
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    // The minor axis is not clipped here: TestAndSet drops its pixels beyond the area.
    const int from = std::max(a1, steep ? sy : sx);
    const int to = std::min(a2, steep ? ey : ex);
    if (from > to)
        return;
    // k steps in, the walk has taken ceil((k * db - da / 2) / da) minor steps. With da = 10, db =
    // 4 and k = 3: over = 7, taken = 1, error = 5 - 12 + 10 = 3, the state the full walk reaches
    // after three steps. long long keeps k * db from overflowing for far-off ends.
    const long long k = (long long)from - a1;
    const long long over = k * db - da / 2;
    // da is 0 only for a single point, where no minor step is taken.
    const long long taken = (over > 0 && da > 0) ? (over + da - 1) / da : 0;
    long long error = da / 2 - k * db + taken * da;
    long long b = b1 + step * taken;
    // Each pixel is set before the error update, so the pixel at a uses the state after a - a1
    // steps.
    for (int a = from; a <= to; ++a) {
        if (steep)
            TestAndSet(int(b), a, color);
        else
            TestAndSet(a, int(b), color);
        error -= db;
        if (error < 0) {
            error += da;
            b += step;
        }
    }
}

namespace {
// Truncation toward zero that stays defined for coordinates no window has.
int WindowInt(float v)
{
    // NaN fails both tests and maps to the low bound; the bounds keep int(v) defined, since
    // converting an out-of-range float to int is undefined.
    if (!(v > -1.0e8f))
        return -100000000;
    if (!(v < 1.0e8f))
        return 100000000;
    return int(v);
}
}

// Takes a line in buffer coordinates: rejected when it misses the maximum possible area, else
// mapped to the window, centred in magnified blocks and rasterized.
void Zoom::ZoomDrawObjectLineSub(GeoLine line, Pixel color)
{
    if (!LineTouches(line, m_r_MaximumPossibleArea))
        return;
    float x1, y1, x2, y2;
    line.Get(x1, y1, x2, y2);
    ToWindow(x1, y1);
    ToWindow(x2, y2);
    CenterCoordinate(x1, y1);
    CenterCoordinate(x2, y2);
    RasterizeLine(WindowInt(x1), WindowInt(y1), WindowInt(x2), WindowInt(y2), color);
}

// Only tests: the clipped line is thrown away and the caller rasterizes the whole line, which
// RasterizeLine clips itself.
bool Zoom::LineTouches(const GeoLine& line, const RectRegion& area)
{
    if (TraceActive())
        *this << "ZoomDrawObjectLineSub()\n";
    GeoLine clipped;
    if (line.ClipInRectRegion(area, clipped))
        return true;
    if (TraceActive())
        *this << "Line is not in Clipping Region\n";
    return false;
}

// Takes a line already in window coordinates, so it is neither mapped nor centred.
void Zoom::ZoomDrawObjectLineSubZoomed(GeoLine line, Pixel color)
{
    // Ends are truncated below, so a line up to one pixel outside the area
    // can still set pixels in it: test against the area grown by one.
    RectRegion reach = m_r_DestinationArea;
    reach.Extend(1, 1, 1, 1);
    if (!LineTouches(line, reach))
        return;
    float x1, y1, x2, y2;
    line.Get(x1, y1, x2, y2);
    RasterizeLine(WindowInt(x1), WindowInt(y1), WindowInt(x2), WindowInt(y2), color);
}

// The end points are shifted by (dx, dy) in buffer units; nothing is drawn unless both exist.
void Zoom::ZoomDrawObjectLine(GraphicObject* object, float dx, float dy)
{
    if (TraceActive())
        *this << "ZoomDrawObjectLine()\n";
    float ax, ay, bx, by;
    if (EndPoints(object, dx, dy, ax, ay, bx, by))
        ZoomDrawObjectLineSub(GeoLine(ax, ay, bx, by), object->GetColor());
}

// The four sides of the box with corners (ax, ay) and (bx, by), in buffer coordinates.
void Zoom::DrawRectangleOutline(float ax, float ay, float bx, float by, Pixel color)
{
    ZoomDrawObjectLineSub(GeoLine(ax, ay, ax, by), color);
    ZoomDrawObjectLineSub(GeoLine(ax, ay, bx, ay), color);
    ZoomDrawObjectLineSub(GeoLine(ax, by, bx, by), color);
    ZoomDrawObjectLineSub(GeoLine(bx, ay, bx, by), color);
}

void Zoom::ZoomDrawObjectRectangle(GraphicObject* object, float dx, float dy)
{
    if (TraceActive())
        *this << "ZoomDrawObjectRectangle()\n";
    float ax, ay, bx, by;
    if (EndPoints(object, dx, dy, ax, ay, bx, by))
        DrawRectangleOutline(ax, ay, bx, by, object->GetColor());
}

// Outlines a box given in buffer coordinates; an empty box draws nothing.
void Zoom::ZoomDrawObjectBorder(RectRegion r, Pixel color)
{
    if (TraceActive())
        *this << "ZoomDrawObjectBorder\n";
    if (r.IsEmpty())
        return;
    const float sx = r.GetStartXFloat(), sy = r.GetStartYFloat();
    const float ex = r.GetEndXFloat(), ey = r.GetEndYFloat();
    ZoomDrawObjectLineSub(GeoLine(sx, sy, sx, ey), color);
    ZoomDrawObjectLineSub(GeoLine(sx, sy, ex, sy), color);
    ZoomDrawObjectLineSub(GeoLine(ex, sy, ex, ey), color);
    ZoomDrawObjectLineSub(GeoLine(sx, ey, ex, ey), color);
}

void Zoom::ZoomDrawObjectPolygon(GraphicObject* object, float dx, float dy)
{
    if (TraceActive())
        *this << "ZoomDrawObjectPolygon()\n";
    // The points come from the multipoint interface; another kind or an empty list draws nothing.
    GraphicObjectMultipoint* multi = dynamic_cast<GraphicObjectMultipoint*>(object);
    GeoCoordinateList* points = multi ? multi->GetCoordinateList() : nullptr;
    if (!points || points->GetCount() == 0)
        return;
    const int n = points->GetCount();
    const Pixel color = object->GetColor();
    auto side = [&](int i, int j) {
        const GeoCoordinate p = points->Get(i);
        const GeoCoordinate q = points->Get(j);
        ZoomDrawObjectLineSub(GeoLine(p.GetX() + dx, p.GetY() + dy, q.GetX() + dx, q.GetY() + dy), color);
    };
    // A closed figure also gets the side from the last point back to the first; with a single
    // point that side is a dot, while an open single point draws nothing.
    if (multi->IsClosedFigure())
        side(n - 1, 0);
    for (int i = 0; i + 1 < n; ++i)
        side(i, i + 1);
}

// Segment k uses controls 3k to 3k + 3; an index past the end wraps to the start, so in a closed
// figure the last segment ends on control 0.
void Zoom::ZoomDrawObjectSplineSub(Pixel color, GeoCoordinateList* controls, int segment)
{
    const int c = controls->GetCount();
    GeoCoordinate four[4];
    for (int k = 0; k < 4; ++k) {
        int index = 3 * segment + k;
        if (index >= c)
            index -= c;
        four[k] = controls->Get(index);
    }
    CubicBezierSpline spline;
    // Only the part that can show needs points a pixel apart: a figure
    // reaching far beyond the image would otherwise cost a point per pixel
    // of its whole length at every redraw.
    if (!m_r_MaximumPossibleArea.IsEmpty())
        spline.SetInterestArea((float)m_r_MaximumPossibleArea.GetStartX() - 2.0f,
                               (float)m_r_MaximumPossibleArea.GetStartY() - 2.0f,
                               (float)m_r_MaximumPossibleArea.GetEndX() + 2.0f,
                               (float)m_r_MaximumPossibleArea.GetEndY() + 2.0f);
    spline.StartCalculationSplinePoints(four, false);
    GeoCoordinateList* flat = spline.GetResultList();
    if (flat->GetCount() <= 1)
        return;
    // Consecutive flattened points are joined by lines in buffer coordinates.
    for (int i = 0; i + 1 < flat->GetCount(); ++i)
        ZoomDrawObjectLineSub(GeoLine(flat->Get(i), flat->Get(i + 1)), color);
}

void Zoom::ZoomDrawObjectSpline(GraphicObject* object, float dx, float dy)
{
    if (TraceActive())
        *this << "ZoomDrawObjectSpline()\n";
    GraphicObjectMultipoint* multi = dynamic_cast<GraphicObjectMultipoint*>(object);
    GeoCoordinateList* points = multi ? multi->GetCoordinateList() : nullptr;
    // Interpolating no points yields a stray dot at the origin: draw nothing.
    if (!points || points->GetCount() == 0)
        return;
    CubicBezierSpline spline;
    // The interpolation list is owned here and freed on return.
    const std::unique_ptr<GeoCoordinateList> controls(
        spline.CalculateInterpolationList(points, dx, dy, !multi->IsClosedFigure()));
    if (!controls)
        return;
    const int c = controls->GetCount();
    // c controls give c / 3 segments: 7 controls give segments 0..3 and 3..6.
    for (int k = 0; k < c / 3; ++k)
        ZoomDrawObjectSplineSub(object->GetColor(), controls.get(), k);
}

// Works in window pixels: the corners are mapped first, then centre and radii follow. Row 0 gets
// the two points at cx plus and minus trunc(rx); row y gets spans from its truncated half width to
// the previous row's half width, mirrored into all four quadrants, so steep parts of the outline
// leave no gaps.
void Zoom::ZoomDrawObjectEllipse(GraphicObject* object, float dx, float dy)
{
    if (TraceActive())
        *this << "ZoomDrawObjectEllipse()\n";
    float ax, ay, bx, by;
    if (!EndPoints(object, dx, dy, ax, ay, bx, by))
        return;
    ToWindow(ax, ay);
    ToWindow(bx, by);
    const float cx = (ax + bx) * 0.5f;
    const float cy = (ay + by) * 0.5f;
    const float rx = std::fabs(cx - ax);
    const float ry = std::fabs(cy - ay);
    if (ry == 0.0f || !std::isfinite(rx) || !std::isfinite(ry))
        return;
    // width(y) = sqrt(k * (ry * ry - y * y)) = rx * sqrt(1 - y * y / (ry * ry)), the half width at
    // row offset y; the last row, int(ry), is forced to 0 to close the top and bottom.
    const float k = rx * rx / (ry * ry);
    const Pixel color = object->GetColor();
    float previous = 0.0f;
    // When rx rounds to 0 no side points are drawn and the first row's spans start at the centre.
    if (WindowInt(rx + 0.5f) > 0) {
        const float t = std::trunc(rx);
        ZoomDrawObjectLineSubZoomed(GeoLine(cx - t, cy, cx - t, cy), color);
        ZoomDrawObjectLineSubZoomed(GeoLine(cx + t, cy, cx + t, cy), color);
        previous = rx;
    }
    // ry = 3.5 gives rows 1 to 3, with row 3 at width 0.
    const int rows = WindowInt(ry);
    const float first = previous;
    auto width = [&](int y) {
        const float fy = float(y);
        return y == rows ? 0.0f : std::sqrt(k * (ry * ry - fy * fy));
    };
    auto drawRow = [&](int y) {
        const float fy = float(y);
        const float w = width(y);
        const float before = y == 1 ? first : width(y - 1);
        const float t = std::trunc(w);
        ZoomDrawObjectLineSubZoomed(GeoLine(cx - t, cy + fy, cx - before, cy + fy), color);
        ZoomDrawObjectLineSubZoomed(GeoLine(cx + t, cy + fy, cx + before, cy + fy), color);
        ZoomDrawObjectLineSubZoomed(GeoLine(cx - t, cy - fy, cx - before, cy - fy), color);
        ZoomDrawObjectLineSubZoomed(GeoLine(cx + before, cy - fy, cx + t, cy - fy), color);
    };
    // Only rows near the refreshed area can set pixels in it, so an ellipse
    // far taller than the window (a document may hold one) costs no more than
    // the window. The rows are chosen with a margin wider than the rounding of
    // cy + y in floats; each row drawn is drawn exactly as in a walk over all.
    RectRegion reach = m_r_DestinationArea;
    reach.Extend(1, 1, 1, 1);
    if (reach.IsEmpty() || rows < 1)
        return;
    // The area may hold integer or float bounds; both are read as doubles.
    const double top = reach.IsFloat() ? reach.GetStartYFloat() : reach.GetStartY();
    const double bottom = reach.IsFloat() ? reach.GetEndYFloat() : reach.GetEndY();
    const double margin = 4.0 + std::fabs((double)cy) * 1.0e-6;
    // Keeps row numbers in 1 .. rows.
    auto clamp = [&](double v) { return v < 1.0 ? 1 : v > rows ? rows : int(v); };
    // Rows below the centre, then the rows above it not drawn already.
    const int belowFrom = clamp(std::ceil(top - cy - margin)), belowTo = clamp(std::floor(bottom - cy + margin));
    const int aboveFrom = clamp(std::ceil(cy - bottom - margin)), aboveTo = clamp(std::floor(cy - top + margin));
    // These test the unclamped ranges against 1 .. rows, since clamping alone would turn a range
    // beyond it into a single end row.
    const bool below = bottom - cy + margin >= 1.0 && top - cy - margin <= rows;
    const bool above = cy - top + margin >= 1.0 && cy - bottom - margin <= rows;
    if (below)
        for (int y = belowFrom; y <= belowTo; ++y)
            drawRow(y);
    // drawRow draws both halves, so a row in both ranges is drawn once.
    if (above)
        for (int y = aboveFrom; y <= aboveTo; ++y)
            if (!below || y < belowFrom || y > belowTo)
                drawRow(y);
}

// Drawn only inside the maximum possible area, and only when the truncated position relative to
// the source offset is not negative.
void Zoom::ZoomDrawObjectPoint(GraphicObject* object, float dx, float dy)
{
    if (TraceActive())
        *this << "ZoomDrawObjectPoint()\n";
    const GeoCoordinate* p = PointAttribute(object, GraphicAttributeTypeStartpoint);
    if (!p)
        return;
    const GeoCoordinate at(p->GetX() + dx, p->GetY() + dy);
    if (!m_r_MaximumPossibleArea.PointInRegion(at))
        return;
    int x = int(at.GetX()) - m_i_SourceLeft;
    int y = int(at.GetY()) - m_i_SourceTop;
    if (x < 0 || y < 0)
        return;
    if (m_i_ZoomFactor >= 1) {
        x *= m_i_ZoomFactor;
        y *= m_i_ZoomFactor;
    } else {
        x /= -m_i_ZoomFactor;
        y /= -m_i_ZoomFactor;
    }
    CenterCoordinate(x, y);
    const Pixel color = object->GetColor();
    // The outline is black for a light colour, channel sum above 384, and white otherwise.
    const Pixel contrast = PixelRed(color) + PixelGreen(color) + PixelBlue(color) > 384 ? 0x000000 : 0xFFFFFF;
    const int m = m_i_PointMarkerSize;
    // An X of two diagonals of 2m + 1 pixels each, then a plus of arm 1 at the centre.
    for (int i = -m; i <= m; ++i) {
        TestAndSet(x + i, y + i, color);
        TestAndSet(x + i, y - i, color);
    }
    TestAndSet(x + 1, y, color);
    TestAndSet(x - 1, y, color);
    TestAndSet(x, y + 1, color);
    TestAndSet(x, y - 1, color);
    // Contrast pixels beside each diagonal from step 1 to m - 1, one column and one row outward,
    // outline the X; with m = 3 that is steps 1 and 2.
    for (int i = 1; i <= m - 1; ++i) {
        TestAndSet(x + i + 1, y + i, contrast);
        TestAndSet(x + i + 1, y - i, contrast);
        TestAndSet(x - i - 1, y + i, contrast);
        TestAndSet(x - i - 1, y - i, contrast);
        TestAndSet(x + i, y + i + 1, contrast);
        TestAndSet(x - i, y + i + 1, contrast);
        TestAndSet(x + i, y - i - 1, contrast);
        TestAndSet(x - i, y - i - 1, contrast);
    }
}

// Draws the box outline, then the image stretched over the box, whose two corners both count as
// inside: an image 100 wide on a box from 10 to 59 gives a span of 50 and 2 image pixels per
// buffer pixel.
void Zoom::ZoomDrawObjectImage(GraphicObject* object, float dx, float dy)
{
    if (TraceActive())
        *this << "ZoomDrawObjectImage()\n";
    float ax, ay, bx, by;
    if (!EndPoints(object, dx, dy, ax, ay, bx, by))
        return;
    DrawRectangleOutline(ax, ay, bx, by, object->GetColor());
    GraphicObjectAttribute* attribute = object->GetAttribute(GraphicAttributeTypeImage);
    PixelBuffer* image = attribute ? attribute->m_p_Image : nullptr;
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;
    const float spanX = bx - ax + 1.0f;
    const float spanY = by - ay + 1.0f;
    // A box from a document may be inverted or degenerate: no scale exists.
    if (!(spanX > 0.0f) || !(spanY > 0.0f) || !std::isfinite(spanX) || !std::isfinite(spanY))
        return;
    const float sx = float(image->GetWidth()) / spanX;
    const float sy = float(image->GetHeight()) / spanY;
    ToWindow(ax, ay);
    ToWindow(bx, by);
    const int wx0 = WindowInt(ax), wy0 = WindowInt(ay);
    const int wx1 = WindowInt(bx), wy1 = WindowInt(by);
    // Only the part inside the destination area can change.
    int cx0, cy0, cx1, cy1;
    if (!ClippedDestination(cx0, cy0, cx1, cy1))
        return;
    cx0 = std::max(cx0, wx0);
    cy0 = std::max(cy0, wy0);
    cx1 = std::min(cx1, wx1);
    cy1 = std::min(cy1, wy1);
    const int f = m_i_ZoomFactor;
    const int maxX = image->GetWidth() - 1;
    const int maxY = image->GetHeight() - 1;
    // Each window pixel maps back to its offset in buffer pixels, then to an image pixel clamped
    // to the image.
    for (int wy = cy0; wy <= cy1; ++wy) {
        const int j = wy - wy0;
        const int v = f >= 1 ? j / f : j * -f;
        const int py = std::clamp(WindowInt(float(v) * sy), 0, maxY);
        QRgb* row = reinterpret_cast<QRgb*>(m_p_DestinationImage->scanLine(wy));
        for (int wx = cx0; wx <= cx1; ++wx) {
            const int i = wx - wx0;
            const int u = f >= 1 ? i / f : i * -f;
            const int px = std::clamp(WindowInt(float(u) * sx), 0, maxX);
            // An unselected image pixel leaves the window pixel as it was; in transparent mode the
            // others are averaged with it.
            if (!image->IsSelected(px, py))
                continue;
            Pixel c = image->Get(px, py) & 0xFFFFFF;
            if (m_b_ObjectImagesTransparent)
                c = MergeColors(row[wx] & 0xFFFFFF, c);
            row[wx] = 0xFF000000u | c;
        }
    }
}
