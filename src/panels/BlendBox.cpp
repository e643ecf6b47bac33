/*
 * Panel for placing coloured points on a layer and blending their colours across the current
 * image. New points come from the selection point and take the swatch colour. Selecting a single
 * point shows its colour in the swatch, and changing the swatch recolours every selected point.
 * The Blend button gathers the point objects, clamps their coordinates, configures Blend with the
 * mask, transparency and smoothing settings, then redraws only the changed region and reports the
 * change. The layer is written and read through a one-row section table.
 */
#include "BlendBox.h"

#include <QCheckBox>
#include <QGroupBox>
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
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QULabelSlider.h"
#include "QtUtility.h"
#include "Selection.h"
#include "TesselFileWriter.h"

namespace {

// Range of the transparency slider; incoming factors are clamped to it.
constexpr int FactorMin = 0, FactorMax = 100;

// Truncation toward zero as the blend takes positions, held within
// +-(2^30 - 1) like object boxes: a point read from a document may hold any
// float, and a plain cast of one beyond int is undefined. Not a number is 0.
int BlendCoordinate(float v)
{
    // The limit is 1073741823, but float(limit) rounds to 2^30, so any value at or above that maps
    // to limit. For example, 3e9 gives limit, -7.9 gives -7, and NaN gives 0.
    const int limit = (1 << 30) - 1;
    // Only NaN compares unequal to itself.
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
    : ObjectLayerPanel(parent, storage, "BlendBox", "BlendLayer", Selection::Point, tr("Add Blend Point")),
      m_p_MainFrame(window)
{
    LoadPosition("BlendBox");
    setWindowTitle(tr("Color Blend"));
    if (TraceActive())
        *this << "Blend Box Started\n";
    BuildControls();
    m_p_ColorWidget->SetColor(InitialColor);
    SetSensitivity();
}

void BlendBox::BuildControls()
{
    QVBoxLayout* top = BuildObjectControls(tr("Point "));
    QWidget* content = GetContentWidget();

    // Without a window there is no colour selection panel to open.
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;
    m_p_ColorWidget =
        new QUColorDragLabeledWidget(content, tr("Color"), m_p_MainFrame ? 5 : 1, m_p_GlobalStorage, selectBox);
    m_p_ColorWidget->setObjectName("ColorWidget");
    top->addWidget(m_p_ColorWidget);
    connect(m_p_ColorWidget, &QUColorDragLabeledWidget::ColorChanged, this, &BlendBox::ColorChanged);

    m_p_SelectionMaskBox = new QCheckBox(tr("Only in Selection Mask"), content);
    m_p_SelectionMaskBox->setObjectName("SelectionMaskBox");
    top->addWidget(m_p_SelectionMaskBox);

    QGroupBox* transparency = new QGroupBox(tr("Transparency"), content);
    QVBoxLayout* column = new QVBoxLayout(transparency);
    m_p_TransparencyBox = new QCheckBox(tr("Enable"), transparency);
    m_p_TransparencyBox->setObjectName("TransparencyBox");
    m_p_TransparencyBox->setChecked(m_b_TransparencyOn);
    column->addWidget(m_p_TransparencyBox);
    m_p_TransparencySlider =
        new QULabelSlider(transparency, 3, FactorMin, FactorMax, m_i_TransparencyFactor, tr("Factor"), 6);
    m_p_TransparencySlider->setObjectName("TransparencySlider");
    column->addWidget(m_p_TransparencySlider);
    top->addWidget(transparency);
    connect(m_p_TransparencyBox, &QCheckBox::toggled, this, &BlendBox::TransparencyEnableChanged);
    connect(m_p_TransparencySlider, &QULabelSlider::valueChanged, this, &BlendBox::TransparencyFactorChanged);

    m_p_SmoothBox = new QCheckBox(tr("Smooth"), content);
    m_p_SmoothBox->setObjectName("SmoothBox");
    m_p_SmoothBox->setChecked(m_b_Smooth);
    top->addWidget(m_p_SmoothBox);
    connect(m_p_SmoothBox, &QCheckBox::toggled, this, &BlendBox::DoSmoothingToggled);

    m_p_BlendButton = new QPushButton(tr("Blend"), content);
    m_p_BlendButton->setObjectName("BlendButton");
    top->addWidget(m_p_BlendButton);
    connect(m_p_BlendButton, &QPushButton::clicked, this, &BlendBox::BlendButtonPressed);
}

void BlendBox::GraphicObjectCallback(GraphicObjectMainEvent* event)
{
    ObjectLayerPanel::GraphicObjectCallback(event);
    GraphicObject* first = nullptr;
    // The swatch shows the colour of the one selected point, without
    // recolouring anything.
    if (event->m_i_Type == GraphicObjectMainEvent::Selected && GetLayer()
        && GetLayer()->GetNumberOfSelectedObjects(first) == 1 && first)
        m_p_ColorWidget->SetColor(first->GetColor());
}

void BlendBox::SetSensitivity()
{
    // The Blend button needs more than one object in the layer. BlendButtonPressed also requires
    // at least two of them to be points.
    GetObjectGroup()->setEnabled(IsActive());
    m_p_BlendButton->setEnabled(IsActive() && GetLayer() && GetLayer()->GetObjectCount() > 1);
}

// ---- the points

GraphicObject* BlendBox::NewObject(Selection* selection)
{
    int x = 0, y = 0;
    // The selection point is whole pixels; it is stored as a float position.
    selection->GetSelectionPoint(x, y);
    GraphicObjectPoint* point = new GraphicObjectPoint(float(x), float(y));
    point->SetColor(m_p_ColorWidget->GetColor());
    return point;
}

void BlendBox::ColorChanged(Pixel color)
{
    GraphicObjectLayer* layer = GetLayer();
    GraphicObject* object = nullptr;
    // GetNumberOfSelectedObjects sets object to the first selected one; the loop then follows
    // GetNextSelectedObject until it returns null.
    if (!layer || layer->GetNumberOfSelectedObjects(object) == 0)
        return;
    for (; object; object = layer->GetNextSelectedObject(object))
        object->SetColor(color);
    RedrawAll(false);
    SetSensitivity();
}

void BlendBox::TransparencyEnableChanged(bool on)
{
    m_b_TransparencyOn = on;
    SetSensitivity();
}

// A value outside 0..100 is stored as the nearest bound.
void BlendBox::TransparencyFactorChanged(int factor) { m_i_TransparencyFactor = std::clamp(factor, FactorMin, FactorMax); }

void BlendBox::DoSmoothingToggled(bool on) { m_b_Smooth = on; }

// ---- blending

std::vector<BlendPoint> BlendBox::MakeBlendPoints(GraphicObjectLayer* layer)
{
    std::vector<BlendPoint> points;
    // A null layer yields an empty list. Objects that are not points are skipped.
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

void BlendBox::BlendButtonPressed()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_ImageFrame)
        return;
    std::vector<BlendPoint> points = MakeBlendPoints(GetLayer());
    // One point or none gives no gradient, so nothing is changed or recorded.
    if (points.size() < 2)
        return;
    PixelBuffer* image = m_p_GlobalStorage->m_p_ImageFrame->GetActualPixelBuffer();
    if (!image)
        return;
    const bool onlySelected = m_p_SelectionMaskBox->isChecked();
    // The two-point gradient reports the whole image whatever it wrote; an
    // empty selection writes nothing and must leave no undo state.
    if (onlySelected && !Blend::HasSelectedPixel(image))
        return;

    Blend blend;
    blend.SetBlendPointList(points.data(), int(points.size()));
    blend.SetPixelBuffer(image);
    blend.SetOnlyInSelectionMask(onlySelected);
    blend.SetTransparency(m_b_TransparencyOn, m_i_TransparencyFactor);
    blend.SetSmooth(m_b_Smooth);
    {
        // The waiting cursor lasts only for DoBlend and is gone before the redraw.
        const QtUtility::WaitingCursor waiting;
        blend.DoBlend();
    }
    const RectRegion changed = blend.GetChangedRegion();
    // An empty changed region means nothing to redraw, and no image change is reported.
    if (changed.IsEmpty())
        return;
    m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(changed);
    SendImageChanged();
}

// ---- documents

const SectionTable<BlendBox>& BlendBox::Section()
{
    // Built once on first use and shared by WriteFile and LoadFile, so both use the same layer
    // row.
    static const SectionTable<BlendBox> table{LayerRow<BlendBox>()};
    return table;
}

int BlendBox::WriteFile(TesselFileWriter* writer, QString name)
{
    return Section().Write(writer, name, "BlendBox", *this);
}

int BlendBox::LoadFile(TesselFileWriter* reader)
{
    // The read result is not checked and 0 is always returned. The redraw and the sensitivity
    // update then reflect the loaded points.
    Section().Read(reader, *this);
    RedrawAll(false);
    SetSensitivity();
    return 0;
}
