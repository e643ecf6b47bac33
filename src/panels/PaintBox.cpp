#include "PaintBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ApplicationStorage.h"
#include "BufferFill.h"
#include "BufferPainter.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "IconLibrary.h"
#include "ImageFrame.h"
#include "LineIterator.h"
#include "MainFrame.h"
#include "MaskSettings.h"
#include "MotiveBox.h"
#include "MouseEvent.h"
#include "NumberText.h"
#include "PaintTarget.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "QUColorOrPattern.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QUSelectIconButton.h"
#include "QtUtilSpacer.h"
#include "QtUtility.h"
#include "Selection.h"
#include "TesselFileWriter.h"
#include "Zoom.h"

namespace {

// Control ranges; values read from documents are held to them as well.
constexpr int ThicknessMin = 0, ThicknessMax = 30;
constexpr int FactorMin = 0, FactorMax = 100;
constexpr int LightnessMin = -50, LightnessMax = 50;
constexpr int FilterWidthMin = 1, FilterWidthMax = 10;
constexpr int FilterDistanceMin = 1, FilterDistanceMax = 100;
constexpr int SpeckleSizeMin = 1, SpeckleSizeMax = 20;
constexpr int SpeckleDensityMin = 1, SpeckleDensityMax = 5000;
constexpr int SmearMin = 1, SmearMax = 40;
constexpr int FillDistanceMin = 0, FillDistanceMax = 200;
constexpr int RecolorDistanceMin = 1, RecolorDistanceMax = 30;
constexpr int FreeIconSize = 20;

struct ToolEntry
{
    const char* icon;
    const char* tip;
};
const ToolEntry Tools[PaintBox::NumberOfTools] = {
    {"Brush", QT_TRANSLATE_NOOP("PaintBox", "Brush")},
    {"Fill", QT_TRANSLATE_NOOP("PaintBox", "Fill")},
    {"Sun", QT_TRANSLATE_NOOP("PaintBox", "Lightness")},
    {"Saturation", QT_TRANSLATE_NOOP("PaintBox", "Saturation")},
    {"Filter", QT_TRANSLATE_NOOP("PaintBox", "Filter")},
    {"Speckle", QT_TRANSLATE_NOOP("PaintBox", "Speckle")},
    {"Airbrush", QT_TRANSLATE_NOOP("PaintBox", "Airbrush")},
    {"Smear", QT_TRANSLATE_NOOP("PaintBox", "Smear")},
    {"CopyBrush", QT_TRANSLATE_NOOP("PaintBox", "Copy Brush")},
    {"Recolor", QT_TRANSLATE_NOOP("PaintBox", "Change Color")},
};
const ToolEntry Shapes[PaintBox::NumberOfShapes] = {
    {"BrushStyleCircle", QT_TRANSLATE_NOOP("PaintBox", "Circle")},
    {"BrushStyleSquare", QT_TRANSLATE_NOOP("PaintBox", "Square")},
    {"BrushStyleVertical", QT_TRANSLATE_NOOP("PaintBox", "Vertical")},
    {"BrushStyleHorizontal", QT_TRANSLATE_NOOP("PaintBox", "Horizontal")},
    {"BrushStyleNWSE", QT_TRANSLATE_NOOP("PaintBox", "Diagonal Down")},
    {"BrushStyleSWNE", QT_TRANSLATE_NOOP("PaintBox", "Diagonal Up")},
    {"BrushStyleFree", QT_TRANSLATE_NOOP("PaintBox", "Free Figure")},
};

// The groups each tool shows besides "Paint Operation", as bits of PaintBox::Group.
constexpr unsigned Bit(int group) { return 1u << group; }
unsigned GroupsOfMode(int mode)
{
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

Pixel ReadColor(const QString& value) { return Pixel(NumberText::ToIntWithin(value, 0, 0xFFFFFF)); }

} // namespace

PaintBox::PaintBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0), Tracer("PaintBox"), m_p_MainFrame(window)
{
    LoadPosition("PaintBox");
    setWindowTitle(tr("Paint"));
    if (TraceActive())
        *this << "Paint Started\n";

    InitBrushShapeFree();
    m_o_PictureLink.SetParentCallback(Callback(FreeBrushPictureConnectionEventArrivedCB, this));

    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_OriginLayer = storage->m_p_GraphicObjectMain->CreateLayer("PaintBox");
        m_p_OriginMarker = new GraphicObjectPoint(0.0f, 0.0f);
        m_p_OriginLayer->AddObject(m_p_OriginMarker);
        m_p_OriginLayer->SetVisible(false);
    }

    m_p_Painter = new BufferPainter();
    m_p_Painter->SetLineWidth(1);
    m_p_Painter->SetDrawInnerEnable(false);
    m_p_Painter->SetTransparencyEnable(false);
    m_p_Painter->SetTransparencyFactor(m_i_TransparencyFactor);
    CreateBrushShape(m_i_BrushThickness);
    m_p_Painter->SetFilterWidth(m_i_FilterWidth);
    m_p_Painter->SetFilterNearDistanceActive(false);
    m_p_Painter->SetFilterNearDistance(m_i_FilterNearDistance);
    m_p_Painter->SetFilterAlgorithm(m_i_FilterAlgorithm);
    m_p_Painter->SetRecolorParameter(m_px_RecolorFrom, m_px_RecolorTo, m_i_RecolorDistance);

    BuildControls();
    m_p_ColorChooser->SetColor(0x335577);
    m_p_Painter->SetBorderColor(m_p_ColorChooser->GetColor());
    m_p_Painter->SetInnerColor(m_p_ColorChooser->GetColor());

    SetFreeBrushShapeIcon(m_p_FreeFigure);
    SetSensitivity();

    for (int g = GroupFill; g < NumberOfGroups; ++g)
        m_a_Groups[g]->hide();
}

// The window deletes its panels before the view: a selection still armed
// with this panel must not call it afterwards. The origin layer belongs to
// the view.
PaintBox::~PaintBox()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection) {
        const Callback self(SelectionEventArrivedCB, this);
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(self);
        m_p_GlobalStorage->m_p_Selection->DeactivateSelection(Selection::Point, QString(), self);
        m_p_GlobalStorage->m_p_Selection->DeactivateSelection(Selection::Continuous, QString(), self);
    }
    delete m_p_Painter;
    delete m_p_FreeFigure;
}

void PaintBox::OnMessageReceive(QString name, void*)
{
    if (TraceActive())
        *this << "PaintBox::OnMessageReceive " << name << "\n";
}

// ---- controls

QGroupBox* PaintBox::NewGroup(int group, const QString& title)
{
    QGroupBox* box = new QGroupBox(title, GetContentWidget());
    m_a_Groups[group] = box;
    GetContentWidget()->layout()->addWidget(box);
    return box;
}

QULabelSlider* PaintBox::NewSlider(QWidget* parent, int min, int max, int value, const QString& label)
{
    QULabelSlider* slider = new QULabelSlider(parent, 3, min, max, value, label, 6);
    parent->layout()->addWidget(slider);
    return slider;
}

void PaintBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;

    // Tools in two rows, filled column by column.
    QGroupBox* operation = NewGroup(GroupOperation, tr("Paint Operation"));
    QGridLayout* grid = new QGridLayout(operation);
    grid->setSpacing(3);
    for (int i = 0; i < NumberOfTools; ++i) {
        m_a_ToolButtons[i] = new QUIconButton(operation, Tools[i].icon, tr(Tools[i].tip), 0, nullptr);
        grid->addWidget(m_a_ToolButtons[i], i % 2, i / 2);
    }
    void (PaintBox::*activators[NumberOfTools])() = {
        &PaintBox::ActivateBrush, &PaintBox::ActivateFill,     &PaintBox::ActivateLightness,
        &PaintBox::ActivateSaturation, &PaintBox::ActivateFilter, &PaintBox::ActivateSpeckle,
        &PaintBox::ActivateAirBrush, &PaintBox::ActivateSmear, &PaintBox::ActivateCopy,
        &PaintBox::ActivateRecolor};
    for (int i = 0; i < NumberOfTools; ++i)
        connect(m_a_ToolButtons[i], &QUIconButton::clicked, this, activators[i]);

    QGroupBox* style = NewGroup(GroupBrushStyle, tr("Brush Style"));
    new QVBoxLayout(style);
    m_p_ThicknessSlider = NewSlider(style, ThicknessMin, ThicknessMax, m_i_BrushThickness, tr("Brush Size"));
    m_p_ContinuousBox = new QCheckBox(tr("Continous"), style);
    m_p_ContinuousBox->setChecked(m_b_Continuous);
    style->layout()->addWidget(m_p_ContinuousBox);
    connect(m_p_ThicknessSlider, &QULabelSlider::valueChanged, this, &PaintBox::ThicknessChanged);
    connect(m_p_ContinuousBox, &QCheckBox::toggled, this, &PaintBox::ContinuousEnableChanged);

    QGroupBox* shape = NewGroup(GroupBrushShape, tr("Brush Shape"));
    QHBoxLayout* row = new QHBoxLayout(shape);
    QMargins margins = row->contentsMargins();
    row->setContentsMargins(margins.left() * 2, margins.top() * 2, margins.right() * 2, margins.bottom() * 2);
    row->setSpacing(3);
    void (PaintBox::*shapeSlots[NumberOfShapes - 1])() = {
        &PaintBox::BrushShapeCircleSelected,     &PaintBox::BrushShapeSquareSelected,
        &PaintBox::BrushShapeVerticalSelected,   &PaintBox::BrushShapeHorizontalSelected,
        &PaintBox::BrushShapeNWSESelected,       &PaintBox::BrushShapeSWNESelected};
    for (int i = 0; i < NumberOfShapes - 1; ++i) {
        m_a_ShapeButtons[i] = new QUIconButton(shape, Shapes[i].icon, tr(Shapes[i].tip), 0, nullptr);
        row->addWidget(m_a_ShapeButtons[i]);
        connect(m_a_ShapeButtons[i], &QUIconButton::clicked, this, shapeSlots[i]);
    }
    m_p_ShapeFree = new QUSelectIconButton(shape, Shapes[Free].icon, tr(Shapes[Free].tip), 3);
    m_p_ShapeFree->AddContextString(tr("Edit"));
    m_p_ShapeFree->AddContextString(tr("Save"));
    m_p_ShapeFree->AddContextString(tr("Load"));
    row->addWidget(m_p_ShapeFree);
    connect(m_p_ShapeFree, &QUSelectIconButton::clicked, this, &PaintBox::BrushShapeFreeSelected);
    connect(m_p_ShapeFree, &QUSelectIconButton::ImageDropped, this, &PaintBox::BrushShapeFreeImageDropped);
    connect(m_p_ShapeFree, &QUSelectIconButton::ContextMenuSelected, this, &PaintBox::BrushShapeFreeMenuSelected);

    QGroupBox* color = NewGroup(GroupColor, tr("Color"));
    new QVBoxLayout(color);
    m_p_ColorChooser = new QUColorOrPattern(color, m_p_GlobalStorage, selectBox);
    color->layout()->addWidget(m_p_ColorChooser);
    connect(m_p_ColorChooser, &QUColorOrPattern::ColorChanged, this, &PaintBox::BrushColorChanged);
    connect(m_p_ColorChooser, &QUColorOrPattern::ImageDropped, this, &PaintBox::BrushPatternChanged);
    connect(m_p_ColorChooser, &QUColorOrPattern::ModeChange, this, &PaintBox::BrushModeChanged);

    QGroupBox* transparency = NewGroup(GroupTransparency, tr("Transparency"));
    new QVBoxLayout(transparency);
    m_p_TransparencyBox = new QCheckBox(tr("Enable"), transparency);
    transparency->layout()->addWidget(m_p_TransparencyBox);
    m_p_TransparencySlider = NewSlider(transparency, FactorMin, FactorMax, m_i_TransparencyFactor, tr("Factor"));
    m_p_UseMaskBox = new QCheckBox(tr("Use Mask"), transparency);
    transparency->layout()->addWidget(m_p_UseMaskBox);
    connect(m_p_TransparencyBox, &QCheckBox::toggled, this, &PaintBox::TransparencyEnableChanged);
    connect(m_p_TransparencySlider, &QULabelSlider::valueChanged, this, &PaintBox::TransparencyFactorChanged);
    connect(m_p_UseMaskBox, &QCheckBox::toggled, this, &PaintBox::TransparencyMaskUseCheckChanged);

    QGroupBox* clear = NewGroup(GroupClearMode, tr(" Mask Clear Mode"));
    new QHBoxLayout(clear);
    m_p_ClearModeCombo = new QComboBox(clear);
    m_p_ClearModeCombo->setObjectName("TransparencyMode");
    m_p_ClearModeCombo->addItem(tr("manual"));
    m_p_ClearModeCombo->addItem(tr("automatic"));
    m_p_ClearModeCombo->setCurrentIndex(m_i_ClearMode);
    clear->layout()->addWidget(m_p_ClearModeCombo);
    m_p_ClearButton = new QPushButton(tr("Clear"), clear);
    clear->layout()->addWidget(m_p_ClearButton);
    connect(m_p_ClearModeCombo, &QComboBox::activated, this, &PaintBox::TransparencyAutomaticChanged);
    connect(m_p_ClearButton, &QPushButton::clicked, this, &PaintBox::TransparencyMaskClear);

    QGroupBox* fill = NewGroup(GroupFill, tr("Fill Mode"));
    new QVBoxLayout(fill);
    m_p_FillDistanceSlider = NewSlider(fill, FillDistanceMin, FillDistanceMax, m_i_FillDistance, tr("Color Distance"));
    fill->layout()->addWidget(new QLabel(tr("Distance from"), fill));
    QWidget* from = new QWidget(fill);
    QGridLayout* fromGrid = new QGridLayout(from);
    fromGrid->setContentsMargins(10, 10, 10, 10);
    const int fontWidth = g_Application && g_Application->m_p_QtUtility
                              ? g_Application->m_p_QtUtility->GetMaximalFontWidth()
                              : fontMetrics().maxWidth();
    fromGrid->setColumnMinimumWidth(0, fontWidth);
    fromGrid->setColumnStretch(1, 10);
    fromGrid->setColumnStretch(2, 2);
    // Not grouped: the two slots keep the buttons opposite, also when a
    // document sets them.
    m_p_FillStartPoint = new QRadioButton(tr("Startpoint"), from);
    m_p_FillStartPoint->setAutoExclusive(false);
    m_p_FillStartPoint->setChecked(true);
    m_p_FillColor = new QRadioButton(tr("Color"), from);
    m_p_FillColor->setAutoExclusive(false);
    m_p_FillColorSwatch = new QUColorDragWidget(from, 1, m_p_GlobalStorage, 0, 0, nullptr);
    m_p_FillColorSwatch->SetColor(m_px_FillDistanceColor);
    fromGrid->addWidget(m_p_FillStartPoint, 0, 1);
    fromGrid->addWidget(m_p_FillColor, 1, 1);
    fromGrid->addWidget(m_p_FillColorSwatch, 1, 2);
    fill->layout()->addWidget(from);
    connect(m_p_FillDistanceSlider, &QULabelSlider::valueChanged, this, &PaintBox::FillDistanceChanged);
    connect(m_p_FillStartPoint, &QRadioButton::toggled, this, &PaintBox::FillDistanceFromStartPoint);
    connect(m_p_FillColor, &QRadioButton::toggled, this, &PaintBox::FillDistanceFromColor);
    connect(m_p_FillColorSwatch, &QUColorDragWidget::ColorChanged, this, &PaintBox::FillColorChanged);

    QGroupBox* value = NewGroup(GroupValue, tr("Value Modification"));
    new QVBoxLayout(value);
    m_p_LightnessSlider = NewSlider(value, LightnessMin, LightnessMax, m_i_LightnessFactor, tr("Change"));
    connect(m_p_LightnessSlider, &QULabelSlider::valueChanged, this, &PaintBox::LightnessFactorChanged);

    QGroupBox* filter = NewGroup(GroupFilter, tr("Filter"));
    new QVBoxLayout(filter);
    m_p_FilterWidthSlider = NewSlider(filter, FilterWidthMin, FilterWidthMax, m_i_FilterWidth, tr("Width"));
    m_p_FilterDistanceBox = new QCheckBox(tr("Filter only near colors"), filter);
    filter->layout()->addWidget(m_p_FilterDistanceBox);
    m_p_FilterDistanceSlider =
        NewSlider(filter, FilterDistanceMin, FilterDistanceMax, m_i_FilterNearDistance, tr("Distance"));
    QGroupBox* algorithm = new QGroupBox(tr("Filter Algorithm"), filter);
    QHBoxLayout* algorithmRow = new QHBoxLayout(algorithm);
    QButtonGroup* algorithmGroup = new QButtonGroup(algorithm);
    const char* algorithmNames[3] = {QT_TR_NOOP("Middle"), QT_TR_NOOP("Median"), QT_TR_NOOP("Sharp")};
    for (int i = 0; i < 3; ++i) {
        m_a_FilterAlgorithm[i] = new QRadioButton(tr(algorithmNames[i]), algorithm);
        algorithmGroup->addButton(m_a_FilterAlgorithm[i], i);
        algorithmRow->addWidget(m_a_FilterAlgorithm[i]);
    }
    m_a_FilterAlgorithm[0]->setChecked(true);
    filter->layout()->addWidget(algorithm);
    connect(m_p_FilterWidthSlider, &QULabelSlider::valueChanged, this, &PaintBox::FilterWidthChanged);
    connect(m_p_FilterDistanceBox, &QCheckBox::toggled, this, &PaintBox::FilterDistanceEnableChanged);
    connect(m_p_FilterDistanceSlider, &QULabelSlider::valueChanged, this, &PaintBox::FilterDistanceChanged);
    connect(algorithmGroup, &QButtonGroup::idClicked, this, &PaintBox::FilterAlgorithmChanged);

    QGroupBox* speckle = NewGroup(GroupSpeckle, tr("Speckle"));
    new QVBoxLayout(speckle);
    m_p_SpeckleSizeSlider = NewSlider(speckle, SpeckleSizeMin, SpeckleSizeMax, m_i_SpeckleSize, tr("Size"));
    m_p_SpeckleDensitySlider =
        NewSlider(speckle, SpeckleDensityMin, SpeckleDensityMax, m_i_SpeckleDensity, tr("Density"));
    connect(m_p_SpeckleSizeSlider, &QULabelSlider::valueChanged, this, &PaintBox::SpeckleSizeChanged);
    connect(m_p_SpeckleDensitySlider, &QULabelSlider::valueChanged, this, &PaintBox::SpeckleDensityChanged);

    QGroupBox* smear = NewGroup(GroupSmear, tr("Smear"));
    new QVBoxLayout(smear);
    m_p_SmearSlider = NewSlider(smear, SmearMin, SmearMax, m_i_SmearStrength, tr("Strength"));
    connect(m_p_SmearSlider, &QULabelSlider::valueChanged, this, &PaintBox::SmearStrengthChanged);

    QGroupBox* copy = NewGroup(GroupCopy, tr("Copy Brush"));
    new QVBoxLayout(copy);
    m_p_NewOriginButton = new QPushButton(tr("New Origin Point"), copy);
    copy->layout()->addWidget(m_p_NewOriginButton);
    connect(m_p_NewOriginButton, &QPushButton::clicked, this, &PaintBox::CopyBrushNewOrigin);

    QGroupBox* recolor = NewGroup(GroupRecolor, tr("Change Color"));
    new QVBoxLayout(recolor);
    QWidget* swatches = new QWidget(recolor);
    QHBoxLayout* swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->addWidget(new QLabel(tr("From"), swatches));
    m_p_RecolorFromSwatch = new QUColorDragWidget(swatches, 5, m_p_GlobalStorage, 0, 0, selectBox);
    m_p_RecolorFromSwatch->SetColor(m_px_RecolorFrom);
    swatchRow->addWidget(m_p_RecolorFromSwatch);
    swatchRow->addWidget(new QtUtilSpacer(true, false, swatches));
    swatchRow->addWidget(new QLabel(tr("To"), swatches));
    m_p_RecolorToSwatch = new QUColorDragWidget(swatches, 5, m_p_GlobalStorage, 0, 0, selectBox);
    m_p_RecolorToSwatch->SetColor(m_px_RecolorTo);
    swatchRow->addWidget(m_p_RecolorToSwatch);
    recolor->layout()->addWidget(swatches);
    m_p_RecolorDistanceSlider =
        NewSlider(recolor, RecolorDistanceMin, RecolorDistanceMax, m_i_RecolorDistance, tr("Color Distance"));
    connect(m_p_RecolorFromSwatch, &QUColorDragWidget::ColorChanged, this, &PaintBox::RecolorFromColorChanged);
    connect(m_p_RecolorToSwatch, &QUColorDragWidget::ColorChanged, this, &PaintBox::RecolorToColorChanged);
    connect(m_p_RecolorDistanceSlider, &QULabelSlider::valueChanged, this, &PaintBox::RecolorDistanceChanged);
}

QUIconButton* PaintBox::GetToolButton(int mode) const
{
    return mode >= 1 && mode <= NumberOfTools ? m_a_ToolButtons[mode - 1] : nullptr;
}

QWidget* PaintBox::GetShapeButton(int style) const
{
    if (style == Free)
        return m_p_ShapeFree;
    return style >= 0 && style < Free ? m_a_ShapeButtons[style] : nullptr;
}

// ---- tool modes

void PaintBox::SetWidgetToMode(int mode)
{
    m_i_ToolMode = mode;
    m_p_ContinuousBox->setVisible(mode != Smear);
    const unsigned shown = GroupsOfMode(mode);
    for (int g = GroupBrushStyle; g < NumberOfGroups; ++g)
        m_a_Groups[g]->setVisible((shown & Bit(g)) != 0);
    for (int i = 0; i < NumberOfTools; ++i)
        m_a_ToolButtons[i]->SetSelected(i + 1 == mode);
    ResizeDisplay();
    SetSensitivity();
    DisableCopyBrushPoint();
}

void PaintBox::ActivateTool(int mode, int selectionType, const QString& name, int usedMaskDepth)
{
    SetWidgetToMode(mode);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateSelection(selectionType, name,
                                                            Callback(SelectionEventArrivedCB, this));
    PixelBuffer* image = CurrentImage();
    if (image && usedMaskDepth == 1)
        image->CreateUsedPixelMask(1, false);
    if (image && usedMaskDepth == 32) {
        image->CreateUsedPixelMask(32, true);
        TransparencyMaskClear();
    }
}

void PaintBox::ActivateBrush() { ActivateTool(Brush, Selection::Continuous, tr("Brush"), 1); }
void PaintBox::ActivateFill() { ActivateTool(Fill, Selection::Point, tr("Fill"), 1); }
void PaintBox::ActivateLightness() { ActivateTool(Lightness, Selection::Continuous, tr("Lightness"), 1); }
void PaintBox::ActivateSaturation() { ActivateTool(Saturation, Selection::Continuous, tr("Saturation"), 1); }
void PaintBox::ActivateFilter() { ActivateTool(Filter, Selection::Continuous, tr("Filter"), 32); }
void PaintBox::ActivateSpeckle() { ActivateTool(Speckle, Selection::Continuous, tr("Speckle"), 32); }
void PaintBox::ActivateAirBrush() { ActivateTool(AirBrush, Selection::Continuous, tr("Airbrush"), 32); }
void PaintBox::ActivateSmear() { ActivateTool(Smear, Selection::Continuous, tr("Smear"), 0); }
void PaintBox::ActivateRecolor() { ActivateTool(Recolor, Selection::Continuous, tr("Change Color"), 1); }

void PaintBox::ActivateCopy()
{
    SetWidgetToMode(Copy);
    ArmOriginPick();
}

void PaintBox::CopyBrushNewOrigin()
{
    DisableCopyBrushPoint();
    ArmOriginPick();
}

void PaintBox::ArmOriginPick()
{
    m_b_PickingOrigin = true;
    m_b_OffsetPending = true;
    Selection* selection = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Selection : nullptr;
    if (!selection)
        return;
    selection->DeactivateSelection();
    selection->ActivateShortTimeSelection(Selection::Point, tr("Select Original Point"),
                                          Callback(SelectionEventArrivedCB, this));
}

void PaintBox::SetSensitivity()
{
    m_p_TransparencySlider->setEnabled(m_b_TransparencyOn);
    m_p_FilterDistanceSlider->setEnabled(m_b_FilterNearDistanceOn);
    m_p_UseMaskBox->setEnabled(m_i_ToolMode == Speckle);
    SetBrushShapeSensitivity();
}

void PaintBox::SetBrushShapeSensitivity()
{
    for (int i = 0; i < NumberOfShapes - 1; ++i)
        m_a_ShapeButtons[i]->SetSelected(i == m_i_BrushShapeStyle);
    m_p_ShapeFree->SetSelected(m_i_BrushShapeStyle == Free);
}

// ---- control slots

void PaintBox::ThicknessChanged(int thickness)
{
    m_i_BrushThickness = std::clamp(thickness, ThicknessMin, ThicknessMax);
    CreateBrushShape(m_i_BrushThickness);
}

void PaintBox::ContinuousEnableChanged(bool on)
{
    m_b_Continuous = on;
    SetSensitivity();
}

void PaintBox::BrushColorChanged(Pixel color)
{
    m_p_Painter->SetBorderColor(color);
    m_p_Painter->SetInnerColor(color);
}

void PaintBox::BrushPatternChanged(PixelBuffer* pattern)
{
    m_p_Painter->SetBorderPattern(pattern);
    m_p_Painter->SetInnerPattern(pattern);
}

void PaintBox::BrushModeChanged(BrushMode mode)
{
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
    m_b_TransparencyOn = on;
    m_p_Painter->SetTransparencyEnable(on);
    if (on) {
        if (PixelBuffer* image = CurrentImage())
            image->CreateUsedPixelMask(1, false);
    }
    SetSensitivity();
}

void PaintBox::TransparencyFactorChanged(int factor)
{
    m_i_TransparencyFactor = std::clamp(factor, FactorMin, FactorMax);
    m_p_Painter->SetTransparencyFactor(m_i_TransparencyFactor);
}

void PaintBox::TransparencyMaskUseCheckChanged(bool on) { m_b_UseMask = on; }

void PaintBox::TransparencyAutomaticChanged(int mode)
{
    m_i_ClearMode = std::clamp(mode, 0, 1);
    SetSensitivity();
}

void PaintBox::TransparencyMaskClear()
{
    PixelBuffer* image = CurrentImage();
    if (!image)
        return;
    PixelBuffer* used = image->GetUsedPixelMask();
    if (m_i_ToolMode == Filter && used && used->GetDepth() == 32 && used->HasEqualSize(image))
        used->CopyFrom(image, false, false, false);
    image->UsedPixelMaskClean();
}

void PaintBox::FillDistanceChanged(int distance) { m_i_FillDistance = std::clamp(distance, 0, FillDistanceMax); }

void PaintBox::FillDistanceFromStartPoint(bool on)
{
    m_b_FillFromStartPoint = on;
    m_p_FillColor->setChecked(!on);
}

void PaintBox::FillDistanceFromColor(bool on)
{
    m_b_FillFromColor = on;
    m_p_FillStartPoint->setChecked(!on);
}

void PaintBox::FillColorChanged(Pixel color) { m_px_FillDistanceColor = color; }

void PaintBox::LightnessFactorChanged(int factor)
{
    m_i_LightnessFactor = std::clamp(factor, LightnessMin, LightnessMax);
    m_p_Painter->SetLightnessFactor(m_i_LightnessFactor);
}

void PaintBox::FilterWidthChanged(int width)
{
    m_i_FilterWidth = std::clamp(width, FilterWidthMin, FilterWidthMax);
    m_p_Painter->SetFilterWidth(m_i_FilterWidth);
}

void PaintBox::FilterDistanceEnableChanged(bool on)
{
    m_b_FilterNearDistanceOn = on;
    m_p_Painter->SetFilterNearDistanceActive(on);
    SetSensitivity();
}

void PaintBox::FilterDistanceChanged(int distance)
{
    m_i_FilterNearDistance = std::clamp(distance, FilterDistanceMin, FilterDistanceMax);
    m_p_Painter->SetFilterNearDistance(m_i_FilterNearDistance);
}

void PaintBox::FilterAlgorithmChanged(int algorithm)
{
    m_i_FilterAlgorithm = std::clamp(algorithm, 0, 2);
    m_p_Painter->SetFilterAlgorithm(m_i_FilterAlgorithm);
}

void PaintBox::SpeckleSizeChanged(int size) { m_i_SpeckleSize = std::clamp(size, SpeckleSizeMin, SpeckleSizeMax); }

void PaintBox::SpeckleDensityChanged(int density)
{
    m_i_SpeckleDensity = std::clamp(density, SpeckleDensityMin, SpeckleDensityMax);
}

void PaintBox::SmearStrengthChanged(int strength) { m_i_SmearStrength = std::clamp(strength, SmearMin, SmearMax); }

void PaintBox::RecolorFromColorChanged(Pixel color)
{
    m_px_RecolorFrom = color;
    m_p_Painter->SetRecolorParameter(m_px_RecolorFrom, m_px_RecolorTo, m_i_RecolorDistance);
}

void PaintBox::RecolorToColorChanged(Pixel color)
{
    m_px_RecolorTo = color;
    m_p_Painter->SetRecolorParameter(m_px_RecolorFrom, m_px_RecolorTo, m_i_RecolorDistance);
}

void PaintBox::RecolorDistanceChanged(int distance)
{
    m_i_RecolorDistance = std::clamp(distance, RecolorDistanceMin, RecolorDistanceMax);
    m_p_Painter->SetRecolorParameter(m_px_RecolorFrom, m_px_RecolorTo, m_i_RecolorDistance);
}

// ---- brush shapes

void PaintBox::SelectShape(int style)
{
    m_i_BrushShapeStyle = style;
    CreateBrushShape(m_i_BrushThickness);
    SetSensitivity();
}

void PaintBox::BrushShapeCircleSelected() { SelectShape(Circle); }
void PaintBox::BrushShapeSquareSelected() { SelectShape(Square); }
void PaintBox::BrushShapeVerticalSelected() { SelectShape(Vertical); }
void PaintBox::BrushShapeHorizontalSelected() { SelectShape(Horizontal); }
void PaintBox::BrushShapeNWSESelected() { SelectShape(NWSE); }
void PaintBox::BrushShapeSWNESelected() { SelectShape(SWNE); }
void PaintBox::BrushShapeFreeSelected() { SelectShape(Free); }

PixelBuffer* PaintBox::MakeBrushShape(int style, int size, PixelBuffer* freeFigure)
{
    const int n = std::clamp(size, 0, 1024);
    if (style == Free) {
        // Even a size of 0 gives the free figure one pixel.
        PixelBuffer* scaled = freeFigure ? freeFigure->CreateIconFromBuffer(std::max(n, 1), std::max(n, 1)) : nullptr;
        if (!scaled)
            return new PixelBuffer(1, 1, 1, false, false, false);
        PixelBuffer* shape = new PixelBuffer(scaled, 1, false, false, false);
        PixelBuffer* mask = scaled->GetSelectionMask();
        if (mask) {
            for (int y = 0; y < shape->GetHeight(); ++y)
                for (int x = 0; x < shape->GetWidth(); ++x)
                    shape->SetRaw(x, y, mask->Get(x, y));
        }
        delete scaled;
        return shape;
    }
    int width = n, height = n;
    if (style == Vertical)
        width = std::min(n, 1);
    else if (style == Horizontal)
        height = std::min(n, 1);
    PixelBuffer* shape = new PixelBuffer(width, height, 1, false, false, true);
    switch (style) {
    case Circle: {
        // Offsets and squares in single precision, the root in double rounded
        // back to float: which rim pixels a circle gets depends on these roundings.
        const int h = (n + 1) / 2;
        const float c = (float)(n - 1) * 0.5f;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < h; ++i) {
                const float dj = c - (float)j, di = c - (float)i;
                const float r = (float)std::sqrt((double)(dj * dj + di * di));
                if (2.0f * r <= (float)n) {
                    shape->SetRaw(i, j, 1);
                    shape->SetRaw(i, n - 1 - j, 1);
                    shape->SetRaw(n - 1 - i, j, 1);
                    shape->SetRaw(n - 1 - i, n - 1 - j, 1);
                }
            }
        }
        break;
    }
    case Square:
    case Vertical:
    case Horizontal:
        if (width > 0 && height > 0)
            shape->Clean(1);
        break;
    case NWSE:
        for (int i = 0; i < n; ++i) {
            shape->SetRaw(i, i, 1);
            if (i > 0)
                shape->SetRaw(i, i - 1, 1);
        }
        break;
    case SWNE:
        for (int i = 0; i < n; ++i) {
            shape->SetRaw(i, n - 1 - i, 1);
            if (i > 0)
                shape->SetRaw(i, n - i, 1);
        }
        break;
    default:
        break;
    }
    return shape;
}

void PaintBox::CreateBrushShape(int size)
{
    m_p_Painter->SetBrushShape(MakeBrushShape(m_i_BrushShapeStyle, std::clamp(size, ThicknessMin, ThicknessMax),
                                              m_p_FreeFigure));
}

void PaintBox::CenterCoordinateToBrush(int& x, int& y) const
{
    int w = 0, h = 0;
    if (PixelBuffer* shape = m_p_Painter->GetBrushShape())
        shape->GetWidthHeight(w, h);
    x -= w / 2;
    y -= h / 2;
}

void PaintBox::InitBrushShapeFree()
{
    IconLibrary* icons = g_Application ? g_Application->m_p_IconLibrary : nullptr;
    PixelBuffer* figure = icons ? icons->GetIcon("BrushStyleFree") : nullptr;
    if (!figure || !figure->IsValid() || figure->GetDepth() != 32) {
        // Without the icon the figure is a filled square.
        delete figure;
        figure = new PixelBuffer(FreeIconSize, FreeIconSize, 32, true, false, false);
        figure->GetSelectionMask()->Clean(1);
        m_p_FreeFigure = figure;
        return;
    }
    if (!figure->GetSelectionMask())
        figure->AddSelectionMask();
    PixelBuffer* mask = figure->GetSelectionMask();
    for (int y = 0; y < figure->GetHeight(); ++y) {
        for (int x = 0; x < figure->GetWidth(); ++x) {
            const Pixel p = figure->Get(x, y);
            const int sum = (int)((p >> 16) & 0xFF) + (int)((p >> 8) & 0xFF) + (int)(p & 0xFF);
            const bool light = sum > 384;
            figure->SetRaw(x, y, light ? 0xFFFFFF : 0x000000);
            if (mask)
                mask->SetRaw(x, y, light ? 0 : 1);
        }
    }
    m_p_FreeFigure = figure;
}

void PaintBox::SetFreeBrushShapeIcon(PixelBuffer* image)
{
    if (!image || !m_p_ShapeFree)
        return;
    PixelBuffer* icon = image->CreateIconFromBuffer(FreeIconSize, FreeIconSize);
    if (!icon)
        return;
    PixelBuffer* mask = icon->GetSelectionMask();
    for (int y = 0; y < icon->GetHeight(); ++y)
        for (int x = 0; x < icon->GetWidth(); ++x)
            icon->SetRaw(x, y, mask && mask->Get(x, y) ? 0x000000 : 0xFFFFFF);
    m_p_ShapeFree->SetIcon(icon);
    delete icon;
}

namespace {
// A figure must have pixels of a known depth; anything else keeps the old one.
bool IsUsableFigure(PixelBuffer* figure)
{
    return figure && figure->IsValid() && figure->GetWidth() > 0 && figure->GetHeight() > 0
        && (figure->GetDepth() == 1 || figure->GetDepth() == 8 || figure->GetDepth() == 32);
}
} // namespace

void PaintBox::ReplaceFreeFigure(PixelBuffer* figure)
{
    if (!IsUsableFigure(figure)) {
        delete figure;
        return;
    }
    delete m_p_FreeFigure;
    m_p_FreeFigure = figure;
    SetFreeBrushShapeIcon(m_p_FreeFigure);
    if (m_i_BrushShapeStyle == Free)
        CreateBrushShape(m_i_BrushThickness);
}

void PaintBox::BrushShapeFreeImageDropped(PixelBuffer* image)
{
    if (!image)
        return;
    ReplaceFreeFigure(new PixelBuffer(image));
}

void PaintBox::BrushShapeFreeMenuSelected(int index)
{
    if (!m_p_FreeFigure)
        return;
    switch (index) {
    case 0: {
        MainFrame* child = MainFrame::NewPicture(m_p_FreeFigure);
        // The link serves one window: a window still linked from an earlier
        // "Edit" is let go by the link itself.
        if (child)
            child->SetParentPicture(&m_o_PictureLink);
        break;
    }
    case 1: {
        FileLoader loader(nullptr);
        const QString name = loader.AskForFilename(false, "");
        if (!name.isEmpty() && loader.SaveFile(name, m_p_FreeFigure) != 0)
            ShowFileFailure(tr("Tessel: Save Free Figure"),
                            tr("The free figure could not be saved as %1: %2.").arg(name, loader.GetSaveFailureText()));
        break;
    }
    case 2: {
        FileLoaderOptions options;
        FileLoader loader(nullptr);
        const QString name = loader.AskForFilename(true, "");
        if (name.isEmpty())
            break;
        PixelBuffer* image = loader.LoadFile(name, &options);
        if (!image) {
            ShowFileFailure(tr("Tessel: Load Free Figure"),
                            tr("%1 could not be loaded: %2.").arg(name, loader.GetLoadFailureText()));
            break;
        }
        if (image->GetSelectionMask() && options.m_i_SelectionFromFile == 0)
            image->GetSelectionMask()->Clean(1);
        ReplaceFreeFigure(image);
        break;
    }
    default:
        break;
    }
}

// The figure stays as it was; the user is told why the file did not go
// through. The name comes from outside: shown as text, never as markup.
void PaintBox::ShowFileFailure(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void* PaintBox::FreeBrushPictureConnectionEventArrivedCB(void* panel, void* message)
{
    return panel ? static_cast<PaintBox*>(panel)->FreeBrushPictureConnectionEventArrived(message) : nullptr;
}

void* PaintBox::FreeBrushPictureConnectionEventArrived(void* message)
{
    PictureUpdateMessage* update = static_cast<PictureUpdateMessage*>(message);
    if (!update)
        return nullptr;
    if (update->m_i_Code == PictureUpdateMessage::ImageHandedOver)
        BrushShapeFreeImageDropped(update->m_p_Picture);
    else if (update->m_i_Code == PictureUpdateMessage::ChildEnds)
        m_o_PictureLink.CleanChild();
    return nullptr;
}

// ---- strokes

PixelBuffer* PaintBox::CurrentImage() const { return PaintTarget::CurrentImage(m_p_GlobalStorage); }

PixelBuffer* PaintBox::PrepareTarget() { return PaintTarget::Prepare(m_p_GlobalStorage, m_p_Painter); }

// The filter reads the neighbourhood from the 32-bit used-pixel mask, which
// must hold the picture as it is now: an undo or a new buffer since the tool
// was chosen would otherwise bring old or blank pixels back.
void PaintBox::PrepareFilterCopy()
{
    PixelBuffer* image = CurrentImage();
    if (!image)
        return;
    PixelBuffer* used = image->GetUsedPixelMask();
    PixelBuffer* flags = used ? used->GetUsedPixelMask() : nullptr;
    // A copy of another size, or one without touched flags of its own (the
    // painter would mark into the copy it reads), is dropped and made anew.
    if (used && used->GetDepth() == 32
        && !(used->HasEqualSize(image) && flags && flags->GetDepth() == 1 && flags->HasEqualSize(image)))
        image->CreateUsedPixelMask(1, false);
    image->CreateUsedPixelMask(32, true);
    used = image->GetUsedPixelMask();
    if (!used)
        return;
    used->CopyFrom(image, false, false, false);
    if (m_i_ClearMode == ClearAutomatic)
        image->UsedPixelMaskClean();
}

void PaintBox::SendImageChanged() { PaintTarget::SendImageChanged(m_p_GlobalStorage, this); }

void PaintBox::Redraw(const RectRegion& region) { PaintTarget::Redraw(m_p_GlobalStorage, region); }

void* PaintBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return panel ? static_cast<PaintBox*>(panel)->SelectionEventArrived(data) : nullptr;
}

void* PaintBox::SelectionEventArrived(void* data)
{
    SelectionCallbackData* event = static_cast<SelectionCallbackData*>(data);
    if (!event || !m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    if (event->m_i_Reason == SelectionCallbackData::SelectionEnded) {
        DisableCopyBrushPoint();
        return nullptr;
    }
    if (event->m_i_Reason == SelectionCallbackData::NoReason)
        return nullptr;
    m_i_LastEventType = m_p_GlobalStorage->m_p_Selection->GetMouseEventType();
    if (m_i_LastEventType == MouseEvent::Press) {
        m_b_PreviousValid = false;
        if (m_i_ToolMode == Filter)
            PrepareFilterCopy();
    }
    switch (m_i_ToolMode) {
    case Brush: DrawBrush(); break;
    case Fill: FillAtPoint(); break;
    case Lightness:
    case Saturation:
    case Filter:
    case Recolor: DrawSpecial(m_i_ToolMode); break;
    case Speckle: DrawSpeckle(); break;
    case AirBrush: DrawAirBrush(); break;
    case Smear: DrawSmear(); break;
    case Copy: PaintCopyEvent(m_i_LastEventType); break;
    default: break;
    }
    if (m_i_LastEventType == MouseEvent::Release && m_i_ToolMode != Fill && m_i_ToolMode >= Brush
        && m_i_ToolMode <= Recolor)
        SendImageChanged();
    if (m_i_LastEventType == MouseEvent::Release) {
        m_b_PreviousValid = false;
        if (m_i_ClearMode == ClearAutomatic)
            TransparencyMaskClear();
    } else if (m_i_LastEventType == MouseEvent::Press || m_i_LastEventType == MouseEvent::Drag) {
        m_b_PreviousValid = true;
        m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(m_i_PreviousX, m_i_PreviousY);
    }
    return nullptr;
}

// Stamps from the previous point up to the one before the current point,
// which the next event of the stroke stamps; the union of what they changed.
template <typename Stamp> RectRegion PaintBox::StampLine(int px, int py, int x, int y, Stamp stamp)
{
    LineIterator line(px, py, x, y);
    RectRegion region;
    region.SetEmpty();
    int sx, sy;
    line.Start(sx, sy);
    while (line.Running()) {
        stamp(sx, sy);
        region.AddRegion(m_p_Painter->GetChangedRegion());
        if (!line.Next(sx, sy))
            break;
    }
    return region;
}

template <typename Stamp> RectRegion PaintBox::StrokeStep(PixelBuffer* target, Stamp stamp)
{
    int x, y;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    CenterCoordinateToBrush(x, y);
    int px = m_i_PreviousX, py = m_i_PreviousY;
    CenterCoordinateToBrush(px, py);
    if (!m_b_PreviousValid || !m_b_Continuous || (px == x && py == y)) {
        stamp(target, x, y);
        return m_p_Painter->GetChangedRegion();
    }
    return StampLine(px, py, x, y, [&](int sx, int sy) { stamp(target, sx, sy); });
}

void PaintBox::DrawBrush()
{
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    // Without transparency nothing is marked or skipped: pixels that an
    // earlier stroke marked in manual clear mode are painted like any other.
    m_p_Painter->SetOneTimeDraw(m_b_TransparencyOn);
    Redraw(StrokeStep(target, [this](PixelBuffer* t, int x, int y) { m_p_Painter->DrawBrush(t, x, y); }));
}

void PaintBox::DrawSpecial(int mode)
{
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    m_p_Painter->ResetBrushModes();
    switch (mode) {
    case Lightness: m_p_Painter->SetLightnessMode(true); break;
    case Saturation: m_p_Painter->SetSaturationMode(true); break;
    case Filter: m_p_Painter->SetFilterMode(true); break;
    case Recolor: m_p_Painter->SetRecolorMode(true); break;
    default: break;
    }
    m_p_Painter->SetOneTimeDraw(true);
    const RectRegion region =
        StrokeStep(target, [this](PixelBuffer* t, int x, int y) { m_p_Painter->DrawBrush(t, x, y); });
    m_p_Painter->ResetBrushModes();
    Redraw(region);
}

void PaintBox::DrawSpeckle()
{
    m_p_Painter->SetSpeckleParameter(m_i_SpeckleSize, m_i_SpeckleDensityMaximum - m_i_SpeckleDensity);
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    m_p_Painter->SetOneTimeDraw(m_b_TransparencyOn && m_b_UseMask);
    Redraw(StrokeStep(target, [this](PixelBuffer* t, int x, int y) { m_p_Painter->DrawSpeckle(t, x, y); }));
}

void PaintBox::DrawAirBrush()
{
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    m_p_Painter->SetOneTimeDraw(m_b_TransparencyOn);
    // The spray is centred on the brush size, not on the shape.
    int x, y;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    x -= m_i_BrushThickness / 2;
    y -= m_i_BrushThickness / 2;
    if (m_b_Continuous && m_b_PreviousValid && x == m_i_PreviousX - m_i_BrushThickness / 2
        && y == m_i_PreviousY - m_i_BrushThickness / 2)
        return;
    m_p_Painter->DrawAirBrush(target, x, y);
    Redraw(m_p_Painter->GetChangedRegion());
}

void PaintBox::DrawSmear()
{
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    MaskSettings* masks = m_p_GlobalStorage->m_p_MaskSettings;
    const int mode = masks ? masks->GetPaintMode() : MaskSettings::PaintImage;
    if (mode == MaskSettings::PaintSafetyMask || mode == MaskSettings::PaintSelectionMask)
        return;
    PixelBuffer* image = CurrentImage();
    if (!image)
        return;
    m_p_Painter->SetMaskMode(false, false);
    if (!m_b_PreviousValid)
        return;
    m_p_Painter->SetSmearParameter(m_i_SmearStrength);
    int x, y;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    CenterCoordinateToBrush(x, y);
    int px = m_i_PreviousX, py = m_i_PreviousY;
    CenterCoordinateToBrush(px, py);
    if (px == x && py == y)
        return;
    // The smear always fills the gap: it drags colour along the way.
    Redraw(StampLine(px, py, x, y, [&](int sx, int sy) { m_p_Painter->DrawSmear(image, sx, sy, px - x, py - y); }));
}

void PaintBox::DrawCopy()
{
    m_p_Painter->SetCopyBrushParameter(m_i_CopyDX, m_i_CopyDY);
    if (m_i_LastEventType == MouseEvent::Hover)
        return;
    PixelBuffer* target = PrepareTarget();
    if (!target)
        return;
    m_p_Painter->SetOneTimeDraw(m_b_TransparencyOn);
    Redraw(StrokeStep(target, [this](PixelBuffer* t, int x, int y) { m_p_Painter->DrawCopyBrush(t, x, y); }));
}

void PaintBox::FillAtPoint()
{
    BufferFill fill;
    fill.SetColorDistance(m_i_FillDistance);
    fill.SetColorDistanceColor(m_px_FillDistanceColor);
    fill.SetColorDistanceFrom(m_p_FillStartPoint->isChecked() ? 0 : 1);
    m_p_Painter->SetOneTimeDraw(false);
    int x, y;
    m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
    PixelBuffer* image = CurrentImage();
    if (image && x >= 0 && y >= 0 && x < image->GetWidth() && y < image->GetHeight()) {
        PixelBuffer* mark = new PixelBuffer(image, 1, false, false, true);
        if (mark->IsValid()) {
            fill.m_p_Image = image;
            fill.m_p_MarkBuffer = mark;
            fill.m_ui_FillValue = 1;
            fill.m_ui_ReplaceColor = image->Get(x, y);
            fill.StartFill(x, y);
            RectRegion region = fill.GetChangedRegion();
            PixelBuffer* target = PrepareTarget();
            if (target && !region.IsEmpty())
                m_p_Painter->DrawMarkedPixel(target, mark, &region);
            Redraw(fill.GetChangedRegion());
        }
        delete mark;
    }
    // Every click is a step of its own, even one that changed nothing.
    SendImageChanged();
}

void PaintBox::PaintCopyEvent(int eventType)
{
    Selection* selection = m_p_GlobalStorage->m_p_Selection;
    int x, y;
    selection->GetSelectionPoint(x, y);
    if (eventType == MouseEvent::Hover) {
        if (!m_b_PickingOrigin && m_p_OriginLayer) {
            m_p_OriginLayer->SetVisible(true);
            if (m_b_OffsetPending)
                MoveMarker(m_i_CopyDX, m_i_CopyDY);
            else
                MoveMarker(x + m_i_CopyDX, y + m_i_CopyDY);
        }
        return;
    }
    if (m_b_PickingOrigin) {
        m_b_PickingOrigin = false;
        selection->GetSelectionPoint(m_i_CopyDX, m_i_CopyDY);
        selection->DeactivateSelection();
        if (m_p_GlobalStorage->m_p_GraphicObjectMain)
            m_p_GlobalStorage->m_p_GraphicObjectMain->SetVisible(true);
        if (m_p_OriginLayer)
            m_p_OriginLayer->SetVisible(true);
        MoveMarker(x, y);
        selection->ActivateSelection(Selection::Continuous, tr("Copy"), Callback(SelectionEventArrivedCB, this));
        return;
    }
    if (m_b_OffsetPending) {
        m_b_OffsetPending = false;
        m_i_CopyDX -= x;
        m_i_CopyDY -= y;
    }
    if (m_p_OriginLayer)
        m_p_OriginLayer->SetVisible(true);
    MoveMarker(x + m_i_CopyDX, y + m_i_CopyDY);
    DrawCopy();
}

void PaintBox::RedrawMarker()
{
    if (m_p_OriginMarker && m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        Redraw(m_p_GlobalStorage->m_p_Zoom->GetObjectPointZoomSize(m_p_OriginMarker));
}

void PaintBox::DisableCopyBrushPoint()
{
    if (!m_p_OriginLayer)
        return;
    m_p_OriginLayer->SetVisible(false);
    RedrawMarker();
}

void PaintBox::MoveMarker(int x, int y)
{
    if (!m_p_OriginMarker)
        return;
    RedrawMarker();
    m_p_OriginMarker->MoveTo((float)x, (float)y);
    RedrawMarker();
}

// ---- documents

int PaintBox::WriteFile(TesselFileWriter* writer, QString name)
{
    // The nested structures write image entries of their own; a failed one
    // fails the document, which then keeps the file it replaces.
    int result = writer->StartStructure(name, "PaintBox") == 0 ? 0 : -1;
    writer->AddValue("BrushThickness", m_i_BrushThickness);
    writer->AddValue("BrushContinous", m_b_Continuous);
    if (m_p_ColorChooser->WriteFile(writer, "BrushColorWidget") != 0)
        result = -1;
    writer->AddValue("TransparencyEnable", m_b_TransparencyOn);
    writer->AddValue("TransparencyFactor", m_i_TransparencyFactor);
    writer->AddValue("TransparencyUseMask", m_b_UseMask);
    writer->AddValue("TransparencyClearMode", m_i_ClearMode);
    writer->AddValue("FillDistance", m_i_FillDistance);
    writer->AddValue("FillFromStartPoint", m_b_FillFromStartPoint);
    writer->AddValue("FillFromColor", m_b_FillFromColor);
    writer->AddValue("FillDistanceColor", (int)m_px_FillDistanceColor);
    writer->AddValue("LightnessFactor", m_i_LightnessFactor);
    writer->AddValue("FilterWidth", m_i_FilterWidth);
    writer->AddValue("FilterNearDistance", m_i_FilterNearDistance);
    writer->AddValue("FilterNearDistanceActive", m_b_FilterNearDistanceOn);
    writer->AddValue("FilterAlgorithm", m_i_FilterAlgorithm);
    writer->AddValue("SpeckleSize", m_i_SpeckleSize);
    writer->AddValue("SpeckleDensity", m_i_SpeckleDensity);
    writer->AddValue("SmearStrength", m_i_SmearStrength);
    writer->AddValue("RecolorFromColor", (int)m_px_RecolorFrom);
    writer->AddValue("RecolorToColor", (int)m_px_RecolorTo);
    writer->AddValue("RecolorDistance", m_i_RecolorDistance);
    writer->AddValue("BrushShapeStyle", m_i_BrushShapeStyle);
    if (m_p_FreeFigure->WriteFile(writer, "BrushShapeFreeBuffer") != 0)
        result = -1;
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int PaintBox::LoadFile(TesselFileWriter* reader)
{
    // Documents come from outside: every value is held to its control's
    // range, and a figure without pixels keeps the old one.
    reader->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "BrushThickness")
                m_i_BrushThickness = NumberText::ToIntWithin(value, ThicknessMin, ThicknessMax);
            else if (key == "BrushContinous")
                m_b_Continuous = TesselFileWriter::atob(value);
            else if (key == "TransparencyEnable")
                m_b_TransparencyOn = TesselFileWriter::atob(value);
            else if (key == "TransparencyFactor")
                m_i_TransparencyFactor = NumberText::ToIntWithin(value, FactorMin, FactorMax);
            else if (key == "TransparencyUseMask")
                m_b_UseMask = TesselFileWriter::atob(value);
            else if (key == "TransparencyClearMode")
                m_i_ClearMode = NumberText::ToIntWithin(value, 0, 1);
            else if (key == "FillDistance")
                m_i_FillDistance = NumberText::ToIntWithin(value, FillDistanceMin, FillDistanceMax);
            else if (key == "FillFromStartPoint")
                m_b_FillFromStartPoint = TesselFileWriter::atob(value);
            else if (key == "FillFromColor")
                m_b_FillFromColor = TesselFileWriter::atob(value);
            else if (key == "FillDistanceColor")
                m_px_FillDistanceColor = ReadColor(value);
            else if (key == "LightnessFactor")
                m_i_LightnessFactor = NumberText::ToIntWithin(value, LightnessMin, LightnessMax);
            else if (key == "FilterWidth")
                m_i_FilterWidth = NumberText::ToIntWithin(value, FilterWidthMin, FilterWidthMax);
            else if (key == "FilterNearDistance")
                m_i_FilterNearDistance = NumberText::ToIntWithin(value, FilterDistanceMin, FilterDistanceMax);
            else if (key == "FilterNearDistanceActive")
                m_b_FilterNearDistanceOn = TesselFileWriter::atob(value);
            else if (key == "FilterAlgorithm")
                m_i_FilterAlgorithm = NumberText::ToIntWithin(value, 0, 2);
            else if (key == "SpeckleSize")
                m_i_SpeckleSize = NumberText::ToIntWithin(value, SpeckleSizeMin, SpeckleSizeMax);
            else if (key == "SpeckleDensity")
                m_i_SpeckleDensity = NumberText::ToIntWithin(value, SpeckleDensityMin, SpeckleDensityMax);
            else if (key == "SmearStrength")
                m_i_SmearStrength = NumberText::ToIntWithin(value, SmearMin, SmearMax);
            else if (key == "RecolorFromColor")
                m_px_RecolorFrom = ReadColor(value);
            else if (key == "RecolorToColor")
                m_px_RecolorTo = ReadColor(value);
            else if (key == "RecolorDistance")
                m_i_RecolorDistance = NumberText::ToIntWithin(value, RecolorDistanceMin, RecolorDistanceMax);
            else if (key == "BrushShapeStyle")
                m_i_BrushShapeStyle = NumberText::ToIntWithin(value, Circle, Free);
        },
        [&](const QString& key, const QString& type) {
            if (key == "BrushColorWidget" && type == "QUColorOrPattern") {
                m_p_ColorChooser->LoadFile(reader);
                return true;
            }
            if (key == "BrushShapeFreeBuffer" && type == "PixelBuffer") {
                PixelBuffer* figure = new PixelBuffer(reader);
                if (IsUsableFigure(figure)) {
                    delete m_p_FreeFigure;
                    m_p_FreeFigure = figure;
                } else {
                    delete figure;
                }
                return true;
            }
            return false;
        });
    ApplyLoadedSettings();
    return 0;
}

// Brings the controls and the painter in line with the state just read.
void PaintBox::ApplyLoadedSettings()
{
    // The toggled signals would run the slots with half-applied state.
    const bool continuous = m_b_Continuous, transparency = m_b_TransparencyOn, useMask = m_b_UseMask;
    const bool fromStart = m_b_FillFromStartPoint, fromColor = m_b_FillFromColor;
    const bool near = m_b_FilterNearDistanceOn;
    {
        const QSignalBlocker b1(m_p_ContinuousBox), b2(m_p_TransparencyBox), b3(m_p_UseMaskBox);
        const QSignalBlocker b4(m_p_FillStartPoint), b5(m_p_FillColor), b6(m_p_FilterDistanceBox);
        m_p_ContinuousBox->setChecked(continuous);
        m_p_TransparencyBox->setChecked(transparency);
        m_p_UseMaskBox->setChecked(useMask);
        m_p_FillStartPoint->setChecked(fromStart);
        m_p_FillColor->setChecked(fromColor);
        m_p_FilterDistanceBox->setChecked(near);
        if (m_i_FilterAlgorithm >= 0 && m_i_FilterAlgorithm < 3)
            m_a_FilterAlgorithm[m_i_FilterAlgorithm]->setChecked(true);
    }
    ContinuousEnableChanged(continuous);

    m_p_ThicknessSlider->SetValue(m_i_BrushThickness, "");
    ThicknessChanged(m_i_BrushThickness);

    m_p_TransparencySlider->SetValue(m_i_TransparencyFactor, "");
    TransparencyEnableChanged(transparency);
    TransparencyFactorChanged(m_i_TransparencyFactor);
    TransparencyMaskUseCheckChanged(useMask);

    m_p_ClearModeCombo->setCurrentIndex(m_i_ClearMode);
    TransparencyAutomaticChanged(m_i_ClearMode);

    m_p_FillDistanceSlider->SetValue(m_i_FillDistance, "");
    m_p_FillColorSwatch->SetColor(m_px_FillDistanceColor);
    FillDistanceChanged(m_i_FillDistance);
    FillDistanceFromColor(fromColor);
    FillDistanceFromStartPoint(fromStart);
    FillColorChanged(m_px_FillDistanceColor);

    m_p_LightnessSlider->SetValue(m_i_LightnessFactor, "");
    LightnessFactorChanged(m_i_LightnessFactor);

    m_p_FilterWidthSlider->SetValue(m_i_FilterWidth, "");
    m_p_FilterDistanceSlider->SetValue(m_i_FilterNearDistance, "");
    FilterWidthChanged(m_i_FilterWidth);
    FilterDistanceEnableChanged(near);
    FilterDistanceChanged(m_i_FilterNearDistance);
    FilterAlgorithmChanged(m_i_FilterAlgorithm);

    m_p_SpeckleSizeSlider->SetValue(m_i_SpeckleSize, "");
    m_p_SpeckleDensitySlider->SetValue(m_i_SpeckleDensity, "");
    SpeckleSizeChanged(m_i_SpeckleSize);
    SpeckleDensityChanged(m_i_SpeckleDensity);

    m_p_SmearSlider->SetValue(m_i_SmearStrength, "");
    SmearStrengthChanged(m_i_SmearStrength);

    m_p_RecolorFromSwatch->SetColor(m_px_RecolorFrom);
    m_p_RecolorToSwatch->SetColor(m_px_RecolorTo);
    m_p_RecolorDistanceSlider->SetValue(m_i_RecolorDistance, "");
    RecolorFromColorChanged(m_px_RecolorFrom);
    RecolorToColorChanged(m_px_RecolorTo);
    RecolorDistanceChanged(m_i_RecolorDistance);

    SetFreeBrushShapeIcon(m_p_FreeFigure);
    if (m_i_BrushShapeStyle == Free)
        CreateBrushShape(m_i_BrushThickness);
    SetSensitivity();
}
