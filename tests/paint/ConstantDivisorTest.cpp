#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ConstantDivisor.h"

// Each form is a non-decreasing function of the sum, so it gives q for every
// sum from q n to q n + n - 1 when it does at both ends: checking every
// quotient's two ends checks every sum a window of n bytes can have.
namespace {
std::vector<uint64_t> Ends(uint64_t n)
{
    std::vector<uint64_t> sums;
    for (uint64_t q = 0; q < 255; ++q) {
        sums.push_back(q * n);
        sums.push_back(q * n + n - 1);
    }
    sums.push_back(255 * n);
    return sums;
}
} // namespace

TEST(ConstantDivisorTest, EverySumOfNBytesDividesExactly)
{
    // The counts the filters use (below 2^15) and some far larger, up to
    // where the scalar form divides.
    std::vector<uint32_t> counts;
    for (uint32_t n = 1; n < (1u << 15); ++n)
        counts.push_back(n);
    for (uint32_t n : {65535u, 65536u, 1000003u, ConstantDivisor::Limit - 1, ConstantDivisor::Limit, 65535u * 65535u})
        counts.push_back(n);
    for (uint32_t n : counts) {
        const ConstantDivisor divide(n);
        ASSERT_EQ(divide.Count(), n);
        for (uint64_t s : Ends(n)) {
            ASSERT_EQ(divide(s), s / n) << s << " / " << n;
#ifdef __SSE2__
            if (n < ConstantDivisor::Limit) {
                alignas(16) uint32_t wide[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(wide),
                                divide.Wide(_mm_setr_epi32(int(s), 0, int(s), int(255 * n))));
                ASSERT_EQ(wide[0], s / n) << s << " / " << n << " in 32-bit lanes";
                ASSERT_EQ(wide[2], s / n) << s << " / " << n << " in 32-bit lanes";
                ASSERT_EQ(wide[1], 0u);
                ASSERT_EQ(wide[3], 255u);
            }
            if (n <= ConstantDivisor::NarrowLimit) {
                alignas(16) uint16_t narrow[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(narrow),
                                divide.Narrow(_mm_setr_epi16(short(s), 0, 0, 0, 0, 0, short(255 * n), short(s))));
                ASSERT_EQ(narrow[0], s / n) << s << " / " << n << " in 16-bit lanes";
                ASSERT_EQ(narrow[7], s / n) << s << " / " << n << " in 16-bit lanes";
                ASSERT_EQ(narrow[6], 255u);
            }
#endif
        }
    }
}
