#include "RedEyeBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "GlobalStorage.h"
#include "GraphicObjectEllipse.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMainEvent.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "NumberText.h"
#include "PixelBuffer.h"
#include "QULabelSlider.h"
#include "RedEyeMarks.h"
#include "RedEyeReduction.h"
#include "Selection.h"
#include "TesselFileWriter.h"

RedEyeBox::RedEyeBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0), Tracer("RedEyeBox"), m_o_Layer(storage, "RedEyelayer")
{
    LoadPosition("RedExeBox");
    setWindowTitle(tr("Red Eye Reduction"));
    if (TraceActive())
        *this << "Red Eye Reduction Started\n";
    BuildControls();
    SetSensitivity();
}

// The window deletes its panels before the view: neither the selection nor
// the object editor may call this panel afterwards. The layer is the view's.
RedEyeBox::~RedEyeBox()
{
    disconnect(m_p_ActiveBox, nullptr, this, nullptr);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
    m_o_Layer.Forget();
}

void RedEyeBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);

    m_p_ActiveBox = new QCheckBox(tr("Active"), content);
    top->addWidget(m_p_ActiveBox);
    connect(m_p_ActiveBox, &QCheckBox::toggled, this, &RedEyeBox::ActiveModeToggled);

    m_p_RegionGroup = new QGroupBox(tr("Elliptic Region "), content);
    QHBoxLayout* row = new QHBoxLayout(m_p_RegionGroup);
    m_p_AddButton = new QPushButton(tr("Add"), m_p_RegionGroup);
    m_p_DeleteButton = new QPushButton(tr("Delete"), m_p_RegionGroup);
    m_p_DeleteAllButton = new QPushButton(tr("Delete All"), m_p_RegionGroup);
    row->addWidget(m_p_AddButton);
    row->addWidget(m_p_DeleteButton);
    row->addWidget(m_p_DeleteAllButton);
    top->addWidget(m_p_RegionGroup);
    connect(m_p_AddButton, &QPushButton::clicked, this, &RedEyeBox::AddButtonPressed);
    connect(m_p_DeleteButton, &QPushButton::clicked, this, &RedEyeBox::DeleteButtonPressed);
    connect(m_p_DeleteAllButton, &QPushButton::clicked, this, &RedEyeBox::DeleteAllButtonPressed);

    m_p_DarkeningSlider = new QULabelSlider(content, 3, DarkeningMin, DarkeningMax, m_i_Darkening, tr("Darkening"), 6);
    top->addWidget(m_p_DarkeningSlider);
    connect(m_p_DarkeningSlider, &QULabelSlider::valueChanged, this, &RedEyeBox::DarkeningSliderMoved);

    m_p_ReduceButton = new QPushButton(tr("Reduce"), content);
    top->addWidget(m_p_ReduceButton);
    connect(m_p_ReduceButton, &QPushButton::clicked, this, &RedEyeBox::ReduceButtonPressed);
}

// The panel registers for no message; only the trace shows a call.
void RedEyeBox::OnMessageReceive(QString, void*)
{
    if (TraceActive())
        *this << "Message Received member this = " << QString::asprintf("%p", static_cast<void*>(this)) << "\n";
}

// ---- activation

void RedEyeBox::showEvent(QShowEvent* event)
{
    StandardDialog::showEvent(event);
    m_p_ActiveBox->setChecked(true);
    SetSensitivity();
}

void RedEyeBox::hideEvent(QHideEvent* event)
{
    StandardDialog::hideEvent(event);
    m_p_ActiveBox->setChecked(false);
}

void RedEyeBox::DoActivate()
{
    if (!m_b_Active)
        m_p_ActiveBox->setChecked(true);
}

void RedEyeBox::ActiveModeToggled(bool on)
{
    if (on == m_b_Active)
        return;
    m_b_Active = on;
    if (on) {
        m_o_Layer.TakeInput(Callback(GraphicObjectCallbackCB, this));
    } else {
        m_o_Layer.Hide();
        m_o_Layer.ReleaseInput();
    }
    SetSensitivity();
}

void* RedEyeBox::GraphicObjectCallbackCB(void* panel, void* event)
{
    if (panel && event)
        static_cast<RedEyeBox*>(panel)->GraphicObjectCallback(static_cast<GraphicObjectMainEvent*>(event));
    return nullptr;
}

// Another panel taking the object input ends this one's mode.
void RedEyeBox::GraphicObjectCallback(GraphicObjectMainEvent* event)
{
    if (event->m_i_Type != 5 || !m_b_Active)
        return;
    m_o_Layer.ReleaseInput();
    m_o_Layer.Hide();
    m_p_ActiveBox->setChecked(false);
}

void RedEyeBox::SetSensitivity()
{
    GraphicObjectLayer* layer = m_o_Layer.Layer();
    m_p_RegionGroup->setEnabled(m_b_Active);
    m_p_ReduceButton->setEnabled(m_b_Active && layer && layer->GetObjectCount() > 0);
}

// ---- the eye marks

void RedEyeBox::AddButtonPressed()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(5, tr("Create Red Eye Ellipse"),
                                                                     Callback(SelectionEventArrivedCB, this));
}

void* RedEyeBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return panel ? static_cast<RedEyeBox*>(panel)->SelectionEventArrived(data) : nullptr;
}

void* RedEyeBox::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* selection = static_cast<SelectionCallbackData*>(data);
    if (!selection || selection->m_i_Reason != 1 || !m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    GraphicObjectLayer* layer = m_o_Layer.Layer();
    if (!layer)
        return nullptr;
    int cx = 0, cy = 0, rx = 0, ry = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionEllipse(cx, cy, rx, ry);
    layer->AddObject(new GraphicObjectEllipse(float(cx - rx), float(cy - ry), float(cx + rx), float(cy + ry)));
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
    return nullptr;
}

void RedEyeBox::DeleteButtonPressed()
{
    if (GraphicObjectLayer* layer = m_o_Layer.Layer()) {
        GraphicObject* first = nullptr;
        while (layer->GetNumberOfSelectedObjects(first) > 0 && first)
            layer->DeleteObject(first);
    }
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
}

void RedEyeBox::DeleteAllButtonPressed()
{
    if (GraphicObjectLayer* layer = m_o_Layer.Layer())
        layer->DeleteAllObjects();
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
}

void RedEyeBox::DarkeningSliderMoved(int value) { m_i_Darkening = std::clamp(value, DarkeningMin, DarkeningMax); }

// ---- reducing

void RedEyeBox::ReduceButtonPressed()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_ImageFrame)
        return;
    RedEyeReduction reduction;
    RectRegion changed;
    reduction.SetEyeRegions(RedEyeMarks::GetEyeRegions(m_o_Layer.Layer()));
    reduction.SetImage(m_p_GlobalStorage->m_p_ImageFrame->GetActualPixelBuffer());
    reduction.SetDarkeningFactor(m_i_Darkening);
    reduction.Reduce(changed);
    // No red pixel inside the eyes: nothing to show and no undo state.
    if (changed.IsEmpty())
        return;
    m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(changed);
    if (m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
}

// ---- documents

int RedEyeBox::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "RedEyeBox") == 0 ? 0 : -1;
    if (GraphicObjectLayer* layer = m_o_Layer.Layer()) {
        if (layer->WriteFile(writer, "ObjectLayer") != 0)
            result = -1;
    }
    writer->AddValue("DarkeningValue", m_i_Darkening);
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int RedEyeBox::LoadFile(TesselFileWriter* reader)
{
    // Documents come from outside: the darkening is held to the slider's range.
    reader->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "DarkeningValue")
                m_i_Darkening = std::clamp(NumberText::ToInt(value), DarkeningMin, DarkeningMax);
        },
        [&](const QString& key, const QString& type) {
            GraphicObjectLayer* layer = m_o_Layer.Layer();
            if (key != "ObjectLayer" || type != "GraphicObjectLayer" || !layer)
                return false;
            layer->DeleteAllObjects();
            layer->LoadFile(reader);
            return true;
        });
    m_p_DarkeningSlider->SetValue(m_i_Darkening, "");
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
    return 0;
}
