#include "TwoFillRead.h"

#include "PixelBuffer.h"
#include "PixelPlane.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Blocks the second read may reuse: pictures of a few megapixels, and the
// buffers of the codecs. Larger ones are fresh both times, which reads as
// zero, and left untouched they cost no memory.
const size_t ReusedUpTo = 24u << 20;

// The sum of bytes zeros following sum, without reading any: sums of runs
// of a page, two pages, four... combined.
uint64_t SumOfZeros(size_t bytes, uint64_t sum)
{
    static const unsigned char zeros[4096] = {};
    uLong run = crc32_z(0, zeros, sizeof zeros);
    z_off_t length = sizeof zeros;
    for (size_t runs = bytes / sizeof zeros; runs > 0; runs >>= 1) {
        if (runs & 1)
            sum = crc32_combine((uLong)sum, run, length);
        run = crc32_combine(run, run, length);
        length *= 2;
    }
    return crc32_z((uLong)sum, zeros, bytes % sizeof zeros);
}


// The system's zlib, built optimised where the tests are not: a picture of
// 300 MB is summed in a fraction of a second. Whole pages the system holds
// nothing for (neither present nor swapped out) are summed as the zeros
// they read as, unread: reading them would cost a fault each, and make
// each resident where the system backs pages only read (a picture of a
// gigabyte around a few pixels, twice).
uint64_t Checksum(const unsigned char* data, size_t bytes, uint64_t sum = 0)
{
    const size_t page = PixelPlane::PageSize();
    const uintptr_t begin = (uintptr_t)data, end = begin + bytes;
    const uintptr_t first = (begin + page - 1) / page * page, last = end / page * page;
    const int table = first < last ? TwoFillRead::TrustedPageTable() : -1;
    if (table < 0)
        return crc32_z((uLong)sum, data, bytes);
    sum = crc32_z((uLong)sum, data, first - begin);
    uint64_t entries[512];
    for (uintptr_t at = first; at < last;) {
        const size_t pages = std::min<size_t>(512, (last - at) / page);
        if (!PixelPlane::ReadPageTable(table, (const unsigned char*)at, pages, entries)) {
            sum = crc32_z((uLong)sum, (const unsigned char*)at, last - at);
            break;
        }
        for (size_t i = 0, j; i < pages; i = j) {
            const bool held = (entries[i] >> 62) != 0;
            for (j = i + 1; j < pages && ((entries[j] >> 62) != 0) == held; ++j) {
            }
            const unsigned char* run = (const unsigned char*)at + i * page;
            sum = held ? crc32_z((uLong)sum, run, (j - i) * page) : SumOfZeros((j - i) * page, sum);
        }
        at += pages * page;
    }
    close(table);
    return crc32_z((uLong)sum, (const unsigned char*)last, end - last);
}

std::string Line(PixelBuffer* picture, long long wholeUpTo)
{
    if (!picture)
        return "none";
    const int w = picture->GetWidth(), h = picture->GetHeight(), depth = picture->GetDepth();
    const bool whole = (long long)w * h <= wholeUpTo;
    const unsigned char* data = picture->GetData();
    uint64_t sum = 0;
    if (data && whole) {
        const size_t pixels = (size_t)w * (size_t)h;
        const size_t bytes = depth == 32 ? pixels * 4 : depth == 8 ? pixels : pixels / 8;
        sum = Checksum(data, bytes);
        // The bits after a depth-1 buffer's last pixel belong to no pixel.
        if (depth == 1 && (pixels & 7)) {
            const unsigned char last = (unsigned char)(data[bytes] & ((1u << (pixels & 7)) - 1));
            sum = Checksum(&last, 1, sum);
        }
    } else if (data && depth != 1 && h > 0) {
        const size_t row = (size_t)w * (size_t)(depth / 8);
        sum = Checksum(data + (size_t)(h - 1) * row, row, Checksum(data, row));
    }
    char text[96];
    std::snprintf(text, sizeof text, "%d x %d x %d%s, %016" PRIx64, w, h, depth, picture->IsValid() ? "" : " invalid",
                  sum);
    std::string line = text;
    if (!whole)
        return line;
    const char* names[3] = {"selection", "safety", "used pixels"};
    PixelBuffer* masks[3] = {picture->GetSelectionMask(), picture->GetSafetyMask(), picture->GetUsedPixelMask()};
    for (int k = 0; k < 3; ++k)
        if (masks[k])
            line += std::string("; ") + names[k] + " (" + Line(masks[k], wholeUpTo) + ")";
    if (picture->GetSelectionMaskActive())
        line += "; selection on";
    if (picture->GetSafetyMaskActive())
        line += "; safety on";
    return line;
}

} // namespace

int TwoFillRead::TrustedPageTable()
{
    const int table = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (table < 0)
        return -1;
    const size_t page = PixelPlane::PageSize();
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    uint64_t before = ~0ull, after = 0;
    bool trusted = probe != MAP_FAILED && PixelPlane::ReadPageTable(table, (unsigned char*)probe, 1, &before);
    if (probe != MAP_FAILED) {
        *(volatile unsigned char*)probe = 1;
        trusted = trusted && PixelPlane::ReadPageTable(table, (unsigned char*)probe, 1, &after) && (before >> 62) == 0
                  && (after >> 63) != 0;
        munmap(probe, page);
    }
    if (!trusted) {
        close(table);
        return -1;
    }
    return table;
}

std::string TwoFillRead::Describe(PixelBuffer* picture, long long wholeUpTo)
{
    return Line(picture, wholeUpTo);
}

std::string TwoFillRead::Differences(const std::function<PixelBuffer*()>& read, std::unique_ptr<PixelBuffer>* second,
                                     long long wholeUpTo)
{
    const size_t limit = PixelPlane::SetKeptPixelLimit(ReusedUpTo);
    PixelPlane::ReleaseKeptPixels();
    const int fill = PixelPlane::SetUnwrittenFill(FirstFill);
    std::unique_ptr<PixelBuffer> picture(read());
    const std::string first = Describe(picture.get(), wholeUpTo);
    picture.reset();
    PixelPlane::SetUnwrittenFill(SecondFill);
    picture.reset(read());
    const std::string again = Describe(picture.get(), wholeUpTo);
    PixelPlane::SetUnwrittenFill(fill);
    PixelPlane::SetKeptPixelLimit(limit);
    if (second)
        *second = std::move(picture);
    if (first == again)
        return std::string();
    return "read with storage filled with 0x5A: " + first + "; with 0xA5: " + again;
}
