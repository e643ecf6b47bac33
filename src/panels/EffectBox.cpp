#include "EffectBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Effects.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "NumberText.h"
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QtUtility.h"
#include "SectionTable.h"
#include "TesselFileWriter.h"

namespace {

struct EffectEntry
{
    const char* icon;
    const char* tip;
};
const EffectEntry EffectButtons[EffectBox::NumberOfModes] = {
    {"Comic", QT_TRANSLATE_NOOP("EffectBox", "Comic")},
    {"Mosaic", QT_TRANSLATE_NOOP("EffectBox", "Mosaic")},
    {"ColorReduce", QT_TRANSLATE_NOOP("EffectBox", "Reduce Color")},
    {"BlackWhite", QT_TRANSLATE_NOOP("EffectBox", "Black/White Color Change")},
};

} // namespace

EffectBox::EffectBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0), Tracer("EffectBox"), m_p_MainFrame(window)
{
    LoadPosition("EffectBox");
    setWindowTitle(tr("Effect"));
    if (TraceActive())
        *this << "Effect Started\n";
    BuildControls();
    SetSensitivity();
    SetWidgetToMode(ComicMode);
}

// The panel registers for no message; the hook only leaves a trace.
void EffectBox::OnMessageReceive(QString, void*)
{
    if (TraceActive())
        *this << "Message Received member this = " << QString::number((quintptr)this) << "\n";
}

// ---- controls

QULabelSlider* EffectBox::NewSlider(QWidget* parent, int min, int max, int value, const QString& label)
{
    QULabelSlider* slider = new QULabelSlider(parent, 3, min, max, value, label, 0);
    parent->layout()->addWidget(slider);
    return slider;
}

QPushButton* EffectBox::NewButton(QWidget* parent, const QString& text)
{
    QPushButton* button = new QPushButton(text, parent);
    parent->layout()->addWidget(button);
    return button;
}

QCheckBox* EffectBox::NewCheckBox(QWidget* parent, const QString& text, bool on)
{
    QCheckBox* box = new QCheckBox(text, parent);
    box->setChecked(on);
    parent->layout()->addWidget(box);
    return box;
}

void EffectBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;

    QGroupBox* operation = new QGroupBox(tr("Effect Operation"), content);
    QHBoxLayout* row = new QHBoxLayout(operation);
    const QMargins margins = row->contentsMargins();
    row->setContentsMargins(margins.left() * 2, margins.top() * 2, margins.right() * 2, margins.bottom() * 2);
    row->setSpacing(3);
    void (EffectBox::*activators[NumberOfModes])() = {&EffectBox::ActivateComic, &EffectBox::ActivateMosaic,
                                                      &EffectBox::ActivateReduce, &EffectBox::ActivateBlackWhite};
    for (int i = 0; i < NumberOfModes; ++i) {
        m_a_EffectButtons[i] =
            new QUIconButton(operation, EffectButtons[i].icon, tr(EffectButtons[i].tip), 0, nullptr);
        row->addWidget(m_a_EffectButtons[i]);
        connect(m_a_EffectButtons[i], &QUIconButton::clicked, this, activators[i]);
    }
    top->addWidget(operation);

    // Comic.
    QGroupBox* comic = new QGroupBox(tr("Comic Options"), content);
    m_a_OptionGroups[ComicMode] = comic;
    new QVBoxLayout(comic);
    m_p_LineDetectionBox = NewCheckBox(comic, tr("Line Detection"), m_State.m_b_LineDetection);
    m_p_LineLevelSlider =
        NewSlider(comic, LineLevelMin, LineLevelMax, m_State.m_i_LineDetectionLevel, tr("Line Detection Level"));
    m_p_PreBoostBox = NewCheckBox(comic, tr("Pre Calculation Boost"), m_State.m_b_PreCalculationBoost);
    QGroupBox* calculation = new QGroupBox(tr("Calculation Mode"), comic);
    QGridLayout* calculationGrid = new QGridLayout(calculation);
    m_p_CalculationGroup = new QButtonGroup(calculation);
    const char* calculationNames[4] = {QT_TR_NOOP("Copy"), QT_TR_NOOP("Flatten"), QT_TR_NOOP("Boost"),
                                       QT_TR_NOOP("Flatten and Boost")};
    for (int i = 0; i < 4; ++i) {
        QRadioButton* radio = new QRadioButton(tr(calculationNames[i]), calculation);
        m_p_CalculationGroup->addButton(radio, i);
        // Three rows, filled column by column.
        calculationGrid->addWidget(radio, i % 3, i / 3);
    }
    ComicSetEffectAlgorithmusWidget(m_State.m_i_CalculationMode);
    comic->layout()->addWidget(calculation);
    m_p_ComicButton = NewButton(comic, tr("Do comic Effect"));
    connect(m_p_LineDetectionBox, &QCheckBox::toggled, this, &EffectBox::ComicLineDetectionToggled);
    connect(m_p_LineLevelSlider, &QULabelSlider::valueChanged, this, &EffectBox::ComicLineDetectionChanged);
    connect(m_p_PreBoostBox, &QCheckBox::toggled, this, &EffectBox::ComicPreCalculationBoostCheckModeToggled);
    connect(m_p_CalculationGroup, &QButtonGroup::idClicked, this, &EffectBox::ComicAlgorithmusChanged);
    connect(m_p_ComicButton, &QPushButton::clicked, this, &EffectBox::ComicDoEffect);
    top->addWidget(comic);

    // Mosaic.
    QGroupBox* mosaic = new QGroupBox(tr("Mosaic Options"), content);
    m_a_OptionGroups[MosaicMode] = mosaic;
    new QVBoxLayout(mosaic);
    QGroupBox* form = new QGroupBox(tr("Form"), mosaic);
    QHBoxLayout* formRow = new QHBoxLayout(form);
    m_p_FormGroup = new QButtonGroup(form);
    const char* formNames[2] = {QT_TR_NOOP("Round"), QT_TR_NOOP("Square")};
    for (int i = 0; i < 2; ++i) {
        QRadioButton* radio = new QRadioButton(tr(formNames[i]), form);
        m_p_FormGroup->addButton(radio, i);
        formRow->addWidget(radio);
    }
    m_p_FormGroup->button(m_State.m_i_MosaicForm)->setChecked(true);
    mosaic->layout()->addWidget(form);
    m_p_MosaicSizeSlider =
        NewSlider(mosaic, MosaicSizeMin, MosaicSizeMax, m_State.m_i_MosaicSize, tr("Mosaic Element Size"));
    m_p_VarySizeBox = NewCheckBox(mosaic, tr("Vary in Size"), m_State.m_b_VarySize);
    m_p_ShineSlider = NewSlider(mosaic, ShineMin, ShineMax, m_State.m_i_ShineThrough, tr("Shine through"));
    m_p_MosaicButton = NewButton(mosaic, tr("Do mosaic Effect"));
    connect(m_p_FormGroup, &QButtonGroup::idClicked, this, &EffectBox::MosaicFormChanged);
    connect(m_p_MosaicSizeSlider, &QULabelSlider::valueChanged, this, &EffectBox::MosaicSizeChanged);
    connect(m_p_VarySizeBox, &QCheckBox::toggled, this, &EffectBox::MosaicVarySizeToggled);
    connect(m_p_ShineSlider, &QULabelSlider::valueChanged, this, &EffectBox::MosaicShineFactorChanged);
    connect(m_p_MosaicButton, &QPushButton::clicked, this, &EffectBox::MosaicDoEffect);
    top->addWidget(mosaic);

    // Colour reduction.
    QGroupBox* reduce = new QGroupBox(tr("Reduce Options"), content);
    m_a_OptionGroups[ReduceMode] = reduce;
    new QVBoxLayout(reduce);
    m_p_ColorsSlider = NewSlider(reduce, ColorsMin, ColorsMax, m_State.m_i_NumberOfColors, tr("Number of Colors"));
    m_p_DifferenceSlider =
        NewSlider(reduce, DifferenceMin, DifferenceMax, m_State.m_i_LeastDifference, tr("Least Color Difference"));
    m_p_ReduceButton = NewButton(reduce, tr("Reduce Colors"));
    connect(m_p_ColorsSlider, &QULabelSlider::valueChanged, this, &EffectBox::ReduceColorNumberChanged);
    connect(m_p_DifferenceSlider, &QULabelSlider::valueChanged, this, &EffectBox::ReduceLeastDifferenceChanged);
    connect(m_p_ReduceButton, &QPushButton::clicked, this, &EffectBox::ReduceDoEffect);
    top->addWidget(reduce);

    // Black/white.
    QGroupBox* blackWhite = new QGroupBox(tr("Black/White"), content);
    m_a_OptionGroups[BlackWhiteMode] = blackWhite;
    new QVBoxLayout(blackWhite);
    m_p_FromSwatch = new QUColorDragLabeledWidget(blackWhite, tr("From Color"), 5, m_p_GlobalStorage, selectBox);
    m_p_FromSwatch->SetLabelWidth(10);
    m_p_FromSwatch->SetColor(m_State.m_px_FromColor);
    blackWhite->layout()->addWidget(m_p_FromSwatch);
    m_p_ToSwatch = new QUColorDragLabeledWidget(blackWhite, tr("To Color"), 5, m_p_GlobalStorage, selectBox);
    m_p_ToSwatch->SetLabelWidth(10);
    m_p_ToSwatch->SetColor(m_State.m_px_ToColor);
    blackWhite->layout()->addWidget(m_p_ToSwatch);
    m_p_OpticalBox = NewCheckBox(blackWhite, tr("Optical Correction"), m_State.m_b_OpticalCorrection);
    m_p_BlackWhiteButton = NewButton(blackWhite, tr("Reduce to Black/White"));
    connect(m_p_FromSwatch, &QUColorDragLabeledWidget::ColorChanged, this, &EffectBox::BlackWhiteFromColorChanged);
    connect(m_p_ToSwatch, &QUColorDragLabeledWidget::ColorChanged, this, &EffectBox::BlackWhiteToColorChanged);
    connect(m_p_OpticalBox, &QCheckBox::toggled, this, &EffectBox::BlackWhiteCorrectionChecked);
    connect(m_p_BlackWhiteButton, &QPushButton::clicked, this, &EffectBox::BlackWhiteDoEffect);
    top->addWidget(blackWhite);
}

QUIconButton* EffectBox::GetEffectButton(int mode) const
{
    return mode >= 0 && mode < NumberOfModes ? m_a_EffectButtons[mode] : nullptr;
}

QGroupBox* EffectBox::GetOptionGroup(int mode) const
{
    return mode >= 0 && mode < NumberOfModes ? m_a_OptionGroups[mode] : nullptr;
}

void EffectBox::SetWidgetToMode(int mode)
{
    m_i_ShownMode = mode;
    for (int i = 0; i < NumberOfModes; ++i) {
        m_a_OptionGroups[i]->hide();
        m_a_EffectButtons[i]->SetSelected(false);
    }
    if (mode >= 0 && mode < NumberOfModes) {
        m_a_OptionGroups[mode]->show();
        m_a_EffectButtons[mode]->SetSelected(true);
    }
    ResizeDisplay();
    SetSensitivity();
}

void EffectBox::SetSensitivity()
{
    m_p_LineLevelSlider->setEnabled(m_State.m_b_LineDetection);
    m_p_PreBoostBox->setEnabled(m_State.m_b_LineDetection);
}

void EffectBox::ComicSetEffectAlgorithmusWidget(int index)
{
    // An exclusive group keeps one button checked; a stored index that no
    // button stands for shows none.
    m_p_CalculationGroup->setExclusive(false);
    for (QAbstractButton* button : m_p_CalculationGroup->buttons())
        button->setChecked(m_p_CalculationGroup->id(button) == index);
    m_p_CalculationGroup->setExclusive(true);
}

int EffectBox::ComicThreshold(int level)
{
    return (int)std::exp(double(level) / 16.66 + 4.0);
}

int EffectBox::ComicAction(int radioIndex)
{
    // The engine numbers its actions 0 flatten, 1 keep, 2 boost, 3 both;
    // the buttons list "Copy" first.
    switch (radioIndex) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return 1;
    }
}

// ---- slots

void EffectBox::ActivateComic() { SetWidgetToMode(ComicMode); }
void EffectBox::ActivateMosaic() { SetWidgetToMode(MosaicMode); }
void EffectBox::ActivateReduce() { SetWidgetToMode(ReduceMode); }
void EffectBox::ActivateBlackWhite() { SetWidgetToMode(BlackWhiteMode); }

void EffectBox::ComicPreCalculationBoostCheckModeToggled(bool on) { m_State.m_b_PreCalculationBoost = on; }
void EffectBox::ComicAlgorithmusChanged(int index) { m_State.m_i_CalculationMode = index; }
void EffectBox::ComicLineDetectionChanged(int level) { m_State.m_i_LineDetectionLevel = level; }

void EffectBox::ComicLineDetectionToggled(bool on)
{
    m_State.m_b_LineDetection = on;
    SetSensitivity();
}

void EffectBox::MosaicFormChanged(int form)
{
    if (form == 0 || form == 1)
        m_State.m_i_MosaicForm = form;
}

void EffectBox::MosaicSizeChanged(int size) { m_State.m_i_MosaicSize = size; }
void EffectBox::MosaicVarySizeToggled(bool on) { m_State.m_b_VarySize = on; }
void EffectBox::MosaicShineFactorChanged(int factor) { m_State.m_i_ShineThrough = factor; }
void EffectBox::ReduceColorNumberChanged(int number) { m_State.m_i_NumberOfColors = number; }
void EffectBox::ReduceLeastDifferenceChanged(int difference) { m_State.m_i_LeastDifference = difference; }
void EffectBox::BlackWhiteFromColorChanged(Pixel color) { m_State.m_px_FromColor = color; }
void EffectBox::BlackWhiteToColorChanged(Pixel color) { m_State.m_px_ToColor = color; }
void EffectBox::BlackWhiteCorrectionChecked(bool on) { m_State.m_b_OpticalCorrection = on; }

// ---- runs

void EffectBox::RunEffect(const std::function<void(Effects&)>& setup,
                          const std::function<void(Effects&, PixelBuffer*)>& run)
{
    PixelBuffer* image = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr;
    if (!image)
        return;
    Effects effects;
    setup(effects);
    // The window records the undo state while the wait cursor still shows.
    const QtUtility::WaitingCursor waiting;
    run(effects, image);
    if (m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
    if (m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
}

void EffectBox::ComicDoEffect()
{
    RunEffect(
        [this](Effects& e) {
            e.SetComicBlackLineLevel(m_State.m_b_LineDetection, ComicThreshold(m_State.m_i_LineDetectionLevel));
            e.SetComicAlgorithmus(ComicAction(m_State.m_i_CalculationMode), m_State.m_b_PreCalculationBoost ? 1 : 0);
        },
        [](Effects& e, PixelBuffer* image) { e.DoComicEffect(image); });
}

void EffectBox::MosaicDoEffect()
{
    RunEffect(
        [this](Effects& e) {
            e.SetMosaicForm(m_State.m_i_MosaicForm != 0 ? 1 : 0);
            e.SetMosaicShineThrough(m_State.m_i_ShineThrough);
            e.SetMosaicSize(m_State.m_i_MosaicSize, m_State.m_b_VarySize);
        },
        [](Effects& e, PixelBuffer* image) { e.DoMosaicEffect(image); });
}

void EffectBox::ReduceDoEffect()
{
    RunEffect([this](Effects& e) { e.SetColorReduceLeastDifference(m_State.m_i_LeastDifference); },
              [this](Effects& e, PixelBuffer* image) { e.DoColorReduce(image, m_State.m_i_NumberOfColors); });
}

void EffectBox::BlackWhiteDoEffect()
{
    RunEffect(
        [this](Effects& e) {
            e.SetBlackWhiteColors(m_State.m_px_FromColor, m_State.m_px_ToColor);
            e.SetBlackWhiteOpticalCorrection(m_State.m_b_OpticalCorrection);
        },
        [](Effects& e, PixelBuffer* image) { e.DoBlackWhiteEffect(image); });
}

// ---- documents

namespace {

// Documents come from outside: every value is held to its control's range (a
// tile size of 0 or a level whose threshold overflows would reach the engine
// otherwise). A calculation index no button stands for stays as read: it
// checks none and runs as "Copy".
const SectionTable<EffectBoxState>& Section()
{
    using S = EffectBoxState;
    using T = SectionTable<S>;
    static const T table{
        T::Flag("ComicPreBoost", &S::m_b_PreCalculationBoost),
        T::Number("ComicAlgorithmus", &S::m_i_CalculationMode),
        T::Number("ComicLineDectection", &S::m_i_LineDetectionLevel, EffectBox::LineLevelMin, EffectBox::LineLevelMax),
        T::Flag("ComicLineDectectionEnabed", &S::m_b_LineDetection),
        T::Number("MosaicElementSize", &S::m_i_MosaicSize, EffectBox::MosaicSizeMin, EffectBox::MosaicSizeMax),
        T::Value(
            "MosaicForm", [](TesselFileWriter& w, const QString& k, const S& s) { w.AddValue(k, s.m_i_MosaicForm); },
            [](S& s, const QString& v) { s.m_i_MosaicForm = NumberText::ToInt(v) != 0 ? 1 : 0; }),
        T::Flag("MosaicVarySize", &S::m_b_VarySize),
        T::Number("MosaicShineFactor", &S::m_i_ShineThrough, EffectBox::ShineMin, EffectBox::ShineMax),
        T::Number("ReduceNumberColors", &S::m_i_NumberOfColors, EffectBox::ColorsMin, EffectBox::ColorsMax),
        T::Number("ReduceLeastDifference", &S::m_i_LeastDifference, EffectBox::DifferenceMin, EffectBox::DifferenceMax),
        T::Color("BlackWhiteFromColor", &S::m_px_FromColor),
        T::Color("BlackWhiteToColor", &S::m_px_ToColor),
        T::Flag("BlackWhiteCorrection", &S::m_b_OpticalCorrection),
    };
    return table;
}

} // namespace

int EffectBox::WriteFile(TesselFileWriter* writer, QString name)
{
    return Section().Write(writer, name, "EffectBox", m_State);
}

int EffectBox::LoadFile(TesselFileWriter* reader)
{
    Section().Read(reader, m_State);

    // Setting a check box reports back and stores the same value again.
    ComicSetEffectAlgorithmusWidget(m_State.m_i_CalculationMode);
    m_p_PreBoostBox->setChecked(m_State.m_b_PreCalculationBoost);
    m_p_LineLevelSlider->SetValue(m_State.m_i_LineDetectionLevel, "");
    m_p_LineDetectionBox->setChecked(m_State.m_b_LineDetection);
    m_p_MosaicSizeSlider->SetValue(m_State.m_i_MosaicSize, "");
    m_p_FormGroup->button(m_State.m_i_MosaicForm != 0 ? 1 : 0)->setChecked(true);
    m_p_VarySizeBox->setChecked(m_State.m_b_VarySize);
    m_p_ShineSlider->SetValue(m_State.m_i_ShineThrough, "");
    m_p_ColorsSlider->SetValue(m_State.m_i_NumberOfColors, "");
    m_p_DifferenceSlider->SetValue(m_State.m_i_LeastDifference, "");
    m_p_FromSwatch->SetColor(m_State.m_px_FromColor);
    m_p_ToSwatch->SetColor(m_State.m_px_ToColor);
    m_p_OpticalBox->setChecked(m_State.m_b_OpticalCorrection);
    SetSensitivity();
    return 0;
}
