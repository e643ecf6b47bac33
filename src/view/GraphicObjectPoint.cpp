/*
 * Keeps a single position in the object's startpoint attribute rather than in a field. Each move
 * edits that attribute and clears the size flag, and GetSize rebuilds the box from it only when
 * the flag is clear.
 */
#include "GraphicObjectPoint.h"

GraphicObjectPoint::GraphicObjectPoint(float x, float y) : GraphicObjectPoint(GeoCoordinate(x, y)) {}

GraphicObjectPoint::GraphicObjectPoint(GeoCoordinate position)
{
    m_i_ObjectType = GraphicObjectTypePoint;
    // Only the position constructors add the attribute; the writer form relies on the base
    // constructor.
    m_p_AttributeList->AddAttribute(GraphicObjectAttribute::GraphicAttributeStartpoint(position));
}

// The kind is fixed by the class, whatever the document says.
GraphicObjectPoint::GraphicObjectPoint(TesselFileWriter* writer) : GraphicObject(writer)
{
    m_i_ObjectType = GraphicObjectTypePoint;
}

void GraphicObjectPoint::MoveTo(float x, float y)
{
    m_i_SizeValid = 0;
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeStartpoint);
    if (attribute)
        attribute->m_gc_Point.SetXY(x, y);
}

void GraphicObjectPoint::MoveOffset(float dx, float dy)
{
    m_i_SizeValid = 0;
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeStartpoint);
    if (attribute)
        attribute->m_gc_Point.Transform(dx, dy);
}

RectRegion GraphicObjectPoint::GetSize()
{
    // For example, a point at (20, 30) gives a box starting at (15, 25) that is 10 wide and 10
    // high. A missing attribute leaves the box empty, and it is still marked valid.
    if (!m_i_SizeValid) {
        m_rr_Size.SetEmpty();
        GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeStartpoint);
        if (attribute)
            m_rr_Size.SetXYWH(attribute->m_gc_Point.GetX() - 5.0f, attribute->m_gc_Point.GetY() - 5.0f, 10.0f, 10.0f);
        m_i_SizeValid = 1;
    }
    return m_rr_Size;
}

QString GraphicObjectPoint::GetObjectTypeString() { return "GraphicObjectPoint"; }

GeoCoordinate GraphicObjectPoint::GetPosition()
{
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeStartpoint);
    // A missing attribute gives a default-constructed coordinate.
    return attribute ? attribute->m_gc_Point : GeoCoordinate();
}

void GraphicObjectPoint::GetPosition(float& x, float& y)
{
    GeoCoordinate position = GetPosition();
    x = position.GetX();
    y = position.GetY();
}
