#ifndef TESSEL_GRAPHICOBJECTPOINT_H
#define TESSEL_GRAPHICOBJECTPOINT_H

#include "GraphicObject.h"

// A single position, shown and hit as a 10 x 10 box around it.
class GraphicObjectPoint : public GraphicObject
{
public:
    GraphicObjectPoint(float x, float y);
    explicit GraphicObjectPoint(GeoCoordinate position);
    explicit GraphicObjectPoint(TesselFileWriter* writer);

    void MoveTo(float x, float y) override;
    void MoveOffset(float dx, float dy) override;
    RectRegion GetSize() override;
    QString GetObjectTypeString() override;

    GeoCoordinate GetPosition();
    void GetPosition(float& x, float& y);
};

#endif
