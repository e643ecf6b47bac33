/*
 * Ordered list of objects, owning or not according to its autodelete flag; plain removal and
 * reordering work by switching that flag off for a moment.
 */
#include "GraphicObjectList.h"

GraphicObjectList::GraphicObjectList(bool owning) : m_i_Owning(owning ? 1 : 0)
{
    SetAutodelete(owning);
}

void GraphicObjectList::AddObject(GraphicObject* object)
{
    AddTail(object);
}

GraphicObject* GraphicObjectList::GetObject(int i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return GetIndex((unsigned int)i);
}

void GraphicObjectList::DeleteObject(GraphicObject* object)
{
    Remove((void*)object);
}

void GraphicObjectList::DeleteAllObjects()
{
    Remove();
}

void GraphicObjectList::RemoveObject(GraphicObject* object)
{
    bool autodelete = GetAutodelete();
    // Autodelete is off only for this removal and is restored after, so an owning list keeps
    // ownership of the rest.
    SetAutodelete(false);
    DeleteObject(object);
    SetAutodelete(autodelete);
}

void GraphicObjectList::SetObjectOrderBottom(GraphicObject* object)
{
    if (!object)
        return;
    RemoveObject(object);
    AddTail(object);
}

void GraphicObjectList::SetObjectOrderTop(GraphicObject* object)
{
    if (!object)
        return;
    RemoveObject(object);
    AddHead(object);
}
