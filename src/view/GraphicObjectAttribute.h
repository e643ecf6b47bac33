#ifndef TESSEL_GRAPHICOBJECTATTRIBUTE_H
#define TESSEL_GRAPHICOBJECTATTRIBUTE_H

#include "GeoCoordinate.h"
#include "GeoCoordinateList.h"

#include <QString>

class PixelBuffer;
class TesselFileWriter;

// Attribute types; the number is what documents store as "AttributeType".
enum GraphicAttributeType {
    GraphicAttributeTypeColor = 1,
    GraphicAttributeTypeStartpoint = 2,
    GraphicAttributeTypeEndpoint = 3,
    GraphicAttributeTypeImage = 4,
    GraphicAttributeTypeRotationAngle = 5,
    GraphicAttributeTypeAllowsLineEndMovement = 6,
    GraphicAttributeTypePointList = 7,
    GraphicAttributeTypeClosedFigure = 8
};

// One typed property of a vector object. Only the field that belongs to the
// type means anything; the view and the panels read the fields directly.
class GraphicObjectAttribute
{
public:
    GraphicObjectAttribute();
    // Reads an attribute structure whose start line has just been read.
    explicit GraphicObjectAttribute(TesselFileWriter* writer);
    virtual ~GraphicObjectAttribute();
    GraphicObjectAttribute(const GraphicObjectAttribute&) = delete;
    GraphicObjectAttribute& operator=(const GraphicObjectAttribute&) = delete;

    // 0, or -1 when it could not be written whole (an image's pixels).
    virtual int WriteFile(TesselFileWriter* writer, QString name);
    virtual int LoadFile(TesselFileWriter* writer);

    // A new attribute of that type with the default values.
    static GraphicObjectAttribute* OfType(int type);
    static GraphicObjectAttribute* GraphicAttributeColor(unsigned int color);
    static GraphicObjectAttribute* GraphicAttributeStartpoint(GeoCoordinate point);
    static GraphicObjectAttribute* GraphicAttributeEndpoint(GeoCoordinate point);
    // The attribute takes ownership of the image.
    static GraphicObjectAttribute* GraphicAttributeImage(PixelBuffer* image);
    static GraphicObjectAttribute* GraphicAttributeRotationAngel(double angle);

    GeoCoordinateList* GetCoordinateList() { return &m_gcl_PointList; }
    int WritePointList(TesselFileWriter* writer);
    int LoadPointList(TesselFileWriter* writer);

    int m_i_AttributeType = 0;
    unsigned int m_ui_Color = 0;
    GeoCoordinate m_gc_Point;
    double m_d_RotationAngle = 0.0;
    PixelBuffer* m_p_Image = nullptr;
    int m_i_Flag = 0;
    GeoCoordinateList m_gcl_PointList;
};

#endif
