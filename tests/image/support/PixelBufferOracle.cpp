/*
 * Builds reference results for PixelBuffer operations by walking pixels one at a time with Get and
 * SetRaw, so tests can check a real operation's output against the oracle's with Difference.
 * RandomBuffer makes seeded inputs with any mix of masks. The transforms each return a new buffer
 * that the caller must delete, while ConvertColors changes its buffer in place. The
 * anonymous-namespace helpers create results with matching mask kinds and apply one per-layer
 * function to the pixels, selection and safety masks. Each transform handles the used-pixel mask
 * and its inner layer itself.
 */
#include "PixelBufferOracle.h"

#include <cmath>
#include <random>
#include <sstream>

namespace
{
bool Has(int masks, int bit)
{
    return (masks & bit) != 0;
}

// Depth-1 buffers keep only the low bit of each draw, so their values stay 0 or 1. Filling in row
// order makes one seed always give the same buffer.
void Fill(PixelBuffer* b, std::mt19937& rng)
{
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x)
            b->SetRaw(x, y, b->GetDepth() == 1 ? rng() & 1 : rng());
}

// A new buffer with the same kinds of masks as b (a 32-bit used-pixel mask with its inner layer).
PixelBuffer* Like(const PixelBuffer* b, int width, int height, int depth)
{
    // Only the mask kinds are copied, not their contents. The used mask gets the source's depth
    // and an inner layer only if the source's used mask has one.
    auto* r = new PixelBuffer(width, height, depth, b->GetSelectionMask() != nullptr, b->GetSafetyMask() != nullptr,
                              false);
    if (PixelBuffer* used = b->GetUsedPixelMask())
        r->CreateUsedPixelMask(used->GetDepth(), used->GetUsedPixelMask() != nullptr);
    return r;
}

// Calls f(from, to) for b's pixels and each pair of masks both have.
template <typename F> void EachLayer(const PixelBuffer* b, PixelBuffer* r, F f)
{
    // The used mask is left out because callers treat it and its inner layer separately.
    f(b, r);
    if (b->GetSelectionMask() && r->GetSelectionMask())
        f(b->GetSelectionMask(), r->GetSelectionMask());
    if (b->GetSafetyMask() && r->GetSafetyMask())
        f(b->GetSafetyMask(), r->GetSafetyMask());
}

void CopyFlags(const PixelBuffer* b, PixelBuffer* r)
{
    r->SetSelectionMaskActive(b->GetSelectionMaskActive());
    r->SetSafetyMaskActive(b->GetSafetyMaskActive());
}
} // namespace

PixelBuffer* Oracle::RandomBuffer(int width, int height, int depth, int masks, unsigned seed)
{
    std::mt19937 rng(seed);
    auto* b = new PixelBuffer(width, height, depth, Has(masks, Selection), Has(masks, Safety), Has(masks, Used1));
    if (Has(masks, Used32))
        b->CreateUsedPixelMask(32, true);
    Fill(b, rng);
    // The random stream is drawn in a fixed order: pixels, then selection, safety and used masks,
    // then the used mask's inner layer. Blank leaves depth-1 masks and the inner layer at their
    // initial contents, but 32-bit masks are still filled.
    for (PixelBuffer* m : {b->GetSelectionMask(), b->GetSafetyMask(), b->GetUsedPixelMask()})
        if (m) {
            if (!Has(masks, Blank) || m->GetDepth() != 1)
                Fill(m, rng);
            if (m->GetUsedPixelMask() && !Has(masks, Blank))
                Fill(m->GetUsedPixelMask(), rng);
        }
    return b;
}

std::string Oracle::Difference(const PixelBuffer* e, const PixelBuffer* a)
{
    std::ostringstream out;
    // Two null buffers count as equal and give an empty string.
    if (!e || !a)
        return e == a ? "" : "one buffer is null";
    if (e->GetWidth() != a->GetWidth() || e->GetHeight() != a->GetHeight() || e->GetDepth() != a->GetDepth()) {
        out << "shape " << e->GetWidth() << "x" << e->GetHeight() << "x" << e->GetDepth() << " vs " << a->GetWidth()
            << "x" << a->GetHeight() << "x" << a->GetDepth();
        return out.str();
    }
    // Reports only the first differing pixel in row order, with both values in hex.
    for (int y = 0; y < e->GetHeight(); ++y)
        for (int x = 0; x < e->GetWidth(); ++x)
            if (e->Get(x, y) != a->Get(x, y)) {
                out << "pixel (" << x << "," << y << ") " << std::hex << e->Get(x, y) << " vs " << a->Get(x, y);
                return out.str();
            }
    if (e->GetSelectionMaskActive() != a->GetSelectionMaskActive() ||
        e->GetSafetyMaskActive() != a->GetSafetyMaskActive())
        return "flags differ";
    const char* names[3] = {"selection", "safety", "used"};
    const PixelBuffer* em[3] = {e->GetSelectionMask(), e->GetSafetyMask(), e->GetUsedPixelMask()};
    const PixelBuffer* am[3] = {a->GetSelectionMask(), a->GetSafetyMask(), a->GetUsedPixelMask()};
    // The recursion also compares the used mask's own inner layer. A mismatch there reads, for
    // example, "used mask: pixel (3,0) ...".
    for (int k = 0; k < 3; ++k) {
        std::string d = Difference(em[k], am[k]);
        if (!d.empty())
            return std::string(names[k]) + " mask: " + d;
    }
    return "";
}

PixelBuffer* Oracle::QuarterTurned(const PixelBuffer* b, int angle)
{
    int w = b->GetWidth(), h = b->GetHeight();
    // Any angle other than 90 or 270 is handled as 180.
    bool swap = angle != 180;
    PixelBuffer* r = Like(b, swap ? h : w, swap ? w : h, b->GetDepth());
    auto turn = [&](const PixelBuffer* from, PixelBuffer* to) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned v = from->Get(x, y);
                // For 90, a 3x2 buffer becomes 2x3 and its pixel (0,0) lands at (h-1, 0) = (1, 0),
                // the top right, so the turn is clockwise with y running downwards.
                if (angle == 90)
                    to->SetRaw(h - 1 - y, x, v);
                else if (angle == 270)
                    to->SetRaw(y, w - 1 - x, v);
                else
                    to->SetRaw(w - 1 - x, h - 1 - y, v);
            }
    };
    EachLayer(b, r, turn);
    if (const PixelBuffer* used = b->GetUsedPixelMask()) {
        turn(used, r->GetUsedPixelMask());
        if (used->GetUsedPixelMask())
            turn(used->GetUsedPixelMask(), r->GetUsedPixelMask()->GetUsedPixelMask());
    }
    CopyFlags(b, r);
    return r;
}

PixelBuffer* Oracle::Mirrored(const PixelBuffer* b, bool leftRight)
{
    int w = b->GetWidth(), h = b->GetHeight();
    // The copy supplies the flags and the inner used layer unchanged. Each layer that mirror
    // visits is fully overwritten, because every (x, y) maps to a distinct target.
    PixelBuffer* r = new PixelBuffer(const_cast<PixelBuffer*>(b));
    auto mirror = [&](const PixelBuffer* from, PixelBuffer* to) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                to->SetRaw(leftRight ? w - 1 - x : x, leftRight ? y : h - 1 - y, from->Get(x, y));
    };
    EachLayer(b, r, mirror);
    if (b->GetUsedPixelMask()) // the inner flag layer stays as it was
        mirror(b->GetUsedPixelMask(), r->GetUsedPixelMask());
    return r;
}

PixelBuffer* Oracle::Rotated(const PixelBuffer* b, double angle)
{
    const double halfPi = 1.5707963267948966;
    // The angle is split into k whole quarter turns plus a remainder r in [0, pi/2). The double
    // modulo keeps q non-negative: an angle of -0.5 gives k = -1, r = pi/2 - 0.5 and q = 3.
    double k = std::floor(angle / halfPi);
    double r = angle - k * halfPi;
    int q = (int)(((long long)k % 4 + 4) % 4);
    int w = b->GetWidth(), h = b->GetHeight();
    int W = (q == 0 || q == 2) ? w : h, H = (q == 0 || q == 2) ? h : w;
    // With W = 10, H = 4 and r = pi/6 (sin 0.5, cos about 0.866): offset = 2, nw = 8 + 2 + 1 = 11
    // and nh = 3 + 5 + 1 = 9.
    int offset = (int)std::trunc(H * std::sin(r));
    int nw = (int)std::trunc(W * std::cos(r)) + offset + 1;
    int nh = (int)std::trunc(H * std::cos(r)) + (int)std::trunc(W * std::sin(r)) + 1;
    auto* res = new PixelBuffer(nw, nh, b->GetDepth(), b->GetSelectionMask() != nullptr,
                                b->GetSafetyMask() != nullptr, b->GetUsedPixelMask() != nullptr);
    res->Clean(0xFFFFFF);
    for (int j = 0; j < nh; ++j)
        for (int u = -offset; u <= nw - offset - 1; ++u) {
            int sx = (int)std::trunc(std::cos(r) * u + std::sin(r) * j);
            int sy = (int)std::trunc(-std::sin(r) * u + std::cos(r) * j);
            if (sx < 0 || sx >= W || sy < 0 || sy >= H)
                continue;
            int px, py;
            // Maps the quarter-turned frame back to b's own coordinates for the q quarter turns.
            switch (q) {
            case 0: px = sx, py = sy; break;
            case 1: px = sy, py = W - 1 - sx; break;
            case 2: px = W - 1 - sx, py = H - 1 - sy; break;
            default: px = H - 1 - sy, py = sx; break;
            }
            res->Set(u + offset, j, b->Get(px, py));
            // Masks are sampled at the same source point as the pixel.
            const PixelBuffer* from[3] = {b->GetSelectionMask(), b->GetSafetyMask(), b->GetUsedPixelMask()};
            PixelBuffer* to[3] = {res->GetSelectionMask(), res->GetSafetyMask(), res->GetUsedPixelMask()};
            for (int m = 0; m < 3; ++m)
                if (from[m])
                    to[m]->Set(u + offset, j, from[m]->Get(px, py));
        }
    return res;
}

// The error-term walk of scaling: step(from, to) for each target position in turn.
template <typename Step> void Walk(int oldSize, int newSize, Step step)
{
    // Equal sizes map each position to itself.
    if (oldSize == newSize) {
        for (int t = 0; t < newSize; ++t)
            step(t, t);
        return;
    }
    // This is a nearest-neighbour error-term walk. Shrinking from 4 to 2 starts with term 1, so
    // targets take sources 0 and 2. Enlarging from 2 to 4 starts with term 4, so targets take
    // sources 0, 0, 1, 1.
    int term = newSize < oldSize ? newSize / 2 : newSize, src = 0;
    for (int t = 0; t < newSize; ++t) {
        step(src, t);
        term -= oldSize;
        while (term < 1) {
            ++src;
            term += newSize;
        }
    }
}

PixelBuffer* Oracle::Scaled(const PixelBuffer* b, int width, int height)
{
    auto* r = new PixelBuffer(width, height, b->GetDepth(), b->GetSelectionMask() != nullptr,
                              b->GetSafetyMask() != nullptr, false);
    if (const PixelBuffer* used = b->GetUsedPixelMask()) {
        // The recursive call scales the used mask, and that result's own used mask is the scaled
        // inner layer. Both are copied into r's new mask, and then the temporary is deleted.
        PixelBuffer* scaled = Scaled(used, width, height);
        r->CreateUsedPixelMask(scaled->GetDepth(), scaled->GetUsedPixelMask() != nullptr);
        r->GetUsedPixelMask()->CopyFrom(scaled, true, true, true);
        delete scaled;
    }
    // Rows walk in the outer loop and columns in the inner one, so each target pixel, selection
    // and safety value is written exactly once.
    Walk(b->GetHeight(), height, [&](int sourceRow, int targetRow) {
        Walk(b->GetWidth(), width, [&](int from, int to) {
            EachLayer(b, r, [&](const PixelBuffer* s, PixelBuffer* t) { t->SetRaw(to, targetRow, s->Get(from, sourceRow)); });
        });
    });
    return r;
}

void Oracle::ConvertColors(PixelBuffer* b, const unsigned char* red, const unsigned char* green,
                           const unsigned char* blue)
{
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x) {
            // Active masks restrict which pixels change: pixels outside the selection (value not
            // 1) or under safety (value 1) keep their colour. Absent or inactive masks restrict
            // nothing.
            if (b->GetSelectionMaskActive() && b->GetSelectionMask() && b->GetSelectionMask()->Get(x, y) != 1)
                continue;
            if (b->GetSafetyMaskActive() && b->GetSafetyMask() && b->GetSafetyMask()->Get(x, y) == 1)
                continue;
            // Each channel goes through its own 256-entry table, and the byte above red is
            // dropped, so the result's top byte is 0.
            unsigned p = b->Get(x, y);
            b->SetRaw(x, y,
                      (unsigned)red[(p >> 16) & 0xFF] << 16 | (unsigned)green[(p >> 8) & 0xFF] << 8 |
                          blue[p & 0xFF]);
        }
}

PixelBuffer* Oracle::Extended(const PixelBuffer* b, int left, int right, int top, int bottom, unsigned fill,
                              bool allMasks)
{
    // The new border takes fill. Each mask is extended by a recursive call with fill 0 and no
    // masks of its own.
    auto* r = new PixelBuffer(left + b->GetWidth() + right, top + b->GetHeight() + bottom, b->GetDepth(), allMasks,
                              allMasks, allMasks);
    r->Clean(fill);
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x)
            r->SetRaw(left + x, top + y, b->Get(x, y));
    PixelBuffer* mine[3] = {b->GetSelectionMask(), b->GetSafetyMask(), b->GetUsedPixelMask()};
    for (int k = 0; k < 3; ++k) {
        if (!mine[k])
            continue;
        PixelBuffer* e = Extended(mine[k], left, right, top, bottom, 0, false);
        // Rebuild r's mask of this kind from e (the oracle has no access to the slots).
        if (k == 2) {
            r->CreateUsedPixelMask(e->GetDepth(), e->GetUsedPixelMask() != nullptr);
            r->GetUsedPixelMask()->CopyFrom(e, true, true, true);
        } else { // test buffers give selection and safety masks no companions of their own
            (k == 0 ? r->GetSelectionMask() : r->GetSafetyMask())->CopyFrom(e, false, false, false);
        }
        delete e;
    }
    // Active flags are copied only for the mask kinds b has.
    if (b->GetSelectionMask())
        r->SetSelectionMaskActive(b->GetSelectionMaskActive());
    if (b->GetSafetyMask())
        r->SetSafetyMaskActive(b->GetSafetyMaskActive());
    return r;
}

PixelBuffer* Oracle::FromRegion(const PixelBuffer* b, int x0, int y0, int width, int height)
{
    // The result always has selection and safety masks and no used mask, and only its pixels are
    // copied from b.
    auto* r = new PixelBuffer(width, height, b->GetDepth(), true, true, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r->SetRaw(x, y, b->Get(x0 + x, y0 + y));
    return r;
}
