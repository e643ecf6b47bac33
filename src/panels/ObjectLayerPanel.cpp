#include "ObjectLayerPanel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "GlobalStorage.h"
#include "GraphicObject.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectMainEvent.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "ObjectLayerInput.h"
#include "Selection.h"
#include "TesselFileWriter.h"

ObjectLayerPanel::ObjectLayerPanel(QWidget* parent, GlobalStorage* storage, const char* module,
                                   const QString& layerName, int gestureType, const QString& gestureName)
    : StandardDialog(parent, storage, 0), Tracer(module), m_i_GestureType(gestureType), m_qs_GestureName(gestureName)
{
    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_Layer = storage->m_p_GraphicObjectMain->CreateLayer(layerName);
        if (m_p_Layer)
            m_p_Layer->SetVisible(false);
    }
}

// The window deletes its panels before the view: neither the selection nor
// the object editing may call this panel afterwards. The layer is the view's.
ObjectLayerPanel::~ObjectLayerPanel()
{
    disconnect(m_p_ActiveBox, nullptr, this, nullptr);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
    ObjectLayerInput::Withdraw(m_p_GlobalStorage, Callback(GraphicObjectCallbackCB, this));
}

void ObjectLayerPanel::OnMessageReceive(QString, void*)
{
    if (TraceActive())
        *this << "Message Received member this = " << QString::asprintf("%p", static_cast<void*>(this)) << "\n";
}

QVBoxLayout* ObjectLayerPanel::BuildObjectControls(const QString& groupTitle)
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);

    m_p_ActiveBox = new QCheckBox(tr("Active"), content);
    m_p_ActiveBox->setObjectName("ActiveBox");
    top->addWidget(m_p_ActiveBox);
    connect(m_p_ActiveBox, &QCheckBox::toggled, this, &ObjectLayerPanel::ActiveModeToggled);

    m_p_ObjectGroup = new QGroupBox(groupTitle, content);
    m_p_ObjectGroup->setObjectName("ObjectGroup");
    QHBoxLayout* row = new QHBoxLayout(m_p_ObjectGroup);
    m_p_AddButton = new QPushButton(tr("Add"), m_p_ObjectGroup);
    m_p_AddButton->setObjectName("AddButton");
    m_p_DeleteButton = new QPushButton(tr("Delete"), m_p_ObjectGroup);
    m_p_DeleteButton->setObjectName("DeleteButton");
    m_p_DeleteAllButton = new QPushButton(tr("Delete All"), m_p_ObjectGroup);
    m_p_DeleteAllButton->setObjectName("DeleteAllButton");
    row->addWidget(m_p_AddButton);
    row->addWidget(m_p_DeleteButton);
    row->addWidget(m_p_DeleteAllButton);
    top->addWidget(m_p_ObjectGroup);
    connect(m_p_AddButton, &QPushButton::clicked, this, &ObjectLayerPanel::AddButtonPressed);
    connect(m_p_DeleteButton, &QPushButton::clicked, this, &ObjectLayerPanel::DeleteButtonPressed);
    connect(m_p_DeleteAllButton, &QPushButton::clicked, this, &ObjectLayerPanel::DeleteAllButtonPressed);
    return top;
}

// ---- activation

void ObjectLayerPanel::showEvent(QShowEvent* event)
{
    StandardDialog::showEvent(event);
    m_p_ActiveBox->setChecked(true);
    SetSensitivity();
}

void ObjectLayerPanel::hideEvent(QHideEvent* event)
{
    StandardDialog::hideEvent(event);
    m_p_ActiveBox->setChecked(false);
}

void ObjectLayerPanel::DoActivate()
{
    if (!m_b_Active)
        m_p_ActiveBox->setChecked(true);
}

bool ObjectLayerPanel::HoldsInput() const { return ObjectLayerInput::Holds(m_p_GlobalStorage, m_p_Layer); }

void ObjectLayerPanel::ReleaseInput() { ObjectLayerInput::Release(m_p_GlobalStorage, m_p_Layer); }

void ObjectLayerPanel::ActiveModeToggled(bool on)
{
    if (on == m_b_Active)
        return;
    m_b_Active = on;
    if (on && m_p_Layer) {
        ObjectLayerInput::Take(m_p_GlobalStorage, m_p_Layer, Callback(GraphicObjectCallbackCB, this));
    } else if (!on && m_p_Layer) {
        m_p_Layer->SetVisible(false);
        ReleaseInput();
    }
    SetSensitivity();
}

void* ObjectLayerPanel::GraphicObjectCallbackCB(void* panel, void* event)
{
    if (panel && event)
        static_cast<ObjectLayerPanel*>(panel)->GraphicObjectCallback(static_cast<GraphicObjectMainEvent*>(event));
    return nullptr;
}

// Another panel taking the object input ends this one's mode.
void ObjectLayerPanel::GraphicObjectCallback(GraphicObjectMainEvent* event)
{
    if (event->m_i_Type != GraphicObjectMainEvent::InputEnded || !m_b_Active)
        return;
    ReleaseInput();
    if (m_p_Layer)
        m_p_Layer->SetVisible(false);
    m_p_ActiveBox->setChecked(false);
}

// ---- the objects

void ObjectLayerPanel::AddButtonPressed()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(m_i_GestureType, m_qs_GestureName,
                                                                     Callback(SelectionEventArrivedCB, this));
}

void* ObjectLayerPanel::SelectionEventArrivedCB(void* panel, void* data)
{
    return panel ? static_cast<ObjectLayerPanel*>(panel)->SelectionEventArrived(data) : nullptr;
}

void* ObjectLayerPanel::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* gesture = static_cast<SelectionCallbackData*>(data);
    if (!gesture || gesture->m_i_Reason != SelectionCallbackData::GestureDone || !m_p_Layer
        || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    if (GraphicObject* object = NewObject(m_p_GlobalStorage->m_p_Selection))
        m_p_Layer->AddObject(object);
    RedrawAll(false);
    SetSensitivity();
    return nullptr;
}

void ObjectLayerPanel::DeleteButtonPressed()
{
    GraphicObject* first = nullptr;
    while (m_p_Layer && m_p_Layer->GetNumberOfSelectedObjects(first) > 0 && first)
        m_p_Layer->DeleteObject(first);
    RedrawAll(false);
    SetSensitivity();
}

void ObjectLayerPanel::DeleteAllButtonPressed()
{
    if (m_p_Layer)
        m_p_Layer->DeleteAllObjects();
    RedrawAll(false);
    SetSensitivity();
}

// ---- the view and documents

void ObjectLayerPanel::RedrawAll(bool erase)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(erase);
}

void ObjectLayerPanel::SendImageChanged()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
}

int ObjectLayerPanel::WriteLayer(TesselFileWriter* writer, const QString& key) const
{
    return m_p_Layer ? m_p_Layer->WriteFile(writer, key) : 0;
}

bool ObjectLayerPanel::ReadLayer(TesselFileWriter* reader, const QString& type)
{
    if (type != "GraphicObjectLayer" || !m_p_Layer)
        return false;
    m_p_Layer->DeleteAllObjects();
    m_p_Layer->LoadFile(reader);
    return true;
}
