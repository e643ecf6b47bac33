/*
 * Builds the paint panel's controls and keeps them, the PaintBoxState and the BufferPainter in
 * step. BuildControls installs a vertical layout on the content widget and then builds one group
 * box per PaintBox::Group, in enum order. Each group is recorded in m_a_Groups so that
 * SetWidgetToMode can show only the groups a tool uses, and each control gets a fixed object name
 * that tests and scripts look up. The slots clamp each value into its state range, store it, and
 * pass it to the painter where the painter takes it. ApplyLoadedSettings runs those same slots
 * after a document is read, so loaded and user-set values reach the painter by one path.
 */
#include "PaintBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "GraphicObjectLayer.h"
#include "MainFrame.h"
#include "MotiveBox.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "QUColorOrPattern.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QUSelectIconButton.h"
#include "QtUtilSpacer.h"
#include "QtUtility.h"

// The panel's controls: built from the state, each named so that tests and
// scripts find it, and writing what the user sets into the state and the
// painter.

namespace {

using S = PaintBoxState;

constexpr int FreeIconSize = 20;

struct ControlEntry
{
    const char* name;
    const char* icon;
    const char* tip;
};
// One entry per tool, in PaintToolMode order starting at Brush, so mode m stands at index m - 1;
// NoTool has no button. BuildToolGroup pairs this table index by index with its activators array,
// so the two orders must match. The tips are only marked for translation here and are translated
// by tr() when the buttons are built.
const ControlEntry PaintTools[PaintBox::NumberOfTools] = {
    {"BrushTool", "Brush", QT_TRANSLATE_NOOP("PaintBox", "Brush")},
    {"FillTool", "Fill", QT_TRANSLATE_NOOP("PaintBox", "Fill")},
    {"LightnessTool", "Sun", QT_TRANSLATE_NOOP("PaintBox", "Lightness")},
    {"SaturationTool", "Saturation", QT_TRANSLATE_NOOP("PaintBox", "Saturation")},
    {"FilterTool", "Filter", QT_TRANSLATE_NOOP("PaintBox", "Filter")},
    {"SpeckleTool", "Speckle", QT_TRANSLATE_NOOP("PaintBox", "Speckle")},
    {"AirBrushTool", "Airbrush", QT_TRANSLATE_NOOP("PaintBox", "Airbrush")},
    {"SmearTool", "Smear", QT_TRANSLATE_NOOP("PaintBox", "Smear")},
    {"CopyTool", "CopyBrush", QT_TRANSLATE_NOOP("PaintBox", "Copy Brush")},
    {"RecolorTool", "Recolor", QT_TRANSLATE_NOOP("PaintBox", "Change Color")},
};
// Indexed by BrushShapeStyle value, so the plain shape buttons and SetBrushShapeSensitivity can
// compare an index with m_State.m_i_BrushShapeStyle. The Free entry is read by name, as
// Shapes[Free], for the select button.
const ControlEntry Shapes[PaintBox::NumberOfShapes] = {
    {"CircleShape", "BrushStyleCircle", QT_TRANSLATE_NOOP("PaintBox", "Circle")},
    {"SquareShape", "BrushStyleSquare", QT_TRANSLATE_NOOP("PaintBox", "Square")},
    {"VerticalShape", "BrushStyleVertical", QT_TRANSLATE_NOOP("PaintBox", "Vertical")},
    {"HorizontalShape", "BrushStyleHorizontal", QT_TRANSLATE_NOOP("PaintBox", "Horizontal")},
    {"NWSEShape", "BrushStyleNWSE", QT_TRANSLATE_NOOP("PaintBox", "Diagonal Down")},
    {"SWNEShape", "BrushStyleSWNE", QT_TRANSLATE_NOOP("PaintBox", "Diagonal Up")},
    {"FreeShape", "BrushStyleFree", QT_TRANSLATE_NOOP("PaintBox", "Free Figure")},
};
// Indexed by PaintBox::Group; NewGroup uses GroupName to give each box its object name.
const char* const GroupNames[PaintBox::NumberOfGroups] = {
    "OperationGroup", "BrushStyleGroup", "BrushShapeGroup", "ColorGroup", "TransparencyGroup",
    "ClearModeGroup", "FillGroup",       "ValueGroup",      "FilterGroup", "SpeckleGroup",
    "SmearGroup",     "CopyGroup",       "RecolorGroup",
};

// The groups each tool shows besides "Paint Operation", as bits of PaintBox::Group.
constexpr unsigned Bit(int group) { return 1u << group; }
// Returns a bit mask over PaintBox::Group. Example: Fill gives Bit(3) | Bit(4) | Bit(6) = 8 + 16 +
// 64 = 88, which is colour, transparency and fill. NoTool and any unknown mode give 0, which hides
// every group except the operation group. The operation bit is never set, because SetWidgetToMode
// does not touch that group.
unsigned GroupsOfMode(int mode)
{
    // Brush style and brush shape, bits 1 and 2 (value 6). Every tool except Fill includes them.
    const unsigned stroke = Bit(PaintBox::GroupBrushStyle) | Bit(PaintBox::GroupBrushShape);
    switch (mode) {
    case PaintBox::Brush:
        return stroke | Bit(PaintBox::GroupColor) | Bit(PaintBox::GroupTransparency) | Bit(PaintBox::GroupClearMode);
    case PaintBox::Fill:
        return Bit(PaintBox::GroupColor) | Bit(PaintBox::GroupTransparency) | Bit(PaintBox::GroupFill);
    case PaintBox::Lightness:
    case PaintBox::Saturation:
        return stroke | Bit(PaintBox::GroupClearMode) | Bit(PaintBox::GroupValue);
    case PaintBox::Filter:
        return stroke | Bit(PaintBox::GroupClearMode) | Bit(PaintBox::GroupFilter);
    case PaintBox::Speckle:
        return stroke | Bit(PaintBox::GroupColor) | Bit(PaintBox::GroupTransparency) | Bit(PaintBox::GroupClearMode)
            | Bit(PaintBox::GroupSpeckle);
    case PaintBox::AirBrush:
        return stroke | Bit(PaintBox::GroupColor);
    case PaintBox::Smear:
        return stroke | Bit(PaintBox::GroupSmear);
    case PaintBox::Copy:
        return stroke | Bit(PaintBox::GroupTransparency) | Bit(PaintBox::GroupClearMode) | Bit(PaintBox::GroupCopy);
    case PaintBox::Recolor:
        return stroke | Bit(PaintBox::GroupClearMode) | Bit(PaintBox::GroupRecolor);
    default:
        return 0;
    }
}


} // namespace

QString PaintBox::ToolButtonName(int mode)
{
    // Modes 1 to NumberOfTools map to PaintTools[mode - 1], so mode 2 gives "FillTool". NoTool and
    // out-of-range modes give an empty string.
    return mode >= 1 && mode <= NumberOfTools ? QString::fromLatin1(PaintTools[mode - 1].name) : QString();
}

QString PaintBox::ShapeButtonName(int style)
{
    // Valid styles run from 0 to NumberOfShapes - 1, with Free included; anything else gives an
    // empty string.
    return style >= 0 && style < NumberOfShapes ? QString::fromLatin1(Shapes[style].name) : QString();
}

QString PaintBox::GroupName(int group)
{
    return group >= 0 && group < NumberOfGroups ? QString::fromLatin1(GroupNames[group]) : QString();
}

QString PaintBox::FilterAlgorithmButtonName(int algorithm)
{
    // Does no range check. Algorithm 1 gives "FilterAlgorithm1", and the built buttons carry
    // "FilterAlgorithm0" to "FilterAlgorithm2".
    return QString("FilterAlgorithm%1").arg(algorithm);
}

// ---- building

QGroupBox* PaintBox::NewGroup(int group, const QString& title, QLayout* layout)
{
    // Each box is added to the content widget's own layout, so BuildControls must install that
    // layout before any group is built. The boxes stand in the panel in the order they are
    // created.
    QGroupBox* box = new QGroupBox(title, GetContentWidget());
    box->setObjectName(GroupName(group));
    box->setLayout(layout);
    // Recorded so SetWidgetToMode can show and hide the box by group index.
    m_a_Groups[group] = box;
    GetContentWidget()->layout()->addWidget(box);
    return box;
}

QULabelSlider* PaintBox::NewSlider(QWidget* parent, const char* name, int min, int max, int value,
                                   const QString& label)
{
    // Adds itself to parent->layout(), so the parent must already have a layout; the group boxes
    // get theirs from NewGroup.
    QULabelSlider* slider = new QULabelSlider(parent, 3, min, max, value, label, 6);
    slider->setObjectName(name);
    parent->layout()->addWidget(slider);
    return slider;
}

template <class Control> Control* PaintBox::NewControl(QWidget* parent, const char* name, const QString& text)
{
    // Control must be constructible from (text, parent), as QCheckBox and QPushButton are. It is
    // placed in the parent's existing layout, like the sliders.
    Control* control = new Control(text, parent);
    control->setObjectName(name);
    parent->layout()->addWidget(control);
    return control;
}

void PaintBox::BuildControls()
{
    // Passing the content widget makes this its layout; NewGroup appends each group box to it.
    QVBoxLayout* top = new QVBoxLayout(GetContentWidget());
    top->setContentsMargins(1, 1, 1, 1);
    // Null when the panel has no main frame; the colour chooser and the recolour swatches then
    // receive a null select box.
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;
    BuildToolGroup();
    BuildBrushGroups();
    BuildColorGroups(selectBox);
    BuildFillGroup();
    BuildValueAndFilterGroups();
    BuildSpeckleSmearAndCopyGroups();
    BuildRecolorGroup(selectBox);
}

// Tools in two rows, filled column by column.
void PaintBox::BuildToolGroup()
{
    QGridLayout* grid = new QGridLayout;
    grid->setSpacing(3);
    QGroupBox* operation = NewGroup(GroupOperation, tr("Paint Operation"), grid);
    // Indexed like PaintTools, so button i runs the activator of mode i + 1.
    void (PaintBox::*activators[NumberOfTools])() = {
        &PaintBox::ActivateBrush,    &PaintBox::ActivateFill,    &PaintBox::ActivateLightness,
        &PaintBox::ActivateSaturation, &PaintBox::ActivateFilter, &PaintBox::ActivateSpeckle,
        &PaintBox::ActivateAirBrush, &PaintBox::ActivateSmear,   &PaintBox::ActivateCopy,
        &PaintBox::ActivateRecolor};
    for (int i = 0; i < NumberOfTools; ++i) {
        m_a_ToolButtons[i] = new QUIconButton(operation, PaintTools[i].icon, tr(PaintTools[i].tip), 0, nullptr);
        m_a_ToolButtons[i]->setObjectName(PaintTools[i].name);
        // Row i % 2 and column i / 2 fill the grid column by column. Brush lands at (0,0), Fill at
        // (1,0), Lightness at (0,1), and Recolor, i = 9, at (1,4), giving five columns.
        grid->addWidget(m_a_ToolButtons[i], i % 2, i / 2);
        connect(m_a_ToolButtons[i], &QUIconButton::clicked, this, activators[i]);
    }
}

void PaintBox::BuildBrushGroups()
{
    QGroupBox* style = NewGroup(GroupBrushStyle, tr("Brush Style"), new QVBoxLayout);
    // Starts from the state value; later changes reach the state only through ThicknessChanged.
    m_p_ThicknessSlider = NewSlider(style, "ThicknessSlider", S::ThicknessMin, S::ThicknessMax,
                                    m_State.m_i_BrushThickness, tr("Brush Size"));
    m_p_ContinuousBox = NewControl<QCheckBox>(style, "ContinuousBox", tr("Continous"));
    m_p_ContinuousBox->setChecked(m_State.m_b_Continuous);
    connect(m_p_ThicknessSlider, &QULabelSlider::valueChanged, this, &PaintBox::ThicknessChanged);
    connect(m_p_ContinuousBox, &QCheckBox::toggled, this, &PaintBox::ContinuousEnableChanged);

    QHBoxLayout* row = new QHBoxLayout;
    QGroupBox* shape = NewGroup(GroupBrushShape, tr("Brush Shape"), row);
    QMargins margins = row->contentsMargins();
    // Doubles whatever margins the layout had by default, on all four sides.
    row->setContentsMargins(margins.left() * 2, margins.top() * 2, margins.right() * 2, margins.bottom() * 2);
    row->setSpacing(3);
    // Only the six fixed shapes use plain buttons here; the free shape gets a select button with
    // its own signals below.
    void (PaintBox::*shapeSlots[NumberOfShapes - 1])() = {
        &PaintBox::BrushShapeCircleSelected,   &PaintBox::BrushShapeSquareSelected,
        &PaintBox::BrushShapeVerticalSelected, &PaintBox::BrushShapeHorizontalSelected,
        &PaintBox::BrushShapeNWSESelected,     &PaintBox::BrushShapeSWNESelected};
    for (int i = 0; i < NumberOfShapes - 1; ++i) {
        m_a_ShapeButtons[i] = new QUIconButton(shape, Shapes[i].icon, tr(Shapes[i].tip), 0, nullptr);
        m_a_ShapeButtons[i]->setObjectName(Shapes[i].name);
        row->addWidget(m_a_ShapeButtons[i]);
        connect(m_a_ShapeButtons[i], &QUIconButton::clicked, this, shapeSlots[i]);
    }
    m_p_ShapeFree = new QUSelectIconButton(shape, Shapes[Free].icon, tr(Shapes[Free].tip), 3);
    m_p_ShapeFree->setObjectName(Shapes[Free].name);
    // The menu entries Edit, Save and Load are added in this order, and ContextMenuSelected
    // reports its index to BrushShapeFreeMenuSelected.
    m_p_ShapeFree->AddContextString(tr("Edit"));
    m_p_ShapeFree->AddContextString(tr("Save"));
    m_p_ShapeFree->AddContextString(tr("Load"));
    row->addWidget(m_p_ShapeFree);
    connect(m_p_ShapeFree, &QUSelectIconButton::clicked, this, &PaintBox::BrushShapeFreeSelected);
    connect(m_p_ShapeFree, &QUSelectIconButton::ImageDropped, this, &PaintBox::BrushShapeFreeImageDropped);
    connect(m_p_ShapeFree, &QUSelectIconButton::ContextMenuSelected, this, &PaintBox::BrushShapeFreeMenuSelected);
}

void PaintBox::BuildColorGroups(QWidget* selectBox)
{
    QGroupBox* color = NewGroup(GroupColor, tr("Color"), new QVBoxLayout);
    // The chooser reports a plain colour, a dropped pattern or a mode change. Each goes to its own
    // slot, which sets both the border and the inner side of the painter.
    m_p_ColorChooser = new QUColorOrPattern(color, m_p_GlobalStorage, selectBox);
    m_p_ColorChooser->setObjectName("ColorChooser");
    color->layout()->addWidget(m_p_ColorChooser);
    connect(m_p_ColorChooser, &QUColorOrPattern::ColorChanged, this, &PaintBox::BrushColorChanged);
    connect(m_p_ColorChooser, &QUColorOrPattern::ImageDropped, this, &PaintBox::BrushPatternChanged);
    connect(m_p_ColorChooser, &QUColorOrPattern::ModeChange, this, &PaintBox::BrushModeChanged);

    QGroupBox* transparency = NewGroup(GroupTransparency, tr("Transparency"), new QVBoxLayout);
    // The check state is not taken from the state here; ApplyLoadedSettings sets it after a
    // document is read.
    m_p_TransparencyBox = NewControl<QCheckBox>(transparency, "TransparencyBox", tr("Enable"));
    m_p_TransparencySlider = NewSlider(transparency, "TransparencySlider", S::FactorMin, S::FactorMax,
                                       m_State.m_i_TransparencyFactor, tr("Factor"));
    m_p_UseMaskBox = NewControl<QCheckBox>(transparency, "UseMaskBox", tr("Use Mask"));
    connect(m_p_TransparencyBox, &QCheckBox::toggled, this, &PaintBox::TransparencyEnableChanged);
    connect(m_p_TransparencySlider, &QULabelSlider::valueChanged, this, &PaintBox::TransparencyFactorChanged);
    connect(m_p_UseMaskBox, &QCheckBox::toggled, this, &PaintBox::TransparencyMaskUseCheckChanged);

    QGroupBox* clear = NewGroup(GroupClearMode, tr(" Mask Clear Mode"), new QHBoxLayout);
    m_p_ClearModeCombo = new QComboBox(clear);
    m_p_ClearModeCombo->setObjectName("TransparencyMode");
    m_p_ClearModeCombo->addItem(tr("manual"));
    m_p_ClearModeCombo->addItem(tr("automatic"));
    // Index 0 is manual and index 1 is automatic, which is the range TransparencyAutomaticChanged
    // clamps to.
    m_p_ClearModeCombo->setCurrentIndex(m_State.m_i_ClearMode);
    clear->layout()->addWidget(m_p_ClearModeCombo);
    m_p_ClearButton = new QPushButton(tr("Clear"), clear);
    m_p_ClearButton->setObjectName("ClearButton");
    clear->layout()->addWidget(m_p_ClearButton);
    // activated fires only on a user choice, not on setCurrentIndex, so ApplyLoadedSettings calls
    // the slot itself.
    connect(m_p_ClearModeCombo, &QComboBox::activated, this, &PaintBox::TransparencyAutomaticChanged);
    connect(m_p_ClearButton, &QPushButton::clicked, this, &PaintBox::TransparencyMaskClear);
}

void PaintBox::BuildFillGroup()
{
    QGroupBox* fill = NewGroup(GroupFill, tr("Fill Mode"), new QVBoxLayout);
    m_p_FillDistanceSlider = NewSlider(fill, "FillDistanceSlider", S::FillDistanceMin, S::FillDistanceMax,
                                       m_State.m_i_FillDistance, tr("Color Distance"));
    fill->layout()->addWidget(new QLabel(tr("Distance from"), fill));
    QWidget* from = new QWidget(fill);
    QGridLayout* fromGrid = new QGridLayout(from);
    fromGrid->setContentsMargins(10, 10, 10, 10);
    const int fontWidth = QtUtility::MaximalFontWidth(this);
    // Column 0 stays empty at one font width, which indents the two radio buttons.
    fromGrid->setColumnMinimumWidth(0, fontWidth);
    fromGrid->setColumnStretch(1, 10);
    fromGrid->setColumnStretch(2, 2);
    // Not grouped: the two slots keep the buttons opposite, also when a
    // document sets them.
    m_p_FillStartPoint = new QRadioButton(tr("Startpoint"), from);
    m_p_FillStartPoint->setObjectName("FillStartPointButton");
    m_p_FillStartPoint->setAutoExclusive(false);
    // Checked before the connections are made, so this initial check does not run
    // FillDistanceFromStartPoint.
    m_p_FillStartPoint->setChecked(true);
    m_p_FillColor = new QRadioButton(tr("Color"), from);
    m_p_FillColor->setObjectName("FillColorButton");
    m_p_FillColor->setAutoExclusive(false);
    m_p_FillColorSwatch = new QUColorDragWidget(from, 1, m_p_GlobalStorage, 0, 0, nullptr);
    m_p_FillColorSwatch->setObjectName("FillColorSwatch");
    m_p_FillColorSwatch->SetColor(m_State.m_px_FillDistanceColor);
    fromGrid->addWidget(m_p_FillStartPoint, 0, 1);
    fromGrid->addWidget(m_p_FillColor, 1, 1);
    fromGrid->addWidget(m_p_FillColorSwatch, 1, 2);
    fill->layout()->addWidget(from);
    connect(m_p_FillDistanceSlider, &QULabelSlider::valueChanged, this, &PaintBox::FillDistanceChanged);
    connect(m_p_FillStartPoint, &QRadioButton::toggled, this, &PaintBox::FillDistanceFromStartPoint);
    connect(m_p_FillColor, &QRadioButton::toggled, this, &PaintBox::FillDistanceFromColor);
    connect(m_p_FillColorSwatch, &QUColorDragWidget::ColorChanged, this, &PaintBox::FillColorChanged);
}

void PaintBox::BuildValueAndFilterGroups()
{
    QGroupBox* value = NewGroup(GroupValue, tr("Value Modification"), new QVBoxLayout);
    m_p_LightnessSlider = NewSlider(value, "LightnessSlider", S::LightnessMin, S::LightnessMax,
                                    m_State.m_i_LightnessFactor, tr("Change"));
    connect(m_p_LightnessSlider, &QULabelSlider::valueChanged, this, &PaintBox::LightnessFactorChanged);

    QGroupBox* filter = NewGroup(GroupFilter, tr("Filter"), new QVBoxLayout);
    m_p_FilterWidthSlider = NewSlider(filter, "FilterWidthSlider", S::FilterWidthMin, S::FilterWidthMax,
                                      m_State.m_i_FilterWidth, tr("Width"));
    m_p_FilterDistanceBox = NewControl<QCheckBox>(filter, "FilterDistanceBox", tr("Filter only near colors"));
    m_p_FilterDistanceSlider = NewSlider(filter, "FilterDistanceSlider", S::FilterDistanceMin, S::FilterDistanceMax,
                                         m_State.m_i_FilterNearDistance, tr("Distance"));
    // The algorithm buttons sit in a nested box of their own inside the filter group.
    QGroupBox* algorithm = new QGroupBox(tr("Filter Algorithm"), filter);
    QHBoxLayout* algorithmRow = new QHBoxLayout(algorithm);
    // A QButtonGroup is exclusive by default. Each button's id equals its algorithm index, and
    // FilterAlgorithmChanged receives that id.
    QButtonGroup* algorithmGroup = new QButtonGroup(algorithm);
    // Marked in the PaintBox context so the tr() call in the loop translates them.
    const char* algorithmNames[S::NumberOfFilterAlgorithms] = {QT_TR_NOOP("Middle"), QT_TR_NOOP("Median"),
                                                                QT_TR_NOOP("Sharp")};
    for (int i = 0; i < S::NumberOfFilterAlgorithms; ++i) {
        m_a_FilterAlgorithm[i] = new QRadioButton(tr(algorithmNames[i]), algorithm);
        m_a_FilterAlgorithm[i]->setObjectName(FilterAlgorithmButtonName(i));
        algorithmGroup->addButton(m_a_FilterAlgorithm[i], i);
        algorithmRow->addWidget(m_a_FilterAlgorithm[i]);
    }
    // Only marks the button. Checking it does not emit idClicked, so the state's algorithm is not
    // changed here.
    m_a_FilterAlgorithm[0]->setChecked(true);
    filter->layout()->addWidget(algorithm);
    connect(m_p_FilterWidthSlider, &QULabelSlider::valueChanged, this, &PaintBox::FilterWidthChanged);
    connect(m_p_FilterDistanceBox, &QCheckBox::toggled, this, &PaintBox::FilterDistanceEnableChanged);
    connect(m_p_FilterDistanceSlider, &QULabelSlider::valueChanged, this, &PaintBox::FilterDistanceChanged);
    // idClicked is emitted only for clicks, so a programmatic setChecked never reaches
    // FilterAlgorithmChanged.
    connect(algorithmGroup, &QButtonGroup::idClicked, this, &PaintBox::FilterAlgorithmChanged);
}

void PaintBox::BuildSpeckleSmearAndCopyGroups()
{
    QGroupBox* speckle = NewGroup(GroupSpeckle, tr("Speckle"), new QVBoxLayout);
    m_p_SpeckleSizeSlider = NewSlider(speckle, "SpeckleSizeSlider", S::SpeckleSizeMin, S::SpeckleSizeMax,
                                      m_State.m_i_SpeckleSize, tr("Size"));
    m_p_SpeckleDensitySlider = NewSlider(speckle, "SpeckleDensitySlider", S::SpeckleDensityMin, S::SpeckleDensityMax,
                                         m_State.m_i_SpeckleDensity, tr("Density"));
    connect(m_p_SpeckleSizeSlider, &QULabelSlider::valueChanged, this, &PaintBox::SpeckleSizeChanged);
    connect(m_p_SpeckleDensitySlider, &QULabelSlider::valueChanged, this, &PaintBox::SpeckleDensityChanged);

    QGroupBox* smear = NewGroup(GroupSmear, tr("Smear"), new QVBoxLayout);
    m_p_SmearSlider =
        NewSlider(smear, "SmearSlider", S::SmearMin, S::SmearMax, m_State.m_i_SmearStrength, tr("Strength"));
    connect(m_p_SmearSlider, &QULabelSlider::valueChanged, this, &PaintBox::SmearStrengthChanged);

    QGroupBox* copy = NewGroup(GroupCopy, tr("Copy Brush"), new QVBoxLayout);
    // The only copy-brush control; its slot, CopyBrushNewOrigin, picks the origin used by the copy
    // tool.
    m_p_NewOriginButton = NewControl<QPushButton>(copy, "NewOriginButton", tr("New Origin Point"));
    connect(m_p_NewOriginButton, &QPushButton::clicked, this, &PaintBox::CopyBrushNewOrigin);
}

void PaintBox::BuildRecolorGroup(QWidget* selectBox)
{
    QGroupBox* recolor = NewGroup(GroupRecolor, tr("Change Color"), new QVBoxLayout);
    QWidget* swatches = new QWidget(recolor);
    QHBoxLayout* swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->addWidget(new QLabel(tr("From"), swatches));
    m_p_RecolorFromSwatch = new QUColorDragWidget(swatches, 5, m_p_GlobalStorage, 0, 0, selectBox);
    m_p_RecolorFromSwatch->setObjectName("RecolorFromSwatch");
    m_p_RecolorFromSwatch->SetColor(m_State.m_px_RecolorFrom);
    swatchRow->addWidget(m_p_RecolorFromSwatch);
    swatchRow->addWidget(new QtUtilSpacer(true, false, swatches));
    swatchRow->addWidget(new QLabel(tr("To"), swatches));
    m_p_RecolorToSwatch = new QUColorDragWidget(swatches, 5, m_p_GlobalStorage, 0, 0, selectBox);
    m_p_RecolorToSwatch->setObjectName("RecolorToSwatch");
    m_p_RecolorToSwatch->SetColor(m_State.m_px_RecolorTo);
    swatchRow->addWidget(m_p_RecolorToSwatch);
    recolor->layout()->addWidget(swatches);
    m_p_RecolorDistanceSlider = NewSlider(recolor, "RecolorDistanceSlider", S::RecolorDistanceMin,
                                          S::RecolorDistanceMax, m_State.m_i_RecolorDistance, tr("Color Distance"));
    connect(m_p_RecolorFromSwatch, &QUColorDragWidget::ColorChanged, this, &PaintBox::RecolorFromColorChanged);
    connect(m_p_RecolorToSwatch, &QUColorDragWidget::ColorChanged, this, &PaintBox::RecolorToColorChanged);
    connect(m_p_RecolorDistanceSlider, &QULabelSlider::valueChanged, this, &PaintBox::RecolorDistanceChanged);
}

// ---- what the panel shows

void PaintBox::SetWidgetToMode(int mode)
{
    // Stored first, because SetSensitivity reads m_i_ToolMode to enable the mask box only for
    // Speckle.
    m_i_ToolMode = mode;
    // The Smear tool hides the Continuous check box; every other mode shows it.
    m_p_ContinuousBox->setVisible(mode != Smear);
    const unsigned shown = GroupsOfMode(mode);
    // Starts after GroupOperation, so the tool buttons stay visible in every mode, including
    // NoTool.
    for (int g = GroupBrushStyle; g < NumberOfGroups; ++g)
        m_a_Groups[g]->setVisible((shown & Bit(g)) != 0);
    for (int i = 0; i < NumberOfTools; ++i)
        m_a_ToolButtons[i]->SetSelected(i + 1 == mode);
    // Called after the visibility changes so the panel is sized to the groups now shown.
    ResizeDisplay();
    SetSensitivity();
    // Runs on every mode change, including a switch back to the same mode.
    DisableCopyBrushPoint();
}

void PaintBox::SetSensitivity()
{
    // Each slider is enabled only while its check box's state flag is on.
    m_p_TransparencySlider->setEnabled(m_State.m_b_TransparencyOn);
    m_p_FilterDistanceSlider->setEnabled(m_State.m_b_FilterNearDistanceOn);
    m_p_UseMaskBox->setEnabled(m_i_ToolMode == Speckle);
    SetBrushShapeSensitivity();
}

void PaintBox::SetBrushShapeSensitivity()
{
    // Highlights the plain button whose index equals the state's style and clears the rest. The
    // free button is highlighted when the style is Free, so one button stays marked for any valid
    // style.
    for (int i = 0; i < NumberOfShapes - 1; ++i)
        m_a_ShapeButtons[i]->SetSelected(i == m_State.m_i_BrushShapeStyle);
    m_p_ShapeFree->SetSelected(m_State.m_i_BrushShapeStyle == Free);
}

// ---- control slots

void PaintBox::ThicknessChanged(int thickness)
{
    // A value outside the slider range, for example one read from a file, is clamped to the
    // nearest limit. The brush shape is then rebuilt from the clamped value, not the raw one.
    m_State.m_i_BrushThickness = std::clamp(thickness, S::ThicknessMin, S::ThicknessMax);
    CreateBrushShape(m_State.m_i_BrushThickness);
}

void PaintBox::ContinuousEnableChanged(bool on)
{
    m_State.m_b_Continuous = on;
    // Only refreshes enabled and highlight states; the flag itself is read from m_State.
    SetSensitivity();
}

void PaintBox::BrushColorChanged(Pixel color)
{
    // A plain colour is applied to both the border and the inner side, so a brush stroke paints in
    // one colour.
    m_p_Painter->SetBorderColor(color);
    m_p_Painter->SetInnerColor(color);
}

void PaintBox::BrushPatternChanged(PixelBuffer* pattern)
{
    // The dropped pattern goes to both sides just as a colour does.
    m_p_Painter->SetBorderPattern(pattern);
    m_p_Painter->SetInnerPattern(pattern);
}

void PaintBox::BrushModeChanged(BrushMode mode)
{
    // For mode 2 the painter first gets the motive layer of the main frame's motive panel. The
    // layer is null when there is no main frame, when that panel is not a MotiveBox, or when the
    // box returns none. Both layers are set before the draw mode.
    if (mode == 2) {
        MotiveBox* motive =
            m_p_MainFrame ? qobject_cast<MotiveBox*>(m_p_MainFrame->GetPanel(PanelFactory::MotivePanel)) : nullptr;
        GraphicObjectLayer* layer = motive ? motive->GetMotiveLayer() : nullptr;
        m_p_Painter->SetBorderMotiveLayer(layer);
        m_p_Painter->SetInnerMotiveLayer(layer);
    }
    m_p_Painter->SetBorderDrawMode(mode);
    m_p_Painter->SetInnerDrawMode(mode);
}

void PaintBox::TransparencyEnableChanged(bool on)
{
    m_State.m_b_TransparencyOn = on;
    m_p_Painter->SetTransparencyEnable(on);
    if (on) {
        // The used-pixel mask is created only when transparency is switched on and there is a
        // current image; switching it off leaves the image alone.
        if (PixelBuffer* image = CurrentImage())
            image->CreateUsedPixelMask(1, false);
    }
    SetSensitivity();
}

void PaintBox::TransparencyFactorChanged(int factor)
{
    m_State.m_i_TransparencyFactor = std::clamp(factor, S::FactorMin, S::FactorMax);
    m_p_Painter->SetTransparencyFactor(m_State.m_i_TransparencyFactor);
}

void PaintBox::TransparencyMaskUseCheckChanged(bool on) { m_State.m_b_UseMask = on; }

void PaintBox::TransparencyAutomaticChanged(int mode)
{
    // Limited to the two entries of the clear-mode combo box.
    m_State.m_i_ClearMode = std::clamp(mode, 0, 1);
    SetSensitivity();
}

void PaintBox::FillDistanceChanged(int distance)
{
    // The lower limit here is 0, and the distance is only stored in the state.
    m_State.m_i_FillDistance = std::clamp(distance, 0, S::FillDistanceMax);
}

void PaintBox::FillDistanceFromStartPoint(bool on)
{
    m_State.m_b_FillFromStartPoint = on;
    // The buttons are not auto-exclusive, so each slot unchecks the other. When the user checks
    // Color, FillDistanceFromColor(true) unchecks Startpoint. Its toggled(false) then runs this
    // slot with false, which calls setChecked(true) on Color. Color is already checked, so no
    // further signal follows and the chain ends.
    m_p_FillColor->setChecked(!on);
}

void PaintBox::FillDistanceFromColor(bool on)
{
    m_State.m_b_FillFromColor = on;
    // This is the mirror of FillDistanceFromStartPoint; together the two slots keep the pair of
    // flags opposite after any user click.
    m_p_FillStartPoint->setChecked(!on);
}

void PaintBox::FillColorChanged(Pixel color) { m_State.m_px_FillDistanceColor = color; }

void PaintBox::LightnessFactorChanged(int factor)
{
    m_State.m_i_LightnessFactor = std::clamp(factor, S::LightnessMin, S::LightnessMax);
    m_p_Painter->SetLightnessFactor(m_State.m_i_LightnessFactor);
}

void PaintBox::FilterWidthChanged(int width)
{
    m_State.m_i_FilterWidth = std::clamp(width, S::FilterWidthMin, S::FilterWidthMax);
    m_p_Painter->SetFilterWidth(m_State.m_i_FilterWidth);
}

void PaintBox::FilterDistanceEnableChanged(bool on)
{
    m_State.m_b_FilterNearDistanceOn = on;
    m_p_Painter->SetFilterNearDistanceActive(on);
    SetSensitivity();
}

void PaintBox::FilterDistanceChanged(int distance)
{
    m_State.m_i_FilterNearDistance = std::clamp(distance, S::FilterDistanceMin, S::FilterDistanceMax);
    m_p_Painter->SetFilterNearDistance(m_State.m_i_FilterNearDistance);
}

void PaintBox::FilterAlgorithmChanged(int algorithm)
{
    // Limited to the three algorithm buttons, ids 0 to 2.
    m_State.m_i_FilterAlgorithm = std::clamp(algorithm, 0, 2);
    m_p_Painter->SetFilterAlgorithm(m_State.m_i_FilterAlgorithm);
}

void PaintBox::SpeckleSizeChanged(int size)
{
    // Speckle size, speckle density and smear strength are only stored in the state; these slots
    // send nothing to the painter.
    m_State.m_i_SpeckleSize = std::clamp(size, S::SpeckleSizeMin, S::SpeckleSizeMax);
}

void PaintBox::SpeckleDensityChanged(int density)
{
    m_State.m_i_SpeckleDensity = std::clamp(density, S::SpeckleDensityMin, S::SpeckleDensityMax);
}

void PaintBox::SmearStrengthChanged(int strength)
{
    m_State.m_i_SmearStrength = std::clamp(strength, S::SmearMin, S::SmearMax);
}

void PaintBox::RecolorFromColorChanged(Pixel color)
{
    m_State.m_px_RecolorFrom = color;
    // The three recolour slots always pass the full from, to and distance set, so the painter
    // never holds a mix of old and new values.
    m_p_Painter->SetRecolorParameter(m_State.m_px_RecolorFrom, m_State.m_px_RecolorTo, m_State.m_i_RecolorDistance);
}

void PaintBox::RecolorToColorChanged(Pixel color)
{
    m_State.m_px_RecolorTo = color;
    m_p_Painter->SetRecolorParameter(m_State.m_px_RecolorFrom, m_State.m_px_RecolorTo, m_State.m_i_RecolorDistance);
}

void PaintBox::RecolorDistanceChanged(int distance)
{
    m_State.m_i_RecolorDistance = std::clamp(distance, S::RecolorDistanceMin, S::RecolorDistanceMax);
    m_p_Painter->SetRecolorParameter(m_State.m_px_RecolorFrom, m_State.m_px_RecolorTo, m_State.m_i_RecolorDistance);
}

void PaintBox::SetFreeBrushShapeIcon(PixelBuffer* image)
{
    // Does nothing without an image or before the free-shape button has been built. If FigureIcon
    // returns no icon, the button keeps its current icon.
    if (!image || !m_p_ShapeFree)
        return;
    if (std::unique_ptr<PixelBuffer> icon = BrushShape::FigureIcon(image, FreeIconSize))
        m_p_ShapeFree->SetIcon(icon.get());
}


// Brings the controls and the painter in line with the state just read.
void PaintBox::ApplyLoadedSettings()
{
    // The toggled signals would run the slots with half-applied state.
    const bool continuous = m_State.m_b_Continuous, transparency = m_State.m_b_TransparencyOn;
    // These flags are copied before any slot runs, because the slot chains below rewrite them
    // through unblocked signals. For example, FillDistanceFromColor can reset
    // m_b_FillFromStartPoint.
    const bool useMask = m_State.m_b_UseMask;
    const bool fromStart = m_State.m_b_FillFromStartPoint, fromColor = m_State.m_b_FillFromColor;
    const bool near = m_State.m_b_FilterNearDistanceOn;
    {
        // While blocked, setChecked only changes what the controls show; the state is applied by
        // the explicit slot calls that follow.
        const QSignalBlocker b1(m_p_ContinuousBox), b2(m_p_TransparencyBox), b3(m_p_UseMaskBox);
        const QSignalBlocker b4(m_p_FillStartPoint), b5(m_p_FillColor), b6(m_p_FilterDistanceBox);
        m_p_ContinuousBox->setChecked(continuous);
        m_p_TransparencyBox->setChecked(transparency);
        m_p_UseMaskBox->setChecked(useMask);
        m_p_FillStartPoint->setChecked(fromStart);
        m_p_FillColor->setChecked(fromColor);
        m_p_FilterDistanceBox->setChecked(near);
        // The guard keeps an out-of-range loaded index from reading past the three-element button
        // array.
        if (m_State.m_i_FilterAlgorithm >= 0 && m_State.m_i_FilterAlgorithm < 3)
            m_a_FilterAlgorithm[m_State.m_i_FilterAlgorithm]->setChecked(true);
    }
    ContinuousEnableChanged(continuous);

    // The slot is called explicitly after each SetValue, so the painter and the brush receive the
    // clamped value either way.
    m_p_ThicknessSlider->SetValue(m_State.m_i_BrushThickness, "");
    ThicknessChanged(m_State.m_i_BrushThickness);

    m_p_TransparencySlider->SetValue(m_State.m_i_TransparencyFactor, "");
    // Recreates the used-pixel mask on the current image when transparency was saved as on.
    TransparencyEnableChanged(transparency);
    TransparencyFactorChanged(m_State.m_i_TransparencyFactor);
    TransparencyMaskUseCheckChanged(useMask);

    // setCurrentIndex does not emit activated, so the next line applies the mode itself.
    m_p_ClearModeCombo->setCurrentIndex(m_State.m_i_ClearMode);
    TransparencyAutomaticChanged(m_State.m_i_ClearMode);

    m_p_FillDistanceSlider->SetValue(m_State.m_i_FillDistance, "");
    m_p_FillColorSwatch->SetColor(m_State.m_px_FillDistanceColor);
    FillDistanceChanged(m_State.m_i_FillDistance);
    // Start point is applied last, so it decides when a file holds both flags as true.
    // FillDistanceFromColor(true) first clears the start point. FillDistanceFromStartPoint(true)
    // then clears Color, and its signal chain checks Startpoint again. The result is start point
    // true and colour false.
    FillDistanceFromColor(fromColor);
    FillDistanceFromStartPoint(fromStart);
    FillColorChanged(m_State.m_px_FillDistanceColor);

    m_p_LightnessSlider->SetValue(m_State.m_i_LightnessFactor, "");
    LightnessFactorChanged(m_State.m_i_LightnessFactor);

    m_p_FilterWidthSlider->SetValue(m_State.m_i_FilterWidth, "");
    m_p_FilterDistanceSlider->SetValue(m_State.m_i_FilterNearDistance, "");
    FilterWidthChanged(m_State.m_i_FilterWidth);
    FilterDistanceEnableChanged(near);
    FilterDistanceChanged(m_State.m_i_FilterNearDistance);
    // The clamp maps a stored algorithm outside 0 to 2 to the nearest end in both the state and
    // the painter.
    FilterAlgorithmChanged(m_State.m_i_FilterAlgorithm);

    m_p_SpeckleSizeSlider->SetValue(m_State.m_i_SpeckleSize, "");
    m_p_SpeckleDensitySlider->SetValue(m_State.m_i_SpeckleDensity, "");
    SpeckleSizeChanged(m_State.m_i_SpeckleSize);
    SpeckleDensityChanged(m_State.m_i_SpeckleDensity);

    m_p_SmearSlider->SetValue(m_State.m_i_SmearStrength, "");
    SmearStrengthChanged(m_State.m_i_SmearStrength);

    m_p_RecolorFromSwatch->SetColor(m_State.m_px_RecolorFrom);
    m_p_RecolorToSwatch->SetColor(m_State.m_px_RecolorTo);
    m_p_RecolorDistanceSlider->SetValue(m_State.m_i_RecolorDistance, "");
    RecolorFromColorChanged(m_State.m_px_RecolorFrom);
    RecolorToColorChanged(m_State.m_px_RecolorTo);
    RecolorDistanceChanged(m_State.m_i_RecolorDistance);

    // The icon is refreshed from the free figure the panel holds. When the free shape is selected,
    // the shape is rebuilt once more at the loaded thickness.
    SetFreeBrushShapeIcon(m_p_FreeFigure.get());
    if (m_State.m_i_BrushShapeStyle == Free)
        CreateBrushShape(m_State.m_i_BrushThickness);
    // Runs last so the enabled and highlight states reflect every flag applied above.
    SetSensitivity();
}
