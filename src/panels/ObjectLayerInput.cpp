#include "ObjectLayerInput.h"

#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "ImageFrame.h"

void ObjectLayerInput::Take(GlobalStorage* storage, GraphicObjectLayer* layer, const Callback& events)
{
    GraphicObjectMain* objects = storage ? storage->m_p_GraphicObjectMain : nullptr;
    if (!objects || !layer)
        return;
    layer->SetVisible(true);
    objects->SetVisible(true);
    if (storage->m_p_ImageFrame)
        storage->m_p_ImageFrame->RedrawAll(true);
    objects->SetActiveLayer(layer->GetName());
    objects->ActivateInput(true);
    objects->SetEventCallback(events);
}

bool ObjectLayerInput::Release(GlobalStorage* storage, GraphicObjectLayer* layer)
{
    GraphicObjectMain* objects = storage ? storage->m_p_GraphicObjectMain : nullptr;
    if (!objects || !layer || objects->GetActiveInputLayer() != layer)
        return false;
    objects->SetEventCallback(Callback());
    layer->SetVisible(false);
    objects->ActivateInput(false);
    if (storage->m_p_ImageFrame)
        storage->m_p_ImageFrame->RedrawAll(true);
    return true;
}

void ObjectLayerInput::Withdraw(GlobalStorage* storage, GraphicObjectLayer* layer)
{
    GraphicObjectMain* objects = storage ? storage->m_p_GraphicObjectMain : nullptr;
    if (objects && layer && objects->GetActiveInputLayer() == layer)
        objects->SetEventCallback(Callback());
}
