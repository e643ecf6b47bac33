/*
 * Keeps a figure's points in the object's point-list attribute and a bounding box in m_rr_Size,
 * which is trusted only while m_i_SizeValid is 1. Each point edit clears the flag, and GetSize
 * then rebuilds the box through ComputeBox. SetSize and MoveOffset are the only places that set
 * the flag again: SetSize scales the points into the requested box, and MoveOffset shifts them and
 * recomputes. If the attribute is missing, edits do nothing and reads return zero, a default
 * coordinate or an empty box.
 */
#include "GraphicObjectMultipoint.h"

// Only this constructor adds the two attributes; the writer form relies on what the base
// constructor supplies, which is why every accessor checks for null.
GraphicObjectMultipoint::GraphicObjectMultipoint()
{
    m_i_Resizeable = 1;
    m_p_AttributeList->AddAttribute(GraphicObjectAttribute::OfType(GraphicAttributeTypePointList));
    m_p_AttributeList->AddAttribute(GraphicObjectAttribute::OfType(GraphicAttributeTypeClosedFigure));
}

GraphicObjectMultipoint::GraphicObjectMultipoint(TesselFileWriter* writer) : GraphicObject(writer)
{
    // Polygon and spline overwrite this type right after this constructor runs.
    m_i_ObjectType = GraphicObjectTypeNone;
}

QString GraphicObjectMultipoint::GetObjectTypeString() { return "GraphicObjectMultipoint"; }

GeoCoordinateList* GraphicObjectMultipoint::GetCoordinateList()
{
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypePointList);
    return attribute ? attribute->GetCoordinateList() : nullptr;
}

void GraphicObjectMultipoint::AddCoordinate(GeoCoordinate point)
{
    // The flag is cleared even when there is no list, so the next GetSize always recomputes.
    m_i_SizeValid = 0;
    if (GeoCoordinateList* list = GetCoordinateList())
        list->AddElement(point);
}

int GraphicObjectMultipoint::GetCoordinateCount()
{
    GeoCoordinateList* list = GetCoordinateList();
    return list ? list->GetCount() : 0;
}

GeoCoordinate GraphicObjectMultipoint::GetCoordinate(int index)
{
    GeoCoordinateList* list = GetCoordinateList();
    // With no list, a default-constructed coordinate comes back.
    return list ? list->Get(index) : GeoCoordinate();
}

void GraphicObjectMultipoint::SetCoordinate(int index, GeoCoordinate point)
{
    m_i_SizeValid = 0;
    if (GeoCoordinateList* list = GetCoordinateList())
        list->Set(index, point);
}

void GraphicObjectMultipoint::InsertCoordinate(int index, GeoCoordinate point)
{
    m_i_SizeValid = 0;
    if (GeoCoordinateList* list = GetCoordinateList())
        list->InsertElement(point, index);
}

void GraphicObjectMultipoint::RemoveCoordinate(int index)
{
    m_i_SizeValid = 0;
    if (GeoCoordinateList* list = GetCoordinateList())
        list->RemoveElement(index);
}

void GraphicObjectMultipoint::RemoveAllCoordinates()
{
    m_i_SizeValid = 0;
    if (GeoCoordinateList* list = GetCoordinateList())
        list->Clean();
}

void GraphicObjectMultipoint::SetClosedFigure(bool closed)
{
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeClosedFigure);
    if (attribute)
        attribute->m_i_Flag = closed ? 1 : 0;
}

bool GraphicObjectMultipoint::IsClosedFigure()
{
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeClosedFigure);
    // Only a flag above zero counts as closed; a missing attribute means open.
    return attribute && attribute->m_i_Flag > 0;
}

void GraphicObjectMultipoint::ComputeBox()
{
    // Starting empty means no points, or no list, give an empty box. This does not set
    // m_i_SizeValid, so the caller decides whether the result counts as cached.
    m_rr_Size.SetEmpty();
    GeoCoordinateList* list = GetCoordinateList();
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); i++) {
        GeoCoordinate point = list->Get(i);
        m_rr_Size.AddCoordinate(&point);
    }
}

RectRegion GraphicObjectMultipoint::GetSize()
{
    // GetSize never sets the flag itself, so after an edit each call walks all the points again
    // until SetSize or MoveOffset runs.
    if (!m_i_SizeValid)
        ComputeBox();
    return m_rr_Size;
}

void GraphicObjectMultipoint::SetSize(RectRegion region)
{
    // Each point is mapped as (p - oldStart) * factor + newStart. For example, with an old start
    // of 10 and width of 20 and a new start of 0 and width of 40, the factor is 2 and x = 20
    // becomes (20 - 10) * 2 + 0 = 20.
    RectRegion old = GetSize();
    GeoCoordinateList* list = GetCoordinateList();
    // If there is no list or the old box is empty, the points stay where they are, but the given
    // region is still stored and marked valid below.
    if (list && !old.IsEmpty()) {
        float factorX = region.GetWidthFloat() / old.GetWidthFloat();
        float factorY = region.GetHeightFloat() / old.GetHeightFloat();
        for (int i = 0; i < list->GetCount(); i++) {
            GeoCoordinate p = list->Get(i);
            list->Set(i, GeoCoordinate((p.GetX() - old.GetStartXFloat()) * factorX + region.GetStartXFloat(),
                                       (p.GetY() - old.GetStartYFloat()) * factorY + region.GetStartYFloat()));
        }
    }
    // The requested box is stored as given rather than recomputed, so GetSize returns exactly this
    // region until the next edit.
    m_rr_Size = region;
    m_i_SizeValid = 1;
}

void GraphicObjectMultipoint::MoveTo(float x, float y)
{
    RectRegion box = GetSize();
    // The offset is the target minus the box start. For example, a box starting at (10, 5) moved
    // to (0, 0) shifts every point by (-10, -5).
    MoveOffset(x - box.GetStartXFloat(), y - box.GetStartYFloat());
    // MoveOffset has just marked the box valid; clearing the flag here makes the next GetSize
    // rebuild it.
    m_i_SizeValid = 0;
}

void GraphicObjectMultipoint::MoveOffset(float dx, float dy)
{
    if (GeoCoordinateList* list = GetCoordinateList()) {
        for (int i = 0; i < list->GetCount(); i++) {
            GeoCoordinate p = list->Get(i);
            p.Transform(dx, dy);
            list->Set(i, p);
        }
    }
    // The box is rebuilt from the moved points at once, so it is valid without a later recompute.
    ComputeBox();
    m_i_SizeValid = 1;
}
