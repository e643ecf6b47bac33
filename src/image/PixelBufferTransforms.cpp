// PixelBuffer's geometric and whole-image transforms. Each one gives exactly the
// result of its per-pixel definition, but walks raw rows: depth-1 rows go through
// byte rows, and the mapping of a result pixel to its source pixel is computed
// once per row and shared by the pixels and every mask.

#include "PixelBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "PixelPlane.h"
#include "PixelVector.h"

using PixelPlane::Ref;

struct PixelBufferAccess
{
    static Ref Of(const PixelBuffer* b)
    {
        return {b->m_uc_Data, b->m_i_Width, b->m_i_Height, b->m_i_Depth};
    }
    static void Adopt(PixelBuffer* b, PixelBuffer* PixelBuffer::*mask, PixelBuffer* replacement)
    {
        delete (b->*mask);
        b->*mask = replacement;
    }
};

namespace
{
size_t g_QuarterTurnScratchLimit = std::numeric_limits<size_t>::max();

template <int D> using Elem = std::conditional_t<D == 32, unsigned int, unsigned char>;

template <int D> inline unsigned ReadAt(const unsigned char* d, size_t k)
{
    if constexpr (D == 32)
        return reinterpret_cast<const unsigned int*>(d)[k];
    else if constexpr (D == 8)
        return d[k];
    else
        return (d[k >> 3] >> (k & 7)) & 1u;
}

// What SetRaw stores for a value; depth 1 is kept as one byte 0/1 per pixel here.
template <int D> inline Elem<D> StoreValue(unsigned v)
{
    if constexpr (D == 32)
        return v;
    else if constexpr (D == 8)
        return (unsigned char)v;
    else
        return v != 0;
}

inline unsigned StoreValue(int depth, unsigned v)
{
    return depth == 32 ? v : depth == 8 ? (v & 0xFF) : (v != 0);
}

// What one result row takes from the source: pixel base + idx[x] for x in
// [lo, hi), the background elsewhere; with gaps, also where idx[x] < 0.
// repeat: the row is the same as the row before.
struct RowMap
{
    bool repeat = false;
    long long base = 0;
    int lo = 0, hi = 0;
    bool gaps = true;
    bool identity = false; // idx[x] == x: the run is one stretch of a source row
    int stride = 0;        // above 0: idx[x] == idx[0] + stride x (scaling by whole steps)
};

template <int SD, int DD> void GatherSpan(const unsigned char* src, const int* idx, const RowMap& m, void* out)
{
    Elem<DD>* o = static_cast<Elem<DD>*>(out);
    if constexpr (SD == 32 && DD == 32) {
        const unsigned int* __restrict s = reinterpret_cast<const unsigned int*>(src) + m.base;
        unsigned int* __restrict w = o;
        const int* __restrict k = idx;
        for (int x = m.lo, hi = m.hi; x < hi; ++x)
            w[x] = s[k[x]];
    } else {
        for (int x = m.lo; x < m.hi; ++x)
            o[x] = StoreValue<DD>(ReadAt<SD>(src, (size_t)(m.base + idx[x])));
    }
}

TESSEL_WIDE void GatherWords(const unsigned char* src, const int* idx, const RowMap& m, void* out)
{
    GatherSpan<32, 32>(src, idx, m, out);
}

// The same for evenly spaced source pixels, which the vector units take whole.
TESSEL_WIDE void GatherEvenWords(const unsigned char* src, const int* idx, const RowMap& m, void* out)
{
    const unsigned int* __restrict s = reinterpret_cast<const unsigned int*>(src) + m.base + idx[0];
    unsigned int* __restrict o = static_cast<unsigned int*>(out);
    const int lo = m.lo, hi = m.hi;
    if (m.stride == 2) { // halving, the common case, with a constant step
        for (int x = lo; x < hi; ++x)
            o[x] = s[2 * x];
        return;
    }
    const size_t step = (size_t)m.stride;
    for (int x = lo; x < hi; ++x)
        o[x] = s[(size_t)x * step];
}

// One result row: see RowMap.
template <int SD, int DD> void GatherLoop(const unsigned char* src, const int* idx, const RowMap& m, int n, void* out,
                                          unsigned bg)
{
    Elem<DD>* o = static_cast<Elem<DD>*>(out);
    Elem<DD> b = StoreValue<DD>(bg);
    std::fill(o, o + m.lo, b);
    std::fill(o + m.hi, o + n, b);
    if (m.identity && !m.gaps && SD == DD && SD != 1) {
        std::memcpy(o + m.lo, src + (size_t)(m.base + m.lo) * (SD / 8), (size_t)(m.hi - m.lo) * (SD / 8));
    } else if (m.gaps) {
        for (int x = m.lo; x < m.hi; ++x) {
            int k = idx[x];
            o[x] = k < 0 ? b : StoreValue<DD>(ReadAt<SD>(src, (size_t)(m.base + k)));
        }
    } else if constexpr (SD == 32 && DD == 32) {
        if (m.stride > 0)
            GatherEvenWords(src, idx, m, out);
        else
            GatherWords(src, idx, m, out);
    } else {
        GatherSpan<SD, DD>(src, idx, m, out);
    }
}

template <int SD>
void GatherTo(const unsigned char* src, const int* idx, const RowMap& m, int n, void* out, int dd, unsigned bg)
{
    switch (dd) {
    case 32: GatherLoop<SD, 32>(src, idx, m, n, out, bg); break;
    case 8: GatherLoop<SD, 8>(src, idx, m, n, out, bg); break;
    default: GatherLoop<SD, 1>(src, idx, m, n, out, bg); break;
    }
}

// A source plane and the result plane it maps into. A companion whose size does
// not match its owner's is read pixel by pixel through its own bounds check.
struct PlanePair
{
    Ref src;
    const PixelBuffer* srcBuffer;
    int ownerWidth;
    int ownerHeight;
    Ref dst;
    unsigned bg;
    bool dstZero; // the result plane reads 0 everywhere before the walk

    // A blank bit plane (the empty masks of every loaded image) maps onto a
    // blank result with nothing to walk.
    bool Blank() const
    {
        return dstZero && bg == 0 && src.depth == 1 && src.data && src.width == ownerWidth &&
               src.height == ownerHeight && PixelPlane::IsZero(src.data, (src.Pixels() + 7) / 8);
    }

    // Both planes of depth 1 with the source its owner's size: result rows
    // are built as packed bytes.
    bool Packs() const
    {
        return src.depth == 1 && dst.depth == 1 && src.data && src.width == ownerWidth && src.height == ownerHeight;
    }

    void GatherBits(const int* idx, const RowMap& m, int n, unsigned char* out) const
    {
        const unsigned b = bg != 0;
        if (m.identity && !m.gaps) {
            // A stretch of one source row moves by words.
            unsigned char fill[8];
            std::memset(fill, b ? 0xFF : 0, sizeof fill);
            auto background = [&](int from, int to) {
                for (int x = from; x < to; x += 64)
                    PixelPlane::CopyBits(fill, 0, out, x, std::min(64, to - x));
            };
            background(0, m.lo);
            background(m.hi, n);
            PixelPlane::CopyBits(src.data, (size_t)(m.base + m.lo), out, m.lo, m.hi - m.lo);
            return;
        }
        const unsigned char* s = src.data;
        for (int x0 = 0; x0 < n; x0 += 8) {
            unsigned v = 0;
            for (int k = 0; k < 8 && x0 + k < n; ++k) {
                int x = x0 + k;
                unsigned bit = b;
                if (x >= m.lo && x < m.hi && (!m.gaps || idx[x] >= 0)) {
                    size_t i = (size_t)(m.base + idx[x]);
                    bit = (s[i >> 3] >> (i & 7)) & 1u;
                }
                v |= bit << k;
            }
            out[x0 >> 3] = (unsigned char)v;
        }
    }

    void GatherRow(const int* idx, const RowMap& m, int n, void* out) const
    {
        if (src.width == ownerWidth && src.height == ownerHeight && src.KnownDepth() && src.data) {
            switch (src.depth) {
            case 32: GatherTo<32>(src.data, idx, m, n, out, dst.depth, bg); return;
            case 8: GatherTo<8>(src.data, idx, m, n, out, dst.depth, bg); return;
            default: GatherTo<1>(src.data, idx, m, n, out, dst.depth, bg); return;
            }
        }
        for (int x = 0; x < n; ++x) {
            long long k = x < m.lo || x >= m.hi || (m.gaps && idx[x] < 0) ? -1 : m.base + idx[x];
            unsigned v = k < 0 ? bg : srcBuffer->Get((int)(k % ownerWidth), (int)(k / ownerWidth));
            v = StoreValue(dst.depth, v);
            if (dst.depth == 32)
                static_cast<unsigned int*>(out)[x] = v;
            else
                static_cast<unsigned char*>(out)[x] = (unsigned char)v;
        }
    }
};

// Builds result rows in place at depth 8 and 32, through a byte row at depth 1.
class RowWriter
{
public:
    explicit RowWriter(const Ref& dst) : m_Dst(dst), m_Bytes(dst.depth == 1 ? dst.width : 0) {}
    // A depth-1 row built as packed bytes, stored by words.
    unsigned char* Packed() { return m_Bytes.data(); }
    void DonePacked(int j)
    {
        PixelPlane::CopyBits(m_Bytes.data(), 0, m_Dst.data, (size_t)j * m_Dst.width, m_Dst.width);
    }
    void* Row(int j)
    {
        if (m_Dst.depth == 1)
            return m_Bytes.data();
        return m_Dst.data + (size_t)j * m_Dst.width * (m_Dst.depth / 8);
    }
    void Done(int j)
    {
        if (m_Dst.depth == 1)
            PixelPlane::PackBits(m_Dst.data, (size_t)j * m_Dst.width, m_Dst.width, m_Bytes.data());
    }

private:
    Ref m_Dst;
    std::vector<unsigned char> m_Bytes;
};

// Fills every row of the result planes from the RowMap that rowMap(j, first,
// idx) gives for result row j, with idx as it left it for the row before
// unless first. Only a row that is not first may be a repeat. False when a
// band failed (its scratch rows could not be had): the result is incomplete.
template <typename RowMapper> bool MapRows(std::vector<PlanePair> pairs, int width, int height, RowMapper rowMap)
{
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](const PlanePair& p) {
                                   return !p.dst.data || !p.dst.KnownDepth() || p.dst.width != width ||
                                          p.dst.height != height || !p.src.KnownDepth() || p.Blank();
                               }),
                pairs.end());
    if (pairs.empty() || width <= 0 || height <= 0)
        return true;
    return PixelPlane::ForBands(height, PixelPlane::WorkerCount((size_t)width * height), 8, [&](int begin, int end) {
        std::vector<int> idx(width);
        std::vector<RowWriter> writers;
        writers.reserve(pairs.size());
        for (auto& p : pairs)
            writers.emplace_back(p.dst);
        for (int j = begin; j < end; ++j) {
            RowMap m = rowMap(j, j == begin, idx.data());
            bool repeat = m.repeat && j != begin;
            for (size_t k = 0; k < pairs.size(); ++k) {
                if (pairs[k].Packs()) { // a repeat still holds row j - 1
                    if (!repeat)
                        pairs[k].GatherBits(idx.data(), m, width, writers[k].Packed());
                    writers[k].DonePacked(j);
                    continue;
                }
                if (!repeat)
                    pairs[k].GatherRow(idx.data(), m, width, writers[k].Row(j));
                else if (pairs[k].dst.depth != 1) // a byte row still holds row j - 1
                    std::memcpy(writers[k].Row(j), writers[k].Row(j - 1), (size_t)width * (pairs[k].dst.depth / 8));
                writers[k].Done(j);
            }
        }
    });
}

PlanePair Pair(const PixelBuffer* src, const PixelBuffer* owner, const PixelBuffer* dst, unsigned bg,
               bool dstZero = false)
{
    return {PixelBufferAccess::Of(src), src, owner->GetWidth(), owner->GetHeight(), PixelBufferAccess::Of(dst), bg,
            dstZero};
}

// Masks of a result are made zeroed.
PlanePair MaskPair(const PixelBuffer* src, const PixelBuffer* owner, const PixelBuffer* dst)
{
    return Pair(src, owner, dst, 0, true);
}

// Source positions of the error-term walk that scales a run of oldSize to newSize.
std::vector<int> ScaleSteps(int oldSize, int newSize)
{
    std::vector<int> steps(std::max(newSize, 0));
    if (oldSize == newSize) {
        for (int t = 0; t < newSize; ++t)
            steps[t] = t;
        return steps;
    }
    long long term = newSize < oldSize ? newSize / 2 : newSize;
    int src = 0;
    for (int t = 0; t < newSize; ++t) {
        steps[t] = src < oldSize ? src : -1;
        term -= oldSize;
        while (term < 1) {
            ++src;
            term += newSize;
        }
    }
    return steps;
}

// Source indices of result row j of a rotation (see Rotate(double)). The
// source points of a row lie on a line, so those inside the image form one
// run; the row map says where it is.
TESSEL_WIDE RowMap RotatedRow(int j, int nw, int off, double cr, double sr, int W, int H, int a, int bx, int by,
                              int* __restrict idx)
{
    const double sj = sr * j, cj = cr * j;
    // Plain loops without reductions, so that the compiler can use the vector units.
    thread_local std::vector<int> across;
    across.resize(nw);
    int* __restrict sy = across.data();
    for (int i = 0; i < nw; ++i) {
        double u = i - off;
        idx[i] = (int)(cr * u + sj);
        sy[i] = (int)(-sr * u + cj);
    }
    for (int i = 0; i < nw; ++i) {
        int x = idx[i], y = sy[i];
        bool inside = x >= 0 && x < W && y >= 0 && y < H;
        idx[i] = inside ? a + x * bx + y * by : -1;
    }
    auto inside = [](int k) { return k >= 0; };
    int lo = (int)(std::find_if(idx, idx + nw, inside) - idx);
    int hi = lo == nw ? lo : nw - (int)(std::find_if(std::reverse_iterator<int*>(idx + nw),
                                                        std::reverse_iterator<int*>(idx), inside) -
                                       std::reverse_iterator<int*>(idx + nw));
    RowMap m;
    m.lo = lo;
    m.hi = hi;
    // Rounding could in principle leave a hole inside the run; then every
    // index is checked.
    m.gaps = std::find(idx + m.lo, idx + m.hi, -1) != idx + m.hi;
    return m;
}

// Copies a w x h block of equal depth from (sx, sy) of src to (dx, dy) of dst,
// leaving out what lies outside either plane.
void BlitRect(const Ref& src, long long sx, long long sy, const Ref& dst, long long dx, long long dy, long long w,
              long long h)
{
    if (src.depth != dst.depth || !src.KnownDepth() || !src.data || !dst.data)
        return;
    auto clip = [](long long& s, long long& d, long long& n, long long sLimit, long long dLimit) {
        long long cut = std::max({0LL, -s, -d});
        s += cut, d += cut, n -= cut;
        n = std::min({n, sLimit - s, dLimit - d});
    };
    clip(sx, dx, w, src.width, dst.width);
    clip(sy, dy, h, src.height, dst.height);
    if (w <= 0 || h <= 0)
        return;
    for (long long y = 0; y < h; ++y) {
        size_t s = (size_t)(sy + y) * src.width + sx, d = (size_t)(dy + y) * dst.width + dx;
        if (src.depth == 1)
            PixelPlane::CopyBits(src.data, s, dst.data, d, (size_t)w);
        else
            std::memcpy(dst.data + d * (src.depth / 8), src.data + s * (src.depth / 8), (size_t)w * (src.depth / 8));
    }
}

// Quarter turn of a w x h plane into a h x w one, in tiles so that both sides
// stay in cache. The bands only move pixels, so they cannot fail; the result
// is passed on all the same, since the callers turn into a scratch plane and
// can drop it for nothing.
template <typename T> bool TurnInto(const T* src, T* dst, int w, int h, bool clockwise)
{
    const int tile = 64;
    return PixelPlane::ForBands(w, PixelPlane::WorkerCount((size_t)w * h), 1, [&](int begin, int end) {
        for (int x0 = begin; x0 < end; x0 += tile)
            for (int y0 = 0; y0 < h; y0 += tile) {
                int x1 = std::min(x0 + tile, end), y1 = std::min(y0 + tile, h);
                for (int x = x0; x < x1; ++x) {
                    const T* s = src + x;
                    if (clockwise) {
                        T* d = dst + (size_t)x * h + (h - 1);
                        for (int y = y0; y < y1; ++y)
                            d[-y] = s[(size_t)y * w];
                    } else {
                        T* d = dst + (size_t)(w - 1 - x) * h;
                        for (int y = y0; y < y1; ++y)
                            d[y] = s[(size_t)y * w];
                    }
                }
            }
    });
}

// The same turn within the storage itself: every pixel cycle is followed once,
// marked in a one-bit visited map, so no second pixel array is needed.
template <typename Read, typename Write> bool TurnByCycles(int w, int h, bool clockwise, Read read, Write write)
{
    size_t n = (size_t)w * h;
    std::vector<uint64_t> visited;
    try {
        visited.assign((n + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t start = 0; start < n; ++start) {
        if (visited[start >> 6] >> (start & 63) & 1)
            continue;
        unsigned held = read(start);
        size_t pos = start;
        do {
            visited[pos >> 6] |= 1ull << (pos & 63);
            size_t x = pos % w, y = pos / w;
            size_t dest = clockwise ? x * h + (h - 1 - y) : (w - 1 - x) * h + y;
            unsigned found = read(dest);
            write(dest, held);
            held = found;
            pos = dest;
        } while (pos != start);
    }
    return true;
}

bool BitAt(const unsigned char* bits, size_t i)
{
    return (bits[i >> 3] >> (i & 7)) & 1;
}

void PutBit(unsigned char* bits, size_t i, bool v)
{
    unsigned char m = (unsigned char)(1u << (i & 7));
    bits[i >> 3] = v ? (bits[i >> 3] | m) : (bits[i >> 3] & ~m);
}

// std::reverse, with the pairs of the first half split over workers. The
// bands only swap pixels and cannot throw, so the turn is never left half done.
template <typename T> void ReverseOnWorkers(T* p, size_t n)
{
    const size_t chunk = 4096, half = n / 2;
    PixelPlane::ForBands((int)((half + chunk - 1) / chunk), PixelPlane::WorkerCount(n), 1, [&](int begin, int end) {
        size_t from = (size_t)begin * chunk, to = std::min(half, (size_t)end * chunk);
        for (size_t i = from; i < to; ++i)
            std::swap(p[i], p[n - 1 - i]);
    });
}

// An empty mask stays the same under every turn and mirroring.
bool IsBlankBitPlane(const Ref& me)
{
    return me.depth == 1 && PixelPlane::IsZero(me.data, (me.Pixels() + 7) / 8);
}

void* ScratchAlloc(size_t bytes)
{
    return bytes <= g_QuarterTurnScratchLimit ? PixelPlane::AllocPixels(bytes, false) : nullptr;
}
} // namespace

size_t PixelBuffer::SetQuarterTurnScratchLimit(size_t bytes)
{
    return std::exchange(g_QuarterTurnScratchLimit, bytes);
}

// Quarter turns

int PixelBuffer::Rotate(int angle)
{
    if (angle != 90 && angle != 180 && angle != 270)
        return 0;
    // Each companion turns with its own companions, so nested masks keep their
    // owner's shape. When one part cannot turn (not even the visited map could
    // be had), the parts already turned are turned back: the buffer and its
    // masks keep one shape.
    PixelBuffer* const masks[3] = {m_p_UsedPixelMask, m_p_SelectionMask, m_p_SafetyMask};
    auto undo = [&](int turned) {
        for (int k = 0; k < turned; ++k)
            if (masks[k])
                masks[k]->Rotate(angle == 180 ? 180 : 360 - angle);
    };
    for (int k = 0; k < 3; ++k)
        if (masks[k] && !masks[k]->Rotate(angle)) {
            undo(k);
            return 0;
        }
    if (!TurnPixels(angle)) {
        undo(3);
        return 0;
    }
    if (angle != 180)
        std::swap(m_i_Width, m_i_Height);
    return 1;
}

bool PixelBuffer::TurnPixels(int angle)
{
    Ref me = PixelBufferAccess::Of(this);
    size_t n = me.Pixels();
    if (!me.data || n == 0 || !me.KnownDepth() || IsBlankBitPlane(me))
        return true;
    int w = me.width, h = me.height;
    if (angle == 180) {
        // Pixel i changes place with pixel n - 1 - i.
        if (m_i_Depth == 32)
            ReverseOnWorkers((unsigned int*)m_uc_Data, n);
        else if (m_i_Depth == 8)
            ReverseOnWorkers(m_uc_Data, n);
        else if (n % 8 == 0) {
            std::reverse(m_uc_Data, m_uc_Data + n / 8);
            for (size_t i = 0; i < n / 8; ++i)
                m_uc_Data[i] = PixelPlane::ReverseBits(m_uc_Data[i]);
        } else if (auto* bytes = (unsigned char*)ScratchAlloc(n)) {
            PixelPlane::UnpackBits(m_uc_Data, 0, n, bytes);
            std::reverse(bytes, bytes + n);
            PixelPlane::PackBits(m_uc_Data, 0, n, bytes);
            PixelPlane::FreePixels(bytes);
        } else {
            for (size_t i = 0, j = n - 1; i < j; ++i, --j) {
                bool a = BitAt(m_uc_Data, i), b = BitAt(m_uc_Data, j);
                PutBit(m_uc_Data, i, b);
                PutBit(m_uc_Data, j, a);
            }
        }
        return true;
    }
    bool clockwise = angle == 90;
    if (m_i_Depth == 32 || m_i_Depth == 8) {
        if (void* turned = ScratchAlloc((size_t)m_i_DataSize)) {
            bool done = m_i_Depth == 32
                            ? TurnInto((const unsigned int*)m_uc_Data, (unsigned int*)turned, w, h, clockwise)
                            : TurnInto((const unsigned char*)m_uc_Data, (unsigned char*)turned, w, h, clockwise);
            if (!done) {
                PixelPlane::FreePixels((unsigned char*)turned);
                return false;
            }
            PixelPlane::FreePixels(m_uc_Data);
            m_uc_Data = (unsigned char*)turned;
            return true;
        }
        if (m_i_Depth == 32) {
            auto* p = (unsigned int*)m_uc_Data;
            return TurnByCycles(w, h, clockwise, [p](size_t i) { return p[i]; },
                                [p](size_t i, unsigned v) { p[i] = v; });
        }
        unsigned char* p = m_uc_Data;
        return TurnByCycles(w, h, clockwise, [p](size_t i) { return (unsigned)p[i]; },
                            [p](size_t i, unsigned v) { p[i] = (unsigned char)v; });
    }
    if (w % 8 == 0 && h % 8 == 0) {
        if (auto* turned = (unsigned char*)ScratchAlloc((size_t)m_i_DataSize)) {
            if (!PixelPlane::TurnBitBlocks(m_uc_Data, turned, w, h, clockwise)) {
                PixelPlane::FreePixels(turned);
                return false;
            }
            PixelPlane::FreePixels(m_uc_Data);
            m_uc_Data = turned;
            return true;
        }
    } else if (auto* bytes = (unsigned char*)ScratchAlloc(2 * n)) {
        PixelPlane::UnpackBits(m_uc_Data, 0, n, bytes);
        bool done = TurnInto((const unsigned char*)bytes, bytes + n, w, h, clockwise);
        if (done)
            PixelPlane::PackBits(m_uc_Data, 0, n, bytes + n);
        PixelPlane::FreePixels(bytes);
        return done;
    }
    unsigned char* p = m_uc_Data;
    return TurnByCycles(w, h, clockwise, [p](size_t i) { return (unsigned)BitAt(p, i); },
                        [p](size_t i, unsigned v) { PutBit(p, i, v != 0); });
}

// Mirroring

void PixelBuffer::MirrorX()
{
    for (PixelBuffer* b : {this, m_p_SelectionMask, m_p_SafetyMask, m_p_UsedPixelMask})
        if (b)
            b->MirrorBuffer(true);
}

void PixelBuffer::MirrorY()
{
    for (PixelBuffer* b : {this, m_p_SelectionMask, m_p_SafetyMask, m_p_UsedPixelMask})
        if (b)
            b->MirrorBuffer(false);
}

void PixelBuffer::MirrorBuffer(bool leftRight)
{
    Ref me = PixelBufferAccess::Of(this);
    if (!me.data || me.Pixels() == 0 || !me.KnownDepth() || IsBlankBitPlane(me))
        return;
    int w = me.width, h = me.height, bpp = me.depth / 8;
    int workers = PixelPlane::WorkerCount(me.Pixels());
    // Mirroring works in place, so a band must not fail halfway: the bands
    // allocate nothing (a bit row of at most MaxSide pixels fits the stack)
    // and cannot throw.
    constexpr size_t RowBytes = ((size_t)MaxSide + 7) / 8;
    if (w > MaxSide)
        return;
    if (leftRight) {
        PixelPlane::ForBands(h, workers, 8, [&](int begin, int end) {
            unsigned char scratch[2 * RowBytes + 2];
            for (int y = begin; y < end; ++y) {
                if (me.depth == 32) {
                    auto* r = (unsigned int*)me.data + (size_t)y * w;
                    std::reverse(r, r + w);
                } else if (me.depth == 8) {
                    unsigned char* r = me.data + (size_t)y * w;
                    std::reverse(r, r + w);
                } else if (w % 8 == 0) {
                    unsigned char* r = me.data + (size_t)y * (w / 8);
                    std::reverse(r, r + w / 8);
                    for (int i = 0; i < w / 8; ++i)
                        r[i] = PixelPlane::ReverseBits(r[i]);
                } else {
                    PixelPlane::ReverseBitRow(me.data, (size_t)y * w, w, scratch);
                }
            }
        });
        return;
    }
    // Row pairs from the outside in. Bit rows that do not start on whole bytes
    // may share bytes with a neighbouring pair, so they are not split over
    // workers; they move by words through a scratch row.
    bool bitRows = me.depth == 1 && w % 8 != 0;
    PixelPlane::ForBands(h / 2, bitRows ? 1 : workers, 1, [&](int begin, int end) {
        unsigned char held[RowBytes];
        for (int y = begin; y < end; ++y) {
            size_t top = (size_t)y * w, bottom = (size_t)(h - 1 - y) * w;
            if (bitRows) {
                PixelPlane::CopyBits(me.data, top, held, 0, w);
                PixelPlane::CopyBits(me.data, bottom, me.data, top, w);
                PixelPlane::CopyBits(held, 0, me.data, bottom, w);
            } else if (me.depth == 1) {
                std::swap_ranges(me.data + top / 8, me.data + (top + w) / 8, me.data + bottom / 8);
            } else {
                std::swap_ranges(me.data + top * bpp, me.data + (top + w) * bpp, me.data + bottom * bpp);
            }
        }
    });
}

// Colour tables

void PixelBuffer::ConvertColors(unsigned char* redTable, unsigned char* greenTable, unsigned char* blueTable)
{
    if (!redTable || !greenTable || !blueTable || !m_uc_Data)
        return;
    const PixelBuffer* sel = m_b_SelectionMaskActive ? m_p_SelectionMask : nullptr;
    const PixelBuffer* safe = m_b_SafetyMaskActive ? m_p_SafetyMask : nullptr;
    auto convert = [&](unsigned p) {
        return (unsigned)redTable[(p >> 16) & 0xFF] << 16 | (unsigned)greenTable[(p >> 8) & 0xFF] << 8 |
               (unsigned)blueTable[p & 0xFF];
    };
    Ref me = PixelBufferAccess::Of(this);
    if (!me.KnownDepth() || (sel && !IsMaskFor(sel)) || (safe && !IsMaskFor(safe))) {
        for (int y = 0; y < m_i_Height; ++y)
            for (int x = 0; x < m_i_Width; ++x)
                if ((!sel || sel->Get(x, y) == 1) && !(safe && safe->Get(x, y) == 1))
                    SetRaw(x, y, convert(Get(x, y)));
        return;
    }
    // The masks have this buffer's size, so pixel i of the buffer is bit i of each mask.
    const unsigned char* selBits = sel ? sel->m_uc_Data : nullptr;
    const unsigned char* safeBits = safe ? safe->m_uc_Data : nullptr;
    unsigned small[256]; // what an 8- or 1-bit pixel value becomes
    if (me.depth != 32)
        for (unsigned v = 0; v < 256; ++v)
            small[v] = StoreValue(me.depth, convert(v));
    auto one = [&](size_t i) {
        if (me.depth == 32) {
            auto* p = (unsigned int*)me.data + i;
            *p = convert(*p);
        } else if (me.depth == 8) {
            me.data[i] = (unsigned char)small[me.data[i]];
        } else {
            PutBit(me.data, i, small[BitAt(me.data, i)] != 0);
        }
    };
    size_t n = me.Pixels();
    // Eight pixels a mask byte: bit k of group g stands for pixel 8 g + k.
    // In place, but the bands only look up tables: they cannot throw.
    PixelPlane::ForBands((int)((n + 7) / 8), PixelPlane::WorkerCount(n), 1, [&](int begin, int end) {
        for (size_t g = (size_t)begin; g < (size_t)end; ++g) {
            unsigned m = 0xFF;
            if (selBits)
                m &= selBits[g];
            if (safeBits)
                m &= ~(unsigned)safeBits[g];
            if (n - g * 8 < 8)
                m &= (1u << (n - g * 8)) - 1;
            if (m == 0xFF && me.depth == 32) {
                auto* p = (unsigned int*)me.data + g * 8;
                for (int k = 0; k < 8; ++k)
                    p[k] = convert(p[k]);
                continue;
            }
            for (; m; m &= m - 1)
                one(g * 8 + std::countr_zero(m));
        }
    });
}

void PixelBuffer::SetFull(int x, int y, PixelBuffer* source, int sourceX, int sourceY)
{
    if (!source)
        return;
    Set(x, y, source->Get(sourceX, sourceY));
    PixelBuffer* mine[3] = {m_p_SelectionMask, m_p_SafetyMask, m_p_UsedPixelMask};
    PixelBuffer* theirs[3] = {source->m_p_SelectionMask, source->m_p_SafetyMask, source->m_p_UsedPixelMask};
    for (int k = 0; k < 3; ++k)
        if (mine[k] && theirs[k])
            mine[k]->Set(x, y, theirs[k]->Get(sourceX, sourceY));
}

// New buffers

PixelBuffer* PixelBuffer::Rotate(double angle)
{
    if (!std::isfinite(angle))
        return nullptr;
    const double quarter = 1.5707963267948966;
    double k = std::floor(angle / quarter);
    double r = angle - k * quarter;
    int q = (int)std::fmod(k, 4.0);
    if (q < 0)
        q += 4;
    int w = m_i_Width, h = m_i_Height;
    int W = q % 2 ? h : w, H = q % 2 ? w : h;
    double s = std::sin(r), c = std::cos(r);
    int offset = (int)std::trunc(H * s);
    long long newWidth = (long long)std::trunc(W * c) + offset + 1;
    long long newHeight = (long long)std::trunc(H * c) + (long long)std::trunc(W * s) + 1;
    if (newWidth > MaxSide || newHeight > MaxSide)
        return nullptr;
    std::unique_ptr<PixelBuffer> result(new PixelBuffer((int)newWidth, (int)newHeight, m_i_Depth,
        m_p_SelectionMask != nullptr, m_p_SafetyMask != nullptr, m_p_UsedPixelMask != nullptr, false));
    if (!result->IsValid())
        return nullptr;
    if (!PixelBufferAccess::Of(this).KnownDepth()) {
        result->Clean(0xFFFFFF);
        return result.release();
    }
    std::vector<PlanePair> pairs = {Pair(this, this, result.get(), 0xFFFFFF)};
    if (m_p_SelectionMask)
        pairs.push_back(MaskPair(m_p_SelectionMask, this, result->m_p_SelectionMask));
    if (m_p_SafetyMask)
        pairs.push_back(MaskPair(m_p_SafetyMask, this, result->m_p_SafetyMask));
    if (m_p_UsedPixelMask)
        pairs.push_back(MaskPair(m_p_UsedPixelMask, this, result->m_p_UsedPixelMask));
    // Source index of turned-frame position (sx, sy) for each number of quarter turns.
    const int base[4] = {0, (W - 1) * w, (H - 1) * w + (W - 1), H - 1};
    const int stepX[4] = {1, -w, -1, w}, stepY[4] = {w, 1, -w, -1};
    const int a = base[q], bx = stepX[q], by = stepY[q], nw = (int)newWidth, off = offset;
    const double cr = c, sr = s;
    bool done = MapRows(pairs, nw, (int)newHeight, [=](int j, bool, int* idx) {
        return RotatedRow(j, nw, off, cr, sr, W, H, a, bx, by, idx);
    });
    if (!done) {
        return nullptr;
    }
    return result.release();
}

PixelBuffer* PixelBuffer::Scale(int width, int height)
{
    // A blank bit plane (a used-pixel mask scaled for its owner) gives a blank result.
    bool blank = m_i_Depth == 1 && m_uc_Data && PixelPlane::IsZero(m_uc_Data, (size_t)m_i_DataSize);
    std::unique_ptr<PixelBuffer> result(new PixelBuffer(width, height, m_i_Depth, m_p_SelectionMask != nullptr,
        m_p_SafetyMask != nullptr, false, blank));
    if (!result->IsValid())
        return nullptr;
    if (m_p_UsedPixelMask) {
        PixelBuffer* used = m_p_UsedPixelMask->Scale(width, height);
        if (!used) {
            return nullptr;
        }
        result->m_p_UsedPixelMask = used;
    }
    // Made zeroed: nothing to walk, and the plane need not be read again.
    if (blank && !m_p_SelectionMask && !m_p_SafetyMask)
        return result.release();
    int w = m_i_Width;
    std::vector<int> rows = ScaleSteps(m_i_Height, height), cols = ScaleSteps(w, width);
    std::vector<PlanePair> pairs = {Pair(this, this, result.get(), 0, blank)};
    if (m_p_SelectionMask)
        pairs.push_back(MaskPair(m_p_SelectionMask, this, result->m_p_SelectionMask));
    if (m_p_SafetyMask)
        pairs.push_back(MaskPair(m_p_SafetyMask, this, result->m_p_SafetyMask));
    // Every row takes the same columns: idx holds them, the row is the base.
    int lo = (int)(std::find(cols.begin(), cols.end(), -1) - cols.begin());
    int stride = lo > 1 ? cols[1] - cols[0] : 0;
    for (int x = 1; x < lo && stride > 0; ++x)
        if (cols[x] != cols[0] + x * stride)
            stride = 0;
    bool done = MapRows(pairs, width, height, [&](int j, bool first, int* idx) {
        RowMap m;
        int row = rows[j];
        m.repeat = !first && row == rows[j - 1];
        if (first)
            std::copy(cols.begin(), cols.end(), idx);
        m.base = (long long)row * w;
        m.hi = row < 0 ? 0 : lo;
        m.gaps = false;
        m.identity = width == w;
        m.stride = stride;
        return m;
    });
    if (!done) {
        return nullptr;
    }
    return result.release();
}

void PixelBuffer::ScaleLineInBuffer(int sourceRow, PixelBuffer* target, int targetRow, bool selection, bool safety,
                                    bool usedPixels)
{
    if (!target)
        return;
    std::vector<int> cols = ScaleSteps(m_i_Width, target->m_i_Width);
    auto copyRow = [&](const PixelBuffer* from, PixelBuffer* to) {
        if (!from || !to)
            return;
        for (int x = 0; x < (int)cols.size(); ++x)
            to->SetRaw(x, targetRow, cols[x] < 0 ? 0 : from->Get(cols[x], sourceRow));
    };
    copyRow(this, target);
    if (selection)
        copyRow(m_p_SelectionMask, target->m_p_SelectionMask);
    if (safety)
        copyRow(m_p_SafetyMask, target->m_p_SafetyMask);
    if (usedPixels)
        copyRow(m_p_UsedPixelMask, target->m_p_UsedPixelMask);
}

PixelBuffer* PixelBuffer::CreateNewImageFromRegion(RectRegion region)
{
    std::unique_ptr<PixelBuffer> result(
        new PixelBuffer(region.GetWidth(), region.GetHeight(), m_i_Depth, true, true, false));
    if (!result->IsValid())
        return nullptr;
    BlitRect(PixelBufferAccess::Of(this), region.GetStartX(), region.GetStartY(), PixelBufferAccess::Of(result.get()),
             0, 0, region.GetWidth(), region.GetHeight());
    return result.release();
}

PixelBuffer* PixelBuffer::CreateNewImageFromSelected(RectRegion* region, PixelBuffer* mask)
{
    if (!mask)
        mask = m_p_SelectionMask;
    if (!mask)
        return nullptr;
    RectRegion box = mask->GetUsedRegion(1);
    if (box.IsEmpty())
        return nullptr;
    std::unique_ptr<PixelBuffer> result(
        new PixelBuffer(box.GetWidth(), box.GetHeight(), m_i_Depth, true, true, false));
    if (!result->IsValid())
        return nullptr;
    int bx = box.GetStartX(), by = box.GetStartY();
    if (IsMaskFor(mask) && PixelBufferAccess::Of(this).KnownDepth()) {
        // Selected pixels keep their colour and safety bit, the rest turn white;
        // the selection mask of the cut-out is the mask's own bits.
        std::vector<PlanePair> pairs = {Pair(this, this, result.get(), 0xFFFFFF),
                                        Pair(mask, this, result->m_p_SelectionMask, 0)};
        if (m_p_SafetyMask)
            pairs.push_back(MaskPair(m_p_SafetyMask, this, result->m_p_SafetyMask));
        const unsigned char* bits = mask->m_uc_Data;
        int w = m_i_Width, bw = result->m_i_Width;
        bool done = MapRows(pairs, bw, result->m_i_Height, [=](int j, bool, int* idx) {
            size_t k = (size_t)(by + j) * w + bx;
            for (int x = 0; x < bw; ++x, ++k)
                idx[x] = BitAt(bits, k) ? (int)k : -1;
            RowMap m;
            m.hi = bw;
            return m;
        });
        if (!done) {
            return nullptr;
        }
        if (region)
            *region = box;
        return result.release();
    }
    PixelBuffer* sel = result->m_p_SelectionMask;
    PixelBuffer* safe = result->m_p_SafetyMask;
    for (int y = 0; y < result->m_i_Height; ++y)
        for (int x = 0; x < result->m_i_Width; ++x) {
            if (mask->Get(bx + x, by + y) == 1) {
                result->SetRaw(x, y, Get(bx + x, by + y));
                sel->SetRaw(x, y, 1);
                safe->SetRaw(x, y, m_p_SafetyMask ? m_p_SafetyMask->Get(bx + x, by + y) : 0);
            } else {
                result->SetRaw(x, y, 0xFFFFFF);
            }
        }
    if (region)
        *region = box;
    return result.release();
}

PixelBuffer* PixelBuffer::CreateBorderDistanceBuffer()
{
    PixelBuffer* sel = m_p_SelectionMask;
    if (!sel)
        return nullptr;
    std::unique_ptr<PixelBuffer> result(new PixelBuffer(m_i_Width, m_i_Height, 8, false, false, false));
    if (!result->IsValid())
        return nullptr;
    int w = m_i_Width, h = m_i_Height;
    unsigned char* d = result->m_uc_Data;
    if (IsMaskFor(sel))
        PixelPlane::UnpackBits(sel->m_uc_Data, 0, (size_t)w * h, d);
    else
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                d[(size_t)y * w + x] = sel->Get(x, y) == 1;
    for (int y = 1; y < h - 1; ++y) {
        unsigned char* row = d + (size_t)y * w;
        for (int x = 1; x < w - 1; ++x)
            if (row[x] > 0)
                row[x] = (unsigned char)std::min(std::min(row[x - w], row[x - 1]) + 1, 255);
    }
    for (int y = h - 2; y >= 1; --y) {
        unsigned char* row = d + (size_t)y * w;
        for (int x = w - 2; x >= 1; --x)
            if (row[x] > 0)
                row[x] = (unsigned char)std::min({std::min(row[x + w], row[x + 1]) + 1, (int)row[x], 255});
    }
    return result.release();
}

PixelBuffer* PixelBuffer::GetExtendedBuffer(int left, int right, int top, int bottom, unsigned int fill)
{
    return ExtendedCopy(left, right, top, bottom, fill, true);
}

// The image gains all three masks; a mask is extended with only the companions
// it already has (the inner layer of a 32-bit used-pixel mask), so that repeated
// extending does not pile up zeroed masks inside masks.
PixelBuffer* PixelBuffer::ExtendedCopy(int left, int right, int top, int bottom, unsigned int fill, bool allMasks)
{
    long long nw = (long long)left + m_i_Width + right, nh = (long long)top + m_i_Height + bottom;
    if (nw < 0 || nh < 0 || nw > MaxSide || nh > MaxSide)
        return nullptr;
    std::unique_ptr<PixelBuffer> result(new PixelBuffer((int)nw, (int)nh, m_i_Depth, allMasks, allMasks, allMasks));
    if (!result->IsValid())
        return nullptr;
    // The result is made zeroed: a zero fill and an empty mask leave it as it is.
    Ref me = PixelBufferAccess::Of(this);
    if (fill != 0)
        result->Clean(fill);
    if (!(fill == 0 && me.data && IsBlankBitPlane(me)))
        BlitRect(me, 0, 0, PixelBufferAccess::Of(result.get()), left, top, m_i_Width, m_i_Height);
    PixelBuffer* PixelBuffer::*kinds[3] = {&PixelBuffer::m_p_SelectionMask, &PixelBuffer::m_p_SafetyMask,
                                           &PixelBuffer::m_p_UsedPixelMask};
    for (auto kind : kinds) {
        if (!(this->*kind))
            continue;
        PixelBuffer* extended = (this->*kind)->ExtendedCopy(left, right, top, bottom, 0, false);
        if (!extended) {
            return nullptr;
        }
        PixelBufferAccess::Adopt(result.get(), kind, extended);
    }
    if (m_p_SelectionMask)
        result->m_b_SelectionMaskActive = m_b_SelectionMaskActive;
    if (m_p_SafetyMask)
        result->m_b_SafetyMaskActive = m_b_SafetyMaskActive;
    return result.release();
}

namespace
{
// Samples of a mask that leave alone the pages the system holds nothing
// for: they read as zero, and a thumbnail's few samples of each row of a
// freshly read picture's masks, which no reader writes, would otherwise
// make a page resident each.
class HeldSamples
{
public:
    explicit HeldSamples(const PixelBuffer* buffer)
        : m_Ref(buffer ? PixelBufferAccess::Of(buffer) : Ref{}),
          m_Pages(m_Ref.data, m_Ref.KnownDepth() && m_Ref.Pixels() > 0 ? ByteOf(m_Ref.Pixels() - 1) + 1 : 0)
    {
    }
    // Row y is sampled next.
    void Row(int y)
    {
        if (m_Ref.data && y >= 0 && y < m_Ref.height)
            m_Pages.Look(ByteOf((size_t)y * m_Ref.width), ByteOf(((size_t)y + 1) * m_Ref.width - 1) + 1);
    }
    // The pixel as PixelBuffer::Get gives it.
    unsigned int Get(const PixelBuffer* buffer, int x, int y)
    {
        if (x >= 0 && y >= 0 && x < m_Ref.width && y < m_Ref.height
            && !m_Pages.MayHold(ByteOf((size_t)y * m_Ref.width + x)))
            return 0;
        return buffer->Get(x, y);
    }

private:
    // The first byte of pixel i.
    size_t ByteOf(size_t i) const { return m_Ref.depth == 1 ? i / 8 : i * (size_t)(m_Ref.depth / 8); }

    Ref m_Ref;
    PixelPlane::HeldPages m_Pages;
};
} // namespace

PixelBuffer* PixelBuffer::CreateIconFromBuffer(int maxWidth, int maxHeight)
{
    // A 0 x 0 image or box has no scale factor to speak of.
    if (m_i_Width <= 0 || m_i_Height <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return nullptr;
    float f = std::max((float)m_i_Width / (float)maxWidth, (float)m_i_Height / (float)maxHeight);
    int iw = std::max(1, (int)((float)m_i_Width / f)), ih = std::max(1, (int)((float)m_i_Height / f));
    std::unique_ptr<PixelBuffer> result(new PixelBuffer(iw, ih, 32, m_p_SelectionMask != nullptr,
        m_p_SafetyMask != nullptr, m_p_UsedPixelMask != nullptr));
    if (!result->IsValid())
        return nullptr;
    bool known = PixelBufferAccess::Of(this).KnownDepth();
    if (!known)
        GetUnknownDepth();
    const PixelBuffer* from[3] = {m_p_SelectionMask, m_p_SafetyMask, m_p_UsedPixelMask};
    PixelBuffer* to[3] = {result->m_p_SelectionMask, result->m_p_SafetyMask, result->m_p_UsedPixelMask};
    // The picture itself is written whole by every reader: its pages are
    // all there, and looking them up would cost more than reading them.
    HeldSamples masks[3] = {HeldSamples(from[0]), HeldSamples(from[1]), HeldSamples(from[2])};
    float sy = 0.0f;
    for (int y = 0; y < ih; ++y, sy += f) {
        for (HeldSamples& mask : masks)
            mask.Row((int)sy);
        float sx = 0.0f;
        for (int x = 0; x < iw; ++x, sx += f) {
            int px = (int)sx, py = (int)sy;
            result->Set(x, y, known ? Get(px, py) : 0);
            for (int k = 0; k < 3; ++k)
                if (from[k] && to[k])
                    to[k]->Set(x, y, masks[k].Get(from[k], px, py));
        }
    }
    return result.release();
}

// Histograms

namespace
{
// Counts every pixel into bins[key(pixel)], rows split over workers. False
// when a band could not get its counters: the counts are then incomplete.
template <typename Key> bool CountPixels(const Ref& me, int bins, Key key, std::vector<uint32_t>& counts)
{
    counts.assign(bins, 0);
    std::mutex merge;
    return PixelPlane::ForBands(me.height, PixelPlane::WorkerCount(me.Pixels()), 1, [&](int begin, int end) {
        std::vector<uint32_t> mine(bins, 0);
        for (int y = begin; y < end; ++y) {
            size_t i = (size_t)y * me.width;
            for (int x = 0; x < me.width; ++x, ++i) {
                unsigned v = me.depth == 32 ? ((const unsigned int*)me.data)[i]
                             : me.depth == 8 ? me.data[i]
                                             : BitAt(me.data, i);
                key(v, mine);
            }
        }
        std::lock_guard<std::mutex> lock(merge);
        for (int b = 0; b < bins; ++b)
            counts[b] += mine[b];
    });
}

// Adds counts to a vector as that many increments would (the vectors may be one and the same).
void StoreCounts(PixelVector* vector, const std::vector<uint32_t>& counts, int first)
{
    for (int b = 0; b < 256; ++b)
        if (counts[first + b])
            vector->Set(b, vector->Get(b) + counts[first + b]);
}
} // namespace

void PixelBuffer::HistogramBW(PixelVector* bins)
{
    if (!bins)
        return;
    bins->Clean(0);
    Ref me = PixelBufferAccess::Of(this);
    if (!me.data || !me.KnownDepth())
        return;
    std::vector<uint32_t> counts;
    // Incomplete counts would show a wrong histogram: the bins stay empty then.
    if (!CountPixels(me, 256,
                     [](unsigned p, std::vector<uint32_t>& c) { ++c[(PixelRed(p) + PixelGreen(p) + PixelBlue(p)) / 3]; },
                     counts))
        return;
    StoreCounts(bins, counts, 0);
}

void PixelBuffer::HistogramRGB(PixelVector* red, PixelVector* green, PixelVector* blue)
{
    if (!red || !green || !blue)
        return;
    red->Clean(0);
    green->Clean(0);
    blue->Clean(0);
    Ref me = PixelBufferAccess::Of(this);
    if (!me.data || !me.KnownDepth())
        return;
    std::vector<uint32_t> counts;
    if (!CountPixels(me, 768,
                     [](unsigned p, std::vector<uint32_t>& c) {
                         ++c[PixelRed(p)];
                         ++c[256 + PixelGreen(p)];
                         ++c[512 + PixelBlue(p)];
                     },
                     counts))
        return;
    StoreCounts(red, counts, 0);
    StoreCounts(green, counts, 256);
    StoreCounts(blue, counts, 512);
}
