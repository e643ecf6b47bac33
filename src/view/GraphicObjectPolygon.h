#ifndef TESSEL_GRAPHICOBJECTPOLYGON_H
#define TESSEL_GRAPHICOBJECTPOLYGON_H

#include "GraphicObjectMultipoint.h"

// A figure of straight lines through its points.
class GraphicObjectPolygon : public GraphicObjectMultipoint
{
public:
    GraphicObjectPolygon();
    explicit GraphicObjectPolygon(TesselFileWriter* writer);

    QString GetObjectTypeString() override;
};

#endif
