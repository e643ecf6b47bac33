#include "TwoFillRead.h"

#include "PixelBuffer.h"
#include "PixelPlane.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace {

// Blocks the second read may reuse: pictures of a few megapixels, and the
// buffers of the codecs. Larger ones are fresh both times, which reads as
// zero, and left untouched they cost no memory.
const size_t ReusedUpTo = 24u << 20;

// The system's zlib, built optimised where the tests are not: a picture of
// 300 MB is summed in a fraction of a second.
uint64_t Checksum(const unsigned char* data, size_t bytes, uint64_t sum = 0)
{
    return crc32_z((uLong)sum, data, bytes);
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
