/*
 * Computes with lines given by two points. Intersect solves start + t·u = other start + s·v by
 * Cramer's rule through CalcDeterminante, and CutsLine, CutsLineExtended and
 * PerpendicularOfPointCutsAt turn its t into a point on this line. ClipInRectRegion clips against
 * the region's four edges with CutsLine, and hands segments whose ends have equal y to
 * ClipInRectRegionHorizontal. IsOnSameSideOfLine compares the signs of two cross products.
 */
#include "GeoLine.h"

#include <algorithm>

void GeoLine::Set(float x1, float y1, float x2, float y2)
{
    m_gc_Start.SetXY(x1, y1);
    m_gc_End.SetXY(x2, y2);
}

void GeoLine::Set(GeoCoordinate start, GeoCoordinate end)
{
    m_gc_Start = start;
    m_gc_End = end;
}

void GeoLine::Get(float& x1, float& y1, float& x2, float& y2) const
{
    x1 = m_gc_Start.GetX();
    y1 = m_gc_Start.GetY();
    x2 = m_gc_End.GetX();
    y2 = m_gc_End.GetY();
}

void GeoLine::Transform(float dx, float dy)
{
    m_gc_Start.Transform(dx, dy);
    m_gc_End.Transform(dx, dy);
}

float GeoLine::CalcDeterminante(float a, float b, float c, float d)
{
    return a * d - b * c;
}

int GeoLine::Intersect(const GeoLine& other, float& t, float& s) const
{
    float ux = m_gc_End.GetX() - m_gc_Start.GetX(), uy = m_gc_End.GetY() - m_gc_Start.GetY();
    float vx = other.m_gc_End.GetX() - other.m_gc_Start.GetX(), vy = other.m_gc_End.GetY() - other.m_gc_Start.GetY();
    float wx = m_gc_Start.GetX() - other.m_gc_Start.GetX(), wy = m_gc_Start.GetY() - other.m_gc_Start.GetY();
    // det is zero for parallel lines and when either line has zero length; any nonzero det passes.
    // Example: (0,0)-(2,0) against (1,-1)-(1,1) gives det -4 and t = s = 0.5, the point (1,0).
    float det = CalcDeterminante(-ux, vx, -uy, vy);
    if (det == 0.0f)
        return 0;
    t = -CalcDeterminante(vx, wx, vy, wy) / det;
    s = CalcDeterminante(-ux, wx, -uy, wy) / det;
    return 1;
}

int GeoLine::CutsLine(GeoLine other, GeoCoordinate& point) const
{
    float t, s;
    if (!Intersect(other, t, s))
        return 0;
    // The inclusive bounds make a touch at either segment's end count as a cut.
    if (t < 0 || t > 1 || s < 0 || s > 1)
        return 0;
    float ux = m_gc_End.GetX() - m_gc_Start.GetX(), uy = m_gc_End.GetY() - m_gc_Start.GetY();
    point.SetXY(m_gc_Start.GetX() + ux * t, m_gc_Start.GetY() + uy * t);
    return 1;
}

int GeoLine::CutsLineExtended(GeoLine other, GeoCoordinate& point, float* parameterThis, float* parameterOther) const
{
    float t, s;
    if (!Intersect(other, t, s))
        return 0;
    // Unlike in CutsLine, t and s are not limited to 0 to 1, so a crossing beyond either end is
    // still returned.
    if (parameterThis)
        *parameterThis = t;
    if (parameterOther)
        *parameterOther = s;
    float ux = m_gc_End.GetX() - m_gc_Start.GetX(), uy = m_gc_End.GetY() - m_gc_Start.GetY();
    point.SetXY(m_gc_Start.GetX() + ux * t, m_gc_Start.GetY() + uy * t);
    return 1;
}

int GeoLine::ClipInRectRegion(RectRegion region, GeoLine& clipped) const
{
    if (region.IsEmpty())
        return 0;
    if (m_gc_Start.GetY() == m_gc_End.GetY())
        return ClipInRectRegionHorizontal(region, clipped);

    bool startIn = region.PointInRegion(m_gc_Start);
    bool endIn = region.PointInRegion(m_gc_End);
    if (startIn && endIn) {
        clipped = *this;
        return 1;
    }

    float sx = region.GetStartXFloat(), sy = region.GetStartYFloat();
    float ex = region.GetEndXFloat(), ey = region.GetEndYFloat();
    // Fixed order: top, right, bottom, left.
    const GeoLine edges[4] = {GeoLine(sx, sy, ex, sy), GeoLine(ex, sy, ex, ey), GeoLine(sx, ey, ex, ey),
                              GeoLine(sx, sy, sx, ey)};
    GeoCoordinate cut;

    // The end inside is kept. The other end becomes the crossing with the first edge in the array
    // that the segment cuts.
    if (startIn || endIn) {
        if (startIn)
            clipped.m_gc_Start = m_gc_Start;
        else
            clipped.m_gc_End = m_gc_End;
        for (const GeoLine& edge : edges) {
            if (CutsLine(edge, cut)) {
                if (startIn)
                    clipped.m_gc_End = cut;
                else
                    clipped.m_gc_Start = cut;
                return 1;
            }
        }
        return 0;
    }

    // With both ends outside, the first two edges cut, in array order, give the ends. The result
    // therefore runs from the earlier edge in that order, not from this line's start side.
    bool first = true;
    for (const GeoLine& edge : edges) {
        if (!CutsLine(edge, cut))
            continue;
        if (first) {
            clipped.m_gc_Start = cut;
            first = false;
        } else {
            clipped.m_gc_End = cut;
            return 1;
        }
    }
    return 0;
}

int GeoLine::ClipInRectRegionHorizontal(RectRegion region, GeoLine& clipped) const
{
    if (region.IsEmpty())
        return 0;
    float y = m_gc_Start.GetY();
    float sx = region.GetStartXFloat(), sy = region.GetStartYFloat();
    float ex = region.GetEndXFloat(), ey = region.GetEndYFloat();
    // Example: x from 8 to 2, at a y inside a region from x 0 to 5, is swapped to 2..8 and clipped
    // to 2..5.
    if (y < sy || y > ey)
        return 0;
    float x1 = m_gc_Start.GetX(), x2 = m_gc_End.GetX();
    if (x2 < x1)
        std::swap(x1, x2);
    if (x1 > ex || x2 < sx)
        return 0;
    clipped.Set(std::max(x1, sx), y, std::min(x2, ex), y);
    return 1;
}

float GeoLine::PerpendicularOfPointCutsAt(GeoCoordinate point, GeoCoordinate& foot) const
{
    float dx = m_gc_End.GetX() - m_gc_Start.GetX();
    float dy = m_gc_End.GetY() - m_gc_Start.GetY();
    if (dx == 0.0f && dy == 0.0f)
        return 0.0f;
    // The direction (-dy, dx) is this line's direction turned a quarter, so Intersect's det is
    // -(dx² + dy²), which is nonzero here. Example: line (0,0)-(4,0) and point (1,3) give t 0.25
    // and foot (1,0).
    GeoLine perpendicular(point.GetX(), point.GetY(), point.GetX() - dy, point.GetY() + dx);
    float t = 0.0f;
    CutsLineExtended(perpendicular, foot, &t, nullptr);
    return t;
}

bool GeoLine::IsOnSameSideOfLine(GeoCoordinate p, GeoCoordinate q) const
{
    float dx = m_gc_End.GetX() - m_gc_Start.GetX(), dy = m_gc_End.GetY() - m_gc_Start.GetY();
    float c1 = CalcDeterminante(p.GetX() - m_gc_Start.GetX(), dx, p.GetY() - m_gc_Start.GetY(), dy);
    float c2 = CalcDeterminante(q.GetX() - m_gc_Start.GetX(), dx, q.GetY() - m_gc_Start.GetY(), dy);
    // Example: for the line (0,0)-(1,0), p (0,1) gives c1 = -1 and q (0,-1) gives c2 = 1, so the
    // result is false.
    return (c1 >= 0 && c2 >= 0) || (c1 <= 0 && c2 <= 0);
}
