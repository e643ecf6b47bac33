#include "ObjectLayerInput.h"

#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "ImageFrame.h"

namespace
{
GraphicObjectMain* Objects(GlobalStorage* storage) { return storage ? storage->m_p_GraphicObjectMain : nullptr; }

void RedrawAll(GlobalStorage* storage)
{
    if (storage && storage->m_p_ImageFrame)
        storage->m_p_ImageFrame->RedrawAll(true);
}
} // namespace

void ObjectLayerInput::Take(GlobalStorage* storage, GraphicObjectLayer* layer, Callback events)
{
    GraphicObjectMain* objects = Objects(storage);
    if (!objects || !layer)
        return;
    layer->SetVisible(true);
    objects->SetVisible(true);
    RedrawAll(storage);
    objects->SetActiveLayer(layer->GetName());
    objects->ActivateInput(true);
    objects->SetEventCallback(events);
}

bool ObjectLayerInput::Holds(GlobalStorage* storage, GraphicObjectLayer* layer)
{
    GraphicObjectMain* objects = Objects(storage);
    return objects && layer && objects->GetActiveInputLayer() == layer;
}

void ObjectLayerInput::Release(GlobalStorage* storage, GraphicObjectLayer* layer)
{
    if (!Holds(storage, layer))
        return;
    GraphicObjectMain* objects = Objects(storage);
    objects->SetEventCallback(Callback());
    objects->ActivateInput(false);
    RedrawAll(storage);
}

bool ObjectLayerInput::ReleaseAndHide(GlobalStorage* storage, GraphicObjectLayer* layer)
{
    if (!Holds(storage, layer))
        return false;
    GraphicObjectMain* objects = Objects(storage);
    objects->SetEventCallback(Callback());
    layer->SetVisible(false);
    objects->ActivateInput(false);
    RedrawAll(storage);
    return true;
}

void ObjectLayerInput::Withdraw(GlobalStorage* storage, Callback events)
{
    GraphicObjectMain* objects = Objects(storage);
    if (objects && !events.IsEmpty() && objects->GetEventCallback() == events)
        objects->SetEventCallback(Callback());
}
