#ifndef TESSEL_REDEYEMARKS_H
#define TESSEL_REDEYEMARKS_H

#include <vector>

#include "RectRegion.h"

class GraphicObjectLayer;

// Reads the eye marks off the red-eye layer for RedEyeReduction, which lives
// below the vector objects and takes plain regions.
class RedEyeMarks
{
public:
    // The bounding regions of the layer's ellipse objects, in list order;
    // other kinds are no eye marks. Empty for a null layer.
    static std::vector<RectRegion> GetEyeRegions(GraphicObjectLayer* layer);
};

#endif
