/*
 * Keeps an object's attributes in a list that deletes them when they are removed or the list goes,
 * and finds them by type or by position.
 */
#include "GraphicObjectAttributeList.h"

GraphicObjectAttributeList::GraphicObjectAttributeList()
{
    SetAutodelete(true);
}

void GraphicObjectAttributeList::AddAttribute(GraphicObjectAttribute* attribute)
{
    AddTail(attribute);
}

GraphicObjectAttribute* GraphicObjectAttributeList::GetAttribute(int type) const
{
    // Linear scan from the head, so with duplicate types the earliest added wins; null entries are
    // passed over.
    for (int i = 0; i < GetCount(); i++) {
        GraphicObjectAttribute* attribute = GetIndex((unsigned int)i);
        if (attribute && attribute->m_i_AttributeType == type)
            return attribute;
    }
    return nullptr;
}

GraphicObjectAttribute* GraphicObjectAttributeList::GetAttributeByIndex(int i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return GetIndex((unsigned int)i);
}
