#ifndef TESSEL_GRAPHICOBJECTRECTANGLE_H
#define TESSEL_GRAPHICOBJECTRECTANGLE_H

#include "GraphicObject.h"

// A rectangle between two opposite corners.
class GraphicObjectRectangle : public GraphicObject
{
public:
    GraphicObjectRectangle(float x1, float y1, float x2, float y2);
    explicit GraphicObjectRectangle(TesselFileWriter* writer);

    void MoveTo(float x, float y) override;
    void MoveOffset(float dx, float dy) override;
    RectRegion GetSize() override;
    void SetSize(RectRegion region) override;
    QString GetObjectTypeString() override;
};

#endif
