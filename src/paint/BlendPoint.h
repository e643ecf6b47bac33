#ifndef TESSEL_BLENDPOINT_H
#define TESSEL_BLENDPOINT_H

#include "Pixel.h"

// One coloured point of a colour blend. A blend run marks the points it takes
// into the convex hull, so every run needs freshly made points.
class BlendPoint
{
public:
    BlendPoint() : m_i_X(0), m_i_Y(0), m_Colour(0), m_i_HullFlag(0) {}
    BlendPoint(int x, int y, Pixel colour) : m_i_X(x), m_i_Y(y), m_Colour(colour), m_i_HullFlag(0) {}

    int m_i_X;
    int m_i_Y;
    Pixel m_Colour;
    int m_i_HullFlag; // 1 once the point belongs to the convex hull
};

#endif
