/*
 * Every geometry call is handed to the base's two-point helpers, with the corners stored by
 * InitTwoPoint. SetSize goes through the ordered variant of the helper.
 */
#include "GraphicObjectRectangle.h"

GraphicObjectRectangle::GraphicObjectRectangle(float x1, float y1, float x2, float y2)
{
    InitTwoPoint(GraphicObjectTypeRectangle, x1, y1, x2, y2);
}

// The kind is fixed by the class, whatever the document says.
GraphicObjectRectangle::GraphicObjectRectangle(TesselFileWriter* writer) : GraphicObject(writer)
{
    m_i_ObjectType = GraphicObjectTypeRectangle;
}

void GraphicObjectRectangle::MoveTo(float x, float y) { TwoPointMoveTo(x, y); }
void GraphicObjectRectangle::MoveOffset(float dx, float dy) { TwoPointMoveOffset(dx, dy); }
RectRegion GraphicObjectRectangle::GetSize() { return TwoPointGetSize(); }
void GraphicObjectRectangle::SetSize(RectRegion region) { TwoPointSetSizeOrdered(region); }
QString GraphicObjectRectangle::GetObjectTypeString() { return "GraphicObjectRectangle"; }
