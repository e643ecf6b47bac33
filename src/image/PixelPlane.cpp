#include "PixelPlane.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{
struct ByteTable
{
    uint64_t spread[256]; // byte b -> eight bytes 0/1 in memory order
    ByteTable()
    {
        for (int b = 0; b < 256; ++b) {
            unsigned char bytes[8];
            for (int k = 0; k < 8; ++k)
                bytes[k] = (b >> k) & 1;
            std::memcpy(&spread[b], bytes, 8);
        }
    }
};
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
    for (; i + 8 <= end; i += 8, in += 8) {
        unsigned b = 0;
        for (int k = 0; k < 8; ++k)
            b |= (unsigned)(in[k] != 0) << k;
        bits[i >> 3] = (unsigned char)b;
    }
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

int PixelPlane::WorkerCount(size_t pixels)
{
    if (pixels < (1u << 18))
        return 1;
    unsigned hw = std::thread::hardware_concurrency();
    return (int)std::clamp(hw, 1u, 16u);
}
