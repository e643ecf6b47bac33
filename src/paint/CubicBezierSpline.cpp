/*
 * Converts B-spline points into chains of Bezier control points. It then flattens one Bezier
 * segment at a time by halving its parameter recursively until neighbouring points lie within one
 * unit, appending the points in order to a result list. StartCalculationSplinePoints stores the
 * four control points that CalculatePointAt, CalculateSubPoints and the interest test read, so it
 * must run before them. Its append flag lets the points of successive segments gather in one list.
 * An optional interest area stops halving of pieces whose control hull lies away from that area.
 */
#include "CubicBezierSpline.h"

#include <algorithm>

CubicBezierSpline::CubicBezierSpline() {}

CubicBezierSpline::~CubicBezierSpline() {}

namespace {

const double c_d_Third = 1.0 / 3.0;
const double c_d_Sixth = 1.0 / 6.0;

// The point one third of the way from a to b, (2a + b) / 3: for a = 0 and b = 3 it gives 1.
// Arithmetic is done in double and rounded back to float.
GeoCoordinate OneThird(GeoCoordinate a, GeoCoordinate b)
{
    return GeoCoordinate((float)((2.0 * a.GetX() + b.GetX()) * c_d_Third),
                         (float)((2.0 * a.GetY() + b.GetY()) * c_d_Third));
}

GeoCoordinate TwoThirds(GeoCoordinate a, GeoCoordinate b)
{
    return GeoCoordinate((float)((a.GetX() + 2.0 * b.GetX()) * c_d_Third),
                         (float)((a.GetY() + 2.0 * b.GetY()) * c_d_Third));
}

// (a + 4b + c) / 6 is where the uniform cubic B-spline over a, b, c joins its segments. For
// example, 0, 6, 0 gives 4.
GeoCoordinate Joint(GeoCoordinate a, GeoCoordinate b, GeoCoordinate c)
{
    return GeoCoordinate((float)(((double)a.GetX() + 4.0 * b.GetX() + c.GetX()) * c_d_Sixth),
                         (float)(((double)a.GetY() + 4.0 * b.GetY() + c.GetY()) * c_d_Sixth));
}

} // namespace

GeoCoordinateList* CubicBezierSpline::CalculateInterpolationList(GeoCoordinateList* points, float dx, float dy,
                                                                 bool open)
{
    int n = points ? points->GetCount() : 0;
    auto moved = [&](int i) {
        GeoCoordinate p = points ? points->Get(i) : GeoCoordinate();
        p.Transform(dx, dy);
        return p;
    };
    // Closed: three points per given point. Open: three points per span over n + 1 spans, plus a
    // start point.
    int m = open ? 3 * n + 4 : 3 * n;
    GeoCoordinateList* result = new GeoCoordinateList(m);
    // a starts at the last point, so span i takes the third-points of a..b at 3i + 1 and 3i + 2
    // and the joint around b at 3i + 3. The last span's joint, which is around the last point,
    // wraps to index 0, so index 0 starts segment 0.
    if (!open) {
        GeoCoordinate a = moved(n - 1);
        GeoCoordinate b = moved(0);
        for (int i = 0; i < n; i++) {
            GeoCoordinate c = moved(i + 1 == n ? 0 : i + 1);
            result->Set(3 * i + 1, OneThird(a, b));
            result->Set(3 * i + 2, TwoThirds(a, b));
            result->Set(i + 1 == n ? 0 : 3 * i + 3, Joint(a, b, c));
            a = b;
            b = c;
        }
    } else {
        GeoCoordinate a = moved(0);
        // With b equal to a, the first span collapses onto the first point, so the chain starts
        // exactly there.
        GeoCoordinate b = a;
        result->Set(0, a);
        for (int i = 0; i <= n; i++) {
            // next is clamped to n - 1, so the trailing spans reuse the last point. For n = 3, c
            // runs p1, p2, p2, p2 for i = 0..3, and indices 10 to 12 all equal p2.
            int next = i + 1 < n - 1 ? i + 1 : n - 1;
            GeoCoordinate c = moved(next);
            result->Set(3 * i + 1, OneThird(a, b));
            result->Set(3 * i + 2, TwoThirds(a, b));
            result->Set(3 * i + 3, Joint(a, b, c));
            a = b;
            b = c;
        }
    }
    return result;
}

// Bernstein form of the cubic, in single precision: t = 0 gives the first control point and t = 1
// the last.
GeoCoordinate CubicBezierSpline::CalculatePointAt(float t) const
{
    float u = 1.0f - t;
    float b0 = u * u * u;
    float b1 = 3.0f * u * u * t;
    float b2 = 3.0f * u * t * t;
    float b3 = t * t * t;
    const GeoCoordinate* p = m_ControlPoints;
    float x = b0 * p[0].GetX() + b1 * p[1].GetX() + b2 * p[2].GetX() + b3 * p[3].GetX();
    float y = b0 * p[0].GetY() + b1 * p[1].GetY() + b2 * p[2].GetY() + b3 * p[3].GetY();
    return GeoCoordinate(x, y);
}

void CubicBezierSpline::StartCalculationSplinePoints(GeoCoordinate* four, bool append)
{
    for (int i = 0; i < 4; i++)
        m_ControlPoints[i] = four[i];
    // Without append, the list starts over. With append, this segment's points, including its
    // start point, follow the points already in the list.
    if (!append)
        m_ResultList.Clean();
    GeoCoordinate q0 = CalculatePointAt(0.0f);
    GeoCoordinate q1 = CalculatePointAt(1.0f);
    // The list gets the start point, then the interior points, then the end point. The recursion
    // adds each midpoint between its two halves, which keeps the points ordered by t.
    m_ResultList.AddElement(q0);
    CalculateSubPoints(0.0f, q0, 1.0f, q1);
    m_ResultList.AddElement(q1);
}

void CubicBezierSpline::CalculateSubPoints(float t0, GeoCoordinate p0, float t1, GeoCoordinate p1)
{
    // !(d <= 1) also stops on NaN distances.
    float d = p0.DifferenceTo(p1);
    if (!(d > 1.0f))
        return;
    if (m_b_InterestArea && OutsideInterestArea(t0, t1))
        return;
    float tm = (t0 + t1) * 0.5f;
    // For huge coordinates the parameter runs out of precision before the
    // points come within a pixel; the halving ends there.
    if (tm == t0 || tm == t1)
        return;
    GeoCoordinate pm = CalculatePointAt(tm);
    // Take a straight segment from (0,0) to (8,0) with evenly spaced control points: halving stops
    // after three levels, with interior points at x = 1..7.
    CalculateSubPoints(t0, p0, tm, pm);
    m_ResultList.AddElement(pm);
    CalculateSubPoints(tm, pm, t1, p1);
}

// The tests treat x0, y0 as the low bounds and x1, y1 as the high ones.
void CubicBezierSpline::SetInterestArea(float x0, float y0, float x1, float y1)
{
    m_b_InterestArea = true;
    m_f_InterestX0 = x0;
    m_f_InterestY0 = y0;
    m_f_InterestX1 = x1;
    m_f_InterestY1 = y1;
}

bool CubicBezierSpline::OutsideInterestArea(float t0, float t1) const
{
    // The control points of the piece t0..t1 (by blossoming); the piece lies
    // within their hull.
    auto blossom = [&](double a, double b, double c, bool wantX) {
        double p[4];
        for (int i = 0; i < 4; i++)
            p[i] = wantX ? m_ControlPoints[i].GetX() : m_ControlPoints[i].GetY();
        double q[3], r[2];
        for (int i = 0; i < 3; i++)
            q[i] = (1 - a) * p[i] + a * p[i + 1];
        for (int i = 0; i < 2; i++)
            r[i] = (1 - b) * q[i] + b * q[i + 1];
        return (1 - c) * r[0] + c * r[1];
    };
    // The blossoms (t0,t0,t0) and (t1,t1,t1) are the piece's end points; the mixed ones are its
    // two inner control points.
    double x[4] = {blossom(t0, t0, t0, true), blossom(t0, t0, t1, true), blossom(t0, t1, t1, true),
                   blossom(t1, t1, t1, true)};
    double y[4] = {blossom(t0, t0, t0, false), blossom(t0, t0, t1, false), blossom(t0, t1, t1, false),
                   blossom(t1, t1, t1, false)};
    double minX = x[0], maxX = x[0], minY = y[0], maxY = y[0];
    for (int i = 1; i < 4; i++) {
        minX = std::min(minX, x[i]);
        maxX = std::max(maxX, x[i]);
        minY = std::min(minY, y[i]);
        maxY = std::max(maxY, y[i]);
    }
    // One unit of slack covers the rounding of the single-precision points.
    if (maxY + 1 < m_f_InterestY0 || minY - 1 > m_f_InterestY1)
        return true;
    // A hull that lies only left or right of the area is pruned only when the y control values are
    // monotone. For y = 0, 2, 5, 9 it is pruned; for 0, 5, 2, 9 it is halved further.
    bool monotone = (y[0] <= y[1] && y[1] <= y[2] && y[2] <= y[3]) || (y[0] >= y[1] && y[1] >= y[2] && y[2] >= y[3]);
    return monotone && (maxX + 1 < m_f_InterestX0 || minX - 1 > m_f_InterestX1);
}
