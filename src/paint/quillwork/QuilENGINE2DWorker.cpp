#include "QuilENGINE2DWorker.h"

#include "QuilKERNEL2D.h"

#include <algorithm>
#include <atomic>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
// Asked from a static initialiser, so the CPU model is set up explicitly first.
static const bool hasAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
static const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
static const bool hasAvx512 = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"));

// Sixteen pixels at a time in four-lane registers; separate multiply and add, so
// every pixel gets the same roundings as in the plain loop. Goes on from pixel i
// and returns where it stopped.
__attribute__((target("avx"))) static size_t linearAvx(
    const double* const* p, const double* weights, size_t nt, size_t i, size_t w, double* out)
{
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

// The same in eight-lane registers, 32 pixels at a time.
__attribute__((target("avx512f"))) static size_t linearAvx512(
    const double* const* p, const double* weights, size_t nt, size_t i, size_t w, double* out)
{
    for (; i + 32 <= w; i += 32) {
        __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (size_t t = 0; t < nt; ++t) {
            const __m512d wt = _mm512_set1_pd(weights[t]);
            const double* s = p[t] + i;
            a0 = _mm512_add_pd(a0, _mm512_mul_pd(wt, _mm512_loadu_pd(s)));
            a1 = _mm512_add_pd(a1, _mm512_mul_pd(wt, _mm512_loadu_pd(s + 8)));
            a2 = _mm512_add_pd(a2, _mm512_mul_pd(wt, _mm512_loadu_pd(s + 16)));
            a3 = _mm512_add_pd(a3, _mm512_mul_pd(wt, _mm512_loadu_pd(s + 24)));
        }
        _mm512_storeu_pd(out + i, a0);
        _mm512_storeu_pd(out + i + 8, a1);
        _mm512_storeu_pd(out + i + 16, a2);
        _mm512_storeu_pd(out + i + 24, a3);
    }
    return i;
}

// Four rows of a sum of single samples at once, 24 pixels of each at a time
// in eight-lane registers: row k of term t reads p[t] + k * stride[t]. Every
// pixel still adds its terms from 0.0 in reading order, with separate multiply
// and add; what the rows share is loading. Where a term is chained to the one
// before, the samples it needs for rows 0 to 2 are those the previous term
// loaded for rows 1 to 3, so it loads one row instead of four: loading, not
// arithmetic, is what limits the one-row loop. Returns where it stopped.
__attribute__((target("avx512f"))) static size_t linearRows4Avx512(const double* const* p,
    const long long* stride, const double* weights, const char* chained, size_t nt, size_t w, double* out,
    long long outStride)
{
    constexpr int Rows = 4, Lanes = 3; // 24 accumulators and loads in 32 registers
    size_t i = 0;
    for (; i + 8 * Lanes <= w; i += 8 * Lanes) {
        __m512d a[Rows][Lanes], q[Rows][Lanes];
#pragma GCC unroll 12
        for (int k = 0; k < Rows * Lanes; ++k)
            a[k / Lanes][k % Lanes] = q[k / Lanes][k % Lanes] = _mm512_setzero_pd();
        for (size_t t = 0; t < nt; ++t) {
            const __m512d wt = _mm512_set1_pd(weights[t]);
            const double* s = p[t] + i;
            const long long st = stride[t];
            if (chained[t]) {
#pragma GCC unroll 12
                for (int k = 0; k < (Rows - 1) * Lanes; ++k)
                    q[k / Lanes][k % Lanes] = q[k / Lanes + 1][k % Lanes];
#pragma GCC unroll 3
                for (int l = 0; l < Lanes; ++l)
                    q[Rows - 1][l] = _mm512_loadu_pd(s + (Rows - 1) * st + 8 * l);
            } else {
#pragma GCC unroll 12
                for (int k = 0; k < Rows * Lanes; ++k)
                    q[k / Lanes][k % Lanes] = _mm512_loadu_pd(s + (k / Lanes) * st + 8 * (k % Lanes));
            }
#pragma GCC unroll 12
            for (int k = 0; k < Rows * Lanes; ++k)
                a[k / Lanes][k % Lanes] = _mm512_add_pd(a[k / Lanes][k % Lanes], _mm512_mul_pd(wt, q[k / Lanes][k % Lanes]));
        }
#pragma GCC unroll 12
        for (int k = 0; k < Rows * Lanes; ++k)
            _mm512_storeu_pd(out + (k / Lanes) * outStride + i + 8 * (k % Lanes), a[k / Lanes][k % Lanes]);
    }
    return i;
}

// c / 255.0 for eight channel values at a time (the zero mask only spares a
// false warning): the conversion to double is
// exact and the division rounds as the scalar one does, so the values are
// those of the table.
__attribute__((target("avx512f"))) static size_t channelValuesAvx512(const unsigned char* b, size_t n, double* out)
{
    const __m512d d = _mm512_set1_pd(255.0);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i c = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)(b + i)));
        _mm512_storeu_pd(out + i, _mm512_div_pd(_mm512_maskz_cvtepi32_pd((__mmask8)0xFF, c), d));
    }
    return i;
}

// channelOf for sixteen values at a time: maxpd(s, 0) is s > 0 ? s : 0 (0 for
// not a number), minpd(s, 255) is s < 255 ? s : 255, and the conversion truncates.
__attribute__((target("avx"))) static long long toChannelsAvx(const double* v, unsigned char* out, long long w)
{
    const __m256d scale = _mm256_set1_pd(255.0), zero = _mm256_setzero_pd();
    auto four = [&](const double* p) __attribute__((target("avx"))) {
        return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_loadu_pd(p), scale), zero), scale));
    };
    long long i = 0;
    for (; i + 16 <= w; i += 16) {
        const __m128i a = _mm_packs_epi32(four(v + i), four(v + i + 4));
        const __m128i b = _mm_packs_epi32(four(v + i + 8), four(v + i + 12));
        _mm_storeu_si128((__m128i*)(out + i), _mm_packus_epi16(a, b));
    }
    return i;
}
#endif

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

// The channel written back for a result that is itself the channel value c / 255.0.
struct ChannelsBack
{
    unsigned char c[256];
    bool same = true; // every channel comes back as itself
    ChannelsBack()
    {
        for (int i = 0; i < 256; ++i) {
            c[i] = QuilENGINE2D::channelOf(channelValue[(unsigned char)i]);
            same = same && c[i] == i;
        }
    }
};
const ChannelsBack channelBack;

std::atomic<unsigned long long> g_ScratchGeneration{0};
// What a thread keeps between runs at most; a larger kernel's scratch goes at the next run.
constexpr size_t KeepBytes = 16u << 20;

// Byte rows in place: b[i] = max(b[i], b[i + ahead]) (or min) for i < w, from the
// front, so every b[i + ahead] is read before it is replaced (also within one
// register's width). On bytes the extreme is exact whatever the order of comparing.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) size_t keepAheadAvx2(unsigned char* b, size_t ahead, size_t w, bool larger)
{
    size_t i = 0;
    if (larger)
        for (; i + 32 <= w; i += 32)
            _mm256_storeu_si256((__m256i*)(b + i), _mm256_max_epu8(_mm256_loadu_si256((const __m256i*)(b + i)),
                                                       _mm256_loadu_si256((const __m256i*)(b + i + ahead))));
    else
        for (; i + 32 <= w; i += 32)
            _mm256_storeu_si256((__m256i*)(b + i), _mm256_min_epu8(_mm256_loadu_si256((const __m256i*)(b + i)),
                                                       _mm256_loadu_si256((const __m256i*)(b + i + ahead))));
    return i;
}
#endif

void keepAhead(unsigned char* b, size_t ahead, size_t w, bool larger)
{
    size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2)
        i = keepAheadAvx2(b, ahead, w, larger);
#endif
#ifdef __SSE2__
    for (; i + 16 <= w; i += 16) {
        const __m128i x = _mm_loadu_si128((const __m128i*)(b + i)), y = _mm_loadu_si128((const __m128i*)(b + i + ahead));
        _mm_storeu_si128((__m128i*)(b + i), larger ? _mm_max_epu8(x, y) : _mm_min_epu8(x, y));
    }
#endif
    for (; i < w; ++i)
        b[i] = larger ? std::max(b[i], b[i + ahead]) : std::min(b[i], b[i + ahead]);
}

// The extreme of k samples step apart, in place over a buffer of n bytes:
// afterwards b[i] covers b[i], b[i + step], ..., b[i + (k - 1) step] for every
// i < n - (k - 1) step. Windows double in length (1, 2, 4, ...) up to the largest
// power of two P <= k, and two windows of P, k - P apart, cover the k samples:
// about log2(k) passes instead of k - 1.
void slideExtreme(unsigned char* b, size_t n, size_t step, int k, bool larger)
{
    size_t valid = n, p = 1;
    while (2 * p <= (size_t)k) {
        valid -= p * step;
        keepAhead(b, p * step, valid, larger);
        p *= 2;
    }
    if (p < (size_t)k)
        keepAhead(b, ((size_t)k - p) * step, n - ((size_t)k - 1) * step, larger);
}

// A sorting network over byte samples, 32 (or 16) pixels at a time held in
// registers: sample j of pixel i is src[at[j] + i]. Writes the values that end
// at positions low and high (high < 0: none).
struct ByteNetwork
{
    const unsigned char* src;
    const long long* at;
    int count;
    const std::pair<int, int>* comparators;
    size_t size;
    int low, high;
};


#if defined(__x86_64__) && defined(__GNUC__)
// The whole network unrolled for a known count, so that the samples stay in
// registers; it sorts completely, so every position holds what the pruned
// network would leave there.
template <int N, size_t... I>
__attribute__((target("avx2"), always_inline)) inline void sortFixedAvx2(__m256i* v, std::index_sequence<I...>)
{
    constexpr Batcher net = batcher(N);
    auto exchange = [](__m256i& a, __m256i& b) __attribute__((target("avx2"), always_inline)) {
        const __m256i x = a;
        a = _mm256_min_epu8(x, b);
        b = _mm256_max_epu8(x, b);
    };
    (exchange(v[net.c[I].first], v[net.c[I].second]), ...);
}

template <int N, size_t... K>
__attribute__((target("avx2"))) size_t networkFixedAvx2(
    const ByteNetwork& n, size_t i, size_t span, unsigned char* lo, unsigned char* hi, std::index_sequence<K...>)
{
    const long long* at = n.at;
    for (; i + 32 <= span; i += 32) {
        __m256i v[N] = {_mm256_loadu_si256((const __m256i*)(n.src + at[K] + i))...};
        sortFixedAvx2<N>(v, std::make_index_sequence<batcher(N).size>{});
        ((K == (size_t)n.low ? _mm256_storeu_si256((__m256i*)(lo + i), v[K]) : void()), ...);
        ((K == (size_t)n.high ? _mm256_storeu_si256((__m256i*)(hi + i), v[K]) : void()), ...);
    }
    return i;
}

__attribute__((target("avx2"))) size_t networkAvx2(const ByteNetwork& n, size_t i, size_t span, unsigned char* lo,
    unsigned char* hi)
{
    __m256i v[16];
    for (; i + 32 <= span; i += 32) {
        for (int j = 0; j < n.count; ++j)
            v[j] = _mm256_loadu_si256((const __m256i*)(n.src + n.at[j] + i));
        for (size_t c = 0; c < n.size; ++c) {
            const auto [a, b] = n.comparators[c];
            const __m256i x = v[a], y = v[b];
            v[a] = _mm256_min_epu8(x, y);
            v[b] = _mm256_max_epu8(x, y);
        }
        _mm256_storeu_si256((__m256i*)(lo + i), v[n.low]);
        if (n.high >= 0)
            _mm256_storeu_si256((__m256i*)(hi + i), v[n.high]);
    }
    return i;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The median of each 3 x 3 square of bytes, 32 pixels at a time; the square of
// pixel i has its top left sample at src[i], rows stride apart. With each column
// sorted into low <= middle <= high, the median of the nine is the median of the
// largest low, the median of the middles and the smallest high: an identity of
// order statistics, so the value is exactly the fifth smallest. Returns the pixels done.
__attribute__((target("avx2"), always_inline)) inline __m256i median3Avx2(__m256i a, __m256i b, __m256i c)
{
    return _mm256_max_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(_mm256_max_epu8(a, b), c));
}

__attribute__((target("avx2"))) size_t median9Avx2(const unsigned char* src, long long stride, size_t span,
    unsigned char* out)
{
    size_t i = 0;
    for (; i + 32 <= span; i += 32) {
        __m256i low[3], mid[3], high[3];
        for (int k = 0; k < 3; ++k) {
            const unsigned char* at = src + i + k;
            const __m256i a = _mm256_loadu_si256((const __m256i*)at), b = _mm256_loadu_si256((const __m256i*)(at + stride)),
                          c = _mm256_loadu_si256((const __m256i*)(at + 2 * stride));
            const __m256i ab = _mm256_min_epu8(a, b), ba = _mm256_max_epu8(a, b);
            low[k] = _mm256_min_epu8(ab, c);
            high[k] = _mm256_max_epu8(ba, c);
            mid[k] = _mm256_max_epu8(ab, _mm256_min_epu8(ba, c));
        }
        const __m256i lo = _mm256_max_epu8(_mm256_max_epu8(low[0], low[1]), low[2]);
        const __m256i hi = _mm256_min_epu8(_mm256_min_epu8(high[0], high[1]), high[2]);
        _mm256_storeu_si256((__m256i*)(out + i), median3Avx2(lo, median3Avx2(mid[0], mid[1], mid[2]), hi));
    }
    return i;
}
#endif

void runNetwork(const ByteNetwork& n, size_t span, unsigned char* lo, unsigned char* hi)
{
    size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2) {
        switch (n.count) {
        case 3:
            i = networkFixedAvx2<3>(n, i, span, lo, hi, std::make_index_sequence<3>{});
            break;
        case 5:
            i = networkFixedAvx2<5>(n, i, span, lo, hi, std::make_index_sequence<5>{});
            break;
        case 7:
            i = networkFixedAvx2<7>(n, i, span, lo, hi, std::make_index_sequence<7>{});
            break;
        case 9:
            i = networkFixedAvx2<9>(n, i, span, lo, hi, std::make_index_sequence<9>{});
            break;
        default:
            i = networkAvx2(n, i, span, lo, hi);
        }
    }
#endif
#ifdef __SSE2__
    __m128i v[16];
    for (; i + 16 <= span; i += 16) {
        for (int j = 0; j < n.count; ++j)
            v[j] = _mm_loadu_si128((const __m128i*)(n.src + n.at[j] + i));
        for (size_t c = 0; c < n.size; ++c) {
            const auto [a, b] = n.comparators[c];
            const __m128i x = v[a], y = v[b];
            v[a] = _mm_min_epu8(x, y);
            v[b] = _mm_max_epu8(x, y);
        }
        _mm_storeu_si128((__m128i*)(lo + i), v[n.low]);
        if (n.high >= 0)
            _mm_storeu_si128((__m128i*)(hi + i), v[n.high]);
    }
#endif
    unsigned char b[16];
    for (; i < span; ++i) {
        for (int j = 0; j < n.count; ++j)
            b[j] = n.src[n.at[j] + i];
        for (size_t c = 0; c < n.size; ++c) {
            const auto [p, q] = n.comparators[c];
            const unsigned char x = b[p], y = b[q];
            b[p] = std::min(x, y);
            b[q] = std::max(x, y);
        }
        lo[i] = b[n.low];
        if (n.high >= 0)
            hi[i] = b[n.high];
    }
}

// n samples step bytes apart into consecutive bytes.
void gatherBytes(const unsigned char* in, long long step, unsigned char* out, long long n)
{
    long long i = 0;
#ifdef __SSE2__
    if (step == 4) {
        // The low byte of each 32-bit word, sixteen words at a time; the values
        // are at most 255, so the saturating packs keep them as they are. The
        // last load reaches into sample i + 16, which must therefore exist.
        const __m128i low = _mm_set1_epi32(255);
        auto word = [&](long long k) { return _mm_and_si128(_mm_loadu_si128((const __m128i*)(in + 4 * k)), low); };
        for (; i + 17 <= n; i += 16) {
            const __m128i a = _mm_packs_epi32(word(i), word(i + 4)), b = _mm_packs_epi32(word(i + 8), word(i + 12));
            _mm_storeu_si128((__m128i*)(out + i), _mm_packus_epi16(a, b));
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = in[i * step];
}


} // namespace

// Kept from run to run: the first touch of fresh pages costs more than many a
// small image's whole filter run.
struct QuilENGINE2D::Worker::Scratch
{
    std::vector<std::vector<double>> planes;       // per node
    std::vector<std::vector<unsigned char>> bytes; // per source: input first, then the nodes
    std::vector<char> bytesState;                  // 0 not converted, 1 exact channel values, 2 not such values
    std::vector<char> hasDoubles;                  // per source: the double plane is filled
    std::vector<double> inputPlane, factor, term, values, gather;
    std::vector<unsigned char> byteRows;
    std::vector<const double*> rowPointers, termFirst;
    std::vector<long long> termStride;
    std::vector<std::pair<long long, int>> steps;
    unsigned long long run = 0;
    unsigned long long generation = 0;

    size_t held() const
    {
        size_t b = (inputPlane.capacity() + factor.capacity() + term.capacity() + values.capacity()
                       + gather.capacity()) * sizeof(double) + byteRows.capacity();
        for (const auto& p : planes)
            b += p.capacity() * sizeof(double);
        for (const auto& p : bytes)
            b += p.capacity();
        return b;
    }
};
thread_local QuilENGINE2D::Worker::Scratch QuilENGINE2D::Worker::t_Scratch;

QuilENGINE2D::Worker::Worker(const QuilENGINE2D& e, unsigned long long run) : e(e), s(t_Scratch), rects(e.nodes.size())
{
    if (s.run != run) {
        const unsigned long long generation = g_ScratchGeneration.load();
        if (s.held() > KeepBytes || s.generation != generation) {
            s = Scratch();
            s.generation = generation;
        }
        s.run = run;
    }
    const size_t places = e.nodes.size() + 1;
    if (s.planes.size() < e.nodes.size())
        s.planes.resize(e.nodes.size());
    if (s.bytes.size() < places)
        s.bytes.resize(places);
}

void QuilENGINE2D::Worker::tile(const Channel& channel, long long tx, long long ty, long long tw, long long th)
{
    c = &channel;
    auto rectOf = [&](const Node& n) {
        return Rect{tx - n.left, ty - n.top, tw + n.left + n.right, th + n.top + n.bottom};
    };
    s.bytesState.assign(e.nodes.size() + 1, 0);
    s.hasDoubles.assign(e.nodes.size() + 1, 0);
    fillInput(rectOf(e.input));
    for (size_t n = 0; n < e.nodes.size(); ++n)
        if (e.nodes[n].used) {
            rects[n] = rectOf(e.nodes[n]);
            evaluate((int)n);
        }
    const int top = (int)e.nodes.size() - 1;
    const Rect& r = rects.back();
    // A result that is a channel value c / 255.0 goes back as a channel through a table.
    const bool bytesOut = !c->out && s.bytesState[slotOf(top)] == 1;
    if (!bytesOut)
        ensureDoubles(top);
    const std::vector<double>& p = s.planes[top];
    const unsigned char* pb = s.bytes[slotOf(top)].data();
    for (long long y = 0; y < th; ++y) {
        const long long at = (ty + y) * c->width + tx;
        if (bytesOut) {
            const unsigned char* row = pb + y * r.w;
            if (channelBack.same)
                std::copy(row, row + tw, c->outBytes + at);
            else
                for (long long i = 0; i < tw; ++i)
                    c->outBytes[at + i] = channelBack.c[row[i]];
            continue;
        }
        const double* row = p.data() + y * r.w;
        if (c->out)
            std::copy(row, row + tw, c->out + at);
        else
            toChannels(row, c->outBytes + at, tw);
    }
}

size_t QuilENGINE2D::Worker::slotOf(int src)
{
    return (size_t)(src + 1);
}

const QuilENGINE2D::Rect& QuilENGINE2D::Worker::rectOf(int src) const
{
    return src < 0 ? inputRect : rects[src];
}

std::vector<double>& QuilENGINE2D::Worker::doublesOf(int src)
{
    return src < 0 ? s.inputPlane : s.planes[src];
}

// channelOf for a row of values.
void QuilENGINE2D::Worker::toChannels(const double* v, unsigned char* out, long long w)
{
    long long i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx)
        i = toChannelsAvx(v, out, w);
#endif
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

// The input over the rectangle, zeros outside the image. From 8-bit channels
// only the bytes are filled; their doubles follow when a kernel asks for them.
void QuilENGINE2D::Worker::fillInput(const Rect& r)
{
    if (!e.input.used)
        return;
    inputRect = r;
    const long long W = c->width, H = c->height;
    const long long a = std::clamp(-r.x0, 0LL, r.w), b = std::clamp(W - r.x0, a, r.w);
    if (c->inBytes) {
        std::vector<unsigned char>& plane = s.bytes[0];
        plane.resize((size_t)(r.w * r.h));
        for (long long y = 0; y < r.h; ++y) {
            unsigned char* row = plane.data() + y * r.w;
            const long long sy = r.y0 + y;
            if (sy < 0 || sy >= H) {
                std::fill(row, row + r.w, 0);
                continue;
            }
            std::fill(row, row + a, 0);
            const unsigned char* in = c->inBytes + (sy * W + r.x0) * c->inStep;
            if (c->inStep == 1)
                std::copy(in + a, in + b, row + a);
            else
                gatherBytes(in + a * c->inStep, c->inStep, row + a, b - a);
            std::fill(row + b, row + r.w, 0);
        }
        s.bytesState[0] = 1;
        return;
    }
    s.inputPlane.resize((size_t)(r.w * r.h));
    for (long long y = 0; y < r.h; ++y) {
        double* row = s.inputPlane.data() + y * r.w;
        const long long sy = r.y0 + y;
        if (sy < 0 || sy >= H) {
            std::fill(row, row + r.w, 0.0);
            continue;
        }
        std::fill(row, row + a, 0.0);
        std::copy(c->in + sy * W + r.x0 + a, c->in + sy * W + r.x0 + b, row + a);
        std::fill(row + b, row + r.w, 0.0);
    }
    s.hasDoubles[0] = 1;
}

// A source held as channel bytes gets its doubles, c / 255.0 each.
void QuilENGINE2D::Worker::ensureDoubles(int src)
{
    const size_t k = slotOf(src);
    if (s.hasDoubles[k])
        return;
    const Rect& r = rectOf(src);
    std::vector<double>& p = doublesOf(src);
    const size_t count = (size_t)(r.w * r.h);
    p.resize(count);
    const unsigned char* b = s.bytes[k].data();
    size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx512)
        i = channelValuesAvx512(b, count, p.data());
#endif
    for (; i < count; ++i)
        p[i] = channelValue[b[i]];
    s.hasDoubles[k] = 1;
}

// The samples of one source for a row of the plane being computed.
const double* QuilENGINE2D::Worker::sourceRow(int src, long long x, long long y)
{
    const Rect& r = rectOf(src);
    return doublesOf(src).data() + (y - r.y0) * r.w + (x - r.x0);
}

// out += weight * s; with weight 1.0 the product is s itself, exactly.
void QuilENGINE2D::Worker::addScaled(double* __restrict out, const double* __restrict s, double weight, size_t w)
{
    if (weight == 1.0) {
        for (size_t i = 0; i < w; ++i)
            out[i] += s[i];
    } else {
        for (size_t i = 0; i < w; ++i)
            out[i] += weight * s[i];
    }
}

void QuilENGINE2D::Worker::multiply(double* __restrict out, const double* __restrict s, size_t w)
{
    for (size_t i = 0; i < w; ++i)
        out[i] *= s[i];
}

// One term over a row: weight times its factors, each the product of its samples in order.
void QuilENGINE2D::Worker::termRow(const Term& t, long long x0, long long y, long long w, double* out)
{
    std::fill(out, out + w, t.weight);
    for (const Factor& f : t.factors) {
        if (f.offsets.size() == 1) {
            multiply(out, sourceRow(f.source, x0 + f.offsets[0].first, y + f.offsets[0].second), (size_t)w);
            continue;
        }
        double* fac = s.factor.data();
        std::fill(fac, fac + w, 1.0);
        for (auto [dx, dy] : f.offsets)
            multiply(fac, sourceRow(f.source, x0 + dx, y + dy), (size_t)w);
        multiply(out, fac, (size_t)w);
    }
}

// The 8-bit channel value of every sample of a source, or null when a sample
// is not exactly such a value (then the window paths do not apply).
const unsigned char* QuilENGINE2D::Worker::channelBytes(int src)
{
    const size_t k = slotOf(src);
    if (s.bytesState[k] == 0) {
        const Rect& r = rectOf(src);
        const std::vector<double>& p = doublesOf(src);
        std::vector<unsigned char>& b = s.bytes[k];
        b.resize((size_t)(r.w * r.h));
        bool exact = true;
        for (size_t i = 0; i < b.size() && exact; ++i) {
            const double v = p[i];
            const int c = v >= 0.0 && v <= 1.0 ? (int)(v * 255.0 + 0.5) : 0;
            exact = channelValue[(unsigned char)c] == v && !std::signbit(v);
            b[i] = (unsigned char)c;
        }
        s.bytesState[k] = exact ? 1 : 2;
    }
    return s.bytesState[k] == 1 ? s.bytes[k].data() : nullptr;
}

QuilENGINE2D::Worker::Flat QuilENGINE2D::Worker::flat(const Node& n, int node) const
{
    const Rect& r = rects[node];
    const Rect& sr = rectOf(n.windowSource);
    return {(r.y0 - sr.y0) * sr.w + (r.x0 - sr.x0), (r.h - 1) * sr.w + r.w, sr.w};
}

void QuilENGINE2D::Worker::keepRows(int node, const unsigned char* from, long long stride)
{
    const Rect& r = rects[node];
    unsigned char* plane = s.bytes[slotOf(node)].data();
    for (long long y = 0; y < r.h; ++y)
        std::copy(from + y * stride, from + y * stride + r.w, plane + y * r.w);
}

// The window's samples sorted per pixel by the network. c / 255.0 grows with
// c and channel values hold no NaN or negative zero, so sorting the bytes
// orders the samples exactly as the plain evaluation's sort of the values does.
void QuilENGINE2D::Worker::sortRows(const Node& n, int node, const unsigned char* src)
{
    const Flat f = flat(n, node);
    const size_t span = (size_t)f.span, count = n.windowOffsets.size();
    const bool interpolate = n.weightHigh != 0.0;
    if (s.byteRows.size() < 2 * span)
        s.byteRows.resize(2 * span);
    unsigned char* lo = s.byteRows.data();
    unsigned char* hi = lo + span;
    size_t done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (n.median9 && hasAvx2)
        done = median9Avx2(src + f.base + n.ry0 * f.stride + n.rx0, f.stride, span, lo);
#endif
    long long at[16];
    for (size_t j = 0; j < count; ++j)
        at[j] = f.base + n.windowOffsets[j].second * f.stride + n.windowOffsets[j].first + (long long)done;
    runNetwork({src, at, (int)count, n.network.data(), n.network.size(), n.selLow,
                   interpolate ? std::max(n.selHigh, n.selLow) : -1},
        span - done, lo + done, hi + done);
    if (!interpolate) {
        keepRows(node, lo, f.stride);
        return;
    }
    const Rect& r = rects[node];
    for (long long y = 0; y < r.h; ++y) {
        double* out = s.planes[node].data() + y * r.w;
        const long long row = y * f.stride;
        for (long long i = 0; i < r.w; ++i)
            out[i] = channelValue[lo[row + i]] * n.weightLow + channelValue[hi[row + i]] * n.weightHigh;
    }
}

// Maximum or minimum over a rectangle of bytes: first down each column, then
// along the row. The largest (smallest) byte is the largest (smallest) value
// whatever the order of comparing.
void QuilENGINE2D::Worker::extremeRows(const Node& n, int node, const unsigned char* src)
{
    const Flat f = flat(n, node);
    const bool larger = n.mode == Maximum;
    const int kw = n.rx1 - n.rx0 + 1, kh = n.ry1 - n.ry0 + 1;
    const size_t span = (size_t)f.span, wide = span + (size_t)(kw - 1), tall = wide + (size_t)(kh - 1) * f.stride;
    if (s.byteRows.size() < tall)
        s.byteRows.resize(tall);
    unsigned char* b = s.byteRows.data();
    const unsigned char* first = src + f.base + n.ry0 * f.stride + n.rx0;
    std::copy(first, first + tall, b);
    slideExtreme(b, tall, (size_t)f.stride, kh, larger); // down the columns
    slideExtreme(b, wide, 1, kw, larger);                // along the rows
    keepRows(node, b, f.stride);
}

// Any other order statistic of single samples of bytes, by a sliding histogram.
void QuilENGINE2D::Worker::histogramRows(const Node& n, int node, const unsigned char* b, bool toBytes)
{
    const Rect& r = rects[node];
    const Rect& sr = rectOf(n.windowSource);
    const int count = (int)n.windowOffsets.size();
    const int low = n.mode == Maximum ? count - 1 : n.mode == Minimum ? 0 : n.selLow;
    const int high = std::max(n.selHigh, low);
    int fine[256];
    // The column steps as distances in the source plane.
    s.steps.clear();
    for (const auto& [p, c] : n.windowSteps)
        s.steps.push_back({p.second * sr.w + p.first, c});
    for (long long y = 0; y < r.h; ++y) {
        std::fill(fine, fine + 256, 0);
        // Source index of the sample at offset (dx, dy) from column x of this row.
        const long long base = (r.y0 + y - sr.y0) * sr.w + (r.x0 - sr.x0);
        for (auto [dx, dy] : n.windowOffsets)
            ++fine[b[base + dy * sr.w + dx]];
        // m is the wanted value while `below` samples are smaller than m and
        // below <= low < below + fine[m]; it moves little from pixel to pixel.
        int m = 0, below = 0;
        unsigned char* outBytes = toBytes ? s.bytes[slotOf(node)].data() + y * r.w : nullptr;
        double* out = toBytes ? nullptr : s.planes[node].data() + y * r.w;
        for (long long x = 0;; ++x) {
            while (below > low)
                below -= fine[--m];
            while (below + fine[m] <= low)
                below += fine[m++];
            if (toBytes) {
                outBytes[x] = (unsigned char)m;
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
            for (const auto& [d, c] : s.steps) {
                const unsigned char v = at[d];
                fine[v] += c;
                below += c * (int)(v < m); // without a branch: samples fall either side at random
            }
        }
    }
}

// An order statistic of single samples of channel values picks one of them
// (or, interpolating, mixes two), so it is found on the bytes; the result is
// kept as bytes unless it interpolates.
bool QuilENGINE2D::Worker::evaluateWindow(const Node& n, int node)
{
    const unsigned char* b = channelBytes(n.windowSource);
    if (!b)
        return false;
    const Rect& r = rects[node];
    const bool toBytes = !(n.mode == Select && n.weightHigh != 0.0);
    if (toBytes) {
        s.bytes[slotOf(node)].resize((size_t)(r.w * r.h));
        s.bytesState[slotOf(node)] = 1;
    } else {
        s.planes[node].resize((size_t)(r.w * r.h));
        s.hasDoubles[slotOf(node)] = 1;
    }
    if (!n.network.empty())
        sortRows(n, node, b);
    else if (n.rectangle)
        extremeRows(n, node, b);
    else
        histogramRows(n, node, b, toBytes);
    return true;
}

// A sum of single samples, many pixels at a time in registers; each pixel
// still adds its terms from 0.0 in reading order.
void QuilENGINE2D::Worker::linearRow(const Node& n, long long y, size_t from, size_t w, double* out)
{
    const size_t nt = n.terms.size();
    for (size_t t = 0; t < nt; ++t)
        s.rowPointers[t] = s.termFirst[t] + y * s.termStride[t];
    const double* const* p = s.rowPointers.data();
    size_t i = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx512)
        i = linearAvx512(p, n.weights.data(), nt, i, w, out);
    if (hasAvx)
        i = linearAvx(p, n.weights.data(), nt, i, w, out);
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

void QuilENGINE2D::Worker::evaluate(int node)
{
    const Node& n = e.nodes[node];
    if (n.window && evaluateWindow(n, node))
        return;
    for (int src : n.sources)
        ensureDoubles(src);
    const Rect& r = rects[node];
    std::vector<double>& plane = s.planes[node];
    plane.resize((size_t)(r.w * r.h));
    s.hasDoubles[slotOf(node)] = 1;
    const size_t w = (size_t)r.w;
    if (s.factor.size() < w)
        s.factor.resize(w);
    if (s.term.size() < w)
        s.term.resize(w);
    const size_t nt = n.terms.size();
    if (n.mode != Sum && s.values.size() < nt * w)
        s.values.resize(nt * w);
    if (s.gather.size() < nt)
        s.gather.resize(nt);
    if (n.mode == Sum && n.linear) {
        // Where each term's samples start in its source, and the row step there.
        s.termFirst.resize(nt);
        s.termStride.resize(nt);
        s.rowPointers.resize(nt);
        for (size_t t = 0; t < nt; ++t) {
            const Factor& f = n.terms[t].factors[0];
            s.termFirst[t] = sourceRow(f.source, r.x0 + f.offsets[0].first, r.y0 + f.offsets[0].second);
            s.termStride[t] = rectOf(f.source).w;
        }
        long long y = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (hasAvx512)
            for (; y + 4 <= r.h; y += 4) {
                for (size_t t = 0; t < nt; ++t)
                    s.rowPointers[t] = s.termFirst[t] + y * s.termStride[t];
                double* out = plane.data() + y * r.w;
                const size_t done = linearRows4Avx512(s.rowPointers.data(), s.termStride.data(), n.weights.data(),
                    n.chained.data(), nt, w, out, r.w);
                for (long long k = 0; k < 4 && done < w; ++k)
                    linearRow(n, y + k, done, w, out + k * r.w);
            }
#endif
        for (; y < r.h; ++y)
            linearRow(n, y, 0, w, plane.data() + y * r.w);
        return;
    }
    for (long long y = 0; y < r.h; ++y) {
        double* out = plane.data() + y * r.w;
        const long long py = r.y0 + y;
        if (n.mode == Sum) {
            std::fill(out, out + w, 0.0);
            for (const Term& t : n.terms) {
                if (t.factors.size() == 1 && t.factors[0].offsets.size() == 1) {
                    // weight * (1.0 * s) is weight * s exactly
                    const auto [dx, dy] = t.factors[0].offsets[0];
                    addScaled(out, sourceRow(t.factors[0].source, r.x0 + dx, py + dy), t.weight, w);
                } else {
                    termRow(t, r.x0, py, (long long)w, s.term.data());
                    addScaled(out, s.term.data(), 1.0, w);
                }
            }
            continue;
        }
        if (nt == 0) {
            std::fill(out, out + w, 0.0);
            continue;
        }
        // A term of weight 1.0 with one sample is that sample: its row is read in place.
        s.rowPointers.resize(nt);
        for (size_t j = 0; j < nt; ++j) {
            const Term& t = n.terms[j];
            if (t.weight == 1.0 && t.factors.size() == 1 && t.factors[0].offsets.size() == 1) {
                const auto [dx, dy] = t.factors[0].offsets[0];
                s.rowPointers[j] = sourceRow(t.factors[0].source, r.x0 + dx, py + dy);
            } else {
                termRow(t, r.x0, py, (long long)w, s.values.data() + j * w);
                s.rowPointers[j] = s.values.data() + j * w;
            }
        }
        combine(n, nt, w, out);
    }
}

// The running maximum or minimum over rows, written so that it vectorises.
template <class Better>
void QuilENGINE2D::Worker::keepIf(double* __restrict out, const double* __restrict v, size_t w, Better better)
{
    for (size_t i = 0; i < w; ++i)
        out[i] = better(v[i], out[i]) ? v[i] : out[i];
}

void QuilENGINE2D::Worker::combine(const Node& n, size_t nt, size_t w, double* out)
{
    const double* const* v = s.rowPointers.data();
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
            double* g = s.gather.data();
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

void QuilENGINE2D::Worker::ReleaseScratch()
{
    ++g_ScratchGeneration;
}
