#include "QuilENGINE2D.h"

#include "QuilDSP2D.h"
#include "QuilKERNEL2D.h"

#include <algorithm>
#include <atomic>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <cmath>
#include <functional>
#include <map>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

QuilENGINE2D::QuilENGINE2D(QuilKERNEL2D* top, int tile)
{
    valid = top && plan(top) && (tile > 0 ? fitTile(tile) : (fitTile(128) || fitTile(32) || fitTile(8)));
}

bool QuilENGINE2D::plan(QuilKERNEL2D* top)
{
    // Post-order walk: every kernel after the kernels it refers to.
    std::unordered_map<QuilKERNEL2D*, int> index;
    std::unordered_map<QuilKERNEL2D*, bool> onPath;
    std::vector<QuilKERNEL2D*> order;
    bool cycle = false;
    std::function<void(QuilKERNEL2D*, int)> visit = [&](QuilKERNEL2D* k, int depth) {
        if (cycle || index.count(k))
            return;
        if (onPath[k] || depth > 64) {
            cycle = true;
            return;
        }
        onPath[k] = true;
        for (const auto& t : k->getTerms())
            for (const auto& f : t.factors)
                if (f->getKernel())
                    visit(f->getKernel(), depth + 1);
        onPath[k] = false;
        index[k] = (int)order.size();
        order.push_back(k);
    };
    visit(top, 0);
    if (cycle)
        return false;

    nodes.resize(order.size());
    for (size_t n = 0; n < order.size(); ++n) {
        QuilKERNEL2D* k = order[n];
        Node& node = nodes[n];
        for (const auto& t : k->getTerms()) {
            if (t.factors.empty())
                continue;
            Term term{t.weight, {}};
            for (const auto& f : t.factors)
                term.factors.push_back({f->getKernel() ? index[f->getKernel()] : -1, f->getOffsets()});
            node.terms.push_back(std::move(term));
        }
        node.selLow = k->getSelLow();
        node.selHigh = k->getSelHigh();
        node.weightLow = k->getWeightLow();
        node.weightHigh = k->getWeightHigh();
        node.rankFactor = k->getRankFactor();
        if (k->isMorph())
            node.mode = k->getFraction() == 1.0 ? Maximum : k->getFraction() == 0.0 ? Minimum : Select;
        else
            node.mode = k->isRank() ? Rank : Sum;
    }

    for (Node& node : nodes) {
        planWindow(node);
        node.linear = node.mode == Sum;
        for (const Term& t : node.terms) {
            node.linear = node.linear && t.factors.size() == 1 && t.factors[0].offsets.size() == 1;
            node.weights.push_back(t.weight);
        }
    }

    // Reach: parents before the kernels they refer to, the top kernel covering the tile.
    nodes.back().used = true;
    for (size_t n = nodes.size(); n-- > 0;) {
        const Node& parent = nodes[n];
        if (!parent.used)
            continue;
        for (const Term& t : parent.terms)
            for (const Factor& f : t.factors)
                for (auto [dx, dy] : f.offsets) {
                    Node& child = f.source < 0 ? input : nodes[f.source];
                    long long l = parent.left - dx, r = parent.right + dx;
                    long long u = parent.top - dy, b = parent.bottom + dy;
                    if (!child.used) {
                        child.left = l, child.right = r, child.top = u, child.bottom = b;
                        child.used = true;
                    } else {
                        child.left = std::max(child.left, l), child.right = std::max(child.right, r);
                        child.top = std::max(child.top, u), child.bottom = std::max(child.bottom, b);
                    }
                }
    }
    return true;
}

void QuilENGINE2D::planWindow(Node& node)
{
    if (node.mode == Sum || node.mode == Rank || node.terms.empty())
        return;
    const int src = node.terms[0].factors[0].source;
    std::map<std::pair<int, int>, int> count;
    for (const Term& t : node.terms) {
        if (t.weight != 1.0 || t.factors.size() != 1 || t.factors[0].offsets.size() != 1 || t.factors[0].source != src)
            return;
        node.windowOffsets.push_back(t.factors[0].offsets[0]);
        count[t.factors[0].offsets[0]]++;
    }
    // Moving from column x to x + 1 adds the sample at x + p as often as p - (1, 0)
    // occurs and removes it as often as p occurs.
    std::map<std::pair<int, int>, int> step;
    for (auto [o, c] : count) {
        step[o] -= c;
        step[{o.first + 1, o.second}] += c;
    }
    for (auto [p, c] : step)
        if (c != 0)
            node.windowSteps.push_back({p, c});
    node.rx0 = node.rx1 = count.begin()->first.first;
    node.ry0 = node.ry1 = count.begin()->first.second;
    for (auto [o, c] : count) {
        node.rx0 = std::min(node.rx0, o.first), node.rx1 = std::max(node.rx1, o.first);
        node.ry0 = std::min(node.ry0, o.second), node.ry1 = std::max(node.ry1, o.second);
    }
    node.rectangle = (node.mode == Maximum || node.mode == Minimum)
        && (long long)count.size() == (long long)(node.rx1 - node.rx0 + 1) * (node.ry1 - node.ry0 + 1);
    // Batcher's odd-even merge sort for the next power of two; comparators that
    // reach past the last sample only meet padding and are left out.
    const int n = (int)node.windowOffsets.size();
    if (node.mode == Select && n <= 16) {
        int size = 1;
        while (size < n)
            size *= 2;
        for (int p = 1; p < size; p *= 2)
            for (int k = p; k >= 1; k /= 2)
                for (int j = k % p; j + k < size; j += 2 * k)
                    for (int i = 0; i < std::min(k, size - j - k); ++i)
                        if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
                            node.network.push_back({i + j, i + j + k});
    }
    node.window = true;
    node.windowSource = src;
}

size_t QuilENGINE2D::scratchBytes(int tile) const
{
    auto plane = [tile](const Node& n) -> double {
        return n.used ? (double)(tile + n.left + n.right) * (double)(tile + n.top + n.bottom) : 0.0;
    };
    double doubles = plane(input);
    size_t widest = (size_t)tile, most = 1;
    for (const Node& n : nodes) {
        doubles += plane(n);
        if (n.used) {
            widest = std::max(widest, (size_t)(tile + n.left + n.right));
            most = std::max(most, n.terms.size());
        }
    }
    doubles += (double)widest * (double)(most + 4);
    double bytes = doubles * sizeof(double);
    return bytes > 1e18 ? (size_t)-1 : (size_t)bytes;
}

double QuilENGINE2D::samplesPerPixel(int tile) const
{
    double samples = 0.0;
    for (const Node& n : nodes) {
        if (!n.used)
            continue;
        double own = 0.0;
        for (const Term& t : n.terms)
            for (const Factor& f : t.factors)
                own += (double)f.offsets.size();
        samples += own * (double)(tile + n.left + n.right) * (double)(tile + n.top + n.bottom) / ((double)tile * tile);
    }
    return samples;
}

bool QuilENGINE2D::fitTile(int size)
{
    if (scratchBytes(size) > ScratchBudget || samplesPerPixel(size) > MaxSamplesPerPixel)
        return false;
    tileSize = size;
    return true;
}

namespace {

// c / 255.0 for every channel value, the very values the division gives.
struct ChannelValues
{
    double v[256];
    ChannelValues()
    {
        for (int c = 0; c < 256; ++c)
            v[c] = c / 255.0;
    }
    double operator[](unsigned char c) const { return v[c]; }
};
const ChannelValues channelValue;

} // namespace

#if defined(__x86_64__) && defined(__GNUC__)
static const bool hasAvx = __builtin_cpu_supports("avx");

// Sixteen pixels at a time in four-lane registers; separate multiply and add, so
// every pixel gets the same roundings as in the plain loop. Returns the pixels done.
__attribute__((target("avx"))) static size_t linearAvx(
    const double* const* p, const double* weights, size_t nt, size_t w, double* out)
{
    size_t i = 0;
    for (; i + 16 <= w; i += 16) {
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (size_t t = 0; t < nt; ++t) {
            const __m256d wt = _mm256_set1_pd(weights[t]);
            const double* s = p[t] + i;
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(wt, _mm256_loadu_pd(s)));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(wt, _mm256_loadu_pd(s + 4)));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(wt, _mm256_loadu_pd(s + 8)));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(wt, _mm256_loadu_pd(s + 12)));
        }
        _mm256_storeu_pd(out + i, a0);
        _mm256_storeu_pd(out + i + 4, a1);
        _mm256_storeu_pd(out + i + 8, a2);
        _mm256_storeu_pd(out + i + 12, a3);
    }
    return i;
}
#endif

class QuilENGINE2D::Worker
{
public:
    Worker(const QuilENGINE2D& e) : e(e), planes(e.nodes.size()), rects(e.nodes.size())
    {
    }

    void tile(const Channel& channel, long long tx, long long ty, long long tw, long long th)
    {
        c = &channel;
        auto rectOf = [&](const Node& n) {
            return Rect{tx - n.left, ty - n.top, tw + n.left + n.right, th + n.top + n.bottom};
        };
        std::fill(bytesState.begin(), bytesState.end(), 0);
        fillInput(rectOf(e.input));
        for (size_t n = 0; n < e.nodes.size(); ++n)
            if (e.nodes[n].used) {
                rects[n] = rectOf(e.nodes[n]);
                evaluate(e.nodes[n], rects[n], planes[n]);
            }
        const Rect& r = rects.back();
        const std::vector<double>& p = planes.back();
        for (long long y = 0; y < th; ++y) {
            const double* row = p.data() + y * r.w;
            const long long at = (ty + y) * c->width + tx;
            if (c->out)
                std::copy(row, row + tw, c->out + at);
            else
                toChannels(row, c->outBytes + at, tw);
        }
    }

private:
    // channelOf for a row of values.
    static void toChannels(const double* v, unsigned char* out, long long w)
    {
        long long i = 0;
#ifdef __SSE2__
        // maxpd(s, 0) is s > 0 ? s : 0 (0 for not a number), minpd(s, 255) is s < 255 ? s : 255.
        const __m128d scale = _mm_set1_pd(255.0), zero = _mm_setzero_pd();
        auto four = [&](const double* p) {
            __m128i lo = _mm_cvttpd_epi32(
                _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_loadu_pd(p), scale), zero), scale));
            __m128i hi = _mm_cvttpd_epi32(
                _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_loadu_pd(p + 2), scale), zero), scale));
            return _mm_unpacklo_epi64(lo, hi);
        };
        for (; i + 8 <= w; i += 8) {
            const __m128i words = _mm_packs_epi32(four(v + i), four(v + i + 4));
            _mm_storel_epi64((__m128i*)(out + i), _mm_packus_epi16(words, words));
        }
#endif
        for (; i < w; ++i)
            out[i] = channelOf(v[i]);
    }

    void fillInput(const Rect& r)
    {
        if (!e.input.used)
            return;
        inputRect = r;
        inputPlane.resize((size_t)(r.w * r.h));
        const long long W = c->width, H = c->height;
        for (long long y = 0; y < r.h; ++y) {
            double* row = inputPlane.data() + y * r.w;
            long long sy = r.y0 + y;
            if (sy < 0 || sy >= H) {
                std::fill(row, row + r.w, 0.0);
                continue;
            }
            long long a = std::clamp(-r.x0, 0LL, r.w), b = std::clamp(W - r.x0, a, r.w);
            std::fill(row, row + a, 0.0);
            if (c->in)
                std::copy(c->in + sy * W + r.x0 + a, c->in + sy * W + r.x0 + b, row + a);
            else
                for (long long i = a; i < b; ++i)
                    row[i] = channelValue[c->inBytes[sy * W + r.x0 + i]];
            std::fill(row + b, row + r.w, 0.0);
        }
    }

    // The samples of one source for a row of the plane being computed.
    const double* sourceRow(int src, long long x, long long y) const
    {
        const Rect& r = src < 0 ? inputRect : rects[src];
        const std::vector<double>& p = src < 0 ? inputPlane : planes[src];
        return p.data() + (y - r.y0) * r.w + (x - r.x0);
    }

    // out += weight * s; with weight 1.0 the product is s itself, exactly.
    static void addScaled(double* __restrict out, const double* __restrict s, double weight, size_t w)
    {
        if (weight == 1.0) {
            for (size_t i = 0; i < w; ++i)
                out[i] += s[i];
        } else {
            for (size_t i = 0; i < w; ++i)
                out[i] += weight * s[i];
        }
    }
    static void multiply(double* __restrict out, const double* __restrict s, size_t w)
    {
        for (size_t i = 0; i < w; ++i)
            out[i] *= s[i];
    }

    // One term over a row: weight times its factors, each the product of its samples in order.
    void termRow(const Term& t, long long x0, long long y, long long w, double* out)
    {
        std::fill(out, out + w, t.weight);
        for (const Factor& f : t.factors) {
            if (f.offsets.size() == 1) {
                multiply(out, sourceRow(f.source, x0 + f.offsets[0].first, y + f.offsets[0].second), (size_t)w);
                continue;
            }
            double* fac = factor.data();
            std::fill(fac, fac + w, 1.0);
            for (auto [dx, dy] : f.offsets)
                multiply(fac, sourceRow(f.source, x0 + dx, y + dy), (size_t)w);
            multiply(out, fac, (size_t)w);
        }
    }

    // The 8-bit channel value of every sample of a source plane, or false when a
    // sample is not exactly such a value (then the window path does not apply).
    const unsigned char* channelBytes(int src)
    {
        const size_t slot = (size_t)(src + 1);
        if (bytes.size() <= slot) {
            bytes.resize(slot + 1);
            bytesState.resize(slot + 1, 0);
        }
        if (bytesState[slot] == 0) {
            const Rect& r = src < 0 ? inputRect : rects[src];
            const std::vector<double>& p = src < 0 ? inputPlane : planes[src];
            std::vector<unsigned char>& b = bytes[slot];
            b.resize((size_t)(r.w * r.h));
            bool exact = true;
            for (size_t i = 0; i < b.size() && exact; ++i) {
                const double v = p[i];
                const int c = v >= 0.0 && v <= 1.0 ? (int)(v * 255.0 + 0.5) : 0;
                exact = channelValue[(unsigned char)c] == v && !std::signbit(v);
                b[i] = (unsigned char)c;
            }
            bytesState[slot] = exact ? 1 : 2;
        }
        return bytesState[slot] == 1 ? bytes[slot].data() : nullptr;
    }

    // The window's samples sorted per pixel by the network, whole rows at a time.
    // Over channel values (no NaN, no negative zero) the sorted values are exactly
    // those of the plain evaluation's sort.
    void sortRows(const Node& n, const Rect& r, std::vector<double>& plane)
    {
        const Rect& sr = n.windowSource < 0 ? inputRect : rects[n.windowSource];
        const double* sp = (n.windowSource < 0 ? inputPlane : planes[n.windowSource]).data();
        const size_t w = (size_t)r.w, count = n.windowOffsets.size();
        if (values.size() < count * w)
            values.resize(count * w);
        const bool interpolate = n.weightHigh != 0.0;
        const size_t high = (size_t)std::max(n.selHigh, n.selLow);
        for (long long y = 0; y < r.h; ++y) {
            for (size_t j = 0; j < count; ++j) {
                const auto [dx, dy] = n.windowOffsets[j];
                const double* s = sp + (r.y0 + y + dy - sr.y0) * sr.w + (r.x0 + dx - sr.x0);
                std::copy(s, s + w, values.data() + j * w);
            }
            for (auto [a, b] : n.network)
                exchange(values.data() + (size_t)a * w, values.data() + (size_t)b * w, w);
            double* out = plane.data() + y * r.w;
            const double* lo = values.data() + (size_t)n.selLow * w;
            if (!interpolate) {
                std::copy(lo, lo + w, out);
            } else {
                const double* hi = values.data() + high * w;
                for (size_t i = 0; i < w; ++i)
                    out[i] = lo[i] * n.weightLow + hi[i] * n.weightHigh;
            }
        }
    }
    static void exchange(double* __restrict a, double* __restrict b, size_t w)
    {
        size_t i = 0;
#ifdef __SSE2__
        // minpd(y, x) is y < x ? y : x and maxpd(x, y) is x > y ? x : y, as below.
        for (; i + 2 <= w; i += 2) {
            const __m128d x = _mm_loadu_pd(a + i), y = _mm_loadu_pd(b + i);
            _mm_storeu_pd(a + i, _mm_min_pd(y, x));
            _mm_storeu_pd(b + i, _mm_max_pd(x, y));
        }
#endif
        for (; i < w; ++i) {
            const double x = a[i], y = b[i];
            a[i] = y < x ? y : x;
            b[i] = y < x ? x : y;
        }
    }

    // Maximum or minimum over a rectangle: first down each column, then along the
    // row. Over channel values equal samples are the same number, so the order
    // of comparing does not change the result.
    template <class Better>
    void extremeRows(const Node& n, const Rect& r, std::vector<double>& plane, Better better)
    {
        const Rect& sr = n.windowSource < 0 ? inputRect : rects[n.windowSource];
        const double* sp = (n.windowSource < 0 ? inputPlane : planes[n.windowSource]).data();
        const long long cw = r.w + (n.rx1 - n.rx0);
        if ((long long)term.size() < cw)
            term.resize((size_t)cw);
        double* col = term.data();
        for (long long y = 0; y < r.h; ++y) {
            const double* first = sp + (r.y0 + y + n.ry0 - sr.y0) * sr.w + (r.x0 + n.rx0 - sr.x0);
            std::copy(first, first + cw, col);
            for (int dy = 1; dy <= n.ry1 - n.ry0; ++dy)
                keepIf(col, first + dy * sr.w, (size_t)cw, better);
            double* out = plane.data() + y * r.w;
            std::copy(col, col + r.w, out);
            for (int dx = 1; dx <= n.rx1 - n.rx0; ++dx)
                keepIf(out, col + dx, (size_t)r.w, better);
        }
    }

    bool evaluateWindow(const Node& n, const Rect& r, std::vector<double>& plane)
    {
        const unsigned char* b = channelBytes(n.windowSource);
        if (!b)
            return false;
        if (!n.network.empty()) {
            sortRows(n, r, plane);
            return true;
        }
        if (n.rectangle) {
            if (n.mode == Maximum)
                extremeRows(n, r, plane, [](double a, double m) { return a > m; });
            else
                extremeRows(n, r, plane, [](double a, double m) { return a < m; });
            return true;
        }
        const Rect& sr = n.windowSource < 0 ? inputRect : rects[n.windowSource];
        const int count = (int)n.windowOffsets.size();
        const int low = n.mode == Maximum ? count - 1 : n.mode == Minimum ? 0 : n.selLow;
        const bool interpolate = n.mode == Select && n.weightHigh != 0.0;
        const int high = std::max(n.selHigh, low);
        int fine[256];
        // The column steps as distances in the source plane.
        steps.clear();
        for (const auto& [p, c] : n.windowSteps)
            steps.push_back({p.second * sr.w + p.first, c});
        for (long long y = 0; y < r.h; ++y) {
            std::fill(fine, fine + 256, 0);
            // Source index of the sample at offset (dx, dy) from column x of this row.
            const long long base = (r.y0 + y - sr.y0) * sr.w + (r.x0 - sr.x0);
            for (auto [dx, dy] : n.windowOffsets)
                ++fine[b[base + dy * sr.w + dx]];
            // m is the wanted value while `below` samples are smaller than m and
            // below <= low < below + fine[m]; it moves little from pixel to pixel.
            int m = 0, below = 0;
            double* out = plane.data() + y * r.w;
            for (long long x = 0;; ++x) {
                while (below > low)
                    below -= fine[--m];
                while (below + fine[m] <= low)
                    below += fine[m++];
                if (!interpolate) {
                    out[x] = channelValue[(unsigned char)m];
                } else {
                    int h = m, seen = below + fine[m];
                    while (seen <= high)
                        seen += fine[++h];
                    out[x] = channelValue[(unsigned char)m] * n.weightLow
                        + channelValue[(unsigned char)h] * n.weightHigh;
                }
                if (x + 1 == r.w)
                    break;
                const unsigned char* at = b + base + x;
                for (const auto& [d, c] : steps) {
                    const unsigned char v = at[d];
                    fine[v] += c;
                    below += c * (int)(v < m); // without a branch: samples fall either side at random
                }
            }
        }
        return true;
    }

    // A sum of single samples, eight pixels at a time in registers; each pixel
    // still adds its terms from 0.0 in reading order.
    void linearRow(const Node& n, long long x0, long long y, size_t w, double* out)
    {
        const size_t nt = n.terms.size();
        rowPointers.resize(nt);
        for (size_t t = 0; t < nt; ++t) {
            const Factor& f = n.terms[t].factors[0];
            rowPointers[t] = sourceRow(f.source, x0 + f.offsets[0].first, y + f.offsets[0].second);
        }
        const double* const* p = rowPointers.data();
        size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (hasAvx)
            i = linearAvx(p, n.weights.data(), nt, w, out);
#endif
#ifdef __SSE2__
        // Separate multiply and add per lane, the very operations of the loop below.
        for (; i + 8 <= w; i += 8) {
            __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
            for (size_t t = 0; t < nt; ++t) {
                const __m128d wt = _mm_set1_pd(n.terms[t].weight);
                const double* s = p[t] + i;
                a0 = _mm_add_pd(a0, _mm_mul_pd(wt, _mm_loadu_pd(s)));
                a1 = _mm_add_pd(a1, _mm_mul_pd(wt, _mm_loadu_pd(s + 2)));
                a2 = _mm_add_pd(a2, _mm_mul_pd(wt, _mm_loadu_pd(s + 4)));
                a3 = _mm_add_pd(a3, _mm_mul_pd(wt, _mm_loadu_pd(s + 6)));
            }
            _mm_storeu_pd(out + i, a0);
            _mm_storeu_pd(out + i + 2, a1);
            _mm_storeu_pd(out + i + 4, a2);
            _mm_storeu_pd(out + i + 6, a3);
        }
#endif
        for (; i < w; ++i) {
            double acc = 0.0;
            for (size_t t = 0; t < nt; ++t)
                acc += n.terms[t].weight * p[t][i];
            out[i] = acc;
        }
    }

    void evaluate(const Node& n, const Rect& r, std::vector<double>& plane)
    {
        plane.resize((size_t)(r.w * r.h));
        if (n.window && evaluateWindow(n, r, plane))
            return;
        const size_t w = (size_t)r.w;
        if (factor.size() < w)
            factor.resize(w);
        if (term.size() < w)
            term.resize(w);
        const size_t nt = n.terms.size();
        if (n.mode != Sum && values.size() < nt * w)
            values.resize(nt * w);
        if (gather.size() < nt)
            gather.resize(nt);
        for (long long y = 0; y < r.h; ++y) {
            double* out = plane.data() + y * r.w;
            const long long py = r.y0 + y;
            if (n.mode == Sum && n.linear) {
                linearRow(n, r.x0, py, w, out);
                continue;
            }
            if (n.mode == Sum) {
                std::fill(out, out + w, 0.0);
                for (const Term& t : n.terms) {
                    if (t.factors.size() == 1 && t.factors[0].offsets.size() == 1) {
                        // weight * (1.0 * s) is weight * s exactly
                        const auto [dx, dy] = t.factors[0].offsets[0];
                        addScaled(out, sourceRow(t.factors[0].source, r.x0 + dx, py + dy), t.weight, w);
                    } else {
                        termRow(t, r.x0, py, (long long)w, term.data());
                        addScaled(out, term.data(), 1.0, w);
                    }
                }
                continue;
            }
            if (nt == 0) {
                std::fill(out, out + w, 0.0);
                continue;
            }
            // A term of weight 1.0 with one sample is that sample: its row is read in place.
            rowPointers.resize(nt);
            for (size_t j = 0; j < nt; ++j) {
                const Term& t = n.terms[j];
                if (t.weight == 1.0 && t.factors.size() == 1 && t.factors[0].offsets.size() == 1) {
                    const auto [dx, dy] = t.factors[0].offsets[0];
                    rowPointers[j] = sourceRow(t.factors[0].source, r.x0 + dx, py + dy);
                } else {
                    termRow(t, r.x0, py, (long long)w, values.data() + j * w);
                    rowPointers[j] = values.data() + j * w;
                }
            }
            combine(n, nt, w, out);
        }
    }

    // The running maximum or minimum over rows, written so that it vectorises.
    template <class Better>
    static void keepIf(double* __restrict out, const double* __restrict v, size_t w, Better better)
    {
        for (size_t i = 0; i < w; ++i)
            out[i] = better(v[i], out[i]) ? v[i] : out[i];
    }

    void combine(const Node& n, size_t nt, size_t w, double* out)
    {
        const double* const* v = rowPointers.data();
        switch (n.mode) {
        case Maximum:
            std::copy(v[0], v[0] + w, out);
            for (size_t j = 1; j < nt; ++j)
                keepIf(out, v[j], w, [](double a, double m) { return a > m; });
            break;
        case Minimum:
            std::copy(v[0], v[0] + w, out);
            for (size_t j = 1; j < nt; ++j)
                keepIf(out, v[j], w, [](double a, double m) { return a < m; });
            break;
        case Rank:
            for (size_t i = 0; i < w; ++i) {
                double m = v[0][i];
                int c = 0;
                for (size_t j = 1; j < nt; ++j)
                    if (v[j][i] > m) {
                        ++c;
                        m = v[j][i];
                    }
                out[i] = (double)c * n.rankFactor;
            }
            break;
        case Select:
            for (size_t i = 0; i < w; ++i) {
                double* g = gather.data();
                for (size_t j = 0; j < nt; ++j)
                    g[j] = v[j][i];
                std::nth_element(g, g + n.selLow, g + nt, QuilKERNEL2D::lessTotal);
                double lo = g[n.selLow];
                if (n.weightHigh == 0.0) {
                    out[i] = lo;
                    continue;
                }
                double hi = lo;
                if (n.selHigh > n.selLow)
                    hi = *std::min_element(g + n.selLow + 1, g + nt, QuilKERNEL2D::lessTotal);
                out[i] = lo * n.weightLow + hi * n.weightHigh;
            }
            break;
        case Sum:
            break;
        }
    }

    const QuilENGINE2D& e;
    const Channel* c = nullptr;
    std::vector<std::vector<double>> planes;
    std::vector<Rect> rects;
    std::vector<double> inputPlane;
    Rect inputRect{0, 0, 0, 0};
    std::vector<double> factor, term, values, gather;
    std::vector<const double*> rowPointers;
    std::vector<std::pair<long long, int>> steps;
    std::vector<std::vector<unsigned char>> bytes; // per source: input first, then the nodes
    std::vector<char> bytesState;                  // 0 not converted, 1 exact, 2 not channel values
};

bool QuilENGINE2D::run(const QuilDSP2D& source, QuilDSP2D& result, unsigned int threads) const
{
    if (result.getWidth() != source.getWidth() || result.getHeight() != source.getHeight())
        return false;
    Channel c;
    c.in = source.getData();
    c.out = result.getData();
    c.width = source.getWidth();
    c.height = source.getHeight();
    return runChannels(&c, 1, threads);
}

bool QuilENGINE2D::run(const unsigned char* source, unsigned char* result, long long width, long long height,
    unsigned int threads) const
{
    Channel c;
    c.inBytes = source;
    c.outBytes = result;
    c.width = width;
    c.height = height;
    return runChannels(&c, 1, threads);
}

bool QuilENGINE2D::run(const unsigned char* const source[], unsigned char* const result[], int channels,
    long long width, long long height, unsigned int threads) const
{
    std::vector<Channel> cs((size_t)std::max(channels, 0));
    for (int i = 0; i < channels; ++i) {
        cs[i].inBytes = source[i];
        cs[i].outBytes = result[i];
        cs[i].width = width;
        cs[i].height = height;
    }
    return runChannels(cs.data(), channels, threads);
}

// The tiles of all channels share one pool of workers.
bool QuilENGINE2D::runChannels(const Channel* cs, int channels, unsigned int threads) const
{
    if (!valid)
        return false;
    if (channels <= 0)
        return true;
    const long long W = cs[0].width, H = cs[0].height;
    if (W <= 0 || H <= 0)
        return true;
    const long long tilesX = (W + tileSize - 1) / tileSize, tilesY = (H + tileSize - 1) / tileSize;
    const long long perChannel = tilesX * tilesY, tiles = perChannel * channels;
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = (unsigned int)std::min<long long>(threads, tiles);
    std::atomic<long long> next{0};
    std::atomic<bool> failed{false};
    auto work = [&]() {
        try {
            Worker worker(*this);
            for (long long t; !failed && (t = next++) < tiles;) {
                const long long i = t % perChannel;
                const long long tx = (i % tilesX) * tileSize, ty = (i / tilesX) * tileSize;
                worker.tile(cs[t / perChannel], tx, ty, std::min<long long>(tileSize, W - tx),
                    std::min<long long>(tileSize, H - ty));
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned int i = 1; i < threads; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer workers do the same work
        }
    }
    work();
    for (std::thread& t : pool)
        t.join();
    return !failed;
}

void QuilENGINE2D::parallel(long long count, const std::function<void(long long, long long)>& body)
{
    const long long threads = std::min<long long>(std::max(1u, std::thread::hardware_concurrency()), count);
    if (threads <= 1) {
        if (count > 0)
            body(0, count);
        return;
    }
    std::vector<std::thread> pool;
    long long begin = 0;
    for (long long t = 0; t < threads; ++t) {
        const long long end = count * (t + 1) / threads;
        if (t + 1 == threads) {
            body(begin, end);
            break;
        }
        try {
            pool.emplace_back(body, begin, end);
        } catch (const std::system_error&) {
            body(begin, end);
        }
        begin = end;
    }
    for (std::thread& th : pool)
        th.join();
}
