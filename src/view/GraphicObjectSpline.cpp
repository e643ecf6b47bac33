#include "GraphicObjectSpline.h"

GraphicObjectSpline::GraphicObjectSpline()
{
    m_i_ObjectType = GraphicObjectTypeSpline;
}

// The kind is fixed by the class, whatever the document says.
GraphicObjectSpline::GraphicObjectSpline(TesselFileWriter* writer) : GraphicObjectMultipoint(writer)
{
    m_i_ObjectType = GraphicObjectTypeSpline;
}

QString GraphicObjectSpline::GetObjectTypeString() { return "GraphicObjectSpline"; }
