#ifndef TESSEL_GRAPHICOBJECTLIST_H
#define TESSEL_GRAPHICOBJECTLIST_H

#include "GraphicObject.h"
#include "PPtrList.h"

// Objects in drawing order: index 0 is drawn first and lies beneath the rest.
class GraphicObjectList : public PPtrList<GraphicObject>
{
public:
    explicit GraphicObjectList(bool owning);

    void AddObject(GraphicObject* object);
    int GetCount() const { return (int)PList::GetCount(); }
    GraphicObject* GetObject(int i) const;
    void DeleteObject(GraphicObject* object);
    void DeleteAllObjects();
    // Takes the object out without deleting it, also from an owning list.
    void RemoveObject(GraphicObject* object);
    // To the tail: drawn last, on top of the others.
    void SetObjectOrderBottom(GraphicObject* object);
    // To the head: drawn first, beneath the others, met first by searches.
    void SetObjectOrderTop(GraphicObject* object);

private:
    [[maybe_unused]] int m_i_Owning; // what the list was made with; ownership itself is the autodelete flag
};

#endif
