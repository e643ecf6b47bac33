#include "PixelPlane.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <thread>

namespace
{
struct ByteTable
{
    uint64_t spread[256]; // byte b -> eight bytes 0/1 in memory order
    unsigned char reversed[256];
    ByteTable()
    {
        for (int b = 0; b < 256; ++b) {
            unsigned char bytes[8];
            reversed[b] = 0;
            for (int k = 0; k < 8; ++k) {
                bytes[k] = (b >> k) & 1;
                reversed[b] |= (unsigned char)(((b >> k) & 1) << (7 - k));
            }
            std::memcpy(&spread[b], bytes, 8);
        }
    }
};

// Eight bytes 0/1 into one byte, byte k giving bit k.
inline unsigned PackEight(const unsigned char* in)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, in, 8);
        return (unsigned)((v * 0x0102040810204080ull) >> 56);
    } else {
        unsigned b = 0;
        for (int k = 0; k < 8; ++k)
            b |= (unsigned)in[k] << k;
        return b;
    }
}

// Transposes the 8 x 8 bit matrix whose byte r is row r (bit c is column c).
inline uint64_t Transpose8x8(uint64_t x)
{
    uint64_t t;
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}
const ByteTable g_ByteTable;
} // namespace

void PixelPlane::UnpackBits(const unsigned char* bits, size_t first, size_t n, unsigned char* out)
{
    size_t i = first, end = first + n;
    while (i < end && (i & 7)) {
        *out++ = (bits[i >> 3] >> (i & 7)) & 1;
        ++i;
    }
    for (; i + 8 <= end; i += 8, out += 8)
        std::memcpy(out, &g_ByteTable.spread[bits[i >> 3]], 8);
    for (; i < end; ++i)
        *out++ = (bits[i >> 3] >> (i & 7)) & 1;
}

void PixelPlane::PackBits(unsigned char* bits, size_t first, size_t n, const unsigned char* in)
{
    size_t i = first, end = first + n;
    for (; i < end && (i & 7); ++i, ++in) {
        unsigned char m = (unsigned char)(1u << (i & 7));
        bits[i >> 3] = *in ? (bits[i >> 3] | m) : (bits[i >> 3] & ~m);
    }
    for (; i + 8 <= end; i += 8, in += 8)
        bits[i >> 3] = (unsigned char)PackEight(in);
    for (; i < end; ++i, ++in) {
        unsigned char m = (unsigned char)(1u << (i & 7));
        bits[i >> 3] = *in ? (bits[i >> 3] | m) : (bits[i >> 3] & ~m);
    }
}

void PixelPlane::CopyBits(const unsigned char* src, size_t srcFirst, unsigned char* dst, size_t dstFirst, size_t n)
{
    if (((srcFirst ^ dstFirst) & 7) == 0) {
        // Same position within the byte: bit-wise head and tail, bytes in between.
        size_t head = std::min(n, (8 - (dstFirst & 7)) & 7);
        unsigned char tmp[8];
        UnpackBits(src, srcFirst, head, tmp);
        PackBits(dst, dstFirst, head, tmp);
        srcFirst += head, dstFirst += head, n -= head;
        size_t bytes = n >> 3;
        std::memmove(dst + (dstFirst >> 3), src + (srcFirst >> 3), bytes);
        srcFirst += bytes * 8, dstFirst += bytes * 8, n -= bytes * 8;
        UnpackBits(src, srcFirst, n, tmp);
        PackBits(dst, dstFirst, n, tmp);
        return;
    }
    unsigned char tmp[256];
    while (n) {
        size_t k = std::min(n, sizeof tmp);
        UnpackBits(src, srcFirst, k, tmp);
        PackBits(dst, dstFirst, k, tmp);
        srcFirst += k, dstFirst += k, n -= k;
    }
}

unsigned char PixelPlane::ReverseBits(unsigned char v)
{
    return g_ByteTable.reversed[v];
}

void PixelPlane::TurnBitBlocks(const unsigned char* src, unsigned char* dst, int w, int h, bool clockwise)
{
    size_t srcRow = (size_t)w / 8, dstRow = (size_t)h / 8;
    ForBands(w / 8, WorkerCount((size_t)w * h / 4), 1, [&](int begin, int end) {
        for (int bx = begin; bx < end; ++bx)
            for (int by = 0; by < h / 8; ++by) {
                uint64_t m = 0;
                for (int j = 0; j < 8; ++j)
                    m |= (uint64_t)src[(size_t)(8 * by + j) * srcRow + bx] << (8 * j);
                m = Transpose8x8(m); // byte i: column 8 bx + i, bit j: row 8 by + j
                for (int i = 0; i < 8; ++i) {
                    unsigned char v = (unsigned char)(m >> (8 * i));
                    int x = 8 * bx + i;
                    if (clockwise) // row x of the result, columns h - 8 - 8 by .. h - 1 - 8 by, reversed
                        dst[(size_t)x * dstRow + (dstRow - 1 - by)] = g_ByteTable.reversed[v];
                    else // row w - 1 - x, columns 8 by .. 8 by + 7
                        dst[(size_t)(w - 1 - x) * dstRow + by] = v;
                }
            }
    });
}

unsigned char* PixelPlane::AllocPixels(size_t bytes, bool zero)
{
    bytes = std::max<size_t>(bytes, 1);
    const size_t hugePage = 2u << 20;
    if (bytes < 4 * hugePage)
        return (unsigned char*)(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
    // Huge pages cut the page faults of a fresh 12-megapixel image from thousands to dozens.
    void* p = nullptr;
    if (posix_memalign(&p, hugePage, bytes) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    if (zero) {
        unsigned char* b = (unsigned char*)p;
        size_t chunk = 2 * hugePage;
        ForBands((int)((bytes + chunk - 1) / chunk), WorkerCount(bytes / 4), 1, [&](int begin, int end) {
            size_t from = (size_t)begin * chunk, to = std::min(bytes, (size_t)end * chunk);
            std::memset(b + from, 0, to - from);
        });
    }
    return (unsigned char*)p;
}

void PixelPlane::CopyPixels(unsigned char* dst, const unsigned char* src, size_t bytes)
{
    const size_t chunk = 4u << 20;
    ForBands((int)((bytes + chunk - 1) / chunk), WorkerCount(bytes / 4), 1, [&](int begin, int end) {
        size_t from = (size_t)begin * chunk, to = std::min(bytes, (size_t)end * chunk);
        std::memcpy(dst + from, src + from, to - from);
    });
}

int PixelPlane::WorkerCount(size_t pixels)
{
    if (pixels < (1u << 18))
        return 1;
    unsigned hw = std::thread::hardware_concurrency();
    return (int)std::clamp(hw, 1u, 16u);
}
