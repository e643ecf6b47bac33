#ifndef TESSEL_GRAPHICOBJECT_H
#define TESSEL_GRAPHICOBJECT_H

#include "GraphicObjectAttributeList.h"
#include "Pixel.h"
#include "RectRegion.h"

#include <QString>

class TesselFileWriter;

// Object type ids; the number is what documents store as "ObjectType".
enum GraphicObjectType {
    GraphicObjectTypeNone = 0,
    GraphicObjectTypePoint = 1,
    GraphicObjectTypeLine = 2,
    GraphicObjectTypeRectangle = 3,
    GraphicObjectTypeEllipse = 4,
    GraphicObjectTypeImage = 5,
    GraphicObjectTypePolygon = 7,
    GraphicObjectTypeSpline = 8
};

// Base of the vector objects. An object keeps all its geometry, colour and
// image in attributes; it never draws itself, the view draws it by its kind.
class GraphicObject
{
public:
    GraphicObject();
    // Reads an object structure whose start line has just been read.
    explicit GraphicObject(TesselFileWriter* writer);
    virtual ~GraphicObject();
    GraphicObject(const GraphicObject&) = delete;
    GraphicObject& operator=(const GraphicObject&) = delete;

    virtual void SetColor(unsigned int color);
    virtual unsigned int GetColor();
    virtual bool IsResizeable();
    virtual bool IsSelected();
    virtual void SelectObject(bool select);
    virtual bool IsSelectable();
    virtual bool IsVisible();
    virtual void SetSelectable(bool selectable);
    virtual void SetVisible(bool visible);
    virtual void MoveTo(float x, float y);
    virtual void MoveOffset(float dx, float dy);
    virtual RectRegion GetSize();
    virtual void SetSize(RectRegion region);
    virtual Pixel GetPixelAt(int x, int y, bool& valid);
    // 0, or -1 when any of its attributes could not be written.
    virtual int WriteFile(TesselFileWriter* writer, QString name);
    virtual int LoadFile(TesselFileWriter* writer);
    virtual QString GetObjectTypeString();

    GraphicObjectAttribute* GetAttribute(int type);
    int GetObjectType() const { return m_i_ObjectType; }
    GraphicObjectAttributeList* GetAttributeList() { return m_p_AttributeList; }

protected:
    // Type id, resizeable, and Startpoint and Endpoint attributes.
    void InitTwoPoint(int type, float x1, float y1, float x2, float y2);
    // The shared geometry of the kinds spanned by a start and an end point.
    // The start and end points; false when either attribute is missing.
    bool TwoPoints(GeoCoordinate*& start, GeoCoordinate*& end);
    RectRegion TwoPointGetSize();
    void TwoPointMoveTo(float x, float y);
    void TwoPointMoveOffset(float dx, float dy);
    // Start at the region's start corner, end at its end corner.
    void TwoPointSetSizeOrdered(const RectRegion& region);
    // Each end keeps the side it had, axis by axis.
    void TwoPointSetSizeKeepSides(const RectRegion& region);

    int m_i_ObjectType = GraphicObjectTypeNone;
    GraphicObjectAttributeList* m_p_AttributeList;
    int m_i_IsGroup = 0;
    int m_i_Selected = 0;
    int m_i_Resizeable = 0;
    int m_i_Selectable = 1;
    int m_i_Visible = 1;
    RectRegion m_rr_Size;
    int m_i_SizeValid = 0;
};

#endif
