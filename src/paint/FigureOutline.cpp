/*
 * Turns document points into a painted figure. KeepSanePoints filters and clamps a point list in
 * place. Draw hands the list to the painter either unchanged as a spline or, for a polygon, as
 * pixel coordinates each converted through ToPixel.
 */
#include "FigureOutline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "BufferPainter.h"
#include "GeoCoordinateList.h"
#include "PMemVector.h"
#include "PixelCoordinate.h"

namespace FigureOutline {

int ToPixel(float v)
{
    if (std::isnan(v))
        return 0;
    // The clamp keeps the int cast in range; an infinity lands on the limit rather than
    // overflowing.
    return (int)std::clamp(v, -CoordinateLimit, CoordinateLimit);
}

bool SanePoint(GeoCoordinate point, GeoCoordinate& sane)
{
    if (!std::isfinite(point.GetX()) || !std::isfinite(point.GetY()))
        return false;
    sane = GeoCoordinate(std::clamp(point.GetX(), -CoordinateLimit, CoordinateLimit),
                         std::clamp(point.GetY(), -CoordinateLimit, CoordinateLimit));
    return true;
}

void KeepSanePoints(GeoCoordinateList& points)
{
    // Survivors are collected first because the list is emptied by Clean before they are added
    // back.
    std::vector<GeoCoordinate> kept;
    kept.reserve(points.GetCount());
    for (int i = 0; i < points.GetCount(); ++i) {
        GeoCoordinate sane;
        if (SanePoint(points.Get(i), sane))
            kept.push_back(sane);
    }
    points.Clean();
    for (const GeoCoordinate& c : kept)
        points.AddElement(c);
}

bool Draw(BufferPainter& painter, PixelBuffer* target, GeoCoordinateList& points, bool spline, bool closed)
{
    const int n = points.GetCount();
    if (n < 2)
        return false;
    if (spline) {
        painter.DrawSpline(target, &points, closed);
        return true;
    }
    // One pixel coordinate per point, in the points' order.
    PMemVector<PixelCoordinate> pixels(n);
    for (int i = 0; i < n; ++i) {
        const GeoCoordinate c = points.Get(i);
        const PixelCoordinate p = {ToPixel(c.GetX()), ToPixel(c.GetY())};
        pixels.AddTail(&p);
    }
    painter.DrawFreeFigure(target, &pixels, closed);
    return true;
}

} // namespace FigureOutline
