// The buffers TIFF codecs write into: each piece finds its buffer cleared,
// whatever the storage held, so that bytes a codec leaves unwritten never
// show what an earlier piece or picture left there.
#include "CodecBuffer.h"

#include "PixelPlane.h"

#include <gtest/gtest.h>

#include <cstring>

// Storage that may hold earlier data is filled as the tests fill it (the
// heap's small blocks, and a kept block an earlier picture freed); a fresh
// large mapping reads as zero. Each piece writes every byte; the first and
// the next find none of it.
TEST(CodecBuffer, EveryPieceFindsItsBufferCleared)
{
    const size_t MiB = 1u << 20;
    const struct { const char* name; size_t bytes; bool kept; } cases[] = {
        {"a row", 3 * 67, false},
        {"a strip, fresh", MiB + 4097, false},
        {"a strip on a kept block", MiB + 4097, true},
    };
    const int fill = PixelPlane::SetUnwrittenFill(0x5A);
    const size_t limit = PixelPlane::SetKeptPixelLimit(64 * MiB);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelPlane::ReleaseKeptPixels();
        if (c.kept)
            PixelPlane::FreePixels(PixelPlane::AllocPixels(c.bytes, false));
        CodecBuffer buffer;
        ASSERT_TRUE(buffer.Make(c.bytes));
        for (int piece = 0; piece < 2; piece++) {
            unsigned char* data = buffer.Clear();
            ASSERT_EQ(data, buffer.Data());
            EXPECT_TRUE(PixelPlane::IsZero(data, c.bytes)) << "piece " << piece;
            std::memset(data, 0xC3, c.bytes);
        }
    }
    PixelPlane::SetKeptPixelLimit(limit);
    PixelPlane::ReleaseKeptPixels();
    PixelPlane::SetUnwrittenFill(fill);
}
