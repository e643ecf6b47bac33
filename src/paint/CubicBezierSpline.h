#ifndef TESSEL_CUBICBEZIERSPLINE_H
#define TESSEL_CUBICBEZIERSPLINE_H

#include "GeoCoordinate.h"
#include "GeoCoordinateList.h"

// Turns the control points of a uniform cubic B-spline into Bezier segments
// and flattens a segment into points at most one pixel apart.
class CubicBezierSpline
{
public:
    CubicBezierSpline();
    ~CubicBezierSpline();
    CubicBezierSpline(const CubicBezierSpline&) = delete;
    CubicBezierSpline& operator=(const CubicBezierSpline&) = delete;

    // New list (the caller's) of 3n (closed) or 3n + 4 (open) Bezier control
    // points for the n given points moved by (dx, dy).
    GeoCoordinateList* CalculateInterpolationList(GeoCoordinateList* points, float dx, float dy, bool open);
    void StartCalculationSplinePoints(GeoCoordinate* four, bool append);
    GeoCoordinateList* GetResultList() { return &m_ResultList; }
    GeoCoordinate CalculatePointAt(float t) const;
    void CalculateSubPoints(float t0, GeoCoordinate p0, float t1, GeoCoordinate p1);

    // Pieces of a segment that lie wholly above, below, or (running steadily
    // up or down) beside this area are not halved further: their two ends
    // stand for them. A painter that only needs points near its target sets
    // it, so a far-away curve costs no point per pixel of its length.
    void SetInterestArea(float x0, float y0, float x1, float y1);
    void ClearInterestArea() { m_b_InterestArea = false; }

private:
    bool OutsideInterestArea(float t0, float t1) const;

    GeoCoordinate m_ControlPoints[4];
    GeoCoordinateList m_ResultList;
    bool m_b_InterestArea = false;
    float m_f_InterestX0 = 0, m_f_InterestY0 = 0, m_f_InterestX1 = 0, m_f_InterestY1 = 0;
};

#endif
