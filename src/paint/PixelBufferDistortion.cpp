#include "PixelBufferDistortion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "PixelBuffer.h"
#include "PixelPlane.h"

namespace
{
// The correction in coordinates along (u) and across (v) the stretched lines:
// for the vertical correction u is x and the lines are the rows, for the
// horizontal one u is y and the lines are the columns.
struct Warp
{
    bool vertical = true;
    int length = 0; // source pixels per line
    int lines = 0;
    int outLength = 0;
    double shift = 0.0;
    bool level = false;    // refused because the lines meet level with the image
    bool tooLarge = false; // refused because the result could not be held
    std::vector<double> factor;
    std::vector<double> offset;
};

// Offsets beyond this only arise from points so close to the image that the
// result could never be allocated; refusing them keeps the sums exact.
constexpr double FarOffset = 1099511627776.0; // 2^40

GeoCoordinate Point(bool vertical, float u, float v)
{
    return vertical ? GeoCoordinate(u, v) : GeoCoordinate(v, u);
}

float Along(bool vertical, GeoCoordinate p)
{
    return vertical ? p.GetX() : p.GetY();
}

float Across(bool vertical, GeoCoordinate p)
{
    return vertical ? p.GetY() : p.GetX();
}

// Factor and offset of every line and the size of the result for the
// vanishing point p; false when no sound correction exists.
bool PlanWarp(GeoCoordinate p, Warp& w)
{
    const bool vt = w.vertical;
    const int L = w.length, N = w.lines;
    const float pu = Along(vt, p), pv = Across(vt, p);
    if (!std::isfinite(pu) || !std::isfinite(pv))
        return false;
    if (pv >= 0.0f && pv <= (float)N) {
        w.level = true;
        return false;
    }

    // Rays from the two corners of the edge away from P; the base line is the
    // one nearest to P, where the stretch is largest.
    GeoCoordinate corner1, corner2;
    int base;
    if (pv < 0.0f) {
        corner1 = Point(vt, 0.0f, (float)(N - 1));
        corner2 = Point(vt, vt ? (float)L : (float)(L - 1), (float)(N - 1));
        base = 0;
    } else {
        corner1 = Point(vt, 0.0f, 0.0f);
        corner2 = Point(vt, (float)(L - 1), 0.0f);
        base = N - 1;
    }
    const GeoLine ray1(corner1, p), ray2(corner2, p);

    w.factor.assign(N, 0.0);
    w.offset.assign(N, 0.0);
    for (int v = 0; v < N; ++v) {
        const float end = v == base ? (float)(L - 1) : (float)L;
        const GeoLine line(Point(vt, 0.0f, (float)v), Point(vt, end, (float)v));
        GeoCoordinate a, b;
        if (!line.CutsLineExtended(ray1, a, nullptr, nullptr) || !line.CutsLineExtended(ray2, b, nullptr, nullptr))
            return false;
        const float au = Along(vt, a), bu = Along(vt, b);
        const float span = bu - au;
        const double s = (double)L / (double)span;
        const double o = (double)(0.0f - au) * s;
        // A line that P does not lie beyond (only by rounding) has no stretch.
        if (!(span > 0.0f) || !std::isfinite(s) || !std::isfinite(o))
            return false;
        if (std::fabs(o) > FarOffset) {
            w.tooLarge = true;
            return false;
        }
        w.factor[v] = s;
        w.offset[v] = o;
    }

    const double sb = w.factor[base], ob = w.offset[base];
    double size = std::trunc(sb * L);
    w.shift = ob < 0.0 ? std::trunc(-ob) : 0.0;
    if (pu < 0.0f)
        size = size + std::trunc(ob);
    else if (pu >= (float)L)
        size = std::max(size, std::trunc(L - ob));
    // As P nears the image the result grows without end: keep to what a
    // buffer may hold.
    if (!(size >= 1.0))
        return false;
    if (size > PixelBuffer::MaxSide || size * N > (double)PixelBuffer::MaxPixels || w.shift > PixelBuffer::MaxSide) {
        w.tooLarge = true;
        return false;
    }
    w.outLength = (int)size;
    return true;
}

// For each result position of line v, the source position that lands there
// last: -1 where none does, length where it lies past the source (value 0).
TESSEL_WIDE void MapLine(const Warp& w, int v, int* map)
{
    std::fill(map, map + w.outLength, -1);
    const double s = w.factor[v], o = w.offset[v];
    const double n = std::trunc(w.length * s);
    // Positions before this one all land left of the result.
    const double first = std::floor(-(o + w.shift)) - 2.0;
    long long i = first > 0.0 ? (long long)std::min(first, n) : 0;
    for (; (double)i < n; ++i) {
        const double d = std::trunc((double)i + o + w.shift);
        if (d >= w.outLength)
            break; // positions only grow with i
        if (d < 0.0)
            continue;
        const double x = std::trunc((double)i / s);
        map[(size_t)d] = x < w.length ? (int)x : w.length;
    }
}

template <int Depth> unsigned int Read(const unsigned char* data, size_t i)
{
    if constexpr (Depth == 32)
        return ((const uint32_t*)data)[i];
    else if constexpr (Depth == 8)
        return data[i];
    else
        return (data[i >> 3] >> (i & 7)) & 1u;
}

template <int Depth> void Write(unsigned char* data, size_t i, unsigned int value)
{
    if constexpr (Depth == 32)
        ((uint32_t*)data)[i] = value;
    else if constexpr (Depth == 8)
        data[i] = (unsigned char)value;
    else if (value)
        data[i >> 3] |= (unsigned char)(1u << (i & 7));
    else
        data[i >> 3] &= (unsigned char)~(1u << (i & 7));
}

bool IsBlank(const PixelBuffer* mask)
{
    return mask->GetDepth() == 1 &&
           PixelPlane::IsZero(mask->GetData(), ((size_t)mask->GetWidth() * (size_t)mask->GetHeight() + 7) / 8);
}

// One source plane (the pixels or a mask) and the plane of the result it
// moves into; a depth-1 result takes any non-zero value as 1.
struct Plane
{
    const PixelBuffer* source;
    PixelBuffer* target;
};

// Moves the lines first .. first + count - 1, whose maps follow each other in
// maps. Rows go one by one; a group of columns goes row by row of the result,
// so that both buffers are walked along their rows.
template <int SourceDepth, int TargetDepth>
void CopyLines(const Warp& w, const Plane& plane, int first, int count, const int* maps)
{
    const unsigned char* src = plane.source->GetData();
    unsigned char* dst = plane.target->GetData();
    const size_t sourceWidth = (size_t)plane.source->GetWidth(), targetWidth = (size_t)plane.target->GetWidth();
    const size_t out = (size_t)w.outLength;
    if (w.vertical) {
        for (int j = 0; j < count; ++j) {
            const size_t row = (size_t)(first + j);
            const int* map = maps + (size_t)j * out;
            for (size_t k = 0; k < out; ++k) {
                const int m = map[k];
                if (m < 0)
                    continue;
                const unsigned int value = m < w.length ? Read<SourceDepth>(src, row * sourceWidth + m) : 0u;
                Write<TargetDepth>(dst, row * targetWidth + k, value);
            }
        }
        return;
    }
    for (size_t k = 0; k < out; ++k)
        for (int j = 0; j < count; ++j) {
            const int m = maps[(size_t)j * out + k];
            if (m < 0)
                continue;
            const size_t column = (size_t)(first + j);
            const unsigned int value =
                m < w.length ? Read<SourceDepth>(src, (size_t)m * sourceWidth + column) : 0u;
            Write<TargetDepth>(dst, k * targetWidth + column, value);
        }
}

// Depth 1 to depth 1: each result row, or each row's stretch of the group of
// columns, is built as packed bits and stored by words. The result was made
// zeroed, so positions no source reaches may be written as 0.
void CopyBitLines(const Warp& w, const Plane& plane, int first, int count, const int* maps)
{
    const unsigned char* src = plane.source->GetData();
    unsigned char* dst = plane.target->GetData();
    const size_t sourceWidth = (size_t)plane.source->GetWidth(), targetWidth = (size_t)plane.target->GetWidth();
    const size_t out = (size_t)w.outLength;
    auto bit = [src](size_t i) { return (unsigned)(src[i >> 3] >> (i & 7)) & 1u; };
    if (w.vertical) {
        std::vector<unsigned char> packed((out + 7) / 8);
        for (int j = 0; j < count; ++j) {
            const size_t row = (size_t)(first + j);
            const int* map = maps + (size_t)j * out;
            for (size_t k0 = 0; k0 < out; k0 += 8) {
                unsigned v = 0;
                for (size_t k = k0; k < k0 + 8 && k < out; ++k)
                    if (map[k] >= 0 && map[k] < w.length)
                        v |= bit(row * sourceWidth + (size_t)map[k]) << (k - k0);
                packed[k0 / 8] = (unsigned char)v;
            }
            PixelPlane::CopyBits(packed.data(), 0, dst, row * targetWidth, out);
        }
        return;
    }
    for (size_t k = 0; k < out; ++k) {
        unsigned v = 0;
        for (int j = 0; j < count; ++j) {
            const int m = maps[(size_t)j * out + k];
            if (m >= 0 && m < w.length)
                v |= bit((size_t)m * sourceWidth + (size_t)(first + j)) << j;
        }
        const unsigned char packed[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                                         (unsigned char)(v >> 24)};
        PixelPlane::CopyBits(packed, 0, dst, k * targetWidth + (size_t)first, (size_t)count);
    }
}

void CopyLines(const Warp& w, const Plane& plane, int first, int count, const int* maps)
{
    const int from = plane.source->GetDepth(), to = plane.target->GetDepth();
    if (from == 1 && to == 1)
        CopyBitLines(w, plane, first, count, maps);
    else if (from == 32 && to == 32)
        CopyLines<32, 32>(w, plane, first, count, maps);
    else if (from == 8 && to == 8)
        CopyLines<8, 8>(w, plane, first, count, maps);
    else if (from == 32 && to == 1)
        CopyLines<32, 1>(w, plane, first, count, maps);
    else if (from == 8 && to == 1)
        CopyLines<8, 1>(w, plane, first, count, maps);
}
} // namespace

PixelBufferDistortion::PixelBufferDistortion() {}

PixelBufferDistortion::~PixelBufferDistortion() {}

PixelBuffer* PixelBufferDistortion::AdjustLinesToVertical(PixelBuffer* image, GeoLine line1, GeoLine line2)
{
    return Adjust(image, line1, line2, true);
}

PixelBuffer* PixelBufferDistortion::AdjustLinesToHorizontal(PixelBuffer* image, GeoLine line1, GeoLine line2)
{
    return Adjust(image, line1, line2, false);
}

PixelBuffer* PixelBufferDistortion::Adjust(PixelBuffer* image, GeoLine line1, GeoLine line2, bool vertical)
{
    m_Refusal = Refusal::NoImage;
    if (!image || !image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return nullptr;
    const int depth = image->GetDepth();
    if (depth != 1 && depth != 8 && depth != 32)
        return nullptr;
    m_Refusal = Refusal::NoCrossing;
    // The crossing is worked out along the first line, and rounds a little
    // differently along the second: take the lines in a fixed order so that
    // which one was drawn first cannot move a pixel.
    float a[4], b[4];
    line1.Get(a[0], a[1], a[2], a[3]);
    line2.Get(b[0], b[1], b[2], b[3]);
    if (std::lexicographical_compare(b, b + 4, a, a + 4))
        std::swap(line1, line2);
    GeoCoordinate p;
    if (!line1.CutsLineExtended(line2, p, nullptr, nullptr) || !std::isfinite(p.GetX()) || !std::isfinite(p.GetY()))
        return nullptr; // parallel, or a line of no length

    Warp w;
    w.vertical = vertical;
    w.length = vertical ? image->GetWidth() : image->GetHeight();
    w.lines = vertical ? image->GetHeight() : image->GetWidth();
    if (!PlanWarp(p, w)) {
        m_Refusal = w.level ? Refusal::MeetLevel : w.tooLarge ? Refusal::TooLarge : Refusal::NoStretch;
        return nullptr;
    }

    auto result = vertical ? std::make_unique<PixelBuffer>(w.outLength, w.lines, depth, true, true, true)
                           : std::make_unique<PixelBuffer>(w.lines, w.outLength, depth, true, true, true);
    if (!result->IsValid()) {
        m_Refusal = Refusal::TooLarge;
        return nullptr;
    }

    std::vector<Plane> planes = {{image, result.get()}};
    const PixelBuffer* sourceMasks[3] = {image->GetSelectionMask(), image->GetSafetyMask(),
                                         image->GetUsedPixelMask()};
    PixelBuffer* targetMasks[3] = {result->GetSelectionMask(), result->GetSafetyMask(), result->GetUsedPixelMask()};
    bool bitPlanes = depth == 1;
    for (int k = 0; k < 3; ++k) {
        // A mask is always its owner's size; one that is not is left out
        // rather than read beyond its end.
        // The result's masks are made zeroed, so an empty mask (as every
        // loaded image has) needs no walk.
        if (sourceMasks[k] && targetMasks[k] && sourceMasks[k]->GetData() && sourceMasks[k]->HasEqualSize(image) &&
            !IsBlank(sourceMasks[k])) {
            planes.push_back({sourceMasks[k], targetMasks[k]});
            bitPlanes = true;
        }
    }

    // Lines are independent. Bands of rows start on whole bytes of a 1-bit
    // plane when they start at multiples of 8 rows; neighbouring columns of a
    // 1-bit plane share bytes unless the rows are whole bytes.
    int workers = PixelPlane::WorkerCount((size_t)w.outLength * (size_t)w.lines);
    if (!vertical && bitPlanes && image->GetWidth() % 8 != 0)
        workers = 1;
    const int group = vertical ? 1 : 16;
    const bool done = PixelPlane::ForBands(w.lines, workers, 16, [&](int begin, int end) {
        std::vector<int> maps((size_t)group * (size_t)w.outLength);
        for (int first = begin; first < end; first += group) {
            const int count = std::min(group, end - first);
            for (int j = 0; j < count; ++j)
                MapLine(w, first + j, maps.data() + (size_t)j * w.outLength);
            for (const Plane& plane : planes)
                CopyLines(w, plane, first, count, maps.data());
        }
    });
    // A band that failed (out of memory) left lines unfilled: no result then,
    // for want of memory as when the result itself cannot be made.
    m_Refusal = done ? Refusal::None : Refusal::TooLarge;
    return done ? result.release() : nullptr;
}
