#include "PixelPlane.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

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
    if (n == 0)
        return;
    // Bit-wise up to the first whole byte of the target.
    size_t head = std::min(n, (8 - (dstFirst & 7)) & 7);
    unsigned char tmp[8];
    UnpackBits(src, srcFirst, head, tmp);
    PackBits(dst, dstFirst, head, tmp);
    srcFirst += head, dstFirst += head, n -= head;
    size_t bytes = n >> 3;
    const unsigned char* s = src + (srcFirst >> 3);
    unsigned char* d = dst + (dstFirst >> 3);
    unsigned shift = srcFirst & 7;
    if (shift == 0) {
        std::memmove(d, s, bytes);
    } else {
        // Target bytes from two neighbouring source bytes, eight at a time
        // from nine; last: the last source byte that holds a bit to copy.
        size_t last = ((srcFirst + n - 1) >> 3) - (srcFirst >> 3), i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; i + 8 <= bytes && i + 8 <= last; i += 8) {
                uint64_t lo;
                std::memcpy(&lo, s + i, 8);
                uint64_t v = lo >> shift | (uint64_t)s[i + 8] << (64 - shift);
                std::memcpy(d + i, &v, 8);
            }
        }
        for (; i < bytes; ++i)
            d[i] = (unsigned char)(s[i] >> shift | (i + 1 <= last ? s[i + 1] << (8 - shift) : 0));
    }
    srcFirst += bytes * 8, dstFirst += bytes * 8, n -= bytes * 8;
    UnpackBits(src, srcFirst, n, tmp);
    PackBits(dst, dstFirst, n, tmp);
}

void PixelPlane::ReverseBitRow(unsigned char* bits, size_t first, size_t n, unsigned char* scratch)
{
    // Bit i of the row goes to n - 1 - i: the row, padded to whole bytes,
    // reversed byte by byte, then moved back past the padding.
    size_t bytes = (n + 7) / 8, pad = bytes * 8 - n;
    unsigned char* row = scratch;
    unsigned char* reversed = scratch + bytes;
    row[bytes - 1] = 0;
    CopyBits(bits, first, row, 0, n);
    for (size_t k = 0; k < bytes; ++k)
        reversed[k] = g_ByteTable.reversed[row[bytes - 1 - k]];
    CopyBits(reversed, pad, bits, first, n);
}

unsigned char PixelPlane::ReverseBits(unsigned char v)
{
    return g_ByteTable.reversed[v];
}

bool PixelPlane::TurnBitBlocks(const unsigned char* src, unsigned char* dst, int w, int h, bool clockwise)
{
    size_t srcRow = (size_t)w / 8, dstRow = (size_t)h / 8;
    return ForBands(w / 8, WorkerCount((size_t)w * h / 4), 1, [&](int begin, int end) {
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

namespace
{
// Runs body(from, to) over [0, bytes) in bands of whole chunks (of a
// megabyte, or of the size given), on as many workers as the size is worth.
// Its bodies copy, clear or touch memory and cannot throw, so a run cannot
// fail and has no result to pass on.
template <typename Body> void ForChunks(size_t bytes, Body body, size_t chunk = 1u << 20)
{
    int count = (int)((bytes + chunk - 1) / chunk);
    int workers = std::max(1, std::min(PixelPlane::WorkerCount(bytes / 4), count / 2));
    PixelPlane::ForBands(count, workers, 1, [&](int begin, int end) {
        body((size_t)begin * chunk, std::min(bytes, (size_t)end * chunk));
    });
}

// Blocks from this size on are mapped on their own and kept when freed: a
// page touched once costs nothing the next time, and a fresh one a great
// deal on these machines.
const size_t KeptFrom = 1u << 20;
const size_t HugePage = 2u << 20;
// The system's page: 4 KiB on most machines, 16 or 64 KiB on some (arm64,
// ppc64el); the page table has one entry per page, and a page is given
// back whole. A function: blocks of static objects are made before this
// file's constants.
size_t SmallPage()
{
    static const size_t size = [] {
        const long bytes = sysconf(_SC_PAGESIZE);
        return bytes > 0 ? (size_t)bytes : (size_t)4096;
    }();
    return size;
}

struct Block
{
    unsigned char* data;
    size_t length;
    std::chrono::steady_clock::time_point kept; // when it was freed
};

// A block handed out, and how far the writes told by WillWrite filled it
// from its start and from its end.
struct LiveBlock
{
    size_t length; // mapped
    size_t bytes;  // asked for
    // [0, up) and [down, bytes) told, each write going on from one of them;
    // [0, advisedUp) and [advisedDown, the last whole huge page) advised.
    size_t up = 0, down, advisedUp, advisedDown;
    bool inOrder = true;

    // A block written whole at once is advised whole from the start.
    LiveBlock(size_t mapped, size_t asked, bool whole)
        : length(mapped), bytes(asked), down(asked), advisedUp(whole ? mapped : 0),
          advisedDown(whole ? 0 : mapped / HugePage * HugePage)
    {
    }
};

struct KeptBlocks
{
    std::mutex lock;
    std::unordered_map<unsigned char*, LiveBlock> live; // handed out, by data
    std::vector<Block> kept;                            // freed, oldest first
    size_t keptBytes = 0;
    size_t limit = 0;
    std::chrono::steady_clock::duration idle = std::chrono::seconds(2);
};

KeptBlocks& Blocks()
{
    // Never destroyed: buffers of static objects may be freed after it.
    static KeptBlocks* blocks = [] {
        auto* b = new KeptBlocks;
        long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        size_t memory = pages > 0 && size > 0 ? (size_t)pages * (size_t)size : (size_t)8 << 30;
        b->limit = std::min(memory / 8, (size_t)1 << 30);
        return b;
    }();
    return *blocks;
}

// Whole huge pages where that wastes at most a third of the block (a
// 12-megapixel mask of 1.5 MB takes one), whole small pages otherwise.
size_t MappedLength(size_t bytes)
{
    size_t huge = (bytes + HugePage - 1) / HugePage * HugePage;
    if (huge - bytes <= bytes / 3)
        return huge;
    return (bytes + SmallPage() - 1) / SmallPage() * SmallPage();
}

// A fresh block, aligned to a huge page so that the system can back it with them.
unsigned char* MapBlock(size_t length)
{
    void* raw = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    uintptr_t start = ((uintptr_t)raw + HugePage - 1) & ~(uintptr_t)(HugePage - 1);
    size_t head = start - (uintptr_t)raw, tail = HugePage - head;
    if (head)
        munmap(raw, head);
    if (tail)
        munmap((unsigned char*)start + length, tail);
    return (unsigned char*)start;
}

// Huge pages for a block written whole at once; small ones for a block
// filled as data arrives, or left to read as zero: where the system backs
// it with huge pages, a read of an untouched page makes a whole huge page
// resident, and a picture around a few bytes, read by its view, would cost
// most of its size. Parts of such a block known to be written whole are
// advised for huge pages later, before their first byte is written: the
// system gives a huge page only where none of its small ones is there yet.
void Advise(const unsigned char* data, size_t length, bool whole)
{
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    madvise((void*)data, length, whole ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
    (void)data, (void)length, (void)whole;
#endif
}

void UnmapBlock(const Block& b)
{
    ASAN_UNPOISON_MEMORY_REGION(b.data, b.length);
    munmap(b.data, b.length);
}

// The newest kept block that fits without wasting more than a quarter; the
// caller holds the lock.
bool TakeKept(KeptBlocks& blocks, size_t length, Block& found)
{
    int best = -1;
    for (int i = (int)blocks.kept.size() - 1; i >= 0; --i) {
        size_t l = blocks.kept[i].length;
        if (l >= length && l - length <= length / 4 && (best < 0 || l < blocks.kept[best].length))
            best = i;
    }
    if (best < 0)
        return false;
    found = blocks.kept[best];
    blocks.kept.erase(blocks.kept.begin() + best);
    blocks.keptBytes -= found.length;
    return true;
}

// Gives back the oldest kept blocks until at most keep bytes are kept.
void TrimKept(KeptBlocks& blocks, size_t keep)
{
    std::vector<Block> gone;
    {
        std::lock_guard<std::mutex> guard(blocks.lock);
        size_t n = 0;
        while (n < blocks.kept.size() && blocks.keptBytes > keep) {
            blocks.keptBytes -= blocks.kept[n].length;
            gone.push_back(blocks.kept[n++]);
        }
        blocks.kept.erase(blocks.kept.begin(), blocks.kept.begin() + n);
    }
    for (const Block& b : gone)
        UnmapBlock(b);
}

// Faults in every page of a block that its caller is about to overwrite,
// over all workers: one at a time, the faults of a fresh image cost many
// times more here.
void FaultIn(unsigned char* data, size_t bytes)
{
    ForChunks(bytes, [data](size_t from, size_t to) {
        for (size_t i = from; i < to; i += SmallPage())
            ((volatile unsigned char*)data)[i] = 0;
    });
}

// A page table entry of /proc/self/pagemap: present (bit 63) or swapped out
// (bit 62). A page of a private anonymous mapping that is neither was never
// written or was given back, and reads as zero; one swapped out may hold
// anything.
bool MayHoldData(uint64_t entry)
{
    return (entry >> 62) != 0;
}

bool Present(uint64_t entry)
{
    return (entry >> 63) != 0;
}

// Entries a huge page's worth of a block needs at most (pages of 4 KiB,
// the smallest there are).
const size_t MaxUnitPages = HugePage / 4096;

// What blocks handed out uncleared that may hold earlier data are filled
// with (-1: nothing), set by tests and fuzz harnesses only.
std::atomic<int> g_UnwrittenFill{-1};

std::atomic<PixelPlane::PageTableReader> g_PageTableReader{&PixelPlane::ReadPageTable};

bool ReadEntries(int table, const unsigned char* p, size_t pages, uint64_t* entries)
{
    return g_PageTableReader.load(std::memory_order_relaxed)(table, p, pages, entries);
}

// The table is trusted for a copy only once it tells a page just given back
// from the same page just written: where the system fakes the table (all
// zeros) or it is indexed wrongly, a copy would skip pages that hold data or
// leave old data in place. The page is one of its own: written in the
// destination, it would leave the huge page around it in small ones.
bool PageTableHolds(int table)
{
    void* page = mmap(nullptr, SmallPage(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    uint64_t entry = 0;
    bool holds = madvise(page, SmallPage(), MADV_DONTNEED) == 0 && ReadEntries(table, (unsigned char*)page, 1, &entry)
                 && !MayHoldData(entry);
    if (holds) {
        *(volatile unsigned char*)page = 0;
        holds = ReadEntries(table, (unsigned char*)page, 1, &entry) && Present(entry);
    }
    munmap(page, SmallPage());
    return holds;
}

// Copies [from, to) of a huge page's worth of two blocks (both start on a
// huge page there). Pages of the source that hold nothing are not copied:
// the destination's pages there are given back when they may hold data, so
// that they read as zero; a source page the system holds no page for is
// never read, since reading it can make it resident where pages only read
// are backed. The page at the end of the data, if partial, is copied. Where
// every page is copied and huge is true (the destination's mapping holds
// the huge page whole), it is advised for a huge page first.
void CopyHeldPages(unsigned char* dst, const unsigned char* src, size_t from, size_t to, int table, bool huge)
{
    const size_t pages = (to - from) / SmallPage();
    uint64_t srcEntries[MaxUnitPages], dstEntries[MaxUnitPages];
    if (pages == 0 || pages > MaxUnitPages || !ReadEntries(table, src + from, pages, srcEntries)
        || !ReadEntries(table, dst + from, pages, dstEntries)) {
        std::memcpy(dst + from, src + from, to - from);
        return;
    }
    bool held[MaxUnitPages];
    bool all = true;
    for (size_t i = 0; i < pages; ++i) {
        held[i] = MayHoldData(srcEntries[i]) && !PixelPlane::IsZero(src + from + i * SmallPage(), SmallPage());
        all = all && held[i];
    }
    if (all && huge)
        Advise(dst + from, HugePage, true);
    for (size_t i = 0, j; i < pages; i = j) {
        bool dirty = MayHoldData(dstEntries[i]);
        for (j = i + 1; j < pages && held[j] == held[i]; ++j)
            dirty = dirty || MayHoldData(dstEntries[j]);
        unsigned char* d = dst + from + i * SmallPage();
        const size_t n = (j - i) * SmallPage();
        if (held[i])
            std::memcpy(d, src + from + i * SmallPage(), n);
        else if (dirty && madvise(d, n, MADV_DONTNEED) != 0)
            std::memset(d, 0, n);
    }
    const size_t whole = from + pages * SmallPage();
    std::memcpy(dst + whole, src + whole, to - whole);
}
} // namespace

unsigned char* PixelPlane::AllocPixels(size_t bytes, bool zero, bool faultIn)
{
    bytes = std::max<size_t>(bytes, 1);
    const int fill = g_UnwrittenFill.load(std::memory_order_relaxed);
    if (bytes < KeptFrom) {
        auto* data = (unsigned char*)(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (data && !zero && fill >= 0)
            std::memset(data, fill, bytes);
        return data;
    }
    KeptBlocks& blocks = Blocks();
    size_t length = MappedLength(bytes);
    const bool whole = !zero && faultIn;
    Block block{nullptr, 0, {}};
    bool reused;
    {
        std::lock_guard<std::mutex> guard(blocks.lock);
        reused = TakeKept(blocks, length, block);
        if (reused)
            blocks.live.emplace(block.data, LiveBlock(block.length, bytes, whole));
    }
    if (reused) {
        ASAN_UNPOISON_MEMORY_REGION(block.data, block.length);
        Advise(block.data, block.length, whole);
        // Storage filled as data arrives is cleared at the cost of the
        // pages it then fills: the others are given back.
        if (zero && faultIn)
            ZeroPixels(block.data, bytes);
        else if (zero)
            ZeroUntouched(block.data, bytes);
        else if (fill >= 0)
            ForChunks(bytes, [&](size_t from, size_t to) { std::memset(block.data + from, fill, to - from); });
        return block.data;
    }
    unsigned char* data = MapBlock(length);
    if (!data) { // what is kept may be just what is missing
        TrimKept(blocks, 0);
        data = MapBlock(length);
        if (!data)
            return nullptr;
    }
    Advise(data, length, whole);
    {
        std::lock_guard<std::mutex> guard(blocks.lock);
        blocks.live.emplace(data, LiveBlock(length, bytes, whole));
    }
    if (whole) // a fresh mapping reads as zero already
        FaultIn(data, bytes);
    return data;
}

void PixelPlane::WillWrite(const unsigned char* data, size_t from, size_t to)
{
    KeptBlocks& blocks = Blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    auto it = blocks.live.find(const_cast<unsigned char*>(data));
    if (it == blocks.live.end() || !it->second.inOrder || to <= from || from >= it->second.bytes)
        return;
    LiveBlock& b = it->second;
    to = std::min(to, b.bytes);
    const bool up = from <= b.up, down = to >= b.down;
    if (!up && !down) {
        b.inOrder = false;
        return;
    }
    // The huge pages the writes reach, whole ones of the mapping only.
    const size_t whole = b.length / HugePage * HugePage;
    if (up) {
        b.up = std::max(b.up, to);
        const size_t end = std::min((b.up + HugePage - 1) / HugePage * HugePage, whole);
        if (end > b.advisedUp) {
            Advise(data + b.advisedUp, end - b.advisedUp, true);
            b.advisedUp = end;
        }
    }
    if (down) {
        b.down = std::min(b.down, from);
        const size_t start = b.down / HugePage * HugePage;
        if (start < b.advisedDown) {
            Advise(data + start, b.advisedDown - start, true);
            b.advisedDown = start;
        }
    }
}

int PixelPlane::SetUnwrittenFill(int byte)
{
    return g_UnwrittenFill.exchange(byte >= 0 ? byte & 0xFF : -1);
}

void PixelPlane::FreePixels(unsigned char* data)
{
    if (!data)
        return;
    KeptBlocks& blocks = Blocks();
    Block block{data, 0, std::chrono::steady_clock::now()};
    {
        std::lock_guard<std::mutex> guard(blocks.lock);
        auto it = blocks.live.find(data);
        if (it == blocks.live.end()) {
            std::free(data);
            return;
        }
        block.length = it->second.length;
        blocks.live.erase(it);
        if (block.length <= blocks.limit) {
            ASAN_POISON_MEMORY_REGION(block.data, block.length);
            blocks.kept.push_back(block);
            blocks.keptBytes += block.length;
            block.data = nullptr;
        }
    }
    if (block.data)
        UnmapBlock(block);
    else
        TrimKept(blocks, blocks.limit);
}

void PixelPlane::ReleaseKeptPixels()
{
    TrimKept(Blocks(), 0);
}

size_t PixelPlane::ReleaseIdlePixels(std::chrono::steady_clock::time_point now)
{
    KeptBlocks& blocks = Blocks();
    std::vector<Block> gone;
    {
        std::lock_guard<std::mutex> guard(blocks.lock);
        auto idle = [&](const Block& b) { return now - b.kept >= blocks.idle; };
        std::copy_if(blocks.kept.begin(), blocks.kept.end(), std::back_inserter(gone), idle);
        std::erase_if(blocks.kept, idle);
        for (const Block& b : gone)
            blocks.keptBytes -= b.length;
    }
    size_t bytes = 0;
    for (const Block& b : gone) {
        bytes += b.length;
        UnmapBlock(b);
    }
#if defined(__GLIBC__)
    // The picture that left these blocks also freed rows, codec buffers and
    // its window's smaller parts on the heap, whose free pages the C library
    // keeps resident where later blocks pin them (about 6 MB after a photo).
    if (bytes > 0)
        malloc_trim(0);
#endif
    return bytes;
}

std::chrono::steady_clock::duration PixelPlane::SetKeptIdleTime(std::chrono::steady_clock::duration idle)
{
    KeptBlocks& blocks = Blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    return std::exchange(blocks.idle, idle);
}

size_t PixelPlane::KeptPixelBytes()
{
    KeptBlocks& blocks = Blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    return blocks.keptBytes;
}

size_t PixelPlane::SetKeptPixelLimit(size_t bytes)
{
    KeptBlocks& blocks = Blocks();
    size_t previous;
    {
        std::lock_guard<std::mutex> guard(blocks.lock);
        previous = std::exchange(blocks.limit, bytes);
    }
    TrimKept(blocks, bytes);
    return previous;
}

void PixelPlane::CopyPixels(unsigned char* dst, const unsigned char* src, size_t bytes)
{
    // The destination's whole huge pages, when it is a block.
    size_t huge = 0;
    bool blocks = false;
    if (bytes >= KeptFrom) {
        KeptBlocks& kept = Blocks();
        std::lock_guard<std::mutex> guard(kept.lock);
        auto d = kept.live.find(dst), s = kept.live.find((unsigned char*)src);
        if (d != kept.live.end() && bytes <= d->second.length) {
            huge = d->second.length / HugePage * HugePage;
            blocks = s != kept.live.end() && bytes <= s->second.length;
        }
    }
    int table = blocks ? open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC) : -1;
    if (table >= 0 && !PageTableHolds(table)) {
        close(table);
        table = -1;
    }
    // A plain copy writes every page.
    if (table < 0 && huge > 0)
        Advise(dst, std::min(huge, (bytes + HugePage - 1) / HugePage * HugePage), true);
    ForChunks(
        bytes,
        [&](size_t from, size_t to) {
            if (table < 0) {
                std::memcpy(dst + from, src + from, to - from);
                return;
            }
            for (size_t at = from; at < to; at += HugePage)
                CopyHeldPages(dst, src, at, std::min(to, at + HugePage), table, at + HugePage <= huge);
        },
        HugePage);
    if (table >= 0)
        close(table);
}

PixelPlane::HeldPages::HeldPages(const unsigned char* data, size_t bytes) : m_p_Data(data), m_i_Bytes(bytes)
{
    {
        KeptBlocks& kept = Blocks();
        std::lock_guard<std::mutex> guard(kept.lock);
        auto it = kept.live.find(const_cast<unsigned char*>(data));
        if (bytes == 0 || it == kept.live.end() || bytes > it->second.length)
            return;
    }
    m_i_Table = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (m_i_Table >= 0 && !PageTableHolds(m_i_Table)) {
        close(m_i_Table);
        m_i_Table = -1;
    }
}

PixelPlane::HeldPages::~HeldPages()
{
    if (m_i_Table >= 0)
        close(m_i_Table);
}

void PixelPlane::HeldPages::Look(size_t from, size_t to)
{
    to = std::min(to, m_i_Bytes);
    if (m_i_Table < 0 || from >= to)
        return;
    m_i_First = from / SmallPage();
    const size_t pages = (to - 1) / SmallPage() + 1 - m_i_First;
    m_Held.assign(pages, true);
    uint64_t entries[MaxUnitPages];
    for (size_t first = 0; first < pages; first += MaxUnitPages) {
        const size_t n = std::min(MaxUnitPages, pages - first);
        if (!ReadEntries(m_i_Table, m_p_Data + (m_i_First + first) * SmallPage(), n, entries)) {
            close(m_i_Table);
            m_i_Table = -1;
            return;
        }
        for (size_t i = 0; i < n; ++i)
            m_Held[first + i] = MayHoldData(entries[i]);
    }
}

bool PixelPlane::HeldPages::MayHold(size_t at)
{
    if (m_i_Table < 0 || at >= m_i_Bytes)
        return true;
    if (at / SmallPage() < m_i_First || at / SmallPage() - m_i_First >= m_Held.size())
        Look(at, at + 1);
    return m_i_Table < 0 || m_Held[at / SmallPage() - m_i_First];
}

bool PixelPlane::ReadPageTable(int table, const unsigned char* p, size_t pages, uint64_t* entries)
{
    const off_t at = (off_t)((uintptr_t)p / SmallPage() * sizeof(uint64_t));
    const ssize_t want = (ssize_t)(pages * sizeof(uint64_t));
    return pread(table, entries, (size_t)want, at) == want;
}

PixelPlane::PageTableReader PixelPlane::SetPageTableReader(PageTableReader reader)
{
    return g_PageTableReader.exchange(reader ? reader : &ReadPageTable);
}

size_t PixelPlane::PageSize()
{
    return SmallPage();
}

bool PixelPlane::IsZero(const unsigned char* data, size_t bytes)
{
    // The C library's memcmp is tuned to the machine's widest loads.
    static const unsigned char zeros[16384] = {};
    for (size_t i = 0; i < bytes; i += sizeof zeros)
        if (std::memcmp(data + i, zeros, std::min(sizeof zeros, bytes - i)) != 0)
            return false;
    return true;
}

void PixelPlane::ZeroPixels(unsigned char* dst, size_t bytes)
{
    ForChunks(bytes, [&](size_t from, size_t to) { std::memset(dst + from, 0, to - from); });
}

void PixelPlane::ZeroUntouched(unsigned char* dst, size_t bytes)
{
    const uintptr_t begin = (uintptr_t)dst, end = begin + bytes;
    const uintptr_t first = (begin + SmallPage() - 1) & ~(uintptr_t)(SmallPage() - 1);
    const uintptr_t last = end & ~(uintptr_t)(SmallPage() - 1);
    if (first >= last || madvise((void*)first, last - first, MADV_DONTNEED) != 0) {
        std::memset(dst, 0, bytes);
        return;
    }
    std::memset(dst, 0, first - begin);
    std::memset((void*)last, 0, end - last);
}

int PixelPlane::WorkerCount(size_t pixels)
{
    if (pixels < (1u << 18))
        return 1;
    unsigned hw = std::thread::hardware_concurrency();
    return (int)std::clamp(hw, 1u, 16u);
}
