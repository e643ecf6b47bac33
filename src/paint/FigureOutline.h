#ifndef TESSEL_FIGUREOUTLINE_H
#define TESSEL_FIGUREOUTLINE_H

#include "GeoCoordinate.h"

class BufferPainter;
class GeoCoordinateList;
class PixelBuffer;

// Polygons and splines given by points in image coordinates, painted as the
// painter's figures. Points may come from documents: they are held within a
// distance of the origin far beyond any image, so that converting them to
// pixels never overflows.
namespace FigureOutline {

constexpr float CoordinateLimit = 1.0e6f;

// Truncated toward zero, as figures are painted; NaN gives 0.
int ToPixel(float v);
// False for a point with a coordinate that is not finite; otherwise the
// point held within the limit.
bool SanePoint(GeoCoordinate point, GeoCoordinate& sane);
// Drops the points that are not finite and holds the others within the
// limit, in their order.
void KeepSanePoints(GeoCoordinateList& points);
// Paints the figure through the points, closed back to the first one or
// open; as a spline through them or as a polygon of straight lines. Fewer
// than two points paint nothing and give false; otherwise the painter's
// changed region tells what was painted.
bool Draw(BufferPainter& painter, PixelBuffer* target, GeoCoordinateList& points, bool spline, bool closed);

} // namespace FigureOutline

#endif
