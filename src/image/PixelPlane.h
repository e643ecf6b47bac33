#ifndef TESSEL_PIXELPLANE_H
#define TESSEL_PIXELPLANE_H

// Raw helpers for PixelBuffer's whole-buffer work. A depth-1 buffer's rows are
// runs of bits that may start inside a byte; these helpers move such runs in and
// out of one byte per pixel (0 or 1) so that the bit rows can be handled like
// 8-bit rows. Bits outside a run are never touched.

#include <cstddef>
#include <cstdint>

namespace PixelPlane
{
// Unpacks n bits starting at bit index first into n bytes of 0 or 1.
void UnpackBits(const unsigned char* bits, size_t first, size_t n, unsigned char* out);
// Packs n bytes (non-zero meaning 1) into the bits starting at bit index first.
void PackBits(unsigned char* bits, size_t first, size_t n, const unsigned char* in);
// Copies n bits from bit index srcFirst of src to bit index dstFirst of dst.
void CopyBits(const unsigned char* src, size_t srcFirst, unsigned char* dst, size_t dstFirst, size_t n);
// Number of worker threads worth using for a job of the given number of pixels.
int WorkerCount(size_t pixels);
// Runs body(begin, end) over [0, count) split into contiguous bands, one per worker.
template <typename Body> void ForBands(int count, int workers, Body body);
} // namespace PixelPlane

#include <thread>
#include <vector>

template <typename Body> void PixelPlane::ForBands(int count, int workers, Body body)
{
    if (workers <= 1 || count < 2 * workers) {
        body(0, count);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (int w = 1; w < workers; ++w) {
        int begin = (int)((long long)count * w / workers);
        int end = (int)((long long)count * (w + 1) / workers);
        threads.emplace_back([&body, begin, end] { body(begin, end); });
    }
    body(0, (int)((long long)count / workers));
    for (auto& t : threads)
        t.join();
}

#endif
