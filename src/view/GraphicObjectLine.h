/*
 * Declares the line object: constructors from coordinates, from two points or from a document,
 * plus end-point accessors and the end-movement flag.
 */
#ifndef TESSEL_GRAPHICOBJECTLINE_H
#define TESSEL_GRAPHICOBJECTLINE_H

#include "GeoLine.h"
#include "GraphicObject.h"

// A straight line from a start to an end point.
class GraphicObjectLine : public GraphicObject
{
public:
    GraphicObjectLine(float x1, float y1, float x2, float y2);
    GraphicObjectLine(GeoCoordinate start, GeoCoordinate end);
    explicit GraphicObjectLine(TesselFileWriter* writer);

    void MoveTo(float x, float y) override;
    void MoveOffset(float dx, float dy) override;
    RectRegion GetSize() override;
    void SetSize(RectRegion region) override;
    QString GetObjectTypeString() override;

    GeoCoordinate GetStartPoint();
    GeoCoordinate GetEndPoint();
    void SetStartPoint(float x, float y);
    void SetStartPoint(GeoCoordinate point);
    void SetEndPoint(float x, float y);
    void SetEndPoint(GeoCoordinate point);
    // Sets both ends in one step; unlike the single setters, it changes no point when either end
    // is missing.
    void SetPosition(float x1, float y1, float x2, float y2);
    GeoLine GetLine();
    void SetAllowsLineEndMovement(bool allow);
    bool AllowsLineEndMovement();

private:
    // Private lookups behind the public end-point accessors, keyed by attribute type.
    GeoCoordinate GetPoint(int type);
    void SetPoint(int type, GeoCoordinate point);
};

#endif
