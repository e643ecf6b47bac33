#ifndef TESSEL_MOTIVEPIXELSOURCE_H
#define TESSEL_MOTIVEPIXELSOURCE_H

#include "Pixel.h"

// What the motive brush needs of a layer of image objects. The painting
// library sits below the vector objects, so the layer reaches it through this
// interface: GraphicObjectLayer implements it.
class MotivePixelSource
{
public:
    virtual ~MotivePixelSource() = default;
    // The pixel of the first image object covering (x, y); valid false and 0
    // when none does.
    virtual Pixel GetPixelAt(int x, int y, bool& valid) = 0;
};

#endif
