// The storage of large pixel blocks, kept for reuse, and the bit-row moves
// against a bit-by-bit reading of the same rule.
#include "PixelPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "FailingCallsChild.h"
#include "PixelBuffer.h"
#include "ResidentMemory.h"
#include "TwoFillRead.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const size_t MiB = 1u << 20;

bool Bit(const unsigned char* bits, size_t i)
{
    return (bits[i >> 3] >> (i & 7)) & 1;
}

// The kept blocks of one test, and a limit set back afterwards.
class PixelPlaneStorage : public testing::Test
{
protected:
    void SetUp() override
    {
        PixelPlane::SetKeptPixelLimit(256 * MiB);
        PixelPlane::ReleaseKeptPixels();
    }
    void TearDown() override
    {
        PixelPlane::ReleaseKeptPixels();
        PixelPlane::SetKeptPixelLimit(256 * MiB);
    }
};

// memcmp's answer, without reading the whole pages the system holds for
// neither block (neither present nor swapped out), which both read as zero:
// where reads of untouched pages are backed, reading a quarter-gigabyte
// picture around a few pixels costs a fault a page and leaves it resident.
bool SameBytes(const unsigned char* a, const unsigned char* b, size_t n)
{
    const size_t page = PixelPlane::PageSize();
    const bool aligned = (uintptr_t)a % page == (uintptr_t)b % page && n >= 2 * page;
    const int table = aligned ? TwoFillRead::TrustedPageTable() : -1;
    if (table < 0)
        return std::memcmp(a, b, n) == 0;
    const size_t head = (page - (uintptr_t)a % page) % page;
    bool same = std::memcmp(a, b, head) == 0;
    size_t at = head;
    std::vector<uint64_t> ea(512), eb(512);
    while (same && n - at >= page) {
        const size_t pages = std::min<size_t>(512, (n - at) / page);
        if (!PixelPlane::ReadPageTable(table, a + at, pages, ea.data())
            || !PixelPlane::ReadPageTable(table, b + at, pages, eb.data())) {
            same = std::memcmp(a + at, b + at, pages * page) == 0;
        } else {
            for (size_t i = 0; i < pages && same; ++i)
                if ((ea[i] >> 62) != 0 || (eb[i] >> 62) != 0)
                    same = std::memcmp(a + at + i * page, b + at + i * page, page) == 0;
        }
        at += pages * page;
    }
    close(table);
    return same && std::memcmp(a + at, b + at, n - at) == 0;
}

// What CompareBuffer(other, true) tells, by SameBytes; a mask on one side
// only differs too.
bool SamePicture(PixelBuffer* a, PixelBuffer* b)
{
    if (!a || !b)
        return a == b;
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight() || a->GetDepth() != b->GetDepth()
        || !a->GetData() != !b->GetData())
        return false;
    if (a->GetData()) {
        const size_t pixels = (size_t)a->GetWidth() * (size_t)a->GetHeight();
        const int depth = a->GetDepth();
        if (depth != 1 && depth != 8 && depth != 32)
            return a->CompareBuffer(b, true);
        size_t bytes = depth == 32 ? pixels * 4 : depth == 8 ? pixels : pixels / 8;
        // The bits after a depth-1 buffer's last pixel belong to no pixel.
        if (depth == 1 && (pixels & 7) && ((a->GetData()[bytes] ^ b->GetData()[bytes]) & ((1u << (pixels & 7)) - 1)))
            return false;
        if (!SameBytes(a->GetData(), b->GetData(), bytes))
            return false;
    }
    return SamePicture(a->GetSelectionMask(), b->GetSelectionMask())
           && SamePicture(a->GetSafetyMask(), b->GetSafetyMask())
           && SamePicture(a->GetUsedPixelMask(), b->GetUsedPixelMask());
}

} // namespace

TEST_F(PixelPlaneStorage, AFreedBlockIsHandedOutAgainCleared)
{
    unsigned char* first = PixelPlane::AllocPixels(3 * MiB + 5, false);
    ASSERT_TRUE(first);
    std::memset(first, 0xA5, 3 * MiB + 5);
    PixelPlane::FreePixels(first);
    EXPECT_GE(PixelPlane::KeptPixelBytes(), 3 * MiB + 5);

    unsigned char* again = PixelPlane::AllocPixels(3 * MiB, true);
    EXPECT_EQ(again, first);
    EXPECT_EQ(PixelPlane::KeptPixelBytes(), 0u);
    EXPECT_TRUE(PixelPlane::IsZero(again, 3 * MiB)) << "a reused block asked for cleared must be cleared";
    PixelPlane::FreePixels(again);

    // A fresh block reads as zero without being written.
    PixelPlane::ReleaseKeptPixels();
    unsigned char* fresh = PixelPlane::AllocPixels(5 * MiB, true);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(PixelPlane::IsZero(fresh, 5 * MiB));
    PixelPlane::FreePixels(fresh);
}

TEST_F(PixelPlaneStorage, OnlyABlockOfAboutTheSizeIsReused)
{
    unsigned char* big = PixelPlane::AllocPixels(16 * MiB, false);
    PixelPlane::FreePixels(big);
    // A quarter of the block would be wasted memory held for nothing.
    unsigned char* small = PixelPlane::AllocPixels(4 * MiB, false);
    EXPECT_NE(small, big);
    EXPECT_GE(PixelPlane::KeptPixelBytes(), 16 * MiB);
    unsigned char* near = PixelPlane::AllocPixels(15 * MiB, false);
    EXPECT_EQ(near, big);
    PixelPlane::FreePixels(small);
    PixelPlane::FreePixels(near);

    // Small blocks come from the ordinary heap and go back to it.
    unsigned char* tiny = PixelPlane::AllocPixels(1000, true);
    ASSERT_TRUE(tiny);
    EXPECT_TRUE(PixelPlane::IsZero(tiny, 1000));
    PixelPlane::FreePixels(tiny);
    PixelPlane::FreePixels(nullptr);
}

TEST_F(PixelPlaneStorage, TheLimitBoundsWhatIsKept)
{
    unsigned char* a = PixelPlane::AllocPixels(6 * MiB, false);
    unsigned char* b = PixelPlane::AllocPixels(6 * MiB, false);
    PixelPlane::SetKeptPixelLimit(8 * MiB);
    PixelPlane::FreePixels(a);
    PixelPlane::FreePixels(b); // the older block gives way
    EXPECT_LE(PixelPlane::KeptPixelBytes(), 8 * MiB);
    EXPECT_EQ(PixelPlane::AllocPixels(6 * MiB, false), b);
    PixelPlane::FreePixels(b);
    PixelPlane::SetKeptPixelLimit(0);
    EXPECT_EQ(PixelPlane::KeptPixelBytes(), 0u);
}

// The undo copy of an empty mask takes a block another mask filled: it must
// still come out empty, and a full mask must come out full.
TEST_F(PixelPlaneStorage, CopiesOfMasksInReusedBlocksAreExact)
{
    const int w = 4099, h = 2051; // a mask of just over a megabyte, rows not whole bytes
    std::unique_ptr<PixelBuffer> empty(new PixelBuffer(w, h, 1, false, false, false));
    std::unique_ptr<PixelBuffer> filled(new PixelBuffer(w, h, 1, false, false, false));
    filled->Clean(1);
    unsigned char* dirty = filled->GetData();
    filled.reset();
    std::unique_ptr<PixelBuffer> copy(new PixelBuffer(empty.get()));
    EXPECT_EQ(copy->GetData(), dirty);
    EXPECT_TRUE(copy->CompareBuffer(empty.get(), true));
    EXPECT_TRUE(copy->GetUsedRegion(1).IsEmpty());

    empty->SetRaw(w - 1, h - 1, 1);
    std::unique_ptr<PixelBuffer> one(new PixelBuffer(empty.get()));
    EXPECT_EQ(one->Get(w - 1, h - 1), 1u);
    EXPECT_TRUE(one->CompareBuffer(empty.get(), true));
}

// A picture whose pages were never written (a reader's uncleared buffer, or
// one cleared in place) is copied at the cost of what it holds: the copy
// leaves the rest of a fresh block unwritten, and equals its source bit for
// bit, also in a kept block full of other data and when it replaces the
// pixels of a picture of the same size, as undo does.
// Storage filled as data arrives, or asked for cleared, costs what is
// written, also when it is read where nothing was: a view reads a picture
// around a few bytes all over. Where the system backs a block with huge
// pages, a read of an untouched page made a whole huge page resident: a
// read a megabyte over 256 MB made it all resident. Fresh blocks, and a
// block kept and taken again, alike.
TEST_F(PixelPlaneStorage, ReadingWhereNothingWasWrittenCostsLittle)
{
    const size_t size = 256 * MiB;
    for (const bool zero : {false, true})
        for (const bool again : {false, true}) {
            SCOPED_TRACE(std::string(zero ? "cleared" : "filled as data arrives") + (again ? ", kept block" : ""));
            if (again) {
                // A block written whole at once first, then given back to be kept.
                unsigned char* whole = PixelPlane::AllocPixels(size, false);
                ASSERT_NE(whole, nullptr);
                PixelPlane::FreePixels(whole);
            } else {
                PixelPlane::ReleaseKeptPixels();
            }
            unsigned char* data = PixelPlane::AllocPixels(size, zero, false);
            ASSERT_NE(data, nullptr);
            // The block's own pages: at most the small page of each read.
            const size_t before = ResidentBytesOf(data, size);
            unsigned sum = 0;
            for (size_t i = 0; i < size; i += MiB)
                sum += ((volatile unsigned char*)data)[i];
            EXPECT_EQ(sum, 0u);
            EXPECT_LE(ResidentBytesOf(data, size) - before, size / MiB * PixelPlane::PageSize())
                << "bytes the reads made resident";
            PixelPlane::FreePixels(data);
        }
}

// A reader tells its storage of each row before writing it (WillWrite):
// rows in order from the start, or from the end, take huge pages as they
// reach them, so that a file that stops early costs at most the rest of the
// huge page its last row reached; rows told anywhere else (scattered, a
// tile's short rows across a wide picture) end that for the block, whose
// pages then come as they are written, and a read all over, as a view's,
// adds nothing. The block's own pages are counted: the sanitizers' shadow
// of what was written and read is not the block's, and a small page only
// read is the reads' whatever the system does with it.
TEST_F(PixelPlaneStorage, OnlyRowsWrittenInOrderFromAnEndTakeHugePages)
{
    const size_t row = 16000, wide = 64000, rows = 4194; // rows of 4000 and 16000 colour words
    const size_t size = row * rows;                        // 64 MiB less 4,864 bytes
    using Writes = std::vector<std::pair<size_t, size_t>>;
    auto spans = [](size_t first, long step, size_t count, size_t stride, size_t bytes) {
        Writes writes;
        for (size_t k = 0; k < count; ++k) {
            const size_t at = (size_t)((long)first + step * (long)k) * stride;
            writes.push_back({at, at + bytes});
        }
        return writes;
    };
    const struct
    {
        const char* name;
        Writes writes;
    } cases[] = {
        {"from the top, stopped after 300 rows", spans(0, 1, 300, row, row)},
        {"from the bottom, stopped after 300 rows", spans(rows - 1, -1, 300, row, row)},
        {"every 64th row from the bottom", spans(rows - 1, -64, 60, row, row)},
        {"a row each 2 MiB from the top", spans(0, 132, 30, row, row)},
        {"a tile's rows in a wide picture", spans(0, 1, 256, wide, 1024)},
        {"a tile's rows, then rows in order", [&] {
             Writes writes = spans(0, 1, 256, wide, 1024);
             const Writes more = spans(0, 1, 300, row, row);
             writes.insert(writes.end(), more.begin(), more.end());
             return writes;
         }()},
    };
    const size_t page = PixelPlane::PageSize();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelPlane::ReleaseKeptPixels();
        unsigned char* data = PixelPlane::AllocPixels(size, false, false);
        ASSERT_NE(data, nullptr);
        std::vector<bool> touched(size / page + 1);
        for (const auto& [from, to] : c.writes) {
            PixelPlane::WillWrite(data, from, to);
            std::memset(data + from, 0x5A, to - from);
            for (size_t p = from / page; p <= (to - 1) / page; ++p)
                touched[p] = true;
        }
        // Two reads a huge page: one made resident by a read would cost its
        // whole 2 MiB.
        unsigned sum = 0;
        for (size_t i = 0; i < size; i += MiB) {
            sum += ((volatile unsigned char*)data)[i];
            touched[i / page] = true;
        }
        const size_t used = std::count(touched.begin(), touched.end(), true) * page;
        // One huge page beyond the pages written and read.
        EXPECT_LE(ResidentBytesOf(data, size), used + 2 * MiB) << used << " bytes written or read, " << sum;
        PixelPlane::FreePixels(data);
    }
}

TEST_F(PixelPlaneStorage, CopiesCostWhatTheirSourceHolds)
{
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // The thread checker keeps four bytes of shadow for each byte written:
    // the quarter-gigabyte pictures written all over cost it 1.7 GB and a
    // minute. The copies' workers are checked with the smaller blocks of
    // CopiesAreExactWhateverThePageTableSays; what a copy costs, in the
    // sanitizer build and the shipped one.
    GTEST_SKIP() << "run in the sanitizer build and the shipped one";
#endif
#endif
    const int w = 8192, h = 8192; // 256 MB of pixels, three masks of 8 MB
    const long budget = 24 * 1024;
    auto marked = [&](PixelBuffer* image) {
        for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {w / 2, h / 2}, {w - 1, h - 1}})
            image->Set(x, y, 0x123456u + (unsigned)x);
        image->GetSelectionMask()->Set(w / 3, h / 3, 1);
        return image;
    };
    auto clearedInPlace = [&]() {
        auto* image = new PixelBuffer(w, h, 32, true, true, true);
        image->Clean(0xABCDEF);
        PixelPlane::ZeroUntouched(image->GetData(), (size_t)w * h * 4);
        return image;
    };
    const struct
    {
        const char* name;
        std::function<PixelBuffer*()> make;
    } sources[] = {
        {"never touched", [&] { return PixelBuffer::CreateUncleared(w, h, 32, true, true, true); }},
        {"cleared in place", clearedInPlace},
    };
    for (const auto& c : sources) {
        SCOPED_TRACE(c.name);
        PixelPlane::ReleaseKeptPixels(); // fresh blocks for both
        std::unique_ptr<PixelBuffer> source(marked(c.make()));
        ASSERT_TRUE(source && source->IsValid());
        const long before = ResidentKilobytes();
        std::unique_ptr<PixelBuffer> copy(new PixelBuffer(source.get()));
        EXPECT_LT(ResidentKilobytes() - before, budget) << "kilobytes the copy made resident";
        EXPECT_TRUE(SamePicture(copy.get(), source.get()));

        // A kept block that held other pixels, and a picture written all over.
        unsigned char* used = copy->GetData();
        copy->Clean(0xFFFFFF);
        copy->GetSelectionMask()->Clean(1);
        copy.reset();
        std::unique_ptr<PixelBuffer> again(new PixelBuffer(source.get()));
        EXPECT_EQ(again->GetData(), used);
        EXPECT_TRUE(SamePicture(again.get(), source.get()));
        again->Clean(0x00FF00);
        again->GetSafetyMask()->Clean(1);
        again->CopyFrom(source.get(), true, true, true);
        EXPECT_TRUE(SamePicture(again.get(), source.get()));
    }
}

namespace {

struct ScopedFill
{
    explicit ScopedFill(int byte) : previous(PixelPlane::SetUnwrittenFill(byte)) {}
    ~ScopedFill() { PixelPlane::SetUnwrittenFill(previous); }
    int previous;
};

} // namespace

// Tests and fuzz harnesses fill storage handed out uncleared that may hold
// earlier data, so that a reader that leaves some of it unwritten shows as
// two reads that differ. Storage asked for cleared, to be filled as data
// arrives, costs only the pages then written, also in a kept block.
TEST_F(PixelPlaneStorage, AnUnwrittenFillShowsWhereEarlierDataCouldBe)
{
    const size_t size = 32 * MiB;
    auto count = [](const unsigned char* p, size_t n, unsigned char v) { return (size_t)std::count(p, p + n, v); };
    unsigned char* used = PixelPlane::AllocPixels(size, false);
    ASSERT_TRUE(used);
    std::memset(used, 0x11, size);
    PixelPlane::FreePixels(used);
    ScopedFill fill(0x5A);
    EXPECT_EQ(fill.previous, -1) << "the program never fills";

    unsigned char* again = PixelPlane::AllocPixels(size - 4 * MiB, false, false);
    ASSERT_EQ(again, used);
    EXPECT_EQ(count(again, size - 4 * MiB, 0x5A), size - 4 * MiB);
    PixelPlane::FreePixels(again);
    unsigned char* small = PixelPlane::AllocPixels(1000, false);
    ASSERT_TRUE(small);
    EXPECT_EQ(count(small, 1000, 0x5A), 1000u);
    PixelPlane::FreePixels(small);

    const long before = ResidentKilobytes();
    unsigned char* cleared = PixelPlane::AllocPixels(size - 4 * MiB + 5, true, false);
    ASSERT_EQ(cleared, used);
    std::memset(cleared, 0x22, MiB);
    const long after = ResidentKilobytes();
    EXPECT_TRUE(PixelPlane::IsZero(cleared + MiB, size - 4 * MiB + 5 - MiB));
    EXPECT_LT(after, before - (long)(size / 1024 / 2)) << "kilobytes resident, " << before << " before";
    PixelPlane::FreePixels(cleared);

    // A fresh block reads as zero, and is not written.
    PixelPlane::ReleaseKeptPixels();
    const long empty = ResidentKilobytes();
    unsigned char* fresh = PixelPlane::AllocPixels(size, false, false);
    ASSERT_TRUE(fresh);
    EXPECT_LT(ResidentKilobytes() - empty, 4 * 1024);
    EXPECT_TRUE(PixelPlane::IsZero(fresh, size));
    PixelPlane::FreePixels(fresh);
}

namespace {

// Page tables that lie: as a system that fakes /proc/self/pagemap (zeros),
// one whose entries say absent whatever the page holds, and one that says
// swapped out for every page of SwappedBlock that is present.
bool TableOfZeros(int, const unsigned char*, size_t pages, uint64_t* entries)
{
    std::fill(entries, entries + pages, 0);
    return true;
}

bool TableOfAbsentPages(int table, const unsigned char* p, size_t pages, uint64_t* entries)
{
    if (!PixelPlane::ReadPageTable(table, p, pages, entries))
        return false;
    for (size_t i = 0; i < pages; ++i)
        entries[i] &= ~(3ull << 62);
    return true;
}

const unsigned char* g_SwappedBlock = nullptr;
size_t g_SwappedBytes = 0;

bool TableOfSwappedPages(int table, const unsigned char* p, size_t pages, uint64_t* entries)
{
    if (!PixelPlane::ReadPageTable(table, p, pages, entries))
        return false;
    for (size_t i = 0; i < pages; ++i) {
        const unsigned char* page = p + i * PixelPlane::PageSize();
        // Bit 62, and an offset in the swap area in bits 5 to 54.
        if (page >= g_SwappedBlock && page < g_SwappedBlock + g_SwappedBytes && (entries[i] >> 63))
            entries[i] = 1ull << 62 | (uint64_t)(i + 1) << 5;
    }
    return true;
}

struct ScopedPageTable
{
    explicit ScopedPageTable(PixelPlane::PageTableReader reader) : previous(PixelPlane::SetPageTableReader(reader)) {}
    ~ScopedPageTable() { PixelPlane::SetPageTableReader(previous); }
    PixelPlane::PageTableReader previous;
};

} // namespace

// A copy reads the page table to skip what its source never held; a table
// that lies costs the copy its speed, never a bit: into a fresh block and
// into a kept one full of other data (an undo state in a picture's old
// block), the copy equals its source. A page swapped out holds data.
TEST_F(PixelPlaneStorage, CopiesAreExactWhateverThePageTableSays)
{
    const size_t page = PixelPlane::PageSize();
    const size_t bytes = 6 * MiB + 3 * page + 100; // a partial page at the end
    const struct
    {
        const char* name;
        PixelPlane::PageTableReader table;
    } tables[] = {
        {"the system's", nullptr},
        {"all zeros", TableOfZeros},
        {"every page absent", TableOfAbsentPages},
        {"pages that hold data swapped out", TableOfSwappedPages},
    };
    std::mt19937 rng(5);
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        PixelPlane::ReleaseKeptPixels();
        // Every third page written, one of them with zeros, the rest never
        // touched; and the end.
        unsigned char* source = PixelPlane::AllocPixels(bytes, false, false);
        ASSERT_TRUE(source);
        for (size_t at = 0; at + page <= bytes; at += 3 * page)
            for (size_t i = at; i < at + page; ++i)
                source[i] = at == 6 * page ? 0 : (unsigned char)rng();
        for (size_t i = bytes - 200; i < bytes; ++i)
            source[i] = (unsigned char)rng();
        g_SwappedBlock = source;
        g_SwappedBytes = bytes;

        ScopedPageTable table(t.table);
        unsigned char* fresh = PixelPlane::AllocPixels(bytes, false, false);
        ASSERT_TRUE(fresh);
        PixelPlane::CopyPixels(fresh, source, bytes);
        EXPECT_EQ(std::memcmp(fresh, source, bytes), 0) << "a copy into a fresh block";
        PixelPlane::FreePixels(fresh);

        unsigned char* other = PixelPlane::AllocPixels(bytes, false);
        std::memset(other, 0xC3, bytes);
        PixelPlane::FreePixels(other);
        unsigned char* reused = PixelPlane::AllocPixels(bytes, false, false);
        EXPECT_EQ(reused, other);
        PixelPlane::CopyPixels(reused, source, bytes);
        EXPECT_EQ(std::memcmp(reused, source, bytes), 0) << "a copy into a block that held other data";
        PixelPlane::FreePixels(reused);
        PixelPlane::FreePixels(source);
    }
}

// The pages of a block that the system holds, read or written.
size_t ResidentPages(const unsigned char* data, size_t bytes)
{
    std::vector<unsigned char> held((bytes + PixelPlane::PageSize() - 1) / PixelPlane::PageSize());
    if (mincore((void*)data, bytes, held.data()) != 0)
        return held.size();
    return (size_t)std::count_if(held.begin(), held.end(), [](unsigned char h) { return h & 1; });
}

// A thumbnail samples each of its picture's masks a few times a row; a
// page nothing was written to reads as zero and is left alone, so that the
// masks of a picture just read, which no reader writes, cost nothing to
// sample (a page each sampled row where the system backs pages only read).
// The thumbnail equals the one sampled plainly, under a page table that
// cannot be trusted, whatever the masks hold.
TEST_F(PixelPlaneStorage, ThumbnailsCostWhatTheirPictureHolds)
{
    const int w = 4096, h = 8192, box = 256; // 128 MB of pixels, masks of 4 MB
    auto make = [&] {
        PixelPlane::ReleaseKeptPixels(); // fresh blocks, as at a first open
        std::unique_ptr<PixelBuffer> image(PixelBuffer::CreateUncleared(w, h, 32, true, true, true));
        if (!image)
            return image;
        image->Clean(0x808080);
        for (int x = 0; x < w; x += 7)
            image->Set(x, 100, 0x10000u + (unsigned)x);
        for (int y = 0; y < h; y += 64)
            image->GetSelectionMask()->Set(w / 2 + y % 200, y, 1);
        for (int y = 3000; y < 3040; ++y)
            for (int x = 0; x < w; ++x)
                image->GetSafetyMask()->Set(x, y, 1);
        return image;
    };
    std::unique_ptr<PixelBuffer> plain;
    {
        ScopedPageTable zeros(TableOfZeros);
        std::unique_ptr<PixelBuffer> image(make());
        ASSERT_NE(image, nullptr);
        plain.reset(image->CreateIconFromBuffer(box, box));
    }
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->GetHeight(), box);
    unsigned selected = 0, safe = 0;
    for (int y = 0; y < box; ++y)
        for (int x = 0; x < plain->GetWidth(); ++x) {
            selected += plain->GetSelectionMask()->Get(x, y);
            safe += plain->GetSafetyMask()->Get(x, y);
        }
    EXPECT_GT(selected, 0u);
    EXPECT_GT(safe, 0u);
    const struct
    {
        const char* name;
        PixelPlane::PageTableReader table;
    } tables[] = {
        {"the system's", nullptr},
        {"every page absent", TableOfAbsentPages},
        {"the safety mask's pages swapped out", TableOfSwappedPages},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        std::unique_ptr<PixelBuffer> image(make());
        ASSERT_NE(image, nullptr);
        g_SwappedBlock = image->GetSafetyMask()->GetData();
        g_SwappedBytes = (size_t)w * h / 8;
        ScopedPageTable table(t.table);
        PixelBuffer* masks[3] = {image->GetSelectionMask(), image->GetSafetyMask(), image->GetUsedPixelMask()};
        size_t before[3];
        for (int k = 0; k < 3; ++k)
            before[k] = ResidentPages(masks[k]->GetData(), (size_t)w * h / 8);
        std::unique_ptr<PixelBuffer> icon(image->CreateIconFromBuffer(box, box));
        for (int k = 0; k < 3 && !t.table; ++k)
            EXPECT_EQ(ResidentPages(masks[k]->GetData(), (size_t)w * h / 8), before[k]) << "pages of mask " << k;
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->CompareBuffer(plain.get(), true));
    }
}

// The undo road under a sandbox's page table of zeros (tests/image/preload):
// a state copied into a fresh block, into the block of a picture written
// all over, and copied back, each equals its picture.
TEST(PixelPlaneChild, DISABLED_UndoStatesUnderAPageTableOfZeros)
{
    const int w = 1500, h = 1200; // 7 MB of pixels, masks of 220 KB
    const int table = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(table, 0);
    std::unique_ptr<PixelBuffer> picture(PixelBuffer::CreateUncleared(w, h, 32, true, true, true));
    ASSERT_TRUE(picture);
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; ++x)
            picture->SetRaw(x, y, 0x010203u * (unsigned)(x + y));
    uint64_t entry = 1;
    ASSERT_TRUE(PixelPlane::ReadPageTable(table, picture->GetData(), 1, &entry));
    close(table);
    ASSERT_EQ(entry, 0u) << "the page table reads as the faked one";

    std::unique_ptr<PixelBuffer> state(new PixelBuffer(picture.get()));
    EXPECT_TRUE(state->CompareBuffer(picture.get(), true)) << "a state in a fresh block";
    std::unique_ptr<PixelBuffer> other(new PixelBuffer(w, h, 32, true, true, true));
    other->Clean(0xFFFFFF);
    unsigned char* used = other->GetData();
    other.reset();
    std::unique_ptr<PixelBuffer> again(new PixelBuffer(picture.get()));
    EXPECT_EQ(again->GetData(), used);
    EXPECT_TRUE(again->CompareBuffer(picture.get(), true)) << "a state in a picture's old block";
    picture->Clean(0x00FF00);
    picture->CopyFrom(state.get(), true, true, true);
    EXPECT_TRUE(picture->CompareBuffer(again.get(), true)) << "the picture given back";
}

TEST_F(PixelPlaneStorage, UndoStatesAreExactUnderAPageTableOfZeros)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    QTemporaryDir dir;
    EXPECT_EQ(FailingCallsChild::Run("PixelPlaneChild.*", dir.path(), "pagemap-zeros"), 0);
}

// A freed block is kept for reuse only for a short idle time, then given
// back: a large picture closed does not hold memory for the rest of the run.
TEST_F(PixelPlaneStorage, KeptBlocksGoBackOnceIdle)
{
    using namespace std::chrono;
    const size_t size = 64 * MiB;
    const auto idle = PixelPlane::SetKeptIdleTime(seconds(2));
    unsigned char* older = PixelPlane::AllocPixels(size, false);
    unsigned char* newer = PixelPlane::AllocPixels(size, false);
    ASSERT_TRUE(older && newer);
    std::memset(older, 1, size);
    std::memset(newer, 2, size);
    PixelPlane::FreePixels(older);
    const auto between = steady_clock::now();
    PixelPlane::FreePixels(newer);
    ASSERT_GE(PixelPlane::KeptPixelBytes(), 2 * size);

    // Not yet idle long enough: both stay (a second of slack for a busy machine).
    EXPECT_EQ(PixelPlane::ReleaseIdlePixels(between + seconds(1)), 0u);
    const long before = ResidentKilobytes();
    EXPECT_GE(PixelPlane::ReleaseIdlePixels(between + seconds(2)), size);
    EXPECT_GE(PixelPlane::KeptPixelBytes(), size);
    EXPECT_LT(PixelPlane::KeptPixelBytes(), 2 * size);
    EXPECT_GT(before - ResidentKilobytes(), (long)(size / 1024 * 3 / 4)) << "kilobytes given back";
    EXPECT_EQ(PixelPlane::AllocPixels(size, false), newer) << "the newer block is still reused";
    PixelPlane::FreePixels(newer);
    EXPECT_GE(PixelPlane::ReleaseIdlePixels(steady_clock::now() + seconds(2)), size);
    EXPECT_EQ(PixelPlane::KeptPixelBytes(), 0u);
    PixelPlane::SetKeptIdleTime(idle);
}

// What a closed picture freed on the heap goes back with its blocks: rows
// and buffers freed below a piece still in use stay resident otherwise. The
// sanitizers' own heaps keep what is freed for their checks.
TEST_F(PixelPlaneStorage, TheHeapsFreePagesGoBackWithIdleBlocks)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PIXELPLANE_TEST_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(PIXELPLANE_TEST_SANITIZED_HEAP) \
    || !defined(__GLIBC__)
    GTEST_SKIP() << "the sanitizer's heap keeps what is freed for its checks, or the C library is another";
#endif
    using namespace std::chrono;
    const size_t piece = 64 * 1024, pieces = 512; // 32 MiB, each below any size the heap maps apart
    // The last stays in use above the others: the heap's top cannot shrink past it.
    std::vector<void*> rows(pieces + 1);
    for (void*& row : rows) {
        row = std::malloc(piece);
        ASSERT_NE(row, nullptr);
        for (size_t i = 0; i < piece; i += 1024)
            ((volatile unsigned char*)row)[i] = 1;
    }
    void* later = rows.back();
    rows.pop_back();
    unsigned char* block = PixelPlane::AllocPixels(2 * MiB, false);
    ASSERT_TRUE(block);
    const long before = ResidentKilobytes();
    for (void* row : rows)
        std::free(row);
    PixelPlane::FreePixels(block);
    const long freed = ResidentKilobytes(), most = (long)(pieces * piece / 1024);
    if (before - freed > most / 2) {
        std::free(later);
        GTEST_SKIP() << "the heap gave its free pages back by itself: " << before - freed << " KB";
    }
    EXPECT_GE(PixelPlane::ReleaseIdlePixels(steady_clock::now() + hours(1)), 2 * MiB);
    EXPECT_GT(freed - ResidentKilobytes(), most * 3 / 4) << "kilobytes given back";
    std::free(later);
}

#if defined(__SANITIZE_ADDRESS__)
// Keeping blocks must not hide a use after free from the address checker.
TEST_F(PixelPlaneStorage, AKeptBlockCannotBeTouched)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            unsigned char* p = PixelPlane::AllocPixels(2 * MiB, false);
            PixelPlane::FreePixels(p);
            ((volatile unsigned char*)p)[100] = 1;
        },
        "use-after-poison");
}
#endif

TEST(PixelPlaneBits, CopiesMatchABitByBitCopy)
{
    std::mt19937 rng(3);
    std::vector<unsigned char> src(64), dst(64);
    for (size_t n = 0; n <= 200; n += n < 80 ? 1 : 17)
        for (size_t from = 0; from < 16; ++from)
            for (size_t to : {(size_t)0, (size_t)3, (size_t)8, (size_t)13}) {
                for (auto& b : src)
                    b = (unsigned char)rng();
                for (auto& b : dst)
                    b = (unsigned char)rng();
                std::vector<unsigned char> expected = dst;
                for (size_t i = 0; i < n; ++i) {
                    unsigned char m = (unsigned char)(1u << ((to + i) & 7));
                    unsigned char& e = expected[(to + i) >> 3];
                    e = Bit(src.data(), from + i) ? (e | m) : (e & ~m);
                }
                PixelPlane::CopyBits(src.data(), from, dst.data(), to, n);
                ASSERT_EQ(dst, expected) << n << " bits from " << from << " to " << to;
            }
}

TEST(PixelPlaneBits, RowsReverseInPlace)
{
    std::mt19937 rng(4);
    for (size_t n = 1; n <= 150; ++n)
        for (size_t first : {(size_t)0, (size_t)1, (size_t)7, (size_t)9}) {
            std::vector<unsigned char> bits(32), scratch(2 * ((n + 7) / 8));
            for (auto& b : bits)
                b = (unsigned char)rng();
            std::vector<unsigned char> expected = bits;
            for (size_t i = 0; i < n; ++i) {
                size_t k = first + i;
                unsigned char m = (unsigned char)(1u << (k & 7));
                expected[k >> 3] = Bit(bits.data(), first + n - 1 - i) ? (expected[k >> 3] | m)
                                                                       : (expected[k >> 3] & ~m);
            }
            PixelPlane::ReverseBitRow(bits.data(), first, n, scratch.data());
            ASSERT_EQ(bits, expected) << n << " bits from " << first;
        }
}
