/*
 * Picks a PNG filter for one row by writing all five filters into out, which holds five rows of n
 * + 1 bytes, each led by its type byte. Each filter's bytes are summed as signed distances from
 * zero, and the row with the least sum is returned. Choose filters the first pixel byte by byte,
 * then the middle sixteen bytes at a time with SSE2, then the tail byte by byte; ChoosePlain does
 * all of it byte by byte, with the same result.
 */
#include "PngRowFilter.h"

#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// A filtered byte's distance from 0 taken as a signed number.
inline unsigned Cost(unsigned char v)
{
    // 0x05 costs 5, 0xFF costs 1, 0x80 costs 128.
    return v < 128 ? v : 256 - v;
}

inline unsigned char Paeth(int a, int b, int c)
{
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (unsigned char)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

inline unsigned char Predict(int filter, int a, int b, int c)
{
    switch (filter) {
    case 1:
        return (unsigned char)a;
    case 2:
        return (unsigned char)b;
    case 3:
        return (unsigned char)((a + b) / 2);
    case 4:
        return Paeth(a, b, c);
    }
    return 0;
}

// Bytes from..to - 1 of every filter, adding each filter's cost.
void FilterBytes(const unsigned char* row, const unsigned char* prev, size_t from, size_t to, size_t bpp,
                 unsigned char* out, size_t stride, unsigned long cost[5])
{
    for (int f = 0; f < 5; f++)
        for (size_t i = from; i < to; i++) {
            // Bytes of the first pixel have no left neighbour, so a and c count as 0.
            int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            unsigned char v = (unsigned char)(row[i] - Predict(f, a, b, c));
            // The highest index written is 4 * (n + 1) + n, so out needs 5 * (n + 1) bytes.
            out[f * stride + 1 + i] = v;
            cost[f] += Cost(v);
        }
}

const unsigned char* Cheapest(unsigned char* out, size_t stride, const unsigned long cost[5])
{
    int best = 0;
    for (int f = 0; f < 5; f++) {
        out[f * stride] = (unsigned char)f;
        // Strict less-than keeps the lowest filter number on a tie.
        if (cost[f] < cost[best])
            best = f;
    }
    return out + best * stride;
}

#if defined(__SSE2__)
// Sixteen bytes of all five filters at once. Every step is exact byte or
// 16-bit arithmetic, so the bytes and costs are those of the plain loop.
inline __m128i CostSum(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    // min(v, -v) as unsigned bytes equals Cost: 0xFF gives min(255, 1) = 1. The sum of absolute
    // differences against zero then adds the sixteen costs into two 64-bit halves, which are added
    // together below.
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline __m128i Abs16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Paeth's predictor on eight 16-bit lanes: p - a = b - c, p - b = a - c,
// p - c = (b - c) + (a - c).
inline __m128i Paeth16(__m128i a, __m128i b, __m128i c)
{
    __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
    __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    return Select(notA, Select(_mm_cmpgt_epi16(pb, pc), c, b), a);
}

size_t FilterVectors(const unsigned char* row, const unsigned char* prev, size_t from, size_t to, size_t bpp,
                     unsigned char* out, size_t stride, unsigned long cost[5])
{
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    __m128i sum[5] = {zero, zero, zero, zero, zero};
    size_t i = from;
    for (; i + 16 <= to; i += 16) {
        auto load = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        __m128i x = load(row + i), a = load(row + i - bpp), b = load(prev + i), c = load(prev + i - bpp);
        // _mm_avg_epu8 rounds up; subtracting the low bit of a ^ b gives the floor: a = 3 and b =
        // 4 give 4 - 1 = 3.
        __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        // a + b - c can leave a byte, so Paeth runs on 16-bit lanes; it always yields a, b or c,
        // so packing back never clips.
        __m128i paeth = _mm_packus_epi16(
            Paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
            Paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
        const __m128i filtered[5] = {x, _mm_sub_epi8(x, a), _mm_sub_epi8(x, b), _mm_sub_epi8(x, avg),
                                     _mm_sub_epi8(x, paeth)};
        for (int f = 0; f < 5; f++) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f * stride + 1 + i), filtered[f]);
            sum[f] = _mm_add_epi64(sum[f], CostSum(filtered[f]));
        }
    }
    for (int f = 0; f < 5; f++)
        cost[f] += (unsigned long)_mm_cvtsi128_si64(sum[f])
                   + (unsigned long)_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum[f], sum[f]));
    return i;
}
#endif
} // namespace

const unsigned char* PngRowFilter::ChoosePlain(const unsigned char* row, const unsigned char* prev, size_t n,
                                               size_t bpp, unsigned char* out)
{
    unsigned long cost[5] = {};
    FilterBytes(row, prev, 0, n, bpp, out, n + 1, cost);
    return Cheapest(out, n + 1, cost);
}

const unsigned char* PngRowFilter::Choose(const unsigned char* row, const unsigned char* prev, size_t n, size_t bpp,
                                          unsigned char* out)
{
    unsigned long cost[5] = {};
    // The first pixel has no left neighbour; the vectors start after it.
    size_t head = bpp < n ? bpp : n, done = head;
    FilterBytes(row, prev, 0, head, bpp, out, n + 1, cost);
#if defined(__SSE2__)
    done = FilterVectors(row, prev, head, n, bpp, out, n + 1, cost);
#endif
    // Whatever the vectors left (under 16 bytes, or all of [head, n) without SSE2) goes through
    // the plain loop.
    FilterBytes(row, prev, done, n, bpp, out, n + 1, cost);
    return Cheapest(out, n + 1, cost);
}
