/*
 * Flood fill over a PixelBuffer. StartFill resets the counters at the seed, chooses the buffer to
 * write (the mark buffer when set, otherwise the image) and the reference colour, then runs one of
 * two walks that share the bounding box and pixel count. SpanFill serves a 1-bit mark of the
 * image's width over 32-bit image rows with no active safety mask. Every other case, and a
 * SpanFill that cannot allocate its maps, goes through Scan, which tests each pixel with
 * HasToFill.
 */
#include "BufferFill.h"

#include <cstdlib>

#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "Utilities.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

BufferFill::BufferFill()
    : m_p_Image(nullptr), m_p_MarkBuffer(nullptr), m_ui_FillValue(0), m_ui_ReplaceColor(0), m_i_StackCount(0),
      m_i_ImageHeight(0), m_i_ImageWidth(0), m_i_MinX(0), m_i_MinY(0), m_i_MaxX(0), m_i_MaxY(0),
      m_i_FilledCount(0), m_i_MaxStackCount(0), m_ui_ReferenceColor(0), m_i_ColorDistance(0),
      m_ui_ColorDistanceColor(0x808080), m_b_DistanceFromColor(false), m_p_Written(nullptr),
      m_ui_StoredValue(0), m_p_ImageRows(nullptr)
{
}

// StartFill sets the box to the seed, so a fill that marks nothing still reports the seed pixel as
// changed.
RectRegion BufferFill::GetChangedRegion() const
{
    RectRegion region;
    region.SetXYXY(m_i_MinX, m_i_MinY, m_i_MaxX, m_i_MaxY);
    return region;
}

inline bool BufferFill::HasToFill(int x, int y) const
{
    // Rows above and below the image are rejected here, so Scan can test cy - 1 and cy + 1 without
    // bounds checks of its own.
    if (x < 0 || y < 0 || x >= m_i_ImageWidth || y >= m_i_ImageHeight)
        return false;
    // A pixel the written buffer protects would never take the fill value and
    // would be visited again and again: it is not fillable.
    if (m_p_Written->GetSafetyMaskActive() && m_p_Written->GetSafetyMask()
        && m_p_Written->GetSafetyMask()->Get(x, y) == 1)
        return false;
    Pixel pixel = m_p_ImageRows ? ((const Pixel*)m_p_ImageRows)[(size_t)y * m_i_ImageWidth + x]
                                : m_p_Image->Get(x, y);
    // Without a mark buffer, filled pixels now hold the fill value, which StartFill made sure
    // differs from the replace colour as stored. They fail this test and are never revisited. The
    // colour distance plays no part in this case.
    if (!m_p_MarkBuffer)
        return pixel == m_ui_ReplaceColor;
    // A mark already holding the stored fill value counts as visited, whether this fill set it or
    // it was there before, and ends the test before any colour check.
    if (m_p_MarkBuffer->Get(x, y) == m_ui_StoredValue)
        return false;
    if (m_i_ColorDistance > 0)
        return Utilities::PixelDistance(pixel, m_ui_ReferenceColor) < m_i_ColorDistance;
    return pixel == m_ui_ReplaceColor;
}

inline void BufferFill::FillPoint(int x, int y)
{
    m_p_Written->Set(x, y, m_ui_FillValue);
    m_i_FilledCount++;
    if (x < m_i_MinX)
        m_i_MinX = x;
    if (x > m_i_MaxX)
        m_i_MaxX = x;
    if (y < m_i_MinY)
        m_i_MinY = y;
    if (y > m_i_MaxY)
        m_i_MaxY = y;
}

void BufferFill::Push(int x, int y)
{
    // Each seed takes two ints. The array grows to 10000 ints first and then doubles; it is never
    // shrunk, so later fills reuse it.
    if ((size_t)(2 * m_i_StackCount + 2) > m_i_Stack.size())
        m_i_Stack.resize(m_i_Stack.size() < 10000 ? 10000 : 2 * m_i_Stack.size());
    m_i_Stack[2 * m_i_StackCount] = x;
    m_i_Stack[2 * m_i_StackCount + 1] = y;
    m_i_StackCount++;
    // This is the peak number of pending seeds. StartFill never resets it, so it holds the largest
    // depth reached by any fill of this object; SpanFill records its span count here.
    if (m_i_StackCount > m_i_MaxStackCount)
        m_i_MaxStackCount = m_i_StackCount;
}

bool BufferFill::Pop(int& x, int& y)
{
    if (m_i_StackCount == 0)
        return false;
    m_i_StackCount--;
    x = m_i_Stack[2 * m_i_StackCount];
    y = m_i_Stack[2 * m_i_StackCount + 1];
    return true;
}

// The value a buffer of the given depth keeps when it is set to v.
static Pixel StoredValue(PixelBuffer* buffer, Pixel v)
{
    // Example: a fill value of 0x80 reads back as 1 from a 1-bit buffer and as 0x80 from an 8-bit
    // one. HasToFill compares marks with this value, not with m_ui_FillValue.
    switch (buffer->GetDepth()) {
    case 1: return v != 0 ? 1 : 0;
    case 8: return v & 0xFF;
    default: return v;
    }
}

template <typename Test> void BufferFill::Scan(int x, int y, Test test)
{
    int cx = x, cy = y;
    do {
        // A popped seed may already have been filled by a run reached through another seed. In a
        // do-while, continue jumps to the Pop condition, so such a seed is simply dropped.
        if (!test(cx, cy))
            continue;
        FillPoint(cx, cy);
        // A flag is true when the previous pixel's neighbour above (or below) was not fillable.
        // The next fillable neighbour then starts a new run and gets a seed, so a run already
        // seeded gets no second one.
        bool aboveOpen = true, belowOpen = true;
        if (test(cx, cy - 1)) {
            Push(cx, cy - 1);
            aboveOpen = false;
        }
        if (test(cx, cy + 1)) {
            Push(cx, cy + 1);
            belowOpen = false;
        }
        bool aboveOpenRight = aboveOpen, belowOpenRight = belowOpen;
        // One seed for each run above and below the filled run.
        auto neighbours = [&](int px, bool& above, bool& below) {
            if (test(px, cy - 1)) {
                if (above) {
                    Push(px, cy - 1);
                    above = false;
                }
            } else
                above = true;
            if (test(px, cy + 1)) {
                if (below) {
                    Push(px, cy + 1);
                    below = false;
                }
            } else
                below = true;
        };
        // Example: the run 2..6 seeded at 4, with the row above fillable only at 2..3 and 5..6,
        // pushes (3, y-1) on the left walk and (5, y-1) on the right. That is one seed per run
        // above.
        for (int px = cx - 1; px >= 0 && test(px, cy); px--) {
            FillPoint(px, cy);
            neighbours(px, aboveOpen, belowOpen);
        }
        for (int px = cx + 1; px < m_i_ImageWidth && test(px, cy); px++) {
            FillPoint(px, cy);
            neighbours(px, aboveOpenRight, belowOpenRight);
        }
    } while (Pop(cx, cy));
}

void BufferFill::StartFill(int x, int y)
{
    m_i_StackCount = 0;
    m_i_FilledCount = 0;
    m_i_MinX = m_i_MaxX = x;
    m_i_MinY = m_i_MaxY = y;
    if (!m_p_Image)
        return;
    m_i_ImageWidth = m_p_Image->GetWidth();
    m_i_ImageHeight = m_p_Image->GetHeight();
    m_p_Written = m_p_MarkBuffer ? m_p_MarkBuffer : m_p_Image;
    m_ui_StoredValue = StoredValue(m_p_Written, m_ui_FillValue);
    // Without a mark buffer a fill value that reads back as the colour to
    // replace would keep every filled pixel fillable.
    if (!m_p_MarkBuffer && m_ui_StoredValue == m_ui_ReplaceColor)
        return;
    // A mark buffer smaller than the image would keep its outside pixels
    // fillable for ever.
    if (m_p_MarkBuffer && (m_p_MarkBuffer->GetWidth() < m_i_ImageWidth
                           || m_p_MarkBuffer->GetHeight() < m_i_ImageHeight))
        return;
    // The direct row pointer is taken only for 32-bit images, whose rows HasToFill and SpanFill
    // index as consecutive width-long arrays of Pixel.
    m_p_ImageRows = m_p_Image->GetDepth() == 32 && m_i_ImageWidth > 0 ? m_p_Image->GetPixelAddress(0, 0) : nullptr;
    m_ui_ReferenceColor = m_b_DistanceFromColor ? m_ui_ColorDistanceColor : (Pixel)m_p_Image->Get(x, y);

    PixelBuffer* safety = m_p_Written->GetSafetyMaskActive() ? m_p_Written->GetSafetyMask() : nullptr;
    // SpanFill reads and writes packed mark bits directly. It therefore needs a 1-bit mark exactly
    // as wide as the image, 32-bit image rows, and no safety mask to consult per pixel.
    bool spans = m_p_MarkBuffer && m_p_ImageRows && !safety && m_p_MarkBuffer->GetDepth() == 1
        && m_p_MarkBuffer->GetWidth() == m_i_ImageWidth;
    if (!spans || !SpanFill(x, y))
        Scan(x, y, [this](int px, int py) { return HasToFill(px, py); });
    m_p_ImageRows = nullptr;
}

namespace {

struct Span
{
    int y, xl, xr, dy;
};

} // namespace

bool BufferFill::SpanFill(int x, int y)
{
    const int width = m_i_ImageWidth, height = m_i_ImageHeight;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return true;
    // 1: fillable, 0: not, 2: filled. Rows are set up when first reached.
    size_t size = (size_t)width * (size_t)height;
    // Each row is set up before it is read, so the map may come from a block
    // an earlier fill left behind: a fill of a large image pays no page faults.
    struct Give
    {
        void operator()(unsigned char* p) const { PixelPlane::FreePixels(p); }
    };
    std::unique_ptr<unsigned char, Give> state(PixelPlane::AllocPixels(size, false));
    std::unique_ptr<bool[]> ready(new (std::nothrow) bool[height]());
    std::unique_ptr<unsigned char[]> bits(new (std::nothrow) unsigned char[width]);
    if (!state || !ready || !bits)
        return false;

    const Pixel* pixels = (const Pixel*)m_p_ImageRows;
    unsigned char* markData = m_p_MarkBuffer->GetData();
    const unsigned char stored = (unsigned char)m_ui_StoredValue;
    const int rr = PixelRed(m_ui_ReferenceColor), rg = PixelGreen(m_ui_ReferenceColor),
              rb = PixelBlue(m_ui_ReferenceColor);
    const int limit = m_i_ColorDistance;
    const Pixel replace = m_ui_ReplaceColor;
    // Builds row ry's states on first use. A pixel is 1 where its mark bit is not already the
    // stored value and its colour matches: the sum of absolute channel differences must be below
    // the limit, or, without a limit, the pixel must equal the replace colour exactly.
    auto row = [&](int ry) {
        unsigned char* st = state.get() + (size_t)ry * width;
        if (!ready[ry]) {
            ready[ry] = true;
            const Pixel* px = pixels + (size_t)ry * width;
            PixelPlane::UnpackBits(markData, (size_t)ry * width, width, bits.get());
            if (limit > 0)
                for (int i = 0; i < width; i++) {
                    Pixel p = px[i];
                    int d = std::abs((int)PixelRed(p) - rr) + std::abs((int)PixelGreen(p) - rg)
                        + std::abs((int)PixelBlue(p) - rb);
                    st[i] = (unsigned char)((bits[i] != stored) & (d < limit));
                }
            else
                for (int i = 0; i < width; i++)
                    st[i] = (unsigned char)((bits[i] != stored) & (px[i] == replace));
        }
        return st;
    };

    std::vector<Span> stack;
    auto fillRun = [&](unsigned char* st, int ry, int xs, int xe) {
        std::fill(st + xs, st + xe + 1, (unsigned char)2);
        m_i_FilledCount += xe - xs + 1;
        m_i_MinX = std::min(m_i_MinX, xs);
        m_i_MaxX = std::max(m_i_MaxX, xe);
        m_i_MinY = std::min(m_i_MinY, ry);
        m_i_MaxY = std::max(m_i_MaxY, ry);
    };
    unsigned char* st = row(y);
    if (st[x] != 1)
        return true;
    // Example: a row whose states are 1 at columns 1..3, seeded at 2, gives l = 1 and r = 3. The
    // three pixels become 2, and spans are pushed for the rows above and below.
    int l = x, r = x;
    while (l > 0 && st[l - 1] == 1)
        l--;
    while (r + 1 < width && st[r + 1] == 1)
        r++;
    fillRun(st, y, l, r);
    stack.push_back({y, l, r, -1});
    stack.push_back({y, l, r, 1});
    while (!stack.empty()) {
        Span s = stack.back();
        stack.pop_back();
        int ny = s.y + s.dy;
        if (ny < 0 || ny >= height)
            continue;
        unsigned char* nst = row(ny);
        int px = s.xl;
        while (px <= s.xr) {
            if (nst[px] != 1) {
                // Much of a scan runs over pixels filled already: skip to the
                // next fillable one at memory speed.
                const void* next = std::memchr(nst + px, 1, (size_t)(s.xr - px + 1));
                if (!next)
                    break;
                px = (int)((const unsigned char*)next - nst);
            }
            int xs = px, xe = px;
            // Only a run starting at s.xl can reach left of the span. Any later run begins just
            // after a non-fillable column inside the span.
            if (px == s.xl)
                while (xs > 0 && nst[xs - 1] == 1)
                    xs--;
            while (xe + 1 < width && nst[xe + 1] == 1)
                xe++;
            fillRun(nst, ny, xs, xe);
            stack.push_back({ny, xs, xe, s.dy});
            // Parts reaching beyond the span below need a look back as well.
            if (xs < s.xl || xe > s.xr)
                stack.push_back({ny, xs, xe, -s.dy});
            px = xe + 2;
        }
        if ((int)stack.size() > m_i_MaxStackCount)
            m_i_MaxStackCount = (int)stack.size();
    }

    // The filled pixels take the fill value; the mark's other bits stay.
    for (int ry = m_i_MinY; ry <= m_i_MaxY; ry++) {
        // Rows never set up were never reached and hold no filled pixel, so their mark bits are
        // left as they were.
        if (!ready[ry])
            continue;
        const unsigned char* rst = state.get() + (size_t)ry * width;
        PixelPlane::UnpackBits(markData, (size_t)ry * width, width, bits.get());
        for (int i = 0; i < width; i++)
            if (rst[i] == 2)
                bits[i] = stored;
        PixelPlane::PackBits(markData, (size_t)ry * width, width, bits.get());
    }
    return true;
}
