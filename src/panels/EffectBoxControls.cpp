// The effect panel's controls: built from its settings, each writing into
// them through the panel's slots, each named for the tests.
#include "EffectBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "MainFrame.h"
#include "PanelControls.h"
#include "QUColorDragLabeledWidget.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"

namespace {

// An effect button's icon name and its tip, kept untranslated. BuildOperationRow translates the
// tip with tr in the EffectBox context that QT_TRANSLATE_NOOP marks.
struct EffectEntry
{
    const char* icon;
    const char* tip;
};
// Listed in EffectMode order: entry i belongs to mode i, its button and its option group.
const EffectEntry EffectButtons[EffectBox::NumberOfModes] = {
    {"Comic", QT_TRANSLATE_NOOP("EffectBox", "Comic")},
    {"Mosaic", QT_TRANSLATE_NOOP("EffectBox", "Mosaic")},
    {"ColorReduce", QT_TRANSLATE_NOOP("EffectBox", "Reduce Color")},
    {"BlackWhite", QT_TRANSLATE_NOOP("EffectBox", "Black/White Color Change")},
};

// Names the group "OptionGroup" plus the mode, e.g. "OptionGroup2" for colour reduction. It also
// gives the group a vertical layout, which NewSlider, NewButton and NewCheckBox reach through
// layout().
QGroupBox* NewOptionGroup(QWidget* content, int mode, const QString& title)
{
    QGroupBox* group = new QGroupBox(title, content);
    group->setObjectName(QString("OptionGroup%1").arg(mode));
    new QVBoxLayout(group);
    return group;
}

} // namespace

QULabelSlider* EffectBox::NewSlider(QWidget* parent, const char* name, int min, int max, int value,
                                    const QString& label)
{
    QULabelSlider* slider = NewNamed<QULabelSlider>(name, parent, 3, min, max, value, label, 0);
    // The parent must already carry a layout; each option group gets one from NewOptionGroup.
    parent->layout()->addWidget(slider);
    return slider;
}

QPushButton* EffectBox::NewButton(QWidget* parent, const char* name, const QString& text)
{
    QPushButton* button = NewNamed<QPushButton>(name, text, parent);
    parent->layout()->addWidget(button);
    return button;
}

QCheckBox* EffectBox::NewCheckBox(QWidget* parent, const char* name, const QString& text, bool on)
{
    QCheckBox* box = NewNamed<QCheckBox>(name, text, parent);
    // The initial state is set before the callers connect toggled, so building reports nothing to
    // the slots.
    box->setChecked(on);
    parent->layout()->addWidget(box);
    return box;
}

void EffectBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    // The top layout has to exist before BuildOperationRow, which adds its row through
    // content->layout(). This also puts the row above the four option groups.
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);
    BuildOperationRow(content);
    // Each group lands at its mode's index; SetWidgetToMode dereferences all four entries.
    top->addWidget(m_a_OptionGroups[ComicMode] = BuildComicGroup(content));
    top->addWidget(m_a_OptionGroups[MosaicMode] = BuildMosaicGroup(content));
    top->addWidget(m_a_OptionGroups[ReduceMode] = BuildReduceGroup(content));
    top->addWidget(m_a_OptionGroups[BlackWhiteMode] = BuildBlackWhiteGroup(content));
}

// One icon button per effect; each shows that effect's options.
void EffectBox::BuildOperationRow(QWidget* content)
{
    QGroupBox* operation = new QGroupBox(tr("Effect Operation"), content);
    QHBoxLayout* row = new QHBoxLayout(operation);
    const QMargins margins = row->contentsMargins();
    // The row's default margins are doubled on each side.
    row->setContentsMargins(margins.left() * 2, margins.top() * 2, margins.right() * 2, margins.bottom() * 2);
    row->setSpacing(3);
    // Member pointers in mode order, parallel to EffectButtons, so button i opens mode i.
    void (EffectBox::*activators[NumberOfModes])() = {&EffectBox::ActivateComic, &EffectBox::ActivateMosaic,
                                                      &EffectBox::ActivateReduce, &EffectBox::ActivateBlackWhite};
    for (int i = 0; i < NumberOfModes; ++i) {
        m_a_EffectButtons[i] =
            new QUIconButton(operation, EffectButtons[i].icon, tr(EffectButtons[i].tip), 0, nullptr);
        // Object names run from EffectButton0 to EffectButton3.
        m_a_EffectButtons[i]->setObjectName(QString("EffectButton%1").arg(i));
        row->addWidget(m_a_EffectButtons[i]);
        connect(m_a_EffectButtons[i], &QUIconButton::clicked, this, activators[i]);
    }
    content->layout()->addWidget(operation);
}

QGroupBox* EffectBox::BuildComicGroup(QWidget* content)
{
    // Each group builder creates its controls and stores them in members. It wires them to the
    // slots last and returns the group for BuildControls to place.
    QGroupBox* comic = NewOptionGroup(content, ComicMode, tr("Comic Options"));
    // Every control starts from the values already in m_State.
    m_p_LineDetectionBox = NewCheckBox(comic, "LineDetectionBox", tr("Line Detection"), m_State.m_b_LineDetection);
    m_p_LineLevelSlider = NewSlider(comic, "LineLevelSlider", EffectBoxState::LineLevelMin,
                                    EffectBoxState::LineLevelMax, m_State.m_i_LineDetectionLevel,
                                    tr("Line Detection Level"));
    m_p_PreBoostBox =
        NewCheckBox(comic, "PreBoostBox", tr("Pre Calculation Boost"), m_State.m_b_PreCalculationBoost);
    QGroupBox* calculation = new QGroupBox(tr("Calculation Mode"), comic);
    QGridLayout* calculationGrid = new QGridLayout(calculation);
    // The ids given to addButton are the calculation indices 0 to 3 that ComicAlgorithmusChanged
    // stores.
    m_p_CalculationGroup = new QButtonGroup(calculation);
    m_p_CalculationGroup->setObjectName("CalculationGroup");
    const char* calculationNames[4] = {QT_TR_NOOP("Copy"), QT_TR_NOOP("Flatten"), QT_TR_NOOP("Boost"),
                                       QT_TR_NOOP("Flatten and Boost")};
    // Row i % 3, column i / 3: Copy, Flatten and Boost fill the first column, and "Flatten and
    // Boost" opens the second column at row 0.
    for (int i = 0; i < 4; ++i) {
        QRadioButton* radio = new QRadioButton(tr(calculationNames[i]), calculation);
        m_p_CalculationGroup->addButton(radio, i);
        // Three rows, filled column by column.
        calculationGrid->addWidget(radio, i % 3, i / 3);
    }
    // Checking waits until all four buttons are in the group; a stored index outside 0..3 leaves
    // every button unchecked.
    ComicSetEffectAlgorithmusWidget(m_State.m_i_CalculationMode);
    comic->layout()->addWidget(calculation);
    QPushButton* run = NewButton(comic, "ComicButton", tr("Do comic Effect"));
    // The connections come after the initial values are set, so building triggers no slot.
    // idClicked fires only for clicks, so programmatic checks in LoadFile are not reported either.
    connect(m_p_LineDetectionBox, &QCheckBox::toggled, this, &EffectBox::ComicLineDetectionToggled);
    connect(m_p_LineLevelSlider, &QULabelSlider::valueChanged, this, &EffectBox::ComicLineDetectionChanged);
    connect(m_p_PreBoostBox, &QCheckBox::toggled, this, &EffectBox::ComicPreCalculationBoostCheckModeToggled);
    connect(m_p_CalculationGroup, &QButtonGroup::idClicked, this, &EffectBox::ComicAlgorithmusChanged);
    connect(run, &QPushButton::clicked, this, &EffectBox::ComicDoEffect);
    return comic;
}

QGroupBox* EffectBox::BuildMosaicGroup(QWidget* content)
{
    QGroupBox* mosaic = NewOptionGroup(content, MosaicMode, tr("Mosaic Options"));
    QGroupBox* form = new QGroupBox(tr("Form"), mosaic);
    QHBoxLayout* formRow = new QHBoxLayout(form);
    m_p_FormGroup = new QButtonGroup(form);
    m_p_FormGroup->setObjectName("FormGroup");
    const char* formNames[2] = {QT_TR_NOOP("Round"), QT_TR_NOOP("Square")};
    for (int i = 0; i < 2; ++i) {
        QRadioButton* radio = new QRadioButton(tr(formNames[i]), form);
        m_p_FormGroup->addButton(radio, i);
        formRow->addWidget(radio);
    }
    // The stored form must be 0 or 1 here, the ids of the two radios.
    m_p_FormGroup->button(m_State.m_i_MosaicForm)->setChecked(true);
    mosaic->layout()->addWidget(form);
    m_p_MosaicSizeSlider = NewSlider(mosaic, "MosaicSizeSlider", EffectBoxState::MosaicSizeMin,
                                     EffectBoxState::MosaicSizeMax, m_State.m_i_MosaicSize, tr("Mosaic Element Size"));
    m_p_VarySizeBox = NewCheckBox(mosaic, "VarySizeBox", tr("Vary in Size"), m_State.m_b_VarySize);
    m_p_ShineSlider = NewSlider(mosaic, "ShineSlider", EffectBoxState::ShineMin, EffectBoxState::ShineMax,
                                m_State.m_i_ShineThrough, tr("Shine through"));
    QPushButton* run = NewButton(mosaic, "MosaicButton", tr("Do mosaic Effect"));
    // A clicked radio reports its id: 0 for Round, 1 for Square.
    connect(m_p_FormGroup, &QButtonGroup::idClicked, this, &EffectBox::MosaicFormChanged);
    connect(m_p_MosaicSizeSlider, &QULabelSlider::valueChanged, this, &EffectBox::MosaicSizeChanged);
    connect(m_p_VarySizeBox, &QCheckBox::toggled, this, &EffectBox::MosaicVarySizeToggled);
    connect(m_p_ShineSlider, &QULabelSlider::valueChanged, this, &EffectBox::MosaicShineFactorChanged);
    connect(run, &QPushButton::clicked, this, &EffectBox::MosaicDoEffect);
    return mosaic;
}

QGroupBox* EffectBox::BuildReduceGroup(QWidget* content)
{
    QGroupBox* reduce = NewOptionGroup(content, ReduceMode, tr("Reduce Options"));
    m_p_ColorsSlider = NewSlider(reduce, "ColorsSlider", EffectBoxState::ColorsMin, EffectBoxState::ColorsMax,
                                 m_State.m_i_NumberOfColors, tr("Number of Colors"));
    m_p_DifferenceSlider = NewSlider(reduce, "DifferenceSlider", EffectBoxState::DifferenceMin,
                                     EffectBoxState::DifferenceMax, m_State.m_i_LeastDifference,
                                     tr("Least Color Difference"));
    QPushButton* run = NewButton(reduce, "ReduceButton", tr("Reduce Colors"));
    connect(m_p_ColorsSlider, &QULabelSlider::valueChanged, this, &EffectBox::ReduceColorNumberChanged);
    connect(m_p_DifferenceSlider, &QULabelSlider::valueChanged, this, &EffectBox::ReduceLeastDifferenceChanged);
    connect(run, &QPushButton::clicked, this, &EffectBox::ReduceDoEffect);
    return reduce;
}

QGroupBox* EffectBox::BuildBlackWhiteGroup(QWidget* content)
{
    // Without a main frame the swatches get a null select box.
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;
    QGroupBox* blackWhite = NewOptionGroup(content, BlackWhiteMode, tr("Black/White"));
    // The lambda captures blackWhite, selectBox and this by reference, and it runs only inside
    // this method while they are alive.
    auto newSwatch = [&](const char* name, const QString& label, Pixel color) {
        auto* swatch = new QUColorDragLabeledWidget(blackWhite, label, 5, m_p_GlobalStorage, selectBox);
        swatch->setObjectName(name);
        swatch->SetLabelWidth(10);
        swatch->SetColor(color);
        blackWhite->layout()->addWidget(swatch);
        return swatch;
    };
    m_p_FromSwatch = newSwatch("FromSwatch", tr("From Color"), m_State.m_px_FromColor);
    m_p_ToSwatch = newSwatch("ToSwatch", tr("To Color"), m_State.m_px_ToColor);
    m_p_OpticalBox = NewCheckBox(blackWhite, "OpticalBox", tr("Optical Correction"), m_State.m_b_OpticalCorrection);
    QPushButton* run = NewButton(blackWhite, "BlackWhiteButton", tr("Reduce to Black/White"));
    // Each swatch reports through ColorChanged into its own colour field of m_State.
    connect(m_p_FromSwatch, &QUColorDragLabeledWidget::ColorChanged, this, &EffectBox::BlackWhiteFromColorChanged);
    connect(m_p_ToSwatch, &QUColorDragLabeledWidget::ColorChanged, this, &EffectBox::BlackWhiteToColorChanged);
    connect(m_p_OpticalBox, &QCheckBox::toggled, this, &EffectBox::BlackWhiteCorrectionChecked);
    connect(run, &QPushButton::clicked, this, &EffectBox::BlackWhiteDoEffect);
    return blackWhite;
}
