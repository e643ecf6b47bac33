#ifndef TESSEL_PIXELPLANE_H
#define TESSEL_PIXELPLANE_H

// Raw helpers for PixelBuffer's whole-buffer work. A depth-1 buffer's rows are
// runs of bits that may start inside a byte; these helpers move such runs in and
// out of one byte per pixel (0 or 1) so that the bit rows can be handled like
// 8-bit rows. Bits outside a run are never touched.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Marks a hot loop to be built twice, for the wide vector units most
// machines have and for the plain instruction set, chosen when the program
// starts; both give the same bits (nothing is fused or reordered). Not under
// the sanitizers: the choice runs before their runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) \
    && !defined(__SANITIZE_THREAD__)
#define TESSEL_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define TESSEL_WIDE
#endif

namespace PixelPlane
{
// The raw pixels of one buffer.
struct Ref
{
    unsigned char* data;
    int width;
    int height;
    int depth;
    size_t Pixels() const { return (size_t)width * (size_t)height; }
    bool KnownDepth() const { return depth == 1 || depth == 8 || depth == 32; }
};

// Unpacks n bits starting at bit index first into n bytes of 0 or 1.
void UnpackBits(const unsigned char* bits, size_t first, size_t n, unsigned char* out);
// Packs n bytes, each 0 or 1, into the bits starting at bit index first.
void PackBits(unsigned char* bits, size_t first, size_t n, const unsigned char* in);
// Copies n bits from bit index srcFirst of src to bit index dstFirst of dst.
void CopyBits(const unsigned char* src, size_t srcFirst, unsigned char* dst, size_t dstFirst, size_t n);
// Reverses the order of n bits from bit index first, by whole bytes;
// scratch holds 2 * ((n + 7) / 8) bytes.
void ReverseBitRow(unsigned char* bits, size_t first, size_t n, unsigned char* scratch);
// Bit b of byte v moved to bit 7 - b.
unsigned char ReverseBits(unsigned char v);
// Quarter turn of a w x h bit plane into a h x w one; both sides must be
// multiples of 8, so that every row starts on a byte. False when a band of
// the pool failed and dst is incomplete.
bool TurnBitBlocks(const unsigned char* src, unsigned char* dst, int w, int h, bool clockwise);
// Pixel storage of the given size (at least one byte), zeroed when asked;
// null when the memory is not to be had. Large blocks come from blocks this
// process freed before, so repeated work on one image pays no page faults;
// fresh ones come in huge pages where the system offers them. Storage asked
// for without zeroing is faulted in at once, over all workers, since its
// caller writes all of it anyway; unless faultIn is false, for storage filled
// as data arrives (a file being read), whose pages should come in only as
// they are written: in small pages, but where WillWrite is told of them
// ahead. A kept block asked for zeroed without faulting in has its whole
// pages given back, so that it too costs only the pages written.
// Give it back with FreePixels only.
unsigned char* AllocPixels(size_t bytes, bool zero, bool faultIn = true);
// For tests and fuzz harnesses (the program never sets it): storage handed
// out uncleared that may hold earlier data (a kept block, a small one from
// the heap) is filled with this byte; -1, as at the start, leaves it as it
// is. A fresh mapping reads as zero and is left alone. A picture read twice
// with two fills differs where its reader left bytes unwritten. Gives the
// fill it replaces.
int SetUnwrittenFill(int byte);
// Tells storage of AllocPixels (data, as AllocPixels gave it) that bytes
// [from, to) of it are about to be written, by a reader that fills it row
// by row from its start or from its end. While each write so told goes on
// from where those before it reached, without a gap, the huge pages it
// reaches are advised for huge pages before their first byte is written: a
// picture read in order costs a fault per 2 MiB rather than per 4 KiB, and
// one whose file stops early at most the part of a huge page its rows did
// not reach. A write told anywhere else (rows scattered, tile by tile) ends
// that for the block: the rest keeps small pages, which a read leaves
// untouched. Does nothing for other storage.
void WillWrite(const unsigned char* data, size_t from, size_t to);
// Returns storage of AllocPixels (null does nothing); a large block is kept
// for reuse.
void FreePixels(unsigned char* data);
// Hands the kept blocks back to the system.
void ReleaseKeptPixels();
// Hands back the kept blocks that waited for reuse the idle time (two
// seconds) by now, and with any the heap's free pages; gives the bytes of
// blocks handed back. The program calls it while it idles, so that a large
// picture closed leaves nothing resident for the rest of the run, while
// repeated work on one picture still reuses its blocks.
size_t ReleaseIdlePixels(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// Sets that idle time; gives the one it replaces.
std::chrono::steady_clock::duration SetKeptIdleTime(std::chrono::steady_clock::duration idle);
// Bytes in kept blocks, and the most they may hold (0: keep none); setting
// the limit gives the one it replaces.
size_t KeptPixelBytes();
size_t SetKeptPixelLimit(size_t bytes);
// memcpy of large blocks split over workers (fresh pages fault in in parallel).
// Between two blocks of AllocPixels, a page of the source that holds nothing
// (never written, given back by ZeroUntouched, or all zero) is not read if
// the system holds no page for it, and is left unwritten in the destination,
// which the system then reads as zero: a huge picture around a small image
// costs a copy no more than the image.
// The system's page table is trusted for a copy only once it shows a page
// absent just after giving it back and present just after writing it;
// otherwise the copy is a plain one. A huge page's worth of the destination
// that the copy writes whole (every page of the source there holds data, or
// the copy is a plain one) is advised for a huge page first.
void CopyPixels(unsigned char* dst, const unsigned char* src, size_t bytes);
// Which bytes of storage of AllocPixels may hold data, from the system's
// page table: a page it holds nothing for was never written, or was given
// back, and reads as zero without being read, which where pages only read
// are backed would make it resident. The entries are read a span at a time
// (a row a reader samples), as a scan of a whole picture's table costs
// about as much as the faults it saves. Where data is no block or the table
// cannot be trusted (as for CopyPixels), every byte may hold data.
class HeldPages
{
public:
    HeldPages(const unsigned char* data, size_t bytes);
    ~HeldPages();
    HeldPages(const HeldPages&) = delete;
    HeldPages& operator=(const HeldPages&) = delete;
    // Reads the entries of the pages over bytes [from, to), to be asked next.
    void Look(size_t from, size_t to);
    // False only where byte at reads as zero, untouched.
    bool MayHold(size_t at);

private:
    const unsigned char* m_p_Data;
    size_t m_i_Bytes;
    int m_i_Table = -1; // -1: every byte may hold data
    size_t m_i_First = 0; // the first page looked at
    std::vector<bool> m_Held;
};
// The page table entries of the pages from p on (p starts a page) from
// table, an open /proc/self/pagemap; false when they cannot be read.
bool ReadPageTable(int table, const unsigned char* p, size_t pages, uint64_t* entries);
// Where CopyPixels reads the page table: ReadPageTable, unless a test hands
// it a table that lies (null sets ReadPageTable back). Gives the one it replaces.
using PageTableReader = bool (*)(int table, const unsigned char* p, size_t pages, uint64_t* entries);
PageTableReader SetPageTableReader(PageTableReader reader);
// The system's page size, which the page table is indexed by.
size_t PageSize();
// True when all bytes are 0.
bool IsZero(const unsigned char* data, size_t bytes);
// memset to zero, split the same way as CopyPixels.
void ZeroPixels(unsigned char* dst, size_t bytes);
// Zeroes bytes of storage of AllocPixels without making them resident: the
// whole pages inside are given back to the system, which reads them as zero
// again; only the parts of pages at the ends are written.
void ZeroUntouched(unsigned char* dst, size_t bytes);
// Number of worker threads worth using for a job of the given number of pixels.
int WorkerCount(size_t pixels);
// Runs body(begin, end) over [0, count) split into contiguous bands, up to a
// few per worker, on the program's worker pool, joined before it returns. Inner band
// limits are multiples of align, so that bands of depth-1 rows never share a
// byte when align is 8. False when a band threw: the pool reported it and the
// bands not yet started were skipped.
template <typename Body> bool ForBands(int count, int workers, int align, Body body);
} // namespace PixelPlane

#include "WorkerPool.h"

template <typename Body> bool PixelPlane::ForBands(int count, int workers, int align, Body body)
{
    if (workers <= 1 || count < 2 * workers * align)
        workers = 1;
    // A few bands a worker, taken by whichever thread is free: a thread the
    // system runs late on a busy machine then holds up only a small band.
    const int perWorker = 4;
    const int bands = workers == 1 ? 1 : workers * std::clamp(count / (2 * workers * align), 1, perWorker);
    auto limit = [&](long long b) {
        if (b >= bands)
            return count;
        return (int)((long long)count * b / bands / align * align);
    };
    return WorkerPool::Instance().Run(bands, workers, [&](long long b, int) { body(limit(b), limit(b + 1)); });
}

#endif
