/*
 * Implements the base vector object: its flags are kept as 0/1 ints, its colour lives in a Color
 * attribute, and the whole object is read and written as a named structure through
 * TesselFileWriter. Each constructor creates the attribute list, and the destructor deletes it;
 * the reading constructor fills the list through LoadFile. The TwoPoint helpers give the kinds set
 * up by InitTwoPoint their shared geometry over the Startpoint and Endpoint attributes. They cache
 * the bounding region in m_rr_Size while m_i_SizeValid is set, and every helper that moves a point
 * clears that flag first so that the next TwoPointGetSize recomputes the region.
 */
#include "GraphicObject.h"

#include "NumberText.h"
#include "TesselFileWriter.h"

GraphicObject::GraphicObject() : m_p_AttributeList(new GraphicObjectAttributeList()) {}

GraphicObject::GraphicObject(TesselFileWriter* writer) : m_p_AttributeList(new GraphicObjectAttributeList())
{
    // The base reader is named directly because derived parts do not exist yet while this
    // constructor runs.
    GraphicObject::LoadFile(writer);
    // The kind is fixed by the class that reads, never by the stored number.
    m_i_ObjectType = GraphicObjectTypeNone;
}

GraphicObject::~GraphicObject()
{
    delete m_p_AttributeList;
}

void GraphicObject::SetColor(unsigned int color)
{
    // An existing Color attribute is updated in place, so repeated calls never add a second one.
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeColor);
    if (attribute)
        attribute->m_ui_Color = color;
    else
        m_p_AttributeList->AddAttribute(GraphicObjectAttribute::GraphicAttributeColor(color));
}

unsigned int GraphicObject::GetColor()
{
    GraphicObjectAttribute* attribute = GetAttribute(GraphicAttributeTypeColor);
    // An object with no Color attribute reads as 0, the same as a stored colour of 0.
    return attribute ? attribute->m_ui_Color : 0;
}

bool GraphicObject::IsResizeable() { return m_i_Resizeable != 0; }
bool GraphicObject::IsSelected() { return m_i_Selected != 0; }
void GraphicObject::SelectObject(bool select) { m_i_Selected = select ? 1 : 0; }
bool GraphicObject::IsSelectable() { return m_i_Selectable != 0; }
bool GraphicObject::IsVisible() { return m_i_Visible != 0; }
void GraphicObject::SetSelectable(bool selectable) { m_i_Selectable = selectable ? 1 : 0; }
void GraphicObject::SetVisible(bool visible) { m_i_Visible = visible ? 1 : 0; }
void GraphicObject::MoveTo(float, float) {}
void GraphicObject::MoveOffset(float, float) {}

RectRegion GraphicObject::GetSize()
{
    // The base object has no geometry, so its size is always empty and counts as computed.
    m_rr_Size.SetEmpty();
    m_i_SizeValid = 1;
    return m_rr_Size;
}

void GraphicObject::SetSize(RectRegion) {}

Pixel GraphicObject::GetPixelAt(int, int, bool& valid)
{
    // The base object has no image, so every pixel is reported invalid.
    valid = false;
    return 0;
}

QString GraphicObject::GetObjectTypeString()
{
    return "GraphicObject";
}

GraphicObjectAttribute* GraphicObject::GetAttribute(int type)
{
    return m_p_AttributeList->GetAttribute(type);
}

int GraphicObject::WriteFile(TesselFileWriter* writer, QString name)
{
    // If the structure could not be opened, the result is already -1, but the values and the
    // closing line are still written so that Start and Finish stay paired.
    int result = writer->StartStructure(name, GetObjectTypeString()) == 0 ? 0 : -1;
    writer->AddValue("ObjectType", m_i_ObjectType);
    writer->AddValue("IsGroup", m_i_IsGroup ? 1 : 0);
    writer->AddValue("IsResizeable", m_i_Resizeable ? 1 : 0);
    writer->AddValue("IsSelectable", m_i_Selectable ? 1 : 0);
    writer->AddValue("IsVisible", m_i_Visible ? 1 : 0);
    // Attributes are named Attribute0, Attribute1 and so on by position; LoadFile ignores these
    // names and takes any nested GraphicObjectAttribute.
    for (int i = 0; i < m_p_AttributeList->GetCount(); i++)
        if (m_p_AttributeList->GetAttributeByIndex(i)->WriteFile(writer, QString("Attribute%1").arg(i)) != 0)
            result = -1;
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int GraphicObject::LoadFile(TesselFileWriter* writer)
{
    // Unknown keys are skipped, and any nonzero number sets a flag to 1.
    writer->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "ObjectType")
                m_i_ObjectType = NumberText::ToInt(value);
            else if (key == "IsGroup")
                m_i_IsGroup = NumberText::ToInt(value) != 0;
            else if (key == "IsResizeable")
                m_i_Resizeable = NumberText::ToInt(value) != 0;
            else if (key == "IsSelectable")
                m_i_Selectable = NumberText::ToInt(value) != 0;
            else if (key == "IsVisible")
                m_i_Visible = NumberText::ToInt(value) != 0;
        },
        [&](const QString&, const QString& type) {
            // Other nested types are declined; attributes are appended after any already in the
            // list, so loading into a used object can give a type twice.
            if (type != "GraphicObjectAttribute")
                return false;
            m_p_AttributeList->AddAttribute(new GraphicObjectAttribute(writer));
            return true;
        });
    // Whatever the document held, a loaded object starts unselected with no cached size.
    m_i_Selected = 0;
    m_i_SizeValid = 0;
    // Reading always reports success.
    return 0;
}

void GraphicObject::InitTwoPoint(int type, float x1, float y1, float x2, float y2)
{
    m_i_ObjectType = type;
    m_i_Resizeable = 1;
    // This adds the attributes rather than replacing them, so it belongs on a fresh object.
    m_p_AttributeList->AddAttribute(GraphicObjectAttribute::GraphicAttributeStartpoint(GeoCoordinate(x1, y1)));
    m_p_AttributeList->AddAttribute(GraphicObjectAttribute::GraphicAttributeEndpoint(GeoCoordinate(x2, y2)));
}

bool GraphicObject::TwoPoints(GeoCoordinate*& start, GeoCoordinate*& end)
{
    GraphicObjectAttribute* startAttribute = GetAttribute(GraphicAttributeTypeStartpoint);
    GraphicObjectAttribute* endAttribute = GetAttribute(GraphicAttributeTypeEndpoint);
    // The pointers go into the attributes themselves, so writing through them moves the object.
    start = startAttribute ? &startAttribute->m_gc_Point : nullptr;
    end = endAttribute ? &endAttribute->m_gc_Point : nullptr;
    return start && end;
}

RectRegion GraphicObject::TwoPointGetSize()
{
    if (m_i_SizeValid)
        return m_rr_Size;
    m_rr_Size.SetEmpty();
    GeoCoordinate *s, *e;
    if (TwoPoints(s, e)) {
        m_rr_Size.SetXYXY(s->GetX(), s->GetY(), e->GetX(), e->GetY());
        // The cache is marked valid only when both points exist; otherwise the region stays empty
        // and is recomputed on the next call.
        m_i_SizeValid = 1;
    }
    return m_rr_Size;
}

void GraphicObject::TwoPointMoveTo(float x, float y)
{
    // The cache is dropped before the early return, so it happens even when a point is missing.
    m_i_SizeValid = 0;
    GeoCoordinate *s, *e;
    if (!TwoPoints(s, e))
        return;
    // The span is kept: for start (1,2), end (4,6) and MoveTo(10,10), the start goes to (10,10)
    // and the end to (13,14).
    float dx = e->GetX() - s->GetX();
    float dy = e->GetY() - s->GetY();
    s->SetXY(x, y);
    e->SetXY(x + dx, y + dy);
}

void GraphicObject::TwoPointMoveOffset(float dx, float dy)
{
    m_i_SizeValid = 0;
    GeoCoordinate *s, *e;
    if (!TwoPoints(s, e))
        return;
    s->Transform(dx, dy);
    e->Transform(dx, dy);
}

void GraphicObject::TwoPointSetSizeOrdered(const RectRegion& region)
{
    m_i_SizeValid = 0;
    GeoCoordinate *s, *e;
    if (!TwoPoints(s, e))
        return;
    s->SetXY(region.GetStartXFloat(), region.GetStartYFloat());
    e->SetXY(region.GetEndXFloat(), region.GetEndYFloat());
}

void GraphicObject::TwoPointSetSizeKeepSides(const RectRegion& region)
{
    m_i_SizeValid = 0;
    GeoCoordinate *s, *e;
    if (!TwoPoints(s, e))
        return;
    // Take start (8,1), end (2,5) and a region from (0,0) to (10,10): xForward is false and
    // yForward is true, so the start becomes (10,0) and the end (0,10). Equal coordinates count as
    // not forward.
    bool xForward = s->GetX() < e->GetX();
    bool yForward = s->GetY() < e->GetY();
    float sx = region.GetStartXFloat(), ex = region.GetEndXFloat();
    float sy = region.GetStartYFloat(), ey = region.GetEndYFloat();
    s->SetXY(xForward ? sx : ex, yForward ? sy : ey);
    e->SetXY(xForward ? ex : sx, yForward ? ey : sy);
}
