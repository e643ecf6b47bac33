#include "Filter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "RectRegion.h"
#include "WorkerPool.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Every result is a function of the unfiltered source alone, so the rows can
// be done in any order and in bands on several threads with the same result.
// The fast forms below (running sums, sliding histograms, the 3 x 3 network)
// give exactly what the direct per-pixel evaluation gives; PlainPixel is that
// evaluation, used where a window depends on its centre (near mode).

namespace {
Filter::ActualPictureSource s_ActualPictureSource = nullptr;
int s_i_Workers = 0;

enum { MedianType = 1, MeanType = 2, SharpenType = 3 };

inline int Red(Pixel p) { return int(p >> 16 & 0xFF); }
inline int Green(Pixel p) { return int(p >> 8 & 0xFF); }
inline int Blue(Pixel p) { return int(p & 0xFF); }
inline Pixel Rgb(int r, int g, int b) { return Pixel(r) << 16 | Pixel(g) << 8 | Pixel(b); }

// Utilities::PixelDistance, inline for the inner loops.
inline int Distance(Pixel a, Pixel b)
{
    return std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
}

// What one run reads and writes, shared read-only by the bands.
struct Frame
{
    const Pixel* source;
    Pixel* image;
    int width, height, w;
    int x1, y1, x2, y2;
    const PixelBuffer* selection; // null: every pixel of the box
    const PixelBuffer* safety;    // null: no pixel protected
    bool onlyOne;
    Pixel onlyOneColor;
    int onlyOneDistance;
    bool nearMode;
    int nearDistance;

    const Pixel* Row(int y) const { return source + size_t(y) * size_t(width); }
    // Whether pixel (x, y) of the box is filtered at all.
    bool Wanted(int x, int y, Pixel centre) const
    {
        if (selection && selection->Get(x, y) == 0)
            return false;
        return !onlyOne || Distance(centre, onlyOneColor) <= onlyOneDistance;
    }
    // As PixelBuffer::Set: a protected pixel keeps its colour.
    void Put(int x, int y, Pixel value) const
    {
        if (safety && safety->Get(x, y) == 1)
            return;
        image[size_t(y) * size_t(width) + size_t(x)] = value;
    }
};

// Truncating division of a channel sum (at most 255 n) by the window's pixel
// count n, by one multiply: with m = 2^55 / n + 1 the error S (m - 2^55 / n)
// stays below 1 / n while 255 n^2 < 2^55, so the quotient is exact. Larger
// windows divide.
struct Divider
{
    uint64_t n = 1, m = 0;
    bool multiply = false;

    void Set(uint64_t count)
    {
        n = count;
        multiply = count < (1ULL << 23) && 255ULL * count * count < (1ULL << 55);
        m = multiply ? (1ULL << 55) / count + 1 : 0;
    }
    uint64_t operator()(uint64_t s) const { return multiply ? (s * m) >> 55 : s / n; }
};

// (2 c n - S) / n truncated toward zero and clamped: 2c - ceil(S / n) where
// that is not negative; where it is, both are clamped to 0.
inline int SharpChannel(int c, uint64_t s, uint64_t n, uint64_t quotient)
{
    const long long up = (long long)quotient + (quotient * n != s ? 1 : 0);
    return int(std::clamp(2LL * c - up, 0LL, 255LL));
}

// The median arrays of the direct evaluation, made once per band.
struct Scratch
{
    std::vector<unsigned char> red, green, blue;
};

// Entry n / 2 of the bytes sorted into descending order.
inline int LowerMiddle(std::vector<unsigned char>& bytes, int n)
{
    std::nth_element(bytes.begin(), bytes.begin() + n / 2, bytes.begin() + n, std::greater<unsigned char>());
    return bytes[size_t(n / 2)];
}

// The direct evaluation of pixel (x, y): false when it keeps its colour.
bool PlainPixel(const Frame& f, int type, int x, int y, Pixel centre, Scratch& scratch, Pixel& result)
{
    const int top = std::max(0, y - f.w), bottom = std::min(f.height - 1, y + f.w);
    const int left = std::max(0, x - f.w), right = std::min(f.width - 1, x + f.w);
    long long n = 0, r = 0, g = 0, b = 0;
    for (int v = top; v <= bottom; ++v) {
        const Pixel* row = f.Row(v);
        for (int u = left; u <= right; ++u) {
            const Pixel p = row[u];
            if (f.nearMode && (u != x || v != y) && Distance(p, centre) > f.nearDistance)
                continue;
            if (type == MedianType) {
                scratch.red[size_t(n)] = (unsigned char)Red(p);
                scratch.green[size_t(n)] = (unsigned char)Green(p);
                scratch.blue[size_t(n)] = (unsigned char)Blue(p);
            } else {
                r += Red(p);
                g += Green(p);
                b += Blue(p);
            }
            ++n;
        }
    }
    if (type == MedianType) {
        if (n <= 2)
            return false;
        const int k = int(n);
        result = Rgb(LowerMiddle(scratch.red, k), LowerMiddle(scratch.green, k), LowerMiddle(scratch.blue, k));
        return true;
    }
    if (n == 0)
        return false;
    if (type == MeanType) {
        result = Rgb(int(r / n), int(g / n), int(b / n));
        return true;
    }
    auto channel = [n](int c, long long sum) { return int(std::clamp((2LL * c * n - sum) / n, 0LL, 255LL)); };
    result = Rgb(channel(Red(centre), r), channel(Green(centre), g), channel(Blue(centre), b));
    return true;
}

void PrepareScratch(const Frame& f, int type, Scratch& scratch)
{
    if (type != MedianType)
        return;
    const size_t size = size_t(std::min(2 * f.w + 1, f.height)) * size_t(std::min(2 * f.w + 1, f.width));
    scratch.red.resize(size);
    scratch.green.resize(size);
    scratch.blue.resize(size);
}

// Near mode: the window's membership depends on the centre pixel, so each
// pixel is evaluated directly.
void PlainRows(const Frame& f, int type, int ya, int yb)
{
    Scratch scratch;
    PrepareScratch(f, type, scratch);
    for (int y = ya; y <= yb; ++y) {
        const Pixel* row = f.Row(y);
        for (int x = f.x1; x <= f.x2; ++x) {
            const Pixel centre = row[x];
            Pixel result;
            if (f.Wanted(x, y, centre) && PlainPixel(f, type, x, y, centre, scratch, result))
                f.Put(x, y, result);
        }
    }
}

// Mean and sharpen: column sums slid down the band, window sums slid along
// each row. Integer sums, so the result is the direct one.
void BoxRows(const Frame& f, bool sharpen, int ya, int yb)
{
    const int width = f.width, height = f.height, w = f.w;
    const int cx1 = std::max(0, f.x1 - w), cx2 = std::min(width - 1, f.x2 + w);
    const size_t columns = size_t(cx2 - cx1 + 1);
    // A column holds at most 65535 pixels: its sums fit 32 bits.
    std::vector<uint32_t> sumR(columns), sumG(columns), sumB(columns);
    auto addRow = [&](int v) {
        const Pixel* row = f.Row(v) + cx1;
        for (size_t i = 0; i < columns; ++i) {
            sumR[i] += row[i] >> 16 & 0xFF;
            sumG[i] += row[i] >> 8 & 0xFF;
            sumB[i] += row[i] & 0xFF;
        }
    };
    auto removeRow = [&](int v) {
        const Pixel* row = f.Row(v) + cx1;
        for (size_t i = 0; i < columns; ++i) {
            sumR[i] -= row[i] >> 16 & 0xFF;
            sumG[i] -= row[i] >> 8 & 0xFF;
            sumB[i] -= row[i] & 0xFF;
        }
    };
    for (int v = std::max(0, ya - w); v <= std::min(height - 1, ya + w); ++v)
        addRow(v);

    Divider divide;
    for (int y = ya; y <= yb; ++y) {
        if (y > ya) {
            if (y + w < height)
                addRow(y + w);
            if (y - w - 1 >= 0)
                removeRow(y - w - 1);
        }
        const uint64_t rows = uint64_t(std::min(height - 1, y + w) - std::max(0, y - w) + 1);
        const Pixel* centres = f.Row(y);
        int left = std::max(0, f.x1 - w), right = std::min(width - 1, f.x1 + w);
        // Whole rows of a window as wide as the image: beyond 32 bits.
        uint64_t r = 0, g = 0, b = 0;
        for (int u = left; u <= right; ++u) {
            r += sumR[size_t(u - cx1)];
            g += sumG[size_t(u - cx1)];
            b += sumB[size_t(u - cx1)];
        }
        for (int x = f.x1;;) {
            const Pixel c = centres[x];
            if (f.Wanted(x, y, c)) {
                const uint64_t n = rows * uint64_t(right - left + 1);
                if (n != divide.n)
                    divide.Set(n);
                const uint64_t qr = divide(r), qg = divide(g), qb = divide(b);
                if (sharpen)
                    f.Put(x, y,
                          Rgb(SharpChannel(Red(c), r, n, qr), SharpChannel(Green(c), g, n, qg),
                              SharpChannel(Blue(c), b, n, qb)));
                else
                    f.Put(x, y, Rgb(int(qr), int(qg), int(qb)));
            }
            if (x == f.x2)
                break;
            ++x;
            if (x + w < width) {
                right = x + w;
                const size_t i = size_t(right - cx1);
                r += sumR[i];
                g += sumG[i];
                b += sumB[i];
            }
            if (x - w - 1 >= 0) {
                const size_t i = size_t(x - w - 1 - cx1);
                r -= sumR[i];
                g -= sumG[i];
                b -= sumB[i];
                left = x - w;
            }
        }
    }
}

// Pixels from..to of a computed row into the image, without the top byte,
// which is no channel.
void CopyColours(const Pixel* __restrict from, Pixel* __restrict to, int first, int last)
{
    for (int x = first; x <= last; ++x)
        to[x] = from[x] & 0xFFFFFF;
}

#ifdef __SSE2__
// The widest window of the vector form: its sums and quotients stay exact in
// single precision (below 2^24), and the quotient is off by at most one.
const uint64_t WideWindow = 4096;

// Pixel p as four 32-bit lanes: blue, green, red, 0.
inline __m128i Lanes(Pixel p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int(p & 0xFFFFFF));
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
}

// Adds the bytes of one row to per-byte column sums and takes those of
// another away (either may be null): four lanes a pixel, the fourth (the
// unused top byte) summed along and never read.
TESSEL_WIDE void SlideColumns(const unsigned char* __restrict add, const unsigned char* __restrict take,
                              uint32_t* __restrict sums, size_t lanes)
{
    if (add && take)
        for (size_t j = 0; j < lanes; ++j)
            sums[j] += uint32_t(add[j]) - uint32_t(take[j]);
    else if (add)
        for (size_t j = 0; j < lanes; ++j)
            sums[j] += add[j];
    else if (take)
        for (size_t j = 0; j < lanes; ++j)
            sums[j] -= take[j];
}

// S / n, or 2c - ceil(S / n) for sharpen, clamped, for lanes of window sums
// with one pixel count n. The quotient is taken in single precision: S, n
// and q n are integers below 2^24, so they are exact, and S (1 / n) errs by
// less than 1 / n, so the truncated product is the quotient or, where n
// divides S, one less, which the remainder test puts right.
TESSEL_WIDE void DivideLanes(const uint32_t* __restrict sums, const unsigned char* __restrict centres,
                             unsigned char* __restrict out, size_t lanes, int n, bool sharpen)
{
    const float count = float(n), inverse = 1.0f / float(n);
    if (sharpen)
        for (size_t j = 0; j < lanes; ++j) {
            const float s = float(int(sums[j]));
            int q = int(s * inverse);
            float rest = s - float(q) * count;
            if (rest >= count) {
                ++q;
                rest -= count;
            }
            const int up = q + (rest > 0.0f ? 1 : 0);
            out[j] = (unsigned char)std::clamp(2 * int(centres[j]) - up, 0, 255);
        }
    else
        for (size_t j = 0; j < lanes; ++j) {
            const float s = float(int(sums[j]));
            const int q = int(s * inverse);
            out[j] = (unsigned char)(q + (s - float(q) * count >= count ? 1 : 0));
        }
}

// The pixel of one window sum: S / n, or 2c - ceil(S / n) for sharpen, the
// three channels side by side. The quotient is taken in single precision: S,
// n and q n are integers below 2^24, so they are exact, and S (1 / n) errs by
// less than 1 / n, so the truncated product is the quotient or, where n
// divides S, one less, which the remainder test puts right. The packing
// clamps to 0..255.
template <bool Sharpen> inline Pixel BoxPixel(__m128i sum, __m128 count, __m128 inverse, Pixel c)
{
    const __m128 s = _mm_cvtepi32_ps(sum);
    __m128i q = _mm_cvttps_epi32(_mm_mul_ps(s, inverse));
    __m128 rest = _mm_sub_ps(s, _mm_mul_ps(_mm_cvtepi32_ps(q), count));
    const __m128 under = _mm_cmpge_ps(rest, count);
    q = _mm_sub_epi32(q, _mm_castps_si128(under));
    __m128i result = q;
    if (Sharpen) {
        rest = _mm_sub_ps(rest, _mm_and_ps(under, count));
        const __m128i up = _mm_sub_epi32(q, _mm_castps_si128(_mm_cmpgt_ps(rest, _mm_setzero_ps())));
        const __m128i centre = Lanes(c);
        result = _mm_sub_epi32(_mm_add_epi32(centre, centre), up);
    }
    const __m128i words = _mm_packs_epi32(result, result);
    // The fourth lane holds the sums of the unused top bytes: dropped.
    return Pixel(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) & 0xFFFFFF;
}

inline __m128i LoadLanes(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One row of BoxRowsWide. sums holds the column sums from column cx1 on;
// window holds a window sum per pixel of the row from x1 on, and out the
// pixels of the whole windows.
template <bool Sharpen>
void BoxRowWide(const Frame& f, const uint32_t* sums, int cx1, int y, int rows, uint32_t* window, Pixel* whole)
{
    const int width = f.width, w = f.w;
    auto column = [&](int u) { return LoadLanes(sums + size_t(u - cx1) * 4); };
    auto store = [&](int x, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(window + size_t(x - f.x1) * 4), v); };
    // The pixels whose window is whole: one pixel count for all, divided in
    // stretches that stay in the first-level cache.
    const int xa = std::max(f.x1, w), xb = std::min(f.x2, width - 1 - w);
    const bool everyPixel = !f.selection && !f.onlyOne && !f.safety;
    const Pixel* centres = f.Row(y);
    Pixel* out = f.image + size_t(y) * size_t(width);
    int divided = xa;
    auto divide = [&](int last) {
        DivideLanes(window + size_t(divided - f.x1) * 4, reinterpret_cast<const unsigned char*>(centres + divided),
                    reinterpret_cast<unsigned char*>(whole + divided), size_t(last - divided + 1) * 4,
                    rows * (2 * w + 1), Sharpen);
        if (everyPixel)
            CopyColours(whole, out, divided, last);
        divided = last + 1;
    };
    int left = std::max(0, f.x1 - w), right = std::min(width - 1, f.x1 + w);
    __m128i sum = _mm_setzero_si128();
    for (int u = left; u <= right; ++u)
        sum = _mm_add_epi32(sum, column(u));
    for (int x = f.x1;;) {
        if (x == xa && xa < xb) {
            const uint32_t* add = sums + size_t(x + w + 1 - cx1) * 4;
            const uint32_t* take = sums + size_t(x - w - cx1) * 4;
            uint32_t* slot = window + size_t(x - f.x1) * 4;
            while (x < xb) {
                const int stop = std::min(xb, x + 512);
                // The difference first, off the chain of sums; lanes wrap
                // around in between, the sums themselves stay below 2^24.
                for (; x < stop; ++x, add += 4, take += 4, slot += 4) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(slot), sum);
                    sum = _mm_add_epi32(sum, _mm_sub_epi32(LoadLanes(add), LoadLanes(take)));
                }
                divide(stop - 1);
            }
            left = x - w;
            right = x + w;
        }
        store(x, sum);
        if (x == f.x2)
            break;
        ++x;
        if (x + w < width) {
            right = x + w;
            sum = _mm_add_epi32(sum, column(right));
        }
        if (x - w - 1 >= 0) {
            sum = _mm_sub_epi32(sum, column(x - w - 1));
            left = x - w;
        }
    }
    if (xa <= xb)
        divide(xb);
    int lastN = -1;
    __m128 count = _mm_setzero_ps(), inverse = _mm_setzero_ps();
    for (int x = f.x1; x <= f.x2; ++x) {
        if (everyPixel && x == xa && xa <= xb)
            x = xb + 1;
        if (x > f.x2)
            break;
        const bool inside = x >= xa && x <= xb;
        const Pixel c = centres[x];
        if (!everyPixel && !f.Wanted(x, y, c))
            continue;
        Pixel value = whole[x] & 0xFFFFFF;
        if (!inside) {
            const int n = rows * (std::min(width - 1, x + w) - std::max(0, x - w) + 1);
            if (n != lastN) {
                lastN = n;
                count = _mm_set1_ps(float(n));
                inverse = _mm_set1_ps(1.0f / float(n));
            }
            value = BoxPixel<Sharpen>(LoadLanes(window + size_t(x - f.x1) * 4), count, inverse, c);
        }
        f.Put(x, y, value);
    }
}

// Mean and sharpen as BoxRows, on the bytes of the pixels side by side.
void BoxRowsWide(const Frame& f, bool sharpen, int ya, int yb)
{
    const int width = f.width, height = f.height, w = f.w;
    const int cx1 = std::max(0, f.x1 - w), cx2 = std::min(width - 1, f.x2 + w);
    const size_t lanes = size_t(cx2 - cx1 + 1) * 4;
    std::vector<uint32_t> sums(lanes), window(size_t(f.x2 - f.x1 + 1) * 4);
    std::vector<Pixel> whole(static_cast<size_t>(width));
    auto bytes = [&](int v) { return reinterpret_cast<const unsigned char*>(f.Row(v) + cx1); };
    for (int v = std::max(0, ya - w); v <= std::min(height - 1, ya + w); ++v)
        SlideColumns(bytes(v), nullptr, sums.data(), lanes);
    for (int y = ya; y <= yb; ++y) {
        if (y > ya)
            SlideColumns(y + w < height ? bytes(y + w) : nullptr, y - w - 1 >= 0 ? bytes(y - w - 1) : nullptr,
                         sums.data(), lanes);
        const int rows = std::min(height - 1, y + w) - std::max(0, y - w) + 1;
        if (sharpen)
            BoxRowWide<true>(f, sums.data(), cx1, y, rows, window.data(), whole.data());
        else
            BoxRowWide<false>(f, sums.data(), cx1, y, rows, window.data(), whole.data());
    }
}
#endif

// One channel's counts over the window, with the value found last and the
// number of entries below it, so that the next search starts nearby.
struct Histogram
{
    uint32_t count[256];
    int median;
    uint64_t below;

    void Clear()
    {
        std::memset(count, 0, sizeof count);
        median = 0;
        below = 0;
    }
    void Add(int v)
    {
        ++count[v];
        below += v < median;
    }
    void Remove(int v)
    {
        --count[v];
        below -= v < median;
    }
    // The value of ascending rank k (0 for the smallest).
    int Rank(uint64_t k)
    {
        while (below > k)
            below -= count[--median];
        while (below + count[median] <= k)
            below += count[median++];
        return median;
    }
};

// Median: per-channel histograms slid along each row. Entry n / 2 of the
// descending order is entry n - 1 - n / 2 of the ascending one.
void HistogramRows(const Frame& f, int ya, int yb)
{
    const int width = f.width, height = f.height, w = f.w;
    Histogram hist[3];
    for (int y = ya; y <= yb; ++y) {
        const int top = std::max(0, y - w), bottom = std::min(height - 1, y + w);
        const uint64_t rows = uint64_t(bottom - top + 1);
        auto column = [&](int u, bool add) {
            const Pixel* p = f.Row(top) + u;
            for (int v = top; v <= bottom; ++v, p += width) {
                if (add) {
                    hist[0].Add(Red(*p));
                    hist[1].Add(Green(*p));
                    hist[2].Add(Blue(*p));
                } else {
                    hist[0].Remove(Red(*p));
                    hist[1].Remove(Green(*p));
                    hist[2].Remove(Blue(*p));
                }
            }
        };
        for (Histogram& h : hist)
            h.Clear();
        int left = std::max(0, f.x1 - w), right = std::min(width - 1, f.x1 + w);
        for (int u = left; u <= right; ++u)
            column(u, true);
        const Pixel* centres = f.Row(y);
        for (int x = f.x1;;) {
            const uint64_t n = rows * uint64_t(right - left + 1);
            if (n >= 3 && f.Wanted(x, y, centres[x])) {
                const uint64_t k = n - 1 - n / 2;
                f.Put(x, y, Rgb(hist[0].Rank(k), hist[1].Rank(k), hist[2].Rank(k)));
            }
            if (x == f.x2)
                break;
            ++x;
            if (x + w < width)
                column(right = x + w, true);
            if (x - w - 1 >= 0) {
                column(x - w - 1, false);
                left = x - w;
            }
        }
    }
}

inline unsigned char Min(unsigned char a, unsigned char b) { return a < b ? a : b; }
inline unsigned char Max(unsigned char a, unsigned char b) { return a < b ? b : a; }
inline unsigned char Middle(unsigned char a, unsigned char b, unsigned char c)
{
    return Max(Min(a, b), Min(Max(a, b), c));
}

// The byte-wise 3 x 3 median of Median3Rows for bytes [j1, j2) of a row,
// from the rows above (a), at (b) and below (c), in chunks that stay in the
// first-level cache.
TESSEL_WIDE void Median3Bytes(const unsigned char* __restrict a, const unsigned char* __restrict b,
                              const unsigned char* __restrict c, size_t j1, size_t j2, unsigned char* __restrict low,
                              unsigned char* __restrict middle, unsigned char* __restrict high,
                              unsigned char* __restrict out)
{
    const size_t chunk = 2048;
    for (size_t from = j1; from < j2; from += chunk) {
        const size_t to = std::min(j2, from + chunk);
        for (size_t j = from - 4; j < to + 4; ++j) {
            const unsigned char lo = Min(a[j], b[j]), hi = Max(a[j], b[j]);
            low[j] = Min(lo, c[j]);
            high[j] = Max(hi, c[j]);
            middle[j] = Max(lo, Min(hi, c[j]));
        }
        for (size_t j = from; j < to; ++j) {
            const unsigned char lows = Max(Max(low[j - 4], low[j]), low[j + 4]);
            const unsigned char highs = Min(Min(high[j - 4], high[j]), high[j + 4]);
            out[j] = Middle(lows, Middle(middle[j - 4], middle[j], middle[j + 4]), highs);
        }
    }
}

// Median of a full 3 x 3 window (n = 9, the true middle): sort each column of
// three, then the middle of (largest low, middle middle, smallest high) is the
// middle of all nine. Bytes are taken apart, so the four bytes of a pixel
// give the three channel medians at once; the fourth is dropped. Pixels whose
// window is clipped (the image's outer rows and columns) are done directly.
void Median3Rows(const Frame& f, int ya, int yb)
{
    const int width = f.width, height = f.height;
    const size_t bytes = size_t(width) * 4;
    std::vector<unsigned char> low(bytes), middle(bytes), high(bytes), out(bytes);
    Scratch scratch;
    PrepareScratch(f, MedianType, scratch);
    const bool everyPixel = !f.selection && !f.onlyOne && !f.safety;
    for (int y = ya; y <= yb; ++y) {
        if (y == 0 || y == height - 1) {
            HistogramRows(f, y, y);
            continue;
        }
        const int xa = std::max(f.x1, 1), xb = std::min(f.x2, width - 2);
        if (xa <= xb)
            Median3Bytes(reinterpret_cast<const unsigned char*>(f.Row(y - 1)),
                         reinterpret_cast<const unsigned char*>(f.Row(y)),
                         reinterpret_cast<const unsigned char*>(f.Row(y + 1)), size_t(xa) * 4, size_t(xb + 1) * 4,
                         low.data(), middle.data(), high.data(), out.data());
        const Pixel* centres = f.Row(y);
        if (everyPixel && xa <= xb)
            CopyColours(reinterpret_cast<const Pixel*>(out.data()), f.image + size_t(y) * size_t(width), xa, xb);
        for (int x = f.x1; x <= f.x2; ++x) {
            if (everyPixel && x == xa && xa <= xb)
                x = xb + 1;
            if (x > f.x2)
                break;
            const Pixel centre = centres[x];
            if (!f.Wanted(x, y, centre))
                continue;
            Pixel result;
            if (x == 0 || x == width - 1) {
                if (PlainPixel(f, MedianType, x, y, centre, scratch, result))
                    f.Put(x, y, result);
            } else {
                std::memcpy(&result, &out[size_t(x) * 4], 4);
                f.Put(x, y, result & 0xFFFFFF);
            }
        }
    }
}

void BoxRowsBest(const Frame& f, bool sharpen, int ya, int yb)
{
#ifdef __SSE2__
    const uint64_t widest = uint64_t(std::min(2 * f.w + 1, f.height)) * uint64_t(std::min(2 * f.w + 1, f.width));
    if (widest <= WideWindow) {
        BoxRowsWide(f, sharpen, ya, yb);
        return;
    }
#endif
    BoxRows(f, sharpen, ya, yb);
}
} // namespace

void Filter::SetActualPictureSource(ActualPictureSource source)
{
    s_ActualPictureSource = source;
}

Filter::ActualPictureSource Filter::GetActualPictureSource()
{
    return s_ActualPictureSource;
}

void Filter::SetWorkers(int workers)
{
    s_i_Workers = std::max(0, workers);
}

Filter::Filter(GlobalStorage* storage) : m_p_GlobalStorage(storage) {}

Filter::~Filter() {}

void Filter::DoFilter()
{
    switch (m_i_FilterType) {
    case 1: DoFilterMedian(); break;
    case 2: DoFilterMiddle(); break;
    case 3: DoFilterSharp(); break;
    default: break;
    }
}

void Filter::CreateCopy()
{
    m_p_SourceCopy = nullptr;
    m_b_CopyOwned = false;
    if (!m_p_Image)
        return;
    // The undo history's current picture is the unfiltered image whenever it
    // holds the same pixels, and saves a full copy.
    PixelBuffer* picture = s_ActualPictureSource ? s_ActualPictureSource(m_p_GlobalStorage) : nullptr;
    if (picture && picture != m_p_Image && picture->CompareBuffer(m_p_Image, false)) {
        m_p_SourceCopy = picture;
        return;
    }
    auto* copy = new PixelBuffer(m_p_Image);
    if (!copy->IsValid()) {
        delete copy;
        return;
    }
    m_p_SourceCopy = copy;
    m_b_CopyOwned = true;
}

void Filter::CleanUp()
{
    if (m_b_CopyOwned)
        delete m_p_SourceCopy;
    m_p_SourceCopy = nullptr;
    m_b_CopyOwned = false;
}

void Filter::DoFilterMedian() { Run(MedianType); }

void Filter::DoFilterMiddle() { Run(MeanType); }

void Filter::DoFilterSharp() { Run(SharpenType); }

void Filter::Run(int type)
{
    if (!m_p_Image)
        return;
    CreateCopy();
    PixelBuffer* source = m_p_SourceCopy;
    const int width = m_p_Image->GetWidth(), height = m_p_Image->GetHeight();
    // A negative half width leaves every window empty: nothing takes part.
    if (!source || source->GetDepth() != 32 || m_p_Image->GetDepth() != 32 || !source->HasEqualSize(m_p_Image) ||
        width < 1 || height < 1 || m_i_FilterWidth < 0) {
        CleanUp();
        return;
    }

    Frame f{};
    f.source = reinterpret_cast<const Pixel*>(source->GetPixelAddress(0, 0));
    f.image = reinterpret_cast<Pixel*>(m_p_Image->GetPixelAddress(0, 0));
    f.width = width;
    f.height = height;
    // A window wider than the image is clipped to it anyway.
    f.w = std::min(m_i_FilterWidth, std::max(width, height));
    f.x1 = 0;
    f.y1 = 0;
    f.x2 = width - 1;
    f.y2 = height - 1;
    if (m_p_Image->GetSelectionMaskActive() && m_p_Image->GetSelectionMask()) {
        // The image's own mask: an equal undo picture is compared without
        // its masks, so its selection may be one from before the last change
        // of the selection. Without a mask the whole image is filtered.
        f.selection = m_p_Image->GetSelectionMask();
        const RectRegion box = f.selection->GetUsedRegion(1);
        if (box.IsEmpty()) {
            CleanUp();
            return;
        }
        box.GetXYXY(f.x1, f.y1, f.x2, f.y2);
        f.x1 = std::max(f.x1, 0);
        f.y1 = std::max(f.y1, 0);
        f.x2 = std::min(f.x2, width - 1);
        f.y2 = std::min(f.y2, height - 1);
        if (f.x1 > f.x2 || f.y1 > f.y2) {
            CleanUp();
            return;
        }
    }
    if (m_p_Image->GetSafetyMaskActive())
        f.safety = m_p_Image->GetSafetyMask();
    f.onlyOne = m_b_OnlyOneMode;
    f.onlyOneColor = m_px_OnlyOneColor;
    f.onlyOneDistance = m_i_OnlyOneDistance;
    f.nearMode = m_b_NearMode;
    f.nearDistance = m_i_NearDistance;

    // A median of one pixel changes nothing.
    if (type == MedianType && f.w == 0) {
        CleanUp();
        return;
    }
    auto rows = [&](int ya, int yb) {
        if (f.nearMode)
            PlainRows(f, type, ya, yb);
        else if (type != MedianType)
            BoxRowsBest(f, type == SharpenType, ya, yb);
        else if (f.w == 1 && width >= 3 && height >= 3)
            Median3Rows(f, ya, yb);
        else
            HistogramRows(f, ya, yb);
    };
    int workers = s_i_Workers > 0 ? s_i_Workers : WorkerPool::Instance().Size();
    // A small area is done sooner than threads are woken.
    if (s_i_Workers == 0 && (long long)(f.x2 - f.x1 + 1) * (f.y2 - f.y1 + 1) < 20000)
        workers = 1;
    const bool done = PixelPlane::ForBands(f.y2 - f.y1 + 1, workers, 1, [&](int begin, int end) {
        if (begin < end)
            rows(f.y1 + begin, f.y1 + end - 1);
    });
    if (!done) {
        // A band failed (no memory): the other bands' results are taken back,
        // from the unfiltered pixels, so the image stays as it was.
        for (int y = f.y1; y <= f.y2; ++y)
            std::memcpy(f.image + size_t(y) * size_t(width) + size_t(f.x1),
                        f.Row(y) + f.x1, size_t(f.x2 - f.x1 + 1) * sizeof(Pixel));
    }
    CleanUp();
}
