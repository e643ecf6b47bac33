#ifndef TESSEL_GRAPHICOBJECTSPLINE_H
#define TESSEL_GRAPHICOBJECTSPLINE_H

#include "GraphicObjectMultipoint.h"

// A cubic spline whose control points are its points.
class GraphicObjectSpline : public GraphicObjectMultipoint
{
public:
    GraphicObjectSpline();
    explicit GraphicObjectSpline(TesselFileWriter* writer);

    QString GetObjectTypeString() override;
};

#endif
