// The check that no byte a file did not give reaches a picture, against
// readers made to leave bytes unwritten.
#include "TwoFillRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <zlib.h>

#include "FileLoader.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"

namespace {

enum class Fault
{
    None,
    RowLeftOut,      // one row of the picture never written
    RowBufferShort,  // a codec's row buffer of ours, uncleared, filled short
    RefusedOnceOnly, // the second read refuses what the first opened
};

// A reader as the readers of the tree are written: an uncleared picture
// whose rows it writes from a row buffer of its own.
PixelBuffer* Read(int width, int height, Fault fault, int& reads)
{
    if (fault == Fault::RefusedOnceOnly && reads++ == 1)
        return nullptr;
    std::unique_ptr<PixelBuffer> image(FileLoader::CreateImageForRows(width, height));
    if (!image)
        return nullptr;
    const size_t row = (size_t)width * sizeof(Pixel);
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> buffer(PixelPlane::AllocPixels(row, false),
                                                                   PixelPlane::FreePixels);
    for (int y = 0; y < height; y++) {
        if (fault == Fault::RowLeftOut && y == height / 2)
            continue;
        const size_t filled = fault == Fault::RowBufferShort ? row / 2 : row;
        for (size_t i = 0; i < filled; i++)
            buffer.get()[i] = (unsigned char)(i * 7 + y);
        std::memcpy(FileLoader::RowWords(image.get(), y), buffer.get(), row);
    }
    return image.release();
}

} // namespace

// Pictures of heap blocks and of kept blocks (above a megabyte), each
// fault seen, and a reader without one passing.
TEST(TwoFillRead, BytesNoReaderWroteShow)
{
    const struct
    {
        const char* name;
        Fault fault;
        bool differs;
    } faults[] = {
        {"no fault", Fault::None, false},
        {"a row left out", Fault::RowLeftOut, true},
        {"a row buffer filled short", Fault::RowBufferShort, true},
        {"refused the second time", Fault::RefusedOnceOnly, true},
    };
    const struct
    {
        int width, height;
    } sizes[] = {{37, 11}, {1500, 1100}};
    for (const auto& s : sizes)
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(s.width) + " x " + std::to_string(s.height));
            int reads = 0;
            std::unique_ptr<PixelBuffer> second;
            const std::string differences = TwoFillRead::Differences(
                [&] { return Read(s.width, s.height, f.fault, reads); }, &second);
            EXPECT_EQ(!differences.empty(), f.differs) << differences;
            EXPECT_EQ(second == nullptr, f.fault == Fault::RefusedOnceOnly);
        }
    EXPECT_EQ(PixelPlane::SetUnwrittenFill(-1), -1) << "the fill is off again";
}

// A picture's pages the system holds nothing for are summed unread, as the
// zeros they read as: the line equals that of the picture read byte by
// byte, pages never written, written with zeros, written with data and
// given back (cleared in place) alike, at both ends and between.
TEST(TwoFillRead, PagesNeverWrittenSumAsTheZerosTheyReadAs)
{
    const int w = 1024, h = 1031; // four megabytes and a partial page
    std::unique_ptr<PixelBuffer> picture(PixelBuffer::CreateUncleared(w, h, 32, false, false, false));
    ASSERT_TRUE(picture && picture->IsValid());
    unsigned char* data = picture->GetData();
    const size_t bytes = (size_t)w * h * 4, page = PixelPlane::PageSize();
    for (size_t at = 3 * page; at + page <= bytes; at += 7 * page)
        for (size_t i = at; i < at + page; i += 97)
            data[i] = (unsigned char)(i / page + 1);
    std::memset(data + 40 * page, 0, page);
    PixelPlane::ZeroUntouched(data + 3 * page, 7 * page); // held once, given back
    data[bytes - 1] = 9;
    const std::string line = TwoFillRead::Describe(picture.get());
    const unsigned char* copy = (const unsigned char*)std::malloc(bytes);
    ASSERT_NE(copy, nullptr);
    std::memcpy((void*)copy, data, bytes); // every page read
    char expected[96];
    std::snprintf(expected, sizeof expected, "%d x %d x 32, %016llx", w, h,
                  (unsigned long long)crc32_z(0, copy, bytes));
    std::free((void*)copy);
    EXPECT_EQ(line, expected);
}
