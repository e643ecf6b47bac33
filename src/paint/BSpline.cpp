/*
 * Evaluates clamped B-splines by de Boor's scheme: DeBoorPoints gives one curve point,
 * CalculateBSpline1Dimension steps it along each knot interval, and SampleSurface walks the
 * parameter across the control rows, building per column a control column through ColumnCurve that
 * is then sampled as a curve. The control net and its sizes are kept in members between calls, so
 * ColumnCurve works only after a surface call has recorded them.
 */
#include "BSpline.h"

BSpline::BSpline() : m_i_Order(3), m_p_Control(nullptr), m_i_N(0), m_i_M(0) {}

BSpline::~BSpline() {}

void BSpline::SetOrder(int k)
{
    // A request for 2 or less keeps the current order, which starts at 3.
    if (k > 2)
        m_i_Order = k;
}

int BSpline::Minimum(int a, int b)
{
    return a < b ? a : b;
}

int BSpline::TruncateIndex(int j, int k, int n)
{
    // Example for k = 3 and n = 5: j of 0 or 1 gives 2, j from 2 to 4 gives j, and j of 5 or more
    // gives 5, so the knots for j = 0..7 are 2, 2, 2, 3, 4, 5, 5, 5.
    if (j < k)
        return k - 1;
    if (j < n)
        return j;
    return n;
}

void BSpline::DeBoorPoints(D3Vector* control, int n, double t, int i, D3Vector* work, D3Coordinate& out)
{
    int k = m_i_Order;
    int base = i - k + 1;
    // The k control points that affect interval i, numbers i - k + 1 to i, are copied to work so
    // that work[j] holds point base + j.
    for (int j = i; j >= base; j--)
        work->Set(j - base, control->Get(j));

    // Each of the k - 1 rounds rewrites work[j] from work[j - 1] and work[j] with a weight taken
    // from the knots around t; j walks downwards so work[j - 1] still holds the previous round's
    // value, and the point ends in work[k - 1].
    for (int r = 0; r <= k - 2; r++) {
        for (int j = k - 1; j >= r + 1; j--) {
            double lo = TruncateIndex(j + base, k, n);
            double hi = TruncateIndex(j + i - r, k, n);
            double alpha = (t - lo) / (hi - lo);
            D3Coordinate previous = work->Get(j - 1);
            D3Coordinate difference = work->Get(j);
            difference - previous;
            previous + difference * alpha;
            work->Set(j, previous);
        }
    }
    out = work->Get(k - 1);
}

bool BSpline::SamplesFit(int n, int count, int& per) const
{
    int k = m_i_Order;
    if (n <= 2 || k > n || count < 1)
        return false;
    // Both sides in 64 bits: neither n nor count may be trusted to be small.
    long long segs = (long long)n - k + 1;
    // The start plus two samples per interval is the least accepted, so count - 1 must reach 2 *
    // segs.
    if ((long long)count - 1 < 2 * segs)
        return false;
    // Example n = 5, k = 3, count = 21: segs = 3, 20 >= 6, per = 20 / 3 = 6, and 1 + 3 * 6 = 19
    // samples will be written.
    per = int(((long long)count - 1) / segs);
    return true;
}

int BSpline::CalculateBSpline1Dimension(D3Vector* control, int n, D3Vector* out, int& count)
{
    int k = m_i_Order;
    int per = 0;
    if (!control || !out || !SamplesFit(n, count, per))
        return 1;
    double dt = 1.0 / per;

    D3Vector work(k);
    D3Coordinate point;
    // The first sample sits at t = k - 1, the start of the range; each interval then adds per
    // samples ending near its upper knot, so 1 + (n - k + 1) * per samples are written and the
    // last lands near t = n.
    DeBoorPoints(control, n, k - 1, k - 1, &work, point);
    out->Set(0, point);
    // count now counts written samples and doubles as the next write index.
    count = 1;
    for (int i = k - 1; i <= n - 1; i++) {
        // t moves by adding dt (not i + s * dt): each sample carries the rounding
        // of the running sum.
        double t = i + dt;
        for (int s = 0; s < per; s++) {
            DeBoorPoints(control, n, t, i, &work, point);
            out->Set(count, point);
            t += dt;
            count++;
        }
    }
    return 0;
}

int BSpline::ColumnCurve(double t, int i, D3Vector* out, int& count, D3Vector* column, D3Vector* row, D3Vector* work)
{
    if (!m_p_Control || !column || !row || !work)
        return 1;
    int base = i - m_i_Order + 1;
    int last = Minimum(i, m_i_N - 1);
    // Only entries base to last of row are refreshed, the ones DeBoorPoints reads; each control
    // row j gives at t one point of the control column.
    for (int j = 0; j < m_i_M; j++) {
        for (int x = base; x <= last; x++)
            row->Set(x, m_p_Control->Get(x, j));
        D3Coordinate point;
        DeBoorPoints(row, m_i_N, t, i, work, point);
        column->Set(j, point);
    }
    // count is rewritten by every column, so after a surface run it holds the row count of the
    // last column sampled.
    return CalculateBSpline1Dimension(column, m_i_M, out, count);
}

int BSpline::CalculateBSpline2Dimensions(D3Matrix* control, int n, int m, D3Matrix* out, int& countX, int& countY)
{
    // Without an output only the control net and its sizes are recorded for later ColumnCurve
    // calls, and the call reports a refusal.
    if (!out) {
        m_p_Control = control;
        m_i_N = n;
        m_i_M = m;
        return 1;
    }
    int height = out->GetHeight();
    // Each column is loaded from the output first, so rows no sample reaches
    // keep what the output held.
    auto load = [&](int x, D3Vector* column) {
        for (int y = 0; y < height; y++)
            column->Set(y, out->Get(x, y));
    };
    auto store = [&](int x, D3Vector* column) {
        for (int y = 0; y < height; y++)
            out->Set(x, y, column->Get(y));
    };
    return SampleSurface(control, n, m, height, countX, countY, load, store);
}

int BSpline::CalculateBSpline2DimensionsColumns(D3Matrix* control, int n, int m, int height, int& countX,
                                                int& countY, const std::function<void(int, D3Vector*)>& store)
{
    auto load = [&](int, D3Vector* column) {
        for (int y = 0; y < height; y++)
            column->Set(y, D3Coordinate());
    };
    return SampleSurface(control, n, m, height, countX, countY, load, store);
}

int BSpline::SampleSurface(D3Matrix* control, int n, int m, int height, int& countX, int& countY,
                           const std::function<void(int, D3Vector*)>& load,
                           const std::function<void(int, D3Vector*)>& store)
{
    m_p_Control = control;
    m_i_N = n;
    m_i_M = m;

    int k = m_i_Order;
    int perX = 0;
    // n is checked here through SamplesFit; whether m fits countY is checked when the first column
    // is sampled, which then returns 1 before anything is stored.
    if (!control || m <= 2 || !SamplesFit(n, countX, perX))
        return 1;
    double dtX = 1.0 / perX;

    D3Vector column(m);
    D3Vector row(n);
    // SamplesFit has ensured k <= n, so work has the k entries DeBoorPoints needs.
    D3Vector work(n);
    D3Vector outColumn(height);

    auto sampleColumn = [&](double t, int i, int x) {
        load(x, &outColumn);
        int result = ColumnCurve(t, i, &outColumn, countY, &column, &row, &work);
        if (result != 0)
            return result;
        store(x, &outColumn);
        return 0;
    };

    // Column 0 comes from t = k - 1 and each interval adds perX columns, as in the one-dimensional
    // walk; a failing column ends the walk with the earlier columns already stored.
    int result = sampleColumn(k - 1, k - 1, 0);
    if (result != 0)
        return result;
    countX = 1;
    for (int i = k - 1; i <= n - 1; i++) {
        double t = i + dtX;
        for (int s = 0; s < perX; s++) {
            result = sampleColumn(t, i, countX);
            if (result != 0)
                return result;
            t += dtX;
            countX++;
        }
    }
    return 0;
}
