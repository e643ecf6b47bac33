#ifndef TESSEL_PIXELCOORDINATE_H
#define TESSEL_PIXELCOORDINATE_H

// A raster point; point lists keep these as 8-byte elements.
struct PixelCoordinate
{
    int x;
    int y;
};

static_assert(sizeof(PixelCoordinate) == 8, "point lists rely on 8-byte elements");

#endif
