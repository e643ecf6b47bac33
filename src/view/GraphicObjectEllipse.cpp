/*
 * Ellipse kind: built either from two corner points or empty for a document read, with the type
 * fixed to ellipse; every geometry call goes to the base object's two-point helpers, and resizing
 * uses the ordered variant.
 */
#include "GraphicObjectEllipse.h"

GraphicObjectEllipse::GraphicObjectEllipse(float x1, float y1, float x2, float y2)
{
    InitTwoPoint(GraphicObjectTypeEllipse, x1, y1, x2, y2);
}

// The kind is fixed by the class, whatever the document says.
GraphicObjectEllipse::GraphicObjectEllipse(TesselFileWriter* writer) : GraphicObject(writer)
{
    m_i_ObjectType = GraphicObjectTypeEllipse;
}

void GraphicObjectEllipse::MoveTo(float x, float y) { TwoPointMoveTo(x, y); }
void GraphicObjectEllipse::MoveOffset(float dx, float dy) { TwoPointMoveOffset(dx, dy); }
RectRegion GraphicObjectEllipse::GetSize() { return TwoPointGetSize(); }
void GraphicObjectEllipse::SetSize(RectRegion region) { TwoPointSetSizeOrdered(region); }
QString GraphicObjectEllipse::GetObjectTypeString() { return "GraphicObjectEllipse"; }
