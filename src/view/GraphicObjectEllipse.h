#ifndef TESSEL_GRAPHICOBJECTELLIPSE_H
#define TESSEL_GRAPHICOBJECTELLIPSE_H

#include "GraphicObject.h"

// An ellipse inscribed in the box between two opposite corners.
class GraphicObjectEllipse : public GraphicObject
{
public:
    GraphicObjectEllipse(float x1, float y1, float x2, float y2);
    explicit GraphicObjectEllipse(TesselFileWriter* writer);

    void MoveTo(float x, float y) override;
    void MoveOffset(float dx, float dy) override;
    RectRegion GetSize() override;
    void SetSize(RectRegion region) override;
    QString GetObjectTypeString() override;
};

#endif
