#ifndef TESSEL_GRAPHICOBJECTELLIPSE_H
#define TESSEL_GRAPHICOBJECTELLIPSE_H

#include "GraphicObjectBox.h"

// An ellipse inscribed in the box between two opposite corners.
class GraphicObjectEllipse : public GraphicObjectBox
{
public:
    GraphicObjectEllipse(float x1, float y1, float x2, float y2)
        : GraphicObjectBox(GraphicObjectTypeEllipse, "GraphicObjectEllipse", x1, y1, x2, y2)
    {
    }
    explicit GraphicObjectEllipse(TesselFileWriter* writer) : GraphicObjectBox(GraphicObjectTypeEllipse, "GraphicObjectEllipse", writer) {}
};

#endif
