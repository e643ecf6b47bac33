#ifndef TESSEL_GRAPHICOBJECTLAYERLIST_H
#define TESSEL_GRAPHICOBJECTLAYERLIST_H

#include "GraphicObjectLayer.h"
#include "PPtrList.h"

// The layers of one view, in drawing order; deletes them when it goes.
class GraphicObjectLayerList : public PPtrList<GraphicObjectLayer>
{
public:
    GraphicObjectLayerList() = default;
    ~GraphicObjectLayerList() override;

    void AddLayer(GraphicObjectLayer* layer);
    int GetCount() const { return (int)PList::GetCount(); }
    GraphicObjectLayer* GetLayer(int i) const;
};

#endif
