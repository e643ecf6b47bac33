#ifndef TESSEL_SHAPERULES_H
#define TESSEL_SHAPERULES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The pixels of painted rectangles and ellipses as the shape rules give
// them, worked out apart from the painter for the tests: each shape calls
// put(x, y, inner) for every pixel it covers, inner false for the outline.
namespace ShapeRules {

// A band of the line width inside the box; the rest is the inside, left
// out when it is not painted.
template <typename Put> void Rectangle(int x1, int y1, int x2, int y2, int width, bool inner, Put put)
{
    const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) {
            const int edge = std::min(std::min(x - l, r - x), std::min(y - t, b - y));
            if (edge < width)
                put(x, y, false);
            else if (inner)
                put(x, y, true);
        }
}

// Row j of an ellipse spans the rounded half width rx * sqrt(1 - j²/ry²);
// the ring is what that span leaves of the span of the ellipse the line
// width smaller; rows beyond that inner ellipse are all ring.
template <typename Put> void Ellipse(int cx, int cy, int rx, int ry, int width, bool inner, Put put)
{
    auto half = [](int a, int b, int j) { return (int)(a * std::sqrt(1.0 - double(j) * j / (double(b) * b)) + 0.5); };
    const int irx = rx - width, iry = ry - width;
    for (int j = -ry + 1; j <= ry - 1; ++j) {
        const int outer = half(rx, ry, j);
        const bool ring = std::abs(j) < iry;
        const int in = ring ? half(irx, iry, j) : -1;
        if (!ring && outer < 1)
            continue;
        for (int x = cx - outer; x <= cx + outer; ++x) {
            if (std::abs(x - cx) > in)
                put(x, cy + j, false);
            else if (inner)
                put(x, cy + j, true);
        }
    }
}

} // namespace ShapeRules

#endif
