/*
 * Builds, copies and frees PixelBuffer objects and their companion masks, and carries out the
 * whole-buffer queries and operations. Every constructor sizes its storage through AllocBuffer,
 * which refuses unknown depths and oversized requests, and makes its masks with MakeCompanion. A
 * mask that cannot be made clears the owner's m_b_Valid, so callers check IsValid after
 * construction. The buffer owns its masks: deleting it frees them through FreeAll, and the deep
 * copy and CopyFrom recurse into them. The used-pixel accessors reach their flag bits through
 * TouchedFlagLayer, whatever the used-pixel mask's depth.
 */
#include "PixelBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "PixelPlane.h"

namespace
{
void Complain(const char* text)
{
    std::fputs(text, stderr);
}

// Bits of the last data byte of a depth-1 buffer that belong to pixels.
unsigned char LastByteMask(size_t pixels)
{
    // Worked example: 13 pixels leave 5 bits in the last byte, giving 0x1F; 16 pixels leave none,
    // and 0xFF means the last byte is all pixels.
    unsigned rest = pixels & 7;
    return rest ? (unsigned char)((1u << rest) - 1) : 0xFF;
}

// Index of the first and last element of row[0..n) equal to value, or -1.
template <typename T> void FindInRow(const T* row, int n, T value, int& first, int& last)
{
    // The backward scan stops at first at the latest, and row[first] equals value, so last is
    // always set once first is; e.g. {0,5,2,5,9} with value 5 gives first 1 and last 3.
    first = last = -1;
    const T* f = std::find(row, row + n, value);
    if (f == row + n)
        return;
    first = (int)(f - row);
    for (int x = n - 1; x >= first; --x)
        if (row[x] == value) {
            last = x;
            return;
        }
}
} // namespace

// Construction

PixelBuffer::PixelBuffer(int width, int height, int depth, bool selectionMask, bool safetyMask, bool usedPixelMask)
    : PixelBuffer(width, height, depth, selectionMask, safetyMask, usedPixelMask, true)
{
}

PixelBuffer::PixelBuffer(int width, int height, int depth, bool selectionMask, bool safetyMask, bool usedPixelMask,
                         bool clear)
    : m_b_SelectionMaskActive(false), m_p_SelectionMask(nullptr), m_b_SafetyMaskActive(false), m_p_SafetyMask(nullptr),
      m_b_Valid(false), m_uc_Data(nullptr), m_i_DataSize(0), m_i_Depth(depth), m_i_Width(0), m_i_Height(0),
      m_p_UsedPixelMask(nullptr)
{
    // Only depths 1, 8 and 32 may skip clearing; any other depth is always given cleared storage.
    AllocBuffer(width, height, depth, clear || (depth != 1 && depth != 8 && depth != 32));
    // Masks are made after the pixels, so they take the size AllocBuffer settled on (0 x 0 after a
    // failure), and they are always made cleared.
    if (selectionMask)
        m_p_SelectionMask = MakeCompanion(1, false);
    if (safetyMask)
        m_p_SafetyMask = MakeCompanion(1, false);
    if (usedPixelMask)
        m_p_UsedPixelMask = MakeCompanion(1, false);
}

PixelBuffer* PixelBuffer::CreateUncleared(int width, int height, int depth, bool selectionMask, bool safetyMask,
                                          bool usedPixelMask)
{
    // A buffer that failed is deleted together with any masks it did make, and the caller gets
    // null.
    std::unique_ptr<PixelBuffer> image(
        new PixelBuffer(width, height, depth, selectionMask, safetyMask, usedPixelMask, false));
    return image->IsValid() ? image.release() : nullptr;
}

PixelBuffer::PixelBuffer(PixelBuffer* model, int depth, bool selectionMask, bool safetyMask, bool usedPixelMask)
    : PixelBuffer(model ? model->m_i_Width : 0, model ? model->m_i_Height : 0, depth, selectionMask, safetyMask,
                  usedPixelMask)
{
}

PixelBuffer::PixelBuffer(PixelBuffer* other)
    : m_b_SelectionMaskActive(false), m_p_SelectionMask(nullptr), m_b_SafetyMaskActive(false), m_p_SafetyMask(nullptr),
      m_b_Valid(false), m_uc_Data(nullptr), m_i_DataSize(0), m_i_Depth(0), m_i_Width(0), m_i_Height(0),
      m_p_UsedPixelMask(nullptr)
{
    if (!other)
        return; // nothing to copy: an invalid, empty buffer
    m_i_Depth = other->m_i_Depth;
    // A source without pixel data leaves the copy 0 x 0 with only its depth copied.
    if (other->m_uc_Data) {
        m_i_Width = other->m_i_Width;
        m_i_Height = other->m_i_Height;
        // Not faulted in ahead: the copy leaves what the source never
        // held (an empty mask, a black screen around a small image)
        // unwritten, so that it costs what the picture holds.
        size_t size = (size_t)other->m_i_DataSize;
        m_uc_Data = PixelPlane::AllocPixels(size, false, false);
        if (m_uc_Data) {
            PixelPlane::CopyPixels(m_uc_Data, other->m_uc_Data, size);
            m_i_DataSize = other->m_i_DataSize;
            m_b_Valid = other->m_b_Valid;
        } else {
            // A failed allocation leaves the copy 0 x 0 and invalid, but its masks are still
            // copied.
            m_i_Width = m_i_Height = 0;
        }
    }
    // Each mask is deep-copied through this same constructor, so nested masks are copied too.
    auto copyMask = [this](PixelBuffer* mask) -> PixelBuffer* {
        if (!mask)
            return nullptr;
        auto copy = std::make_unique<PixelBuffer>(mask);
        // Only a copy failure drops the mask and marks the whole copy invalid; a mask that was
        // already invalid in the source is copied as it is.
        if (!copy->m_b_Valid && mask->m_b_Valid) {
            m_b_Valid = false;
            return nullptr;
        }
        return copy.release();
    };
    m_p_SelectionMask = copyMask(other->m_p_SelectionMask);
    m_p_SafetyMask = copyMask(other->m_p_SafetyMask);
    m_p_UsedPixelMask = copyMask(other->m_p_UsedPixelMask);
    m_b_SelectionMaskActive = other->m_b_SelectionMaskActive;
    m_b_SafetyMaskActive = other->m_b_SafetyMaskActive;
}

PixelBuffer::~PixelBuffer()
{
    FreeAll();
}

void PixelBuffer::FreeAll()
{
    // Deleting a mask runs its own destructor, which frees that mask's masks in turn.
    delete m_p_SelectionMask;
    delete m_p_SafetyMask;
    delete m_p_UsedPixelMask;
    m_p_SelectionMask = m_p_SafetyMask = m_p_UsedPixelMask = nullptr;
    PixelPlane::FreePixels(m_uc_Data);
    m_uc_Data = nullptr;
}

void PixelBuffer::AllocBuffer(int width, int height, int depth, bool clear)
{
    // Computed in 64 bits so that sides up to MaxSide cannot overflow: 65535 x 65535 is about
    // 4.3e9.
    long long pixels = (long long)width * (long long)height;
    long long size;
    m_i_Depth = depth;
    // An unknown depth is kept in m_i_Depth, so Get and SetRaw route to the complaint functions;
    // the storage shrinks to a single byte for one pixel.
    if (depth != 1 && depth != 8 && depth != 32) {
        Complain("BITDEPTH NOT IMPLEMENTED IN PIXELBUFFER");
        width = height = 1;
        size = 1;
    } else {
        // Worked example: 10 x 3 pixels take 120 bytes at depth 32, 30 at depth 8 and (30 + 7) / 8
        // = 4 at depth 1.
        size = depth == 32 ? pixels * 4 : depth == 8 ? pixels : (pixels + 7) / 8;
    }
    m_b_Valid = true;
    m_uc_Data = nullptr;
    // MaxPixels is 2^28, so even at depth 32 the size is at most 2^30 bytes and fits the int
    // m_i_DataSize.
    if (width >= 0 && height >= 0 && width <= MaxSide && height <= MaxSide && pixels <= MaxPixels) {
        // Only readers ask for uncleared storage: they fill it row by row as
        // the file gives rows, so a file that ends early costs no more.
        m_uc_Data = PixelPlane::AllocPixels((size_t)size, clear, clear);
    } else {
        Complain("PIXELBUFFER SIZE REFUSED");
    }
    // Any refusal or allocation failure leaves the buffer 0 x 0 and invalid rather than
    // half-sized.
    if (!m_uc_Data) {
        m_i_Width = m_i_Height = m_i_DataSize = 0;
        m_b_Valid = false;
        return;
    }
    m_i_Width = width;
    m_i_Height = height;
    m_i_DataSize = (int)size;
}

PixelBuffer* PixelBuffer::MakeCompanion(int depth, bool withOwnMask)
{
    // The companion has the owner's current size; withOwnMask gives it a depth-1 used-pixel mask
    // of its own, which TouchedFlagLayer uses for a 32-bit mask.
    auto mask = std::make_unique<PixelBuffer>(m_i_Width, m_i_Height, depth, false, false, withOwnMask);
    // A companion that cannot be made marks the owner invalid, and the owner gets no mask.
    if (!mask->m_b_Valid) {
        m_b_Valid = false;
        return nullptr;
    }
    return mask.release();
}

unsigned int PixelBuffer::GetUnknownDepth() const
{
    Complain("BITDEPTH NOT IMPLEMENTED IN PIXELBUFFER:Get");
    return 0;
}

void PixelBuffer::SetRawUnknownDepth() const
{
    Complain("BITDEPTH NOT IMPLEMENTED IN PIXELBUFFER:SetRaw");
}

// Queries

bool PixelBuffer::HasEqualSize(PixelBuffer* other) const
{
    return other && other->m_i_Width == m_i_Width && other->m_i_Height == m_i_Height;
}

bool PixelBuffer::IsMaskFor(const PixelBuffer* mask) const
{
    // The fast paths elsewhere treat bit i of such a mask as pixel i of this buffer, which holds
    // only when depth and size match.
    return mask && mask->m_uc_Data && mask->m_i_Depth == 1 && mask->m_i_Width == m_i_Width &&
           mask->m_i_Height == m_i_Height;
}

bool PixelBuffer::IsSelectionMaskUsed() const
{
    const PixelBuffer* m = m_p_SelectionMask;
    if (!m || !m->m_uc_Data)
        return false;
    // A mask of any other depth is checked pixel by pixel for the value 1.
    if (m->m_i_Depth != 1) {
        for (int y = 0; y < m->m_i_Height; ++y)
            for (int x = 0; x < m->m_i_Width; ++x)
                if (m->Get(x, y) == 1)
                    return true;
        return false;
    }
    size_t pixels = (size_t)m->m_i_Width * m->m_i_Height;
    size_t full = pixels / 8;
    for (size_t i = 0; i < full; ++i)
        if (m->m_uc_Data[i])
            return true;
    // Only the bits of the last byte that are pixels count: with 13 pixels byte 0 is tested whole
    // and byte 1 under 0x1F.
    return (pixels & 7) && (m->m_uc_Data[full] & LastByteMask(pixels));
}

unsigned char* PixelBuffer::GetPixelAddress(int x, int y)
{
    if (m_i_Depth != 8 && m_i_Depth != 32) {
        Complain("BITDEPTH NOT IMPLEMENTED IN PixelBuffer::GetPixelAddress");
        return nullptr;
    }
    // Out of range gives null; otherwise the offset is (y * width + x) times 1 or 4 bytes.
    if (x < 0 || y < 0 || x >= m_i_Width || y >= m_i_Height)
        return nullptr;
    size_t i = (size_t)y * (size_t)m_i_Width + (size_t)x;
    return m_uc_Data + i * (size_t)(m_i_Depth / 8);
}

// Whole-buffer operations

void PixelBuffer::Clean(unsigned int value)
{
    if (!m_uc_Data)
        return;
    size_t pixels = (size_t)m_i_Width * m_i_Height;
    // Zero clears every byte, the padding bits of a depth-1 buffer included.
    if (value == 0) {
        std::memset(m_uc_Data, 0, m_i_DataSize);
        return;
    }
    switch (m_i_Depth) {
    case 32: std::fill((unsigned int*)m_uc_Data, (unsigned int*)m_uc_Data + pixels, value); break;
    // At depth 8 only the low byte of value is stored, as SetRaw does.
    case 8: std::memset(m_uc_Data, (unsigned char)value, pixels); break;
    case 1:
        // At depth 1 any nonzero value sets every pixel, and the padding bits of a partial last
        // byte are left alone.
        std::memset(m_uc_Data, 0xFF, pixels / 8);
        if (pixels & 7)
            m_uc_Data[pixels / 8] |= LastByteMask(pixels);
        break;
    default:
        for (int y = 0; y < m_i_Height; ++y)
            for (int x = 0; x < m_i_Width; ++x)
                SetRaw(x, y, value);
    }
}

void PixelBuffer::InvertBuffer()
{
    // Every byte is inverted, the padding bits of a depth-1 buffer included; CompareBuffer ignores
    // those bits.
    for (int i = 0; i < m_i_DataSize; ++i)
        m_uc_Data[i] = (unsigned char)~m_uc_Data[i];
}

void PixelBuffer::CopyFrom(PixelBuffer* source, bool selection, bool safety, bool usedPixels)
{
    if (!source)
        return;
    // Pixels are copied only when size and depth match, but the masks below are still copied on
    // their own terms.
    if (source->m_i_Width == m_i_Width && source->m_i_Height == m_i_Height && source->m_i_Depth == m_i_Depth &&
        m_uc_Data && source->m_uc_Data)
        PixelPlane::CopyPixels(m_uc_Data, source->m_uc_Data, (size_t)std::min(m_i_DataSize, source->m_i_DataSize));
    if (selection && m_p_SelectionMask)
        m_p_SelectionMask->CopyFrom(source->m_p_SelectionMask, false, false, false);
    if (safety && m_p_SafetyMask)
        m_p_SafetyMask->CopyFrom(source->m_p_SafetyMask, false, false, false);
    // The used-pixel mask is copied together with its own companions (its touched-flag layer);
    // when this buffer has none, it gets a deep copy of the source's.
    if (usedPixels) {
        if (m_p_UsedPixelMask)
            m_p_UsedPixelMask->CopyFrom(source->m_p_UsedPixelMask, true, true, true);
        else if (source->m_p_UsedPixelMask)
            m_p_UsedPixelMask = new PixelBuffer(source->m_p_UsedPixelMask);
    }
}

void PixelBuffer::ResizeInternalTo(int width, int height)
{
    if (width == m_i_Width && height == m_i_Height)
        return;
    // The pixels are not kept: the buffer is reallocated cleared at the new size, and each mask is
    // resized, and so cleared, the same way.
    PixelPlane::FreePixels(m_uc_Data);
    m_uc_Data = nullptr;
    AllocBuffer(width, height, m_i_Depth, true);
    for (PixelBuffer* mask : {m_p_SelectionMask, m_p_SafetyMask, m_p_UsedPixelMask})
        if (mask)
            mask->ResizeInternalTo(width, height);
}

bool PixelBuffer::CompareBuffer(PixelBuffer* other, bool withMasks)
{
    if (!other || other->m_i_Width != m_i_Width || other->m_i_Height != m_i_Height || other->m_i_Depth != m_i_Depth)
        return false;
    // A buffer without data equals another only if that one also has none.
    if ((m_uc_Data == nullptr) != (other->m_uc_Data == nullptr) || other->m_i_DataSize != m_i_DataSize)
        return false;
    if (m_uc_Data) {
        // The bits after the last pixel of a depth-1 buffer belong to no pixel.
        size_t pixels = (size_t)m_i_Width * m_i_Height;
        size_t n = m_i_DataSize;
        // The last byte is compared under LastByteMask, so padding bits that InvertBuffer or Clean
        // left behind do not count.
        if (m_i_Depth == 1 && n > 0 && (pixels & 7)) {
            --n;
            if ((m_uc_Data[n] ^ other->m_uc_Data[n]) & LastByteMask(pixels))
                return false;
        }
        if (std::memcmp(m_uc_Data, other->m_uc_Data, n) != 0)
            return false;
    }
    if (!withMasks)
        return true;
    PixelBuffer* mine[3] = {m_p_SelectionMask, m_p_SafetyMask, m_p_UsedPixelMask};
    PixelBuffer* theirs[3] = {other->m_p_SelectionMask, other->m_p_SafetyMask, other->m_p_UsedPixelMask};
    // Only the masks this buffer has are compared, so a mask present only in other makes no
    // difference, while a mask missing in other makes them differ.
    for (int k = 0; k < 3; ++k)
        if (mine[k] && !mine[k]->CompareBuffer(theirs[k], true))
            return false;
    return true;
}

void PixelBuffer::AddSelectionMask()
{
    if (!m_p_SelectionMask)
        m_p_SelectionMask = MakeCompanion(1, false);
}

void PixelBuffer::CreateUsedPixelMask(int depth, bool withOwnMask)
{
    // An existing mask of the requested depth is kept with its contents; otherwise a zeroed one
    // replaces it.
    if (m_p_UsedPixelMask && m_p_UsedPixelMask->m_i_Depth == depth)
        return;
    delete m_p_UsedPixelMask;
    m_p_UsedPixelMask = nullptr;
    m_p_UsedPixelMask = MakeCompanion(depth, withOwnMask);
}

PixelBuffer* PixelBuffer::TouchedFlagLayer() const
{
    PixelBuffer* used = m_p_UsedPixelMask;
    // A depth-1 used-pixel mask holds the flags itself; a 32-bit one holds them in its own
    // used-pixel mask when it has one, and in itself otherwise.
    if (!used || used->m_i_Depth == 1)
        return used;
    return used->m_p_UsedPixelMask ? used->m_p_UsedPixelMask : used;
}

void PixelBuffer::UsedPixelMaskSet(int x, int y, unsigned int value)
{
    if (PixelBuffer* layer = TouchedFlagLayer())
        layer->Set(x, y, value);
}

unsigned int PixelBuffer::UsedPixelMaskGet(int x, int y) const
{
    PixelBuffer* layer = TouchedFlagLayer();
    return layer ? layer->Get(x, y) : 0;
}

void PixelBuffer::UsedPixelMaskClean()
{
    if (PixelBuffer* layer = TouchedFlagLayer())
        layer->Clean(0);
}

RectRegion PixelBuffer::GetUsedRegion(unsigned int value) const
{
    // The minimum starts beyond every pixel, so the first hit lowers it; rows are scanned in
    // rising order, so maxY is simply the latest hit row.
    int minX = m_i_Width + 1, minY = m_i_Height + 1, maxX = -1, maxY = -1;
    auto take = [&](int y, int first, int last) {
        if (first < 0)
            return;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = y;
    };
    int w = m_i_Width;
    if (m_uc_Data && m_i_Depth == 32) {
        for (int y = 0; y < m_i_Height; ++y) {
            int first, last;
            FindInRow((const unsigned int*)m_uc_Data + (size_t)y * w, w, value, first, last);
            take(y, first, last);
        }
    } else if (m_uc_Data && (m_i_Depth == 8 || m_i_Depth == 1)) {
        // A value wider than the depth can match no pixel, and the region stays empty.
        if (value <= (m_i_Depth == 8 ? 255u : 1u)) {
            // Depth-1 rows are unpacked to one byte a pixel, since a row may begin inside a byte.
            std::vector<unsigned char> row(m_i_Depth == 1 ? w : 0);
            for (int y = 0; y < m_i_Height; ++y) {
                const unsigned char* r = m_uc_Data + (size_t)y * w;
                if (m_i_Depth == 1) {
                    PixelPlane::UnpackBits(m_uc_Data, (size_t)y * w, w, row.data());
                    r = row.data();
                }
                int first, last;
                FindInRow(r, w, (unsigned char)value, first, last);
                take(y, first, last);
            }
        }
    } else {
        for (int y = 0; y < m_i_Height; ++y)
            for (int x = 0; x < w; ++x)
                if (Get(x, y) == value)
                    take(y, x, x);
    }
    RectRegion region;
    // minX stays above maxX only when no pixel matched.
    if (minX <= maxX)
        region.SetXYXY(minX, minY, maxX, maxY);
    else
        region.SetEmpty();
    return region;
}

RectRegion PixelBuffer::GetRegion() const
{
    return RectRegion(0, 0, m_i_Width, m_i_Height);
}
