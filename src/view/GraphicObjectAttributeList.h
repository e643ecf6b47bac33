#ifndef TESSEL_GRAPHICOBJECTATTRIBUTELIST_H
#define TESSEL_GRAPHICOBJECTATTRIBUTELIST_H

#include "GraphicObjectAttribute.h"
#include "PPtrList.h"

// The attributes of one object, in the order they were added; owns them.
class GraphicObjectAttributeList : public PPtrList<GraphicObjectAttribute>
{
public:
    GraphicObjectAttributeList();

    void AddAttribute(GraphicObjectAttribute* attribute);
    // The first attribute of that type, or null.
    GraphicObjectAttribute* GetAttribute(int type) const;
    GraphicObjectAttribute* GetAttributeByIndex(int i) const;
    int GetCount() const { return (int)PList::GetCount(); }
};

#endif
