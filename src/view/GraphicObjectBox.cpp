/*
 * Shared behaviour of box-shaped figures: moving, sizing and the size box all go through the base
 * object's two-point helpers, and the type name reported is whatever name the subclass passed in.
 */
#include "GraphicObjectBox.h"

GraphicObjectBox::GraphicObjectBox(int type, const char* name, float x1, float y1, float x2, float y2)
    : m_s_Name(name)
{
    InitTwoPoint(type, x1, y1, x2, y2);
}

GraphicObjectBox::GraphicObjectBox(int type, const char* name, TesselFileWriter* writer)
    : GraphicObject(writer), m_s_Name(name)
{
    m_i_ObjectType = type;
}

void GraphicObjectBox::MoveTo(float x, float y) { TwoPointMoveTo(x, y); }
void GraphicObjectBox::MoveOffset(float dx, float dy) { TwoPointMoveOffset(dx, dy); }
RectRegion GraphicObjectBox::GetSize() { return TwoPointGetSize(); }
void GraphicObjectBox::SetSize(RectRegion region) { TwoPointSetSizeOrdered(region); }
QString GraphicObjectBox::GetObjectTypeString() { return m_s_Name; }
