#ifndef TESSEL_BSPLINE_H
#define TESSEL_BSPLINE_H

#include <functional>

#include "D3Coordinate.h"
#include "D3Matrix.h"
#include "D3Vector.h"

// Samples a B-spline curve or tensor-product surface of order k (degree
// k - 1) over the clamped uniform knots k - 1, ..., k - 1, k, ..., n - 1,
// n, ..., n, so the result starts at the first control point and ends at the
// last. The parameter runs from k - 1 to n in unit intervals.
class BSpline
{
public:
    BSpline();
    ~BSpline();

    // Orders below 3 are ignored.
    void SetOrder(int k);
    int GetOrder() const { return m_i_Order; }

    static int Minimum(int a, int b);
    // Knot j of the sequence for n control points and order k.
    static int TruncateIndex(int j, int k, int n);

    // The curve's point at t in interval i (k - 1 <= i <= n - 1); work needs
    // k entries.
    void DeBoorPoints(D3Vector* control, int n, double t, int i, D3Vector* work, D3Coordinate& out);

    // Samples the curve through n control points into out, per interval the
    // same number of steps so that at most count samples are written; count
    // becomes the number written. 0 done, 1 refused (nothing written).
    int CalculateBSpline1Dimension(D3Vector* control, int n, D3Vector* out, int& count);

    // One column of the surface: the curve, at t in interval i, of every
    // control row gives a control column that is then sampled into out.
    int ColumnCurve(double t, int i, D3Vector* out, int& count, D3Vector* column, D3Vector* row, D3Vector* work);

    // Samples the surface of n x m control points into out. Samples beyond
    // out are dropped; entries no sample reaches keep their values. 0 done,
    // 1 refused.
    int CalculateBSpline2Dimensions(D3Matrix* control, int n, int m, D3Matrix* out, int& countX, int& countY);
    // The same samples without holding the whole surface: each column of
    // height entries, zero where no sample reaches, is handed to store with
    // its column number as soon as it is computed.
    int CalculateBSpline2DimensionsColumns(D3Matrix* control, int n, int m, int height, int& countX, int& countY,
                                           const std::function<void(int, D3Vector*)>& store);

private:
    // Whether n points of this order can give count samples, two or more per
    // interval; per is then the number per interval.
    bool SamplesFit(int n, int count, int& per) const;
    // The column walk shared by both surface forms: load fills a column's
    // starting values, store takes the sampled column.
    int SampleSurface(D3Matrix* control, int n, int m, int height, int& countX, int& countY,
                      const std::function<void(int, D3Vector*)>& load, const std::function<void(int, D3Vector*)>& store);

    int m_i_Order;
    D3Matrix* m_p_Control;
    int m_i_N;
    int m_i_M;
};

#endif
