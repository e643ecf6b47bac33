/*
 * Declares the rectangle type, passing GraphicObjectTypeRectangle and its type name string to
 * GraphicObjectBox. One constructor takes two corners and the other takes a writer.
 */
#ifndef TESSEL_GRAPHICOBJECTRECTANGLE_H
#define TESSEL_GRAPHICOBJECTRECTANGLE_H

#include "GraphicObjectBox.h"

// A rectangle between two opposite corners.
class GraphicObjectRectangle : public GraphicObjectBox
{
public:
    GraphicObjectRectangle(float x1, float y1, float x2, float y2)
        : GraphicObjectBox(GraphicObjectTypeRectangle, "GraphicObjectRectangle", x1, y1, x2, y2)
    {
    }
    explicit GraphicObjectRectangle(TesselFileWriter* writer) : GraphicObjectBox(GraphicObjectTypeRectangle, "GraphicObjectRectangle", writer) {}
};

#endif
