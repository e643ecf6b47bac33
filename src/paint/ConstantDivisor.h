#ifndef TESSEL_CONSTANTDIVISOR_H
#define TESSEL_CONSTANTDIVISOR_H

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Truncating division of a sum of n bytes (0 <= S <= 255 n) by n, by a
// multiply and a shift, for the many sums of a filter that share one pixel
// count. With m = ceil(2^s / n) and 2^s > 255 n^2, S m / 2^s exceeds S / n
// by less than S / 2^s < 1 / n, too little to reach the next integer: the
// quotient is exact for every such S.
class ConstantDivisor
{
public:
    // The largest count whose multiplier fits 32 bits; above it the scalar
    // form divides.
    static constexpr uint32_t Limit = 1u << 23;
    // The largest count of the 16-bit lanes: its sums stay below 2^16.
    static constexpr uint32_t NarrowLimit = 256;

    explicit ConstantDivisor(uint32_t n = 1) { Set(n); }

    void Set(uint32_t n)
    {
        m_n = n ? n : 1;
        m_s = 0;
        m_m = 0;
        if (m_n < Limit) {
            while ((1ULL << m_s) <= 255ULL * m_n * m_n)
                ++m_s;
            m_m = ((1ULL << m_s) + m_n - 1) / m_n;
        }
        // 16 bits: s = 16 + k with 2^k >= n puts m between 2^16 and 2^17
        // (2^16 exactly for a power of two), and 2^s >= 2^16 n > 255 n^2.
        m_k = 0;
        m_narrowM = 0;
        if (m_n > 1 && m_n <= NarrowLimit) {
            while ((1u << m_k) < m_n)
                ++m_k;
            m_narrowM = uint32_t(((1ULL << (16 + m_k)) + m_n - 1) / m_n - 65536);
        }
    }

    uint32_t Count() const { return m_n; }

    uint64_t operator()(uint64_t sum) const { return m_m ? (sum * m_m) >> m_s : sum / m_n; }

#ifdef __SSE2__
    // Eight 16-bit sums, for n <= NarrowLimit. m = 2^16 + m', so S m / 2^16
    // is S + t with t = S m' / 2^16; (t + (S - t) / 2) is (S + t) / 2 without
    // leaving 16 bits, and k - 1 more bits of shift make s.
    __m128i Narrow(__m128i sums) const
    {
        if (m_n == 1)
            return sums;
        const __m128i t = _mm_mulhi_epu16(sums, _mm_set1_epi16(short(m_narrowM)));
        const __m128i half = _mm_add_epi16(t, _mm_srli_epi16(_mm_sub_epi16(sums, t), 1));
        return _mm_srl_epi16(half, _mm_cvtsi32_si128(int(m_k) - 1));
    }

    // Four 32-bit sums, for n < Limit: the products take 64 bits, the even
    // lanes and the odd ones apart.
    __m128i Wide(__m128i sums) const
    {
        const __m128i m = _mm_set1_epi32(int(uint32_t(m_m)));
        const __m128i shift = _mm_cvtsi32_si128(int(m_s));
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(sums, m), shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(sums, 32), m), shift);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    }
#endif

private:
    uint32_t m_n = 1;
    uint32_t m_s = 0;
    uint64_t m_m = 0;
    uint32_t m_k = 0;
    uint32_t m_narrowM = 0;
};

#endif
