#include "BlendBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Blend.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMainEvent.h"
#include "GraphicObjectPoint.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QULabelSlider.h"
#include "QtUtility.h"
#include "Selection.h"
#include "TesselFileWriter.h"

namespace {

constexpr int FactorMin = 0, FactorMax = 100;

// Truncation toward zero as the blend takes positions, held within
// +-(2^30 - 1) like object boxes: a point read from a document may hold any
// float, and a plain cast of one beyond int is undefined. Not a number is 0.
int BlendCoordinate(float v)
{
    const int limit = (1 << 30) - 1;
    if (!(v == v))
        return 0;
    if (v >= float(limit))
        return limit;
    if (v <= float(-limit))
        return -limit;
    return int(v);
}

} // namespace

BlendBox::BlendBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0), Tracer("BlendBox"), m_p_MainFrame(window), m_o_Layer(storage, "BlendLayer")
{
    LoadPosition("BlendBox");
    setWindowTitle(tr("Color Blend"));
    if (TraceActive())
        *this << "Blend Box Started\n";
    BuildControls();
    m_p_ColorWidget->SetColor(InitialColor);
    SetSensitivity();
}

// The window deletes its panels before the view: neither the selection nor
// the object editor may call this panel afterwards. The layer is the view's.
BlendBox::~BlendBox()
{
    disconnect(m_p_ActiveBox, nullptr, this, nullptr);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
    m_o_Layer.Forget();
}

void BlendBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);

    m_p_ActiveBox = new QCheckBox(tr("Active"), content);
    top->addWidget(m_p_ActiveBox);
    connect(m_p_ActiveBox, &QCheckBox::toggled, this, &BlendBox::ActiveModeToggled);

    m_p_PointGroup = new QGroupBox(tr("Point "), content);
    QHBoxLayout* row = new QHBoxLayout(m_p_PointGroup);
    m_p_AddButton = new QPushButton(tr("Add"), m_p_PointGroup);
    m_p_DeleteButton = new QPushButton(tr("Delete"), m_p_PointGroup);
    m_p_DeleteAllButton = new QPushButton(tr("Delete All"), m_p_PointGroup);
    row->addWidget(m_p_AddButton);
    row->addWidget(m_p_DeleteButton);
    row->addWidget(m_p_DeleteAllButton);
    top->addWidget(m_p_PointGroup);
    connect(m_p_AddButton, &QPushButton::clicked, this, &BlendBox::AddButtonPressed);
    connect(m_p_DeleteButton, &QPushButton::clicked, this, &BlendBox::DeleteButtonPressed);
    connect(m_p_DeleteAllButton, &QPushButton::clicked, this, &BlendBox::DeleteAllButtonPressed);

    // Without a window there is no colour selection panel to open.
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;
    m_p_ColorWidget =
        new QUColorDragLabeledWidget(content, tr("Color"), m_p_MainFrame ? 5 : 1, m_p_GlobalStorage, selectBox);
    top->addWidget(m_p_ColorWidget);
    connect(m_p_ColorWidget, &QUColorDragLabeledWidget::ColorChanged, this, &BlendBox::ColorChanged);

    m_p_SelectionMaskBox = new QCheckBox(tr("Only in Selection Mask"), content);
    top->addWidget(m_p_SelectionMaskBox);

    QGroupBox* transparency = new QGroupBox(tr("Transparency"), content);
    QVBoxLayout* column = new QVBoxLayout(transparency);
    m_p_TransparencyBox = new QCheckBox(tr("Enable"), transparency);
    m_p_TransparencyBox->setChecked(m_b_TransparencyOn);
    column->addWidget(m_p_TransparencyBox);
    m_p_TransparencySlider =
        new QULabelSlider(transparency, 3, FactorMin, FactorMax, m_i_TransparencyFactor, tr("Factor"), 6);
    column->addWidget(m_p_TransparencySlider);
    top->addWidget(transparency);
    connect(m_p_TransparencyBox, &QCheckBox::toggled, this, &BlendBox::TransparencyEnableChanged);
    connect(m_p_TransparencySlider, &QULabelSlider::valueChanged, this, &BlendBox::TransparencyFactorChanged);

    m_p_SmoothBox = new QCheckBox(tr("Smooth"), content);
    m_p_SmoothBox->setChecked(m_b_Smooth);
    top->addWidget(m_p_SmoothBox);
    connect(m_p_SmoothBox, &QCheckBox::toggled, this, &BlendBox::DoSmoothingToggled);

    m_p_BlendButton = new QPushButton(tr("Blend"), content);
    top->addWidget(m_p_BlendButton);
    connect(m_p_BlendButton, &QPushButton::clicked, this, &BlendBox::BlendButtonPressed);
}

// The panel registers for no message; only the trace shows a call.
void BlendBox::OnMessageReceive(QString, void*)
{
    if (TraceActive())
        *this << "Message Received member this = " << QString::asprintf("%p", static_cast<void*>(this)) << "\n";
}

// ---- activation

void BlendBox::showEvent(QShowEvent* event)
{
    StandardDialog::showEvent(event);
    m_p_ActiveBox->setChecked(true);
    SetSensitivity();
}

void BlendBox::hideEvent(QHideEvent* event)
{
    StandardDialog::hideEvent(event);
    m_p_ActiveBox->setChecked(false);
}

void BlendBox::DoActivate()
{
    if (!m_b_Active)
        m_p_ActiveBox->setChecked(true);
}

void BlendBox::ActiveModeToggled(bool on)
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

void* BlendBox::GraphicObjectCallbackCB(void* panel, void* event)
{
    if (panel && event)
        static_cast<BlendBox*>(panel)->GraphicObjectCallback(static_cast<GraphicObjectMainEvent*>(event));
    return nullptr;
}

void BlendBox::GraphicObjectCallback(GraphicObjectMainEvent* event)
{
    GraphicObjectLayer* layer = m_o_Layer.Layer();
    if (event->m_i_Type == 5 && m_b_Active) {
        // Another panel takes the object input: this one's mode ends.
        m_o_Layer.ReleaseInput();
        m_o_Layer.Hide();
        m_p_ActiveBox->setChecked(false);
    } else if (event->m_i_Type == 2 && layer) {
        // The swatch shows the colour of the one selected point.
        GraphicObject* first = nullptr;
        if (layer->GetNumberOfSelectedObjects(first) == 1 && first)
            m_p_ColorWidget->SetColor(first->GetColor());
    }
}

void BlendBox::SetSensitivity()
{
    GraphicObjectLayer* layer = m_o_Layer.Layer();
    m_p_PointGroup->setEnabled(m_b_Active);
    m_p_BlendButton->setEnabled(m_b_Active && layer && layer->GetObjectCount() > 1);
}

// ---- the points

void BlendBox::AddButtonPressed()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(1, tr("Add Blend Point"),
                                                                     Callback(SelectionEventArrivedCB, this));
}

void* BlendBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return panel ? static_cast<BlendBox*>(panel)->SelectionEventArrived(data) : nullptr;
}

void* BlendBox::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* selection = static_cast<SelectionCallbackData*>(data);
    if (!selection || selection->m_i_Reason != 1 || !m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    GraphicObjectLayer* layer = m_o_Layer.Layer();
    if (!layer)
        return nullptr;
    int x = 0, y = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    GraphicObjectPoint* point = new GraphicObjectPoint(float(x), float(y));
    layer->AddObject(point);
    point->SetColor(m_p_ColorWidget->GetColor());
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
    return nullptr;
}

void BlendBox::ColorChanged(Pixel color)
{
    GraphicObjectLayer* layer = m_o_Layer.Layer();
    GraphicObject* object = nullptr;
    if (!layer || layer->GetNumberOfSelectedObjects(object) == 0)
        return;
    for (; object; object = layer->GetNextSelectedObject(object))
        object->SetColor(color);
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
}

void BlendBox::DeleteButtonPressed()
{
    if (GraphicObjectLayer* layer = m_o_Layer.Layer()) {
        GraphicObject* first = nullptr;
        while (layer->GetNumberOfSelectedObjects(first) > 0 && first)
            layer->DeleteObject(first);
    }
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
}

void BlendBox::DeleteAllButtonPressed()
{
    if (GraphicObjectLayer* layer = m_o_Layer.Layer())
        layer->DeleteAllObjects();
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
}

void BlendBox::TransparencyEnableChanged(bool on)
{
    m_b_TransparencyOn = on;
    SetSensitivity();
}

void BlendBox::TransparencyFactorChanged(int factor) { m_i_TransparencyFactor = std::clamp(factor, FactorMin, FactorMax); }

void BlendBox::DoSmoothingToggled(bool on) { m_b_Smooth = on; }

// ---- blending

std::vector<BlendPoint> BlendBox::MakeBlendPoints(GraphicObjectLayer* layer)
{
    std::vector<BlendPoint> points;
    for (int i = 0; layer && i < layer->GetObjectCount(); ++i) {
        GraphicObject* object = layer->GetObject(i);
        if (!object || object->GetObjectType() != GraphicObjectTypePoint)
            continue;
        float x = 0.0f, y = 0.0f;
        static_cast<GraphicObjectPoint*>(object)->GetPosition(x, y);
        points.emplace_back(BlendCoordinate(x), BlendCoordinate(y), Pixel(object->GetColor()));
    }
    return points;
}

bool BlendBox::HasSelectedPixel(PixelBuffer* image)
{
    if (!image->GetSelectionMask())
        return false;
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            if (image->IsRawSelected(x, y))
                return true;
    return false;
}

void BlendBox::BlendButtonPressed()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_ImageFrame)
        return;
    std::vector<BlendPoint> points = MakeBlendPoints(m_o_Layer.Layer());
    if (points.size() < 2)
        return;
    PixelBuffer* image = m_p_GlobalStorage->m_p_ImageFrame->GetActualPixelBuffer();
    if (!image)
        return;
    const bool onlySelected = m_p_SelectionMaskBox->isChecked();
    // The two-point gradient reports the whole image whatever it wrote; an
    // empty selection writes nothing and must leave no undo state.
    if (onlySelected && !HasSelectedPixel(image))
        return;

    Blend blend;
    blend.SetBlendPointList(points.data(), int(points.size()));
    blend.SetPixelBuffer(image);
    blend.SetOnlyInSelectionMask(onlySelected);
    blend.SetTransparency(m_b_TransparencyOn, m_i_TransparencyFactor);
    blend.SetSmooth(m_b_Smooth);
    QtUtility::StartWaitingCursor();
    blend.DoBlend();
    QtUtility::EndWaitingCursor();
    const RectRegion changed = blend.GetChangedRegion();
    if (changed.IsEmpty())
        return;
    m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(changed);
    if (m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
}

// ---- documents

int BlendBox::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "BlendBox") == 0 ? 0 : -1;
    if (GraphicObjectLayer* layer = m_o_Layer.Layer()) {
        if (layer->WriteFile(writer, "ObjectLayer") != 0)
            result = -1;
    }
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int BlendBox::LoadFile(TesselFileWriter* reader)
{
    reader->ReadStructure([](const QString&, const QString&) {},
                          [&](const QString& key, const QString& type) {
                              GraphicObjectLayer* layer = m_o_Layer.Layer();
                              if (key != "ObjectLayer" || type != "GraphicObjectLayer" || !layer)
                                  return false;
                              layer->DeleteAllObjects();
                              layer->LoadFile(reader);
                              return true;
                          });
    m_o_Layer.RedrawAll(false);
    SetSensitivity();
    return 0;
}
