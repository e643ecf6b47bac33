/*
 * List of a view's layers, indexed from zero in insertion order; an index out of range gives null.
 */
#include "GraphicObjectLayerList.h"

GraphicObjectLayerList::~GraphicObjectLayerList()
{
    SetAutodelete(true);
    Remove();
}

void GraphicObjectLayerList::AddLayer(GraphicObjectLayer* layer)
{
    AddTail(layer);
}

GraphicObjectLayer* GraphicObjectLayerList::GetLayer(int i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return GetIndex((unsigned int)i);
}
