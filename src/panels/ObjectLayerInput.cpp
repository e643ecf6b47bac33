#include "ObjectLayerInput.h"

#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "ImageFrame.h"

ObjectLayerInput::ObjectLayerInput(GlobalStorage* storage, const QString& name) : m_p_GlobalStorage(storage)
{
    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_Layer = storage->m_p_GraphicObjectMain->CreateLayer(name);
        if (m_p_Layer)
            m_p_Layer->SetVisible(false);
    }
}

bool ObjectLayerInput::HoldsInput() const
{
    return m_p_Layer && m_p_GlobalStorage->m_p_GraphicObjectMain->GetActiveInputLayer() == m_p_Layer;
}

void ObjectLayerInput::TakeInput(Callback events)
{
    if (!m_p_Layer)
        return;
    GraphicObjectMain* objects = m_p_GlobalStorage->m_p_GraphicObjectMain;
    m_p_Layer->SetVisible(true);
    objects->SetVisible(true);
    RedrawAll(true);
    objects->SetActiveLayer(m_p_Layer->GetName());
    objects->ActivateInput(true);
    objects->SetEventCallback(events);
}

void ObjectLayerInput::ReleaseInput()
{
    if (!HoldsInput())
        return;
    GraphicObjectMain* objects = m_p_GlobalStorage->m_p_GraphicObjectMain;
    objects->SetEventCallback(Callback());
    objects->ActivateInput(false);
    RedrawAll(true);
}

void ObjectLayerInput::Hide()
{
    if (m_p_Layer)
        m_p_Layer->SetVisible(false);
}

void ObjectLayerInput::Forget()
{
    // While the layer has the input, the event callback is its panel's.
    if (HoldsInput())
        m_p_GlobalStorage->m_p_GraphicObjectMain->SetEventCallback(Callback());
}

void ObjectLayerInput::RedrawAll(bool erase)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(erase);
}
