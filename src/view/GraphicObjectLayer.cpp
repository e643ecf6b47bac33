/*
 * A layer owns an object list and answers the editor's questions about it: which object lies under
 * a point, which are selected, how to move the selection, and which pixel an image object shows.
 * It writes itself as one named structure of numbered objects and reads such a structure back. On
 * reading, each object is built from its type name, and objects lacking needed points or pixels
 * are dropped.
 */
#include "GraphicObjectLayer.h"

#include "GraphicObjectEllipse.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectRectangle.h"
#include "TesselFileWriter.h"

#include <cmath>
#include <memory>

GraphicObjectLayer::GraphicObjectLayer(QString name) : m_p_ObjectList(new GraphicObjectList(true)), m_qs_Name(name) {}

// The list was made owning, so deleting it also deletes every object still in it.
GraphicObjectLayer::~GraphicObjectLayer()
{
    delete m_p_ObjectList;
}

void GraphicObjectLayer::AddObject(GraphicObject* object) { m_p_ObjectList->AddObject(object); }
int GraphicObjectLayer::GetObjectCount() const { return m_p_ObjectList->GetCount(); }
GraphicObject* GraphicObjectLayer::GetObject(int i) const { return m_p_ObjectList->GetObject(i); }
void GraphicObjectLayer::DeleteObject(GraphicObject* object) { m_p_ObjectList->DeleteObject(object); }
void GraphicObjectLayer::DeleteAllObjects() { m_p_ObjectList->DeleteAllObjects(); }
void GraphicObjectLayer::RemoveObject(GraphicObject* object) { m_p_ObjectList->RemoveObject(object); }
void GraphicObjectLayer::SetObjectOrderBottom(GraphicObject* object) { m_p_ObjectList->SetObjectOrderBottom(object); }
void GraphicObjectLayer::SetObjectOrderTop(GraphicObject* object) { m_p_ObjectList->SetObjectOrderTop(object); }

GraphicObject* GraphicObjectLayer::SearchObjectAt(float x, float y, GraphicObject* after)
{
    GraphicObject* firstBefore = nullptr;
    bool passed = false;
    // One pass in index order. A hit after the given object returns at once; the first hit before
    // it is remembered so the search wraps. Example: with hits at indices 1 and 3, after = index 2
    // gives 3 and after = index 3 gives 1; if after is the only hit, the result is null. When
    // after is not in the layer, passed stays false and the first hit overall is returned.
    for (int i = 0; i < GetObjectCount(); i++) {
        GraphicObject* object = GetObject(i);
        if (object == after && after) {
            passed = true;
            continue;
        }
        if (!object->IsSelectable() || !object->IsVisible())
            continue;
        // An empty box (a figure without points) covers nothing.
        RectRegion box = object->GetSize();
        if (box.IsEmpty() || !box.PointInRegion(x, y))
            continue;
        if (!after || passed)
            return object;
        if (!firstBefore)
            firstBefore = object;
    }
    return firstBefore;
}

int GraphicObjectLayer::GetNumberOfSelectedObjects(GraphicObject*& first)
{
    // first gets the lowest-index selected object, and stays null when none is selected.
    first = nullptr;
    int count = 0;
    for (int i = 0; i < GetObjectCount(); i++) {
        GraphicObject* object = GetObject(i);
        if (!object->IsSelected())
            continue;
        if (!first)
            first = object;
        count++;
    }
    return count;
}

GraphicObject* GraphicObjectLayer::GetNextSelectedObject(GraphicObject* object)
{
    // Needs a selected starting object; the search does not wrap, so the last selected one gives
    // null.
    if (!object || !object->IsSelected())
        return nullptr;
    bool passed = false;
    for (int i = 0; i < GetObjectCount(); i++) {
        GraphicObject* candidate = GetObject(i);
        if (candidate == object)
            passed = true;
        else if (passed && candidate->IsSelected())
            return candidate;
    }
    return nullptr;
}

GraphicObject* GraphicObjectLayer::GetLastSelectedObject()
{
    // Walks from the top index down, so the highest-index selected object is returned.
    for (int i = GetObjectCount() - 1; i >= 0; i--) {
        if (GetObject(i)->IsSelected())
            return GetObject(i);
    }
    return nullptr;
}

void GraphicObjectLayer::MoveSelectedObjects(int dx, int dy, RectRegion& changed)
{
    bool first = true;
    for (int i = 0; i < GetObjectCount(); i++) {
        GraphicObject* object = GetObject(i);
        if (!object->IsSelected())
            continue;
        // changed becomes the union of every selected object's box before and after its move; with
        // nothing selected it is left as the caller passed it.
        if (first)
            changed = object->GetSize();
        else
            changed.AddRegion(object->GetSize());
        first = false;
        object->MoveOffset((float)dx, (float)dy);
        changed.AddRegion(object->GetSize());
    }
}

Pixel GraphicObjectLayer::GetPixelAt(int x, int y, bool& valid)
{
    valid = false;
    for (int i = 0; i < GetObjectCount(); i++) {
        GraphicObject* object = GetObject(i);
        // Only image objects supply pixels; the lowest index that reports a valid pixel wins.
        if (object->GetObjectType() != GraphicObjectTypeImage)
            continue;
        Pixel pixel = object->GetPixelAt(x, y, valid);
        if (valid)
            return pixel;
    }
    valid = false;
    return 0;
}

int GraphicObjectLayer::WriteFile(TesselFileWriter* writer, QString name)
{
    // Every object is written even after one failed, so the structure stays
    // whole; the result reports the failure to the document's save.
    int result = writer->StartStructure(name, "GraphicObjectLayer") == 0 ? 0 : -1;
    writer->AddValue("LayerName", m_qs_Name);
    // Objects are keyed Object0, Object1 and so on by index, so the saved order is the drawing
    // order.
    for (int i = 0; i < GetObjectCount(); i++)
        if (GetObject(i)->WriteFile(writer, QString("Object%1").arg(i)) != 0)
            result = -1;
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

namespace
{
bool IsFinitePoint(GraphicObject* object, int type)
{
    GraphicObjectAttribute* attribute = object->GetAttribute(type);
    // Rejects a missing attribute as well as NaN or infinite coordinates.
    return attribute && std::isfinite(attribute->m_gc_Point.GetX()) && std::isfinite(attribute->m_gc_Point.GetY());
}

// An object read from a document is kept only when it holds what its kind
// needs, with coordinates that are numbers.
bool IsComplete(GraphicObject* object)
{
    switch (object->GetObjectType()) {
    case GraphicObjectTypePoint:
        return IsFinitePoint(object, GraphicAttributeTypeStartpoint);
    case GraphicObjectTypeLine:
    case GraphicObjectTypeRectangle:
    case GraphicObjectTypeEllipse:
        return IsFinitePoint(object, GraphicAttributeTypeStartpoint) &&
               IsFinitePoint(object, GraphicAttributeTypeEndpoint);
    case GraphicObjectTypeImage: {
        GraphicObjectAttribute* image = object->GetAttribute(GraphicAttributeTypeImage);
        return IsFinitePoint(object, GraphicAttributeTypeStartpoint) &&
               IsFinitePoint(object, GraphicAttributeTypeEndpoint) && image && image->m_p_Image;
    }
    // Plain objects and any other kind need nothing and are kept.
    default:
        return true;
    }
}

// Maps a saved type name to a fresh object that reads itself from the writer; an unknown name
// gives null.
GraphicObject* ReadObject(TesselFileWriter* writer, const QString& type)
{
    if (type == "GraphicObject")
        return new GraphicObject(writer);
    if (type == "GraphicObjectEllipse")
        return new GraphicObjectEllipse(writer);
    if (type == "GraphicObjectImage")
        return new GraphicObjectImage(writer);
    if (type == "GraphicObjectLine")
        return new GraphicObjectLine(writer);
    if (type == "GraphicObjectPoint")
        return new GraphicObjectPoint(writer);
    if (type == "GraphicObjectRectangle")
        return new GraphicObjectRectangle(writer);
    return nullptr;
}
} // namespace

// The first callback takes the layer's own key-value lines; the second receives a nested
// structure's type name.
int GraphicObjectLayer::LoadFile(TesselFileWriter* writer)
{
    writer->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "LayerName")
                m_qs_Name = value;
        },
        // Also a structure keyed "LayerName" is skipped whole, so its body
        // cannot be taken for the layer's own lines.
        [&](const QString&, const QString& type) {
            std::unique_ptr<GraphicObject> object(ReadObject(writer, type));
            // Unknown type: the callback answers false and nothing is built.
            if (!object)
                return false;
            // An incomplete object is not added and the unique_ptr deletes it on return; true is
            // still answered because the type was known.
            if (IsComplete(object.get()))
                AddObject(object.release());
            return true;
        });
    // Always reports success; what was read and kept shows only in the object count.
    return 0;
}
