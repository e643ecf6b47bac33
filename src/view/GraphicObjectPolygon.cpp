#include "GraphicObjectPolygon.h"

GraphicObjectPolygon::GraphicObjectPolygon()
{
    m_i_ObjectType = GraphicObjectTypePolygon;
}

// The kind is fixed by the class, whatever the document says.
GraphicObjectPolygon::GraphicObjectPolygon(TesselFileWriter* writer) : GraphicObjectMultipoint(writer)
{
    m_i_ObjectType = GraphicObjectTypePolygon;
}

QString GraphicObjectPolygon::GetObjectTypeString() { return "GraphicObjectPolygon"; }
