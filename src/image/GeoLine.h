#ifndef TESSEL_GEOLINE_H
#define TESSEL_GEOLINE_H

#include "GeoCoordinate.h"
#include "RectRegion.h"

// A line from a start to an end point. CutsLine and ClipInRectRegion treat it
// as a segment, the other tests as an infinite line; parameters along it run
// from 0 at the start to 1 at the end.
class GeoLine
{
public:
    GeoLine() = default;
    GeoLine(float x1, float y1, float x2, float y2) : m_gc_Start(x1, y1), m_gc_End(x2, y2) {}
    GeoLine(GeoCoordinate start, GeoCoordinate end) : m_gc_Start(start), m_gc_End(end) {}

    void Set(float x1, float y1, float x2, float y2);
    void Set(GeoCoordinate start, GeoCoordinate end);
    void Get(float& x1, float& y1, float& x2, float& y2) const;
    GeoCoordinate GetStartPoint() const { return m_gc_Start; }
    GeoCoordinate GetEndPoint() const { return m_gc_End; }
    void Transform(float dx, float dy);

    static float CalcDeterminante(float a, float b, float c, float d);

    // 1 and the crossing point when the two segments meet (ends included); 0
    // and nothing written when they miss or are parallel.
    int CutsLine(GeoLine other, GeoCoordinate& point) const;
    // The same for the infinite lines; the parameters along this and the other
    // line are written through the pointers that are not null.
    int CutsLineExtended(GeoLine other, GeoCoordinate& point, float* parameterThis, float* parameterOther) const;
    // 1 and the part of the segment inside the region; 0 when none is found
    // (clipped may then be partly written). The result may run backwards.
    int ClipInRectRegion(RectRegion region, GeoLine& clipped) const;
    // As ClipInRectRegion for a segment whose ends have equal y; the result
    // always runs left to right.
    int ClipInRectRegionHorizontal(RectRegion region, GeoLine& clipped) const;
    // Writes the foot of the perpendicular from the point and returns its
    // parameter; a line of zero length has none: 0, foot left alone.
    float PerpendicularOfPointCutsAt(GeoCoordinate point, GeoCoordinate& foot) const;
    // A point on the line counts as being on either side.
    bool IsOnSameSideOfLine(GeoCoordinate p, GeoCoordinate q) const;

private:
    // The shared intersection: 0 for parallel or degenerate lines, else 1 with
    // t along this line and s along the other.
    int Intersect(const GeoLine& other, float& t, float& s) const;

    GeoCoordinate m_gc_Start;
    GeoCoordinate m_gc_End;
};

#endif
