#ifndef TESSEL_GRAPHICOBJECTMULTIPOINT_H
#define TESSEL_GRAPHICOBJECTMULTIPOINT_H

#include "GraphicObject.h"

// An ordered list of points, open or closed; the base of polygon and spline.
class GraphicObjectMultipoint : public GraphicObject
{
public:
    GraphicObjectMultipoint();
    explicit GraphicObjectMultipoint(TesselFileWriter* writer);

    void MoveTo(float x, float y) override;
    void MoveOffset(float dx, float dy) override;
    RectRegion GetSize() override;
    void SetSize(RectRegion region) override;
    QString GetObjectTypeString() override;

    // Null when the object (read from a document) has no point list.
    GeoCoordinateList* GetCoordinateList();
    void AddCoordinate(GeoCoordinate point);
    int GetCoordinateCount();
    GeoCoordinate GetCoordinate(int index);
    void SetCoordinate(int index, GeoCoordinate point);
    void InsertCoordinate(int index, GeoCoordinate point);
    void RemoveCoordinate(int index);
    void RemoveAllCoordinates();
    void SetClosedFigure(bool closed);
    bool IsClosedFigure();

private:
    // The bounding box of the points into the cache, not marked valid.
    void ComputeBox();
};

#endif
