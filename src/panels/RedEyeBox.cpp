/*
 * Red-eye panel built on ObjectLayerPanel: the base class gets the layer name and the ellipse
 * selection, and this file adds a darkening slider and a Reduce button under the object controls.
 * NewObject turns each selection ellipse into an ellipse object on the layer. ReduceButtonPressed
 * hands the ellipses' regions, the actual pixel buffer and the darkening to RedEyeReduction, then
 * redraws only the rectangle it reports as changed and announces the change. Documents carry the
 * layer and the darkening through one shared section table, and LoadFile pushes the value read
 * back into the slider.
 */
#include "RedEyeBox.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "GlobalStorage.h"
#include "GraphicObjectEllipse.h"
#include "GraphicObjectLayer.h"
#include "ImageFrame.h"
#include "NumberText.h"
#include "QULabelSlider.h"
#include "RedEyeMarks.h"
#include "RedEyeReduction.h"
#include "Selection.h"
#include "TesselFileWriter.h"

RedEyeBox::RedEyeBox(QWidget* parent, GlobalStorage* storage)
    : ObjectLayerPanel(parent, storage, "RedEyeBox", "RedEyelayer", Selection::Ellipse, tr("Create Red Eye Ellipse"))
{
    LoadPosition("RedExeBox");
    setWindowTitle(tr("Red Eye Reduction"));
    if (TraceActive())
        *this << "Red Eye Reduction Started\n";

    QVBoxLayout* top = BuildObjectControls(tr("Elliptic Region "));
    QWidget* content = GetContentWidget();
    m_p_DarkeningSlider = new QULabelSlider(content, 3, DarkeningMin, DarkeningMax, m_i_Darkening, tr("Darkening"), 6);
    m_p_DarkeningSlider->setObjectName("DarkeningSlider");
    top->addWidget(m_p_DarkeningSlider);
    connect(m_p_DarkeningSlider, &QULabelSlider::valueChanged, this, &RedEyeBox::DarkeningSliderMoved);
    m_p_ReduceButton = new QPushButton(tr("Reduce"), content);
    m_p_ReduceButton->setObjectName("ReduceButton");
    top->addWidget(m_p_ReduceButton);
    connect(m_p_ReduceButton, &QPushButton::clicked, this, &RedEyeBox::ReduceButtonPressed);
    SetSensitivity();
}

void RedEyeBox::SetSensitivity()
{
    GetObjectGroup()->setEnabled(IsActive());
    // Reduce needs at least one ellipse on the layer; with none there is no region to work on.
    m_p_ReduceButton->setEnabled(IsActive() && GetLayer() && GetLayer()->GetObjectCount() > 0);
}

GraphicObject* RedEyeBox::NewObject(Selection* selection)
{
    int cx = 0, cy = 0, rx = 0, ry = 0;
    selection->GetSelectionEllipse(cx, cy, rx, ry);
    // Centre and radii become the bounding box, e.g. cx=50, rx=10 gives x from 40 to 60.
    return new GraphicObjectEllipse(float(cx - rx), float(cy - ry), float(cx + rx), float(cy + ry));
}

// Out-of-range values are held to the limits, e.g. 7 becomes 5 and -2 becomes 0.
void RedEyeBox::DarkeningSliderMoved(int value) { m_i_Darkening = std::clamp(value, DarkeningMin, DarkeningMax); }

void RedEyeBox::ReduceButtonPressed()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_ImageFrame)
        return;
    RedEyeReduction reduction;
    RectRegion changed;
    reduction.SetEyeRegions(RedEyeMarks::GetEyeRegions(GetLayer()));
    reduction.SetImage(m_p_GlobalStorage->m_p_ImageFrame->GetActualPixelBuffer());
    reduction.SetDarkeningFactor(m_i_Darkening);
    reduction.Reduce(changed);
    // No red pixel inside the eyes: nothing to show and no undo state. The
    // ellipses stay for another try.
    if (changed.IsEmpty())
        return;
    // Only the reported rectangle is redrawn, not the whole image.
    m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(changed);
    SendImageChanged();
}

// The layer, then the darkening held to the slider's range (documents come
// from outside).
const SectionTable<RedEyeBox>& RedEyeBox::Section()
{
    using T = SectionTable<RedEyeBox>;
    // A function-local static, built on the first call and shared by every panel.
    static const T table{
        LayerRow<RedEyeBox>(),
        T::Number("DarkeningValue", &RedEyeBox::m_i_Darkening, DarkeningMin, DarkeningMax),
    };
    return table;
}

int RedEyeBox::WriteFile(TesselFileWriter* writer, QString name)
{
    return Section().Write(writer, name, "RedEyeBox", *this);
}

int RedEyeBox::LoadFile(TesselFileWriter* reader)
{
    Section().Read(reader, *this);
    // The slider must show the value just read, which the table row has already held to the
    // slider's range.
    m_p_DarkeningSlider->SetValue(m_i_Darkening, "");
    RedrawAll(false);
    SetSensitivity();
    return 0;
}
