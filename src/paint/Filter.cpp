#include "Filter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ConstantDivisor.h"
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

    ConstantDivisor divide;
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
                if (n != divide.Count())
                    divide.Set(uint32_t(n));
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

// The vector forms take the four bytes of a pixel side by side: blue, green,
// red and the top byte, which is no channel; it is computed along and
// cleared in the result. They are written with the vector instructions
// themselves, so that they stay vector code at every optimisation level.
const Pixel ColourBits = 0xFFFFFF;

#ifdef __SSE2__
inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i Load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i ColourMask() { return _mm_set1_epi32(int(ColourBits)); }
#endif

// Adds the bytes of one row to 16-bit column sums and takes those of another
// away (either may be null). A column of at most 257 bytes keeps its sum
// below 2^16; lanes wrap around in between only.
void SlideColumns(const unsigned char* add, const unsigned char* take, uint16_t* sums, size_t lanes)
{
    size_t j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; j + 16 <= lanes; j += 16) {
        __m128i low = Load(sums + j), high = Load(sums + j + 8);
        if (add) {
            const __m128i bytes = Load(add + j);
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(bytes, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(bytes, zero));
        }
        if (take) {
            const __m128i bytes = Load(take + j);
            low = _mm_sub_epi16(low, _mm_unpacklo_epi8(bytes, zero));
            high = _mm_sub_epi16(high, _mm_unpackhi_epi8(bytes, zero));
        }
        Store(sums + j, low);
        Store(sums + j + 8, high);
    }
#endif
    for (; j < lanes; ++j)
        sums[j] = uint16_t(sums[j] + (add ? add[j] : 0) - (take ? take[j] : 0));
}

// One row of the box filter: the column sums of `rows` source rows from
// column cx1 on, four lanes a pixel, and the divisors of every window width
// (index: the number of columns) for this many rows.
struct BoxRow
{
    const Frame& f;
    const uint16_t* sums;
    int cx1;
    const Pixel* centres;
    const std::vector<ConstantDivisor>& divisors;

    const uint16_t* Column(int u) const { return sums + size_t(u - cx1) * 4; }
};

// Pixels first..last of a row through a running window sum, each divided by
// its own pixel count: the pixels whose window the edges clip, and those the
// vector forms leave.
template <bool Sharpen> void BoxPixels(const BoxRow& r, int first, int last, Pixel* out)
{
    if (first > last)
        return;
    const int width = r.f.width, w = r.f.w;
    int left = std::max(0, first - w), right = std::min(width - 1, first + w);
    uint32_t sum[4] = {0, 0, 0, 0};
    auto add = [&](int u, int sign) {
        const uint16_t* column = r.Column(u);
        for (int i = 0; i < 4; ++i)
            sum[i] += uint32_t(sign) * column[i];
    };
    for (int u = left; u <= right; ++u)
        add(u, 1);
    for (int x = first;;) {
        const ConstantDivisor& divide = r.divisors[size_t(right - left + 1)];
        const uint32_t qb = uint32_t(divide(sum[0])), qg = uint32_t(divide(sum[1])), qr = uint32_t(divide(sum[2]));
        if (Sharpen) {
            const Pixel c = r.centres[x];
            const uint64_t n = divide.Count();
            out[x] = Rgb(SharpChannel(Red(c), sum[2], n, qr), SharpChannel(Green(c), sum[1], n, qg),
                         SharpChannel(Blue(c), sum[0], n, qb));
        } else {
            out[x] = Rgb(int(qr), int(qg), int(qb));
        }
        if (x == last)
            break;
        ++x;
        if (x + w < width)
            add(right = x + w, 1);
        if (x - w - 1 >= 0) {
            add(x - w - 1, -1);
            left = x - w;
        }
    }
}

#ifdef __SSE2__
// Whole windows of at most 256 pixels from xa on, two pixels at a time: their
// sums fit 16-bit lanes. Window sums slide two columns at a time; lanes wrap
// around in between only. Returns the first pixel not done (at most xb + 1).
template <bool Sharpen> int BoxPairs(const BoxRow& r, int xa, int xb, const ConstantDivisor& divide, Pixel* out)
{
    const int w = r.f.w, end = xa + (xb - xa + 1) / 2 * 2;
    if (end == xa)
        return xa;
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), mask = ColourMask();
    const __m128i count = _mm_set1_epi16(short(divide.Count()));
    __m128i sum = zero;
    for (int u = xa - w; u <= xa + w; ++u)
        sum = _mm_add_epi16(sum, Load(r.Column(u)));
    for (int x = xa;; x += 2) {
        const __m128i q = divide.Narrow(sum);
        __m128i result = q;
        if (Sharpen) {
            // 2c - ceil(S / n): q n equals S where n divides S. The packing
            // clamps to 0..255.
            const __m128i exact = _mm_cmpeq_epi16(_mm_mullo_epi16(q, count), sum);
            const __m128i up = _mm_add_epi16(_mm_add_epi16(q, one), exact);
            const __m128i c = _mm_unpacklo_epi8(Load64(r.centres + x), zero);
            result = _mm_sub_epi16(_mm_add_epi16(c, c), up);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(_mm_packus_epi16(result, result), mask));
        if (x + 2 == end)
            return end;
        sum = _mm_add_epi16(sum, _mm_add_epi16(Load(r.Column(x + w + 1)), Load(r.Column(x + w + 2))));
        sum = _mm_sub_epi16(sum, _mm_add_epi16(Load(r.Column(x - w)), Load(r.Column(x - w + 1))));
    }
}

// Whole windows of more than 256 pixels from xa on, four pixels at a time in
// 32-bit lanes. Column sums of at most 128 rows differ by less than 2^15, so
// their differences fit signed 16-bit lanes. Returns the first pixel not done.
template <bool Sharpen> int BoxQuads(const BoxRow& r, int xa, int xb, const ConstantDivisor& divide, Pixel* out)
{
    const int w = r.f.w, end = xa + (xb - xa + 1) / 4 * 4;
    if (end == xa)
        return xa;
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1), mask = ColourMask();
    // Lanes of (n, 0) in 16 bits: q n by one multiply-add, q and n below 2^15.
    const __m128i count = _mm_set1_epi32(int(divide.Count()));
    __m128i sum = zero;
    for (int u = xa - w; u <= xa + w; ++u)
        sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(Load64(r.Column(u)), zero));
    for (int x = xa; x < end; x += 4) {
        __m128i result[4];
        for (int i = 0; i < 4; ++i) {
            const __m128i q = divide.Wide(sum);
            result[i] = q;
            if (Sharpen) {
                const __m128i exact = _mm_cmpeq_epi32(_mm_madd_epi16(q, count), sum);
                const __m128i up = _mm_add_epi32(_mm_add_epi32(q, one), exact);
                const __m128i c = _mm_unpacklo_epi16(
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(r.centres[x + i])), zero), zero);
                result[i] = _mm_sub_epi32(_mm_add_epi32(c, c), up);
            }
            if (x + i + 1 < end) {
                const __m128i step = _mm_sub_epi16(Load64(r.Column(x + i + w + 1)), Load64(r.Column(x + i - w)));
                sum = _mm_add_epi32(sum, _mm_srai_epi32(_mm_unpacklo_epi16(step, step), 16));
            }
        }
        const __m128i words = _mm_packus_epi16(_mm_packs_epi32(result[0], result[1]),
                                               _mm_packs_epi32(result[2], result[3]));
        Store(out + x, _mm_and_si128(words, mask));
    }
    return end;
}
#endif

// Mean and sharpen over windows of at most 128 rows and below 2^15 pixels:
// 16-bit column sums slid down the band, whole windows in vector lanes, the
// pixels at the edges through running sums. Integer sums and exact
// divisions, so the result is the direct one.
template <bool Sharpen> void BoxRowsWide(const Frame& f, int ya, int yb)
{
    const int width = f.width, height = f.height, w = f.w;
    const int cx1 = std::max(0, f.x1 - w), cx2 = std::min(width - 1, f.x2 + w);
    const size_t lanes = size_t(cx2 - cx1 + 1) * 4;
    // The two-pixel loads stop at the last column; the spare lanes are a guard.
    std::vector<uint16_t> sums(lanes + 8);
    std::vector<Pixel> computed(static_cast<size_t>(width));
    std::vector<ConstantDivisor> divisors(size_t(std::min(2 * w + 1, width)) + 1);
    int divisorRows = 0;
    const bool everyPixel = !f.selection && !f.onlyOne && !f.safety;
    auto bytes = [&](int v) { return reinterpret_cast<const unsigned char*>(f.Row(v) + cx1); };
    for (int v = std::max(0, ya - w); v <= std::min(height - 1, ya + w); ++v)
        SlideColumns(bytes(v), nullptr, sums.data(), lanes);
    for (int y = ya; y <= yb; ++y) {
        if (y > ya)
            SlideColumns(y + w < height ? bytes(y + w) : nullptr, y - w - 1 >= 0 ? bytes(y - w - 1) : nullptr,
                         sums.data(), lanes);
        const int rows = std::min(height - 1, y + w) - std::max(0, y - w) + 1;
        if (rows != divisorRows) {
            for (size_t columns = 1; columns < divisors.size(); ++columns)
                divisors[columns].Set(uint32_t(rows) * uint32_t(columns));
            divisorRows = rows;
        }
        const BoxRow r{f, sums.data(), cx1, f.Row(y), divisors};
        Pixel* out = everyPixel ? f.image + size_t(y) * size_t(width) : computed.data();
        // Pixels xa..xb have whole windows, of one pixel count.
        const int xa = std::max(f.x1, w), xb = std::min(f.x2, width - 1 - w);
        int done = xa;
#ifdef __SSE2__
        if (xa <= xb) {
            const ConstantDivisor& divide = divisors[size_t(2 * w + 1)];
            if (divide.Count() <= ConstantDivisor::NarrowLimit)
                done = BoxPairs<Sharpen>(r, xa, xb, divide, out);
            else
                done = BoxQuads<Sharpen>(r, xa, xb, divide, out);
        }
#endif
        BoxPixels<Sharpen>(r, f.x1, std::min(f.x2, xa - 1), out);
        BoxPixels<Sharpen>(r, done, f.x2, out);
        if (!everyPixel)
            for (int x = f.x1; x <= f.x2; ++x)
                if (f.Wanted(x, y, r.centres[x]))
                    f.Put(x, y, computed[size_t(x)]);
    }
}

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

// The median network over bytes: one byte at a time, or 32 side by side,
// which the compiler turns into vector instructions at any optimisation
// level (one an operation in the clone for the wide vector units, two in the
// plain one). The helpers are always inlined, so no 32-byte vector is passed
// between functions and the warning about how that would be done does not
// apply (to the end of the file: templates are emitted there).
#pragma GCC diagnostic ignored "-Wpsabi"
typedef unsigned char Bytes32 __attribute__((vector_size(32)));
typedef uint32_t Words32 __attribute__((vector_size(32)));

#define TESSEL_INLINE [[gnu::always_inline]] inline
TESSEL_INLINE unsigned char Min(unsigned char a, unsigned char b) { return a < b ? a : b; }
TESSEL_INLINE unsigned char Max(unsigned char a, unsigned char b) { return a < b ? b : a; }
TESSEL_INLINE Bytes32 Min(Bytes32 a, Bytes32 b) { return a < b ? a : b; }
TESSEL_INLINE Bytes32 Max(Bytes32 a, Bytes32 b) { return a < b ? b : a; }
template <typename V> TESSEL_INLINE V LoadAs(const unsigned char* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V> TESSEL_INLINE V Middle(V a, V b, V c) { return Max(Min(a, b), Min(Max(a, b), c)); }

// Sorts a column of three: low, middle, high.
template <typename V> TESSEL_INLINE void SortThree(V a, V b, V c, V& low, V& middle, V& high)
{
    const V lo = Min(a, b), hi = Max(a, b);
    low = Min(lo, c);
    high = Max(hi, c);
    middle = Max(lo, Min(hi, c));
}

// The middle of nine bytes from three sorted columns: the middle of (largest
// low, middle middle, smallest high) is the middle of all nine.
template <typename V> TESSEL_INLINE V MergeColumns(V low0, V middle0, V high0, V low1, V middle1, V high1, V low2,
                                                 V middle2, V high2)
{
    return Middle(Max(Max(low0, low1), low2), Middle(middle0, middle1, middle2), Min(Min(high0, high1), high2));
}

// Medians of full 3 x 3 windows (n = 9, the true middle) at offset j of two
// rows at once: the first of rows r0, r1, r2, the second of r1, r2, r3, whose
// columns share the order of r1 and r2. A pixel's neighbours are four bytes
// away, so the bytes of each channel meet only their own.
template <typename V>
TESSEL_INLINE void MediansOfNine(const unsigned char* const* r, size_t j, V& first, V& second)
{
    V low[6], middle[6], high[6];
    for (int i = 0; i < 3; ++i) {
        const size_t at = j + 4 * size_t(i) - 4;
        const V b = LoadAs<V>(r[1] + at), c = LoadAs<V>(r[2] + at);
        const V lo = Min(b, c), hi = Max(b, c);
        for (int k = 0; k < 2; ++k) {
            const V a = LoadAs<V>(r[3 * k] + at);
            low[3 * k + i] = Min(lo, a);
            high[3 * k + i] = Max(hi, a);
            middle[3 * k + i] = Max(lo, Min(hi, a));
        }
    }
    first = MergeColumns(low[0], middle[0], high[0], low[1], middle[1], high[1], low[2], middle[2], high[2]);
    second = MergeColumns(low[3], middle[3], high[3], low[4], middle[4], high[4], low[5], middle[5], high[5]);
}

// The byte-wise 3 x 3 medians of bytes [j1, j2) of two rows (whole pixels,
// none in the outer columns), from the four rows r around them, into out[0]
// and out[1], the top bytes cleared. The vectors step through the row and
// the last one ends at its end, doing some bytes twice with the same values.
TESSEL_WIDE void Median3Bytes(const unsigned char* const* r, size_t j1, size_t j2, unsigned char* const* out)
{
    const size_t step = sizeof(Bytes32);
    if (j2 - j1 >= step) {
        const Words32 colours = {ColourBits, ColourBits, ColourBits, ColourBits,
                                 ColourBits, ColourBits, ColourBits, ColourBits};
        const Bytes32 mask = LoadAs<Bytes32>(reinterpret_cast<const unsigned char*>(&colours));
        for (size_t j = j1;; j += step) {
            j = std::min(j, j2 - step);
            Bytes32 first, second;
            MediansOfNine(r, j, first, second);
            first &= mask;
            second &= mask;
            std::memcpy(out[0] + j, &first, step);
            std::memcpy(out[1] + j, &second, step);
            if (j == j2 - step)
                break;
        }
        return;
    }
    for (size_t j = j1; j < j2; ++j) {
        unsigned char first, second;
        MediansOfNine(r, j, first, second);
        out[0][j] = j % 4 == 3 ? 0 : first;
        out[1][j] = j % 4 == 3 ? 0 : second;
    }
}
#undef TESSEL_INLINE

// Median at half width 1 where the image has at least 3 x 3 pixels: the
// network above for the pixels of full windows, two rows at a time, the
// outer rows and columns directly.
void Median3Rows(const Frame& f, int ya, int yb)
{
    const int width = f.width, height = f.height;
    const bool everyPixel = !f.selection && !f.onlyOne && !f.safety;
    const size_t bytes = size_t(width) * 4;
    // A row past the band's last is computed along and dropped.
    std::vector<unsigned char> computed(everyPixel ? bytes : 2 * bytes);
    Scratch scratch;
    PrepareScratch(f, MedianType, scratch);
    const int xa = std::max(f.x1, 1), xb = std::min(f.x2, width - 2);
    auto finish = [&](int y, const unsigned char* out) {
        const Pixel* centres = f.Row(y);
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
                f.Put(x, y, result);
            }
        }
    };
    for (int y = ya; y <= yb;) {
        if (y == 0 || y == height - 1) {
            HistogramRows(f, y, y);
            ++y;
            continue;
        }
        // Rows y and y + 1; the second only where it is inside the band and
        // not the image's last (it reads no row past the image's either way).
        const bool two = y + 1 <= yb && y + 1 < height - 1;
        unsigned char* out[2];
        for (int k = 0; k < 2; ++k)
            out[k] = everyPixel && (k == 0 || two) ? reinterpret_cast<unsigned char*>(f.image + size_t(y + k) * size_t(width))
                                                  : computed.data() + (everyPixel ? 0 : size_t(k) * bytes);
        const unsigned char* rows[4];
        for (int k = 0; k < 4; ++k)
            rows[k] = reinterpret_cast<const unsigned char*>(f.Row(std::min(y - 1 + k, height - 1)));
        if (xa <= xb)
            Median3Bytes(rows, size_t(xa) * 4, size_t(xb + 1) * 4, out);
        finish(y, out[0]);
        if (two)
            finish(y + 1, out[1]);
        y += two ? 2 : 1;
    }
}

void BoxRowsBest(const Frame& f, bool sharpen, int ya, int yb)
{
    const int columnRows = std::min(2 * f.w + 1, f.height);
    const uint64_t widest = uint64_t(columnRows) * uint64_t(std::min(2 * f.w + 1, f.width));
    if (columnRows > 128 || widest >= (1u << 15))
        BoxRows(f, sharpen, ya, yb);
    else if (sharpen)
        BoxRowsWide<true>(f, ya, yb);
    else
        BoxRowsWide<false>(f, ya, yb);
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

int Filter::SetWorkers(int workers)
{
    return std::exchange(s_i_Workers, std::max(0, workers));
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
    auto copy = std::make_unique<PixelBuffer>(m_p_Image);
    if (!copy->IsValid())
        return;
    m_p_SourceCopy = copy.release();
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
