/*
 * Line object: its two ends are start and end point attributes, read and written through GetPoint
 * and SetPoint, while moving and sizing use the base's two-point helpers. An optional flag
 * attribute, created on first set, tells the editor whether the ends may be dragged on their own.
 */
#include "GraphicObjectLine.h"

GraphicObjectLine::GraphicObjectLine(float x1, float y1, float x2, float y2)
{
    InitTwoPoint(GraphicObjectTypeLine, x1, y1, x2, y2);
}

GraphicObjectLine::GraphicObjectLine(GeoCoordinate start, GeoCoordinate end)
{
    InitTwoPoint(GraphicObjectTypeLine, start.GetX(), start.GetY(), end.GetX(), end.GetY());
}

// The kind is fixed by the class, whatever the document says.
GraphicObjectLine::GraphicObjectLine(TesselFileWriter* writer) : GraphicObject(writer)
{
    m_i_ObjectType = GraphicObjectTypeLine;
}

void GraphicObjectLine::MoveTo(float x, float y) { TwoPointMoveTo(x, y); }
void GraphicObjectLine::MoveOffset(float dx, float dy) { TwoPointMoveOffset(dx, dy); }
RectRegion GraphicObjectLine::GetSize() { return TwoPointGetSize(); }
// Resizing keeps sides here, unlike the ordered resize of the box kinds.
void GraphicObjectLine::SetSize(RectRegion region) { TwoPointSetSizeKeepSides(region); }
QString GraphicObjectLine::GetObjectTypeString() { return "GraphicObjectLine"; }

GeoCoordinate GraphicObjectLine::GetPoint(int type)
{
    GraphicObjectAttribute* attribute = GetAttribute(type);
    // A missing attribute gives a default-constructed coordinate rather than failing.
    return attribute ? attribute->m_gc_Point : GeoCoordinate();
}

void GraphicObjectLine::SetPoint(int type, GeoCoordinate point)
{
    // Cleared before the lookup, so the size is marked invalid even when the attribute is missing
    // and nothing changes.
    m_i_SizeValid = 0;
    GraphicObjectAttribute* attribute = GetAttribute(type);
    if (attribute)
        attribute->m_gc_Point = point;
}

GeoCoordinate GraphicObjectLine::GetStartPoint() { return GetPoint(GraphicAttributeTypeStartpoint); }
GeoCoordinate GraphicObjectLine::GetEndPoint() { return GetPoint(GraphicAttributeTypeEndpoint); }
void GraphicObjectLine::SetStartPoint(float x, float y) { SetPoint(GraphicAttributeTypeStartpoint, GeoCoordinate(x, y)); }
void GraphicObjectLine::SetStartPoint(GeoCoordinate point) { SetPoint(GraphicAttributeTypeStartpoint, point); }
void GraphicObjectLine::SetEndPoint(float x, float y) { SetPoint(GraphicAttributeTypeEndpoint, GeoCoordinate(x, y)); }
void GraphicObjectLine::SetEndPoint(GeoCoordinate point) { SetPoint(GraphicAttributeTypeEndpoint, point); }

void GraphicObjectLine::SetPosition(float x1, float y1, float x2, float y2)
{
    m_i_SizeValid = 0;
    GeoCoordinate *start, *end;
    // TwoPoints hands out pointers to both stored ends; if it fails, neither end is set.
    if (!TwoPoints(start, end))
        return;
    start->SetXY(x1, y1);
    end->SetXY(x2, y2);
}

GeoLine GraphicObjectLine::GetLine()
{
    return GeoLine(GetStartPoint(), GetEndPoint());
}

void GraphicObjectLine::SetAllowsLineEndMovement(bool allow)
{
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeAllowsLineEndMovement);
    // Created on first use and appended, so later calls only change the flag.
    if (!attribute) {
        attribute = GraphicObjectAttribute::OfType(GraphicAttributeTypeAllowsLineEndMovement);
        m_p_AttributeList->AddAttribute(attribute);
    }
    attribute->m_i_Flag = allow ? 1 : 0;
}

bool GraphicObjectLine::AllowsLineEndMovement()
{
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeAllowsLineEndMovement);
    // No attribute means not allowed; the flag counts only when positive.
    return attribute && attribute->m_i_Flag > 0;
}
