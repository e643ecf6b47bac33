#include "Zoom.h"

#include <algorithm>
#include <cstring>

#include <QImage>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "PixelBuffer.h"

namespace {
// The off-screen image is RGB32, which wants an opaque top byte.
constexpr Pixel k_Opaque = 0xFF000000u;

inline const Pixel* SourceRow32(PixelBuffer* buffer, int x, int y)
{
    return reinterpret_cast<const Pixel*>(buffer->GetPixelAddress(x, y));
}

inline const unsigned char* SourceRow8(PixelBuffer* buffer, int x, int y)
{
    return reinterpret_cast<const unsigned char*>(buffer->GetPixelAddress(x, y));
}

inline Pixel* DestinationRow(QImage* image, int y)
{
    return reinterpret_cast<Pixel*>(image->scanLine(y));
}
}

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

Zoom::~Zoom()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom == this)
        m_p_GlobalStorage->m_p_Zoom = nullptr;
}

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

void Zoom::SetCorrectionCurve(unsigned char* red, unsigned char* green, unsigned char* blue)
{
    if (red)
        memcpy(m_uc_CorrectionRed, red, 256);
    if (green)
        memcpy(m_uc_CorrectionGreen, green, 256);
    if (blue)
        memcpy(m_uc_CorrectionBlue, blue, 256);
}

Pixel Zoom::ApplyCorrection(Pixel p) const
{
    return ((Pixel)m_uc_CorrectionRed[PixelRed(p)] << 16) | ((Pixel)m_uc_CorrectionGreen[PixelGreen(p)] << 8)
        | (Pixel)m_uc_CorrectionBlue[PixelBlue(p)];
}

void Zoom::GetBufferCoordinate(int x, int y, int& bx, int& by)
{
    const int f = m_i_ZoomFactor == 0 ? 1 : m_i_ZoomFactor;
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

bool Zoom::GetWindowCoordinate(int bx, int by, int& x, int& y, bool clamp)
{
    const int f = m_i_ZoomFactor == 0 ? 1 : m_i_ZoomFactor;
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

void Zoom::TintedMasks(bool treat, const PixelBuffer*& selection, const PixelBuffer*& safety) const
{
    selection = (treat && m_b_SelectionMaskVisible) ? m_p_SourceBuffer->GetSelectionMask() : nullptr;
    safety = (treat && m_b_SafetyMaskVisible) ? m_p_SourceBuffer->GetSafetyMask() : nullptr;
}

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

void Zoom::DoZoom()
{
    m_r_OutputArea.SetEmpty();
    if (!m_p_SourceBuffer || !m_p_DestinationImage)
        return;
    if (m_i_ZoomFactor == 0)
        m_i_ZoomFactor = 1;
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
        if (treat)
            DoZoom1ToSmallerWithMasks();
        else
            DoZoom1ToSmaller();
    }
    ZoomGraphicObjects();
    if (m_b_GridVisible)
        AddGridLines();
}

void Zoom::ZoomGraphicObjects()
{
    // Vector objects are drawn here once views carry their object model
    // (GlobalStorage slot 8); until then there is nothing to draw.
}

void Zoom::DoZoom1To1()
{
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    const int w = m_p_SourceBuffer->GetWidth();
    const int h = m_p_SourceBuffer->GetHeight();
    ex = std::min(ex, w - m_i_SourceLeft - 1);
    ey = std::min(ey, h - m_i_SourceTop - 1);
    TraceArea("Zoom sx:", sx, sy, ex, ey);
    if (sx > ex || sy > ey)
        return;
    const int depth = m_p_SourceBuffer->GetDepth();
    const int n = ex - sx + 1;
    for (int y = sy; y <= ey; ++y) {
        Pixel* d = DestinationRow(m_p_DestinationImage, y) + sx;
        if (depth == 32) {
            const Pixel* s = SourceRow32(m_p_SourceBuffer, sx + m_i_SourceLeft, y + m_i_SourceTop);
            for (int i = 0; i < n; ++i)
                d[i] = s[i] | k_Opaque;
        } else if (depth == 8) {
            const unsigned char* s = SourceRow8(m_p_SourceBuffer, sx + m_i_SourceLeft, y + m_i_SourceTop);
            for (int i = 0; i < n; ++i)
                d[i] = Pixel(s[i]) | k_Opaque;
        }
    }
    m_r_OutputArea.SetXYXY(sx, sy, ex, ey);
}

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
    if (m_p_SourceBuffer->GetDepth() == 32) {
        const PixelBuffer *selection, *safety;
        TintedMasks(true, selection, safety);
        for (int y = sy; y <= ey; ++y) {
            const int py = y + m_i_SourceTop;
            const Pixel* s = SourceRow32(m_p_SourceBuffer, sx + m_i_SourceLeft, py);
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

void Zoom::DoZoom1ToLargerLoop(bool treat)
{
    const int n = m_i_ZoomFactor;
    TraceDestinationArea("Zoom 1 to larger sx:");
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    const int w = m_p_SourceBuffer->GetWidth();
    const int h = m_p_SourceBuffer->GetHeight();
    const int bx = sx / n + m_i_SourceLeft;
    const int by = sy / n + m_i_SourceTop;
    if (bx >= w || by >= h)
        return;
    // Last window column and row that still show an image pixel.
    ex = std::min(ex, (w - m_i_SourceLeft) * n - 1);
    ey = std::min(ey, (h - m_i_SourceTop) * n - 1);
    if (m_p_SourceBuffer->GetDepth() == 32) {
        const PixelBuffer *selection, *safety;
        TintedMasks(treat, selection, safety);
        const size_t rowBytes = size_t(ex - sx + 1) * sizeof(Pixel);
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
            const Pixel* s = SourceRow32(m_p_SourceBuffer, 0, py);
            int x = sx;
            int px = bx;
            int run = n - sx % n;
            Pixel* out = d;
            while (x <= ex) {
                Pixel v = s[px];
                if (treat)
                    v = TreatPixel(v, px, py, selection, safety);
                v |= k_Opaque;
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

void Zoom::DoZoom1ToSmallerLoop(bool treat)
{
    const int s = -m_i_ZoomFactor;
    TraceDestinationArea("Zoom to smaller sx:");
    int sx, sy, ex, ey;
    if (!ClippedDestination(sx, sy, ex, ey))
        return;
    const int w = m_p_SourceBuffer->GetWidth();
    const int h = m_p_SourceBuffer->GetHeight();
    const int bx = std::max(0, sx * s + m_i_SourceLeft);
    const int by = std::max(0, sy * s + m_i_SourceTop);
    if (bx >= w || by >= h) {
        if (TraceActive())
            *this << "Start larger than buffer\n";
        return;
    }
    ex = std::min(ex, sx + (w - bx + s - 1) / s - 1);
    ey = std::min(ey, sy + (h - by + s - 1) / s - 1);
    if (m_p_SourceBuffer->GetDepth() == 32) {
        const PixelBuffer *selection, *safety;
        TintedMasks(treat, selection, safety);
        for (int y = sy; y <= ey; ++y) {
            const int py = by + (y - sy) * s;
            const Pixel* src = SourceRow32(m_p_SourceBuffer, 0, py);
            Pixel* d = DestinationRow(m_p_DestinationImage, y);
            int px = bx;
            if (treat) {
                for (int x = sx; x <= ex; ++x, px += s)
                    d[x] = TreatPixel(src[px], px, py, selection, safety) | k_Opaque;
            } else {
                for (int x = sx; x <= ex; ++x, px += s)
                    d[x] = src[px] | k_Opaque;
            }
        }
    }
    m_r_OutputArea.SetXYXY(sx, sy, ex, ey);
}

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
    const int n = f;
    const int bx = sx / n + m_i_SourceLeft;
    int by = sy / n + m_i_SourceTop;
    if (bx >= w || by >= h)
        return;
    const int k = firstColumn(bx);
    for (int y = sy; y <= ey; ++y) {
        Pixel* d = DestinationRow(m_p_DestinationImage, y);
        if (y % n == 0 && by % dy == oy) {
            std::fill(d + sx, d + ex + 1, colour);
        } else {
            for (int x = (sx / n + k) * n; x <= ex; x += dx * n)
                if (x >= sx)
                    d[x] = colour;
        }
        if (y % n == n - 1) {
            ++by;
            if (by >= h)
                break;
        }
    }
}
