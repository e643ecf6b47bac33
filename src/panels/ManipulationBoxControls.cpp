// The size panel's controls, group by group in the order the window shows
// them; each is named for the tests and the scripts.
#include "ManipulationBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "MainFrame.h"
#include "PanelControls.h"
#include "QUColorDragWidget.h"
#include "QtUtilReadOnlyLineEdit.h"
#include "QtUtilSpacer.h"
#include "QtUtility.h"

namespace {

// A row of buttons pushed to the right end.
QHBoxLayout* NewButtonRow(QWidget* parent)
{
    // Starts with an expanding spacer, so buttons added after it sit at the right end; the caller
    // adds the row to a parent layout.
    QHBoxLayout* row = new QHBoxLayout();
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QtUtilSpacer(true, false, parent));
    return row;
}

} // namespace

QLineEdit* ManipulationBox::NewField(QWidget* parent, const QString& name, const QString& text)
{
    QLineEdit* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    // Four of the font's widest characters wide, which keeps the numeric fields narrow.
    field->setMaximumWidth(4 * QtUtility::MaximalFontWidth(this));
    return field;
}

void ManipulationBox::BuildControls()
{
    // Every group goes into the dialog's content widget, top to bottom: scale, cut, extend.
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);
    top->addWidget(BuildScaleGroup(content));
    top->addWidget(BuildCutGroup(content));
    top->addWidget(BuildExtendGroup(content));
    // Focus starts in the new-width field.
    m_p_NewWidth->setFocus();
}

QGroupBox* ManipulationBox::BuildScaleGroup(QWidget* content)
{
    // The read-only original-size fields get the same width that NewField gives the editable ones.
    const int fieldWidth = 4 * QtUtility::MaximalFontWidth(this);
    QGroupBox* scale = new QGroupBox(tr("Scale"), content);
    QVBoxLayout* scaleColumn = new QVBoxLayout(scale);
    QGridLayout* sizes = new QGridLayout();
    sizes->setContentsMargins(5, 5, 5, 5);
    m_p_OriginalWidth = new QtUtilReadOnlyLineEdit(scale);
    m_p_OriginalWidth->setObjectName("OriginalWidthField");
    m_p_OriginalHeight = new QtUtilReadOnlyLineEdit(scale);
    m_p_OriginalHeight->setObjectName("OriginalHeightField");
    m_p_OriginalWidth->setMaximumWidth(fieldWidth);
    m_p_OriginalHeight->setMaximumWidth(fieldWidth);
    // Empty until SetImageSize fills them, after BuildControls returns.
    m_p_NewWidth = NewField(scale, "NewWidthField", QString());
    m_p_NewHeight = NewField(scale, "NewHeightField", QString());
    sizes->addWidget(new QLabel(tr("Original Width"), scale), 0, 0);
    sizes->addWidget(m_p_OriginalWidth, 0, 1);
    sizes->addWidget(new QLabel(tr("New Width"), scale), 0, 2);
    sizes->addWidget(m_p_NewWidth, 0, 3);
    sizes->addWidget(new QLabel(tr("Original Height"), scale), 1, 0);
    sizes->addWidget(m_p_OriginalHeight, 1, 1);
    sizes->addWidget(new QLabel(tr("New Height"), scale), 1, 2);
    sizes->addWidget(m_p_NewHeight, 1, 3);
    scaleColumn->addLayout(sizes);

    QHBoxLayout* sliderRow = new QHBoxLayout();
    sliderRow->setContentsMargins(2, 2, 2, 2);
    QSlider* slider = new QSlider(Qt::Horizontal, scale);
    slider->setObjectName("ScaleSlider");
    // Steps -50..50 feed the power-of-ten factor in DoSliderValueChanged: the ends give 0.1 and
    // 10, and the middle gives 1.
    slider->setRange(SliderMinimum, SliderMaximum);
    // A page step of 1 means a click on the track moves one step; a tick every 10 steps marks each
    // further factor of 10^0.2, about 1.58.
    slider->setPageStep(1);
    slider->setValue(0);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    // Starts at "1", matching step 0.
    m_p_FactorLabel = new QLabel("1", scale);
    m_p_FactorLabel->setObjectName("FactorLabel");
    // A minimum width keeps the row steady while the text changes between "1" and wider values
    // such as "10.00".
    m_p_FactorLabel->setMinimumWidth(3 * QtUtility::MaximalFontWidth(this));
    sliderRow->addWidget(slider);
    sliderRow->addWidget(m_p_FactorLabel);
    scaleColumn->addLayout(sliderRow);

    QHBoxLayout* doRow = NewButtonRow(scale);
    QPushButton* doButton = NewNamed<QPushButton>("ScaleButton", tr("Do"), scale);
    doRow->addWidget(doButton);
    scaleColumn->addLayout(doRow);
    // Connected after setValue(0), so building the slider does not call DoSliderValueChanged.
    connect(slider, &QSlider::valueChanged, this, &ManipulationBox::DoSliderValueChanged);
    connect(doButton, &QPushButton::clicked, this, &ManipulationBox::DoScale);
    return scale;
}

QGroupBox* ManipulationBox::BuildCutGroup(QWidget* content)
{
    QGroupBox* cut = new QGroupBox(tr("Cut"), content);
    QVBoxLayout* cutColumn = new QVBoxLayout(cut);
    QHBoxLayout* cutRow = new QHBoxLayout();
    cutRow->setContentsMargins(2, 2, 2, 2);
    // Selection Mask cuts at once through CutSelection; Rectangle only starts a drag gesture.
    QPushButton* selectionMask = NewNamed<QPushButton>("SelectionMaskButton", tr("Selection Mask"), cut);
    QPushButton* rectangle = NewNamed<QPushButton>("RectangleButton", tr("Rectangle"), cut);
    cutRow->addWidget(selectionMask);
    cutRow->addWidget(rectangle);
    cutColumn->addLayout(cutRow);
    connect(selectionMask, &QPushButton::clicked, this, &ManipulationBox::CutSelection);
    connect(rectangle, &QPushButton::clicked, this, &ManipulationBox::CutRectangle);
    // The frame and destination groups sit inside the cut group.
    cutColumn->addWidget(BuildFrameGroup(cut));
    cutColumn->addWidget(BuildDestinationGroup(cut));
    return cut;
}

QGroupBox* ManipulationBox::BuildFrameGroup(QWidget* cut)
{
    QGroupBox* frame = new QGroupBox(tr("Frame Selection"), cut);
    QVBoxLayout* frameColumn = new QVBoxLayout(frame);
    m_p_FrameModeBox = new QCheckBox(tr("Enable"), frame);
    m_p_FrameModeBox->setObjectName("FrameModeBox");
    frameColumn->addWidget(m_p_FrameModeBox);
    QGridLayout* frameGrid = new QGridLayout();
    frameGrid->setContentsMargins(5, 5, 5, 5);
    // X and Y are not translated.
    const QString frameLabels[4] = {"X", "Y", tr("Width"), tr("Height")};
    for (int i = 0; i < 4; ++i) {
        m_a_FrameFields[i] = NewField(frame, QString("FrameField%1").arg(i), QString());
        // Two fields per row: i from 0 to 3 places X at (0,0), Y at (0,2), Width at (1,0) and
        // Height at (1,2), each field one column right of its label.
        frameGrid->addWidget(new QLabel(frameLabels[i], frame), i / 2, (i % 2) * 2);
        frameGrid->addWidget(m_a_FrameFields[i], i / 2, (i % 2) * 2 + 1);
    }
    frameColumn->addLayout(frameGrid);
    QHBoxLayout* frameButtons = NewButtonRow(frame);
    m_p_ResetButton = NewNamed<QPushButton>("ResetButton", tr("Reset"), frame);
    m_p_DoCutButton = NewNamed<QPushButton>("DoCutButton", tr("Do Cut"), frame);
    frameButtons->addWidget(m_p_ResetButton);
    frameButtons->addWidget(m_p_DoCutButton);
    frameColumn->addLayout(frameButtons);
    // Each field has its own slot, so FrameTextChanged learns which value changed.
    connect(m_p_FrameModeBox, &QCheckBox::toggled, this, &ManipulationBox::FrameSelectionModeToggled);
    connect(m_a_FrameFields[FrameX], &QLineEdit::textChanged, this, &ManipulationBox::FrameXTextChanged);
    connect(m_a_FrameFields[FrameY], &QLineEdit::textChanged, this, &ManipulationBox::FrameYTextChanged);
    connect(m_a_FrameFields[FrameWidth], &QLineEdit::textChanged, this, &ManipulationBox::FrameWidthTextChanged);
    connect(m_a_FrameFields[FrameHeight], &QLineEdit::textChanged, this, &ManipulationBox::FrameHeightTextChanged);
    // Reset and Do Cut remain disabled until frame mode is turned on, through
    // SetFrameModeSensitivity.
    connect(m_p_ResetButton, &QPushButton::clicked, this, &ManipulationBox::FrameReset);
    connect(m_p_DoCutButton, &QPushButton::clicked, this, &ManipulationBox::FrameDoCut);
    return frame;
}

QGroupBox* ManipulationBox::BuildDestinationGroup(QWidget* cut)
{
    QGroupBox* destination = new QGroupBox(tr("Destination"), cut);
    QHBoxLayout* destinationRow = new QHBoxLayout(destination);
    // The group's ids 0 and 1 are the values CutDestinationChanged stores and HandleCuttedImage
    // tests.
    QButtonGroup* group = new QButtonGroup(destination);
    const QString labels[2] = {tr("Replace Current"), tr("Create New")};
    QRadioButton* buttons[2] = {};
    for (int id = 0; id < 2; ++id) {
        buttons[id] = new QRadioButton(labels[id], destination);
        buttons[id]->setObjectName(QString("DestinationButton%1").arg(id));
    }
    // Registered with explicit ids, so the id of each button equals its index in buttons.
    for (int id = 0; id < 2; ++id) {
        group->addButton(buttons[id], id);
        destinationRow->addWidget(buttons[id]);
    }
    // setChecked does not emit idClicked, so checking the current destination here leaves
    // m_i_CutDestination untouched.
    buttons[m_i_CutDestination]->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &ManipulationBox::CutDestinationChanged);
    return destination;
}

QGroupBox* ManipulationBox::BuildExtendGroup(QWidget* content)
{
    QGroupBox* extend = new QGroupBox(tr("Extend"), content);
    QVBoxLayout* extendColumn = new QVBoxLayout(extend);
    QGridLayout* sides = new QGridLayout();
    sides->setContentsMargins(5, 5, 5, 5);
    struct Side
    {
        const char* label;
        int row, column;
    };
    // The entries follow the ExtendField enum (Top, Left, Right, Bottom), so ExtendField<n> is
    // m_a_ExtendFields[n]; the grid positions form a cross, each field one column right of its
    // label. QT_TR_NOOP only marks the strings, and tr translates them where they are used.
    const Side places[4] = {{QT_TR_NOOP("At Top"), 0, 2},
                            {QT_TR_NOOP("At Left"), 1, 0},
                            {QT_TR_NOOP("At Right"), 1, 4},
                            {QT_TR_NOOP("At Bottom"), 2, 2}};
    for (int i = 0; i < 4; ++i) {
        // Each field starts at "0", meaning no border on that side.
        m_a_ExtendFields[i] = NewField(extend, QString("ExtendField%1").arg(i), "0");
        sides->addWidget(new QLabel(tr(places[i].label), extend), places[i].row, places[i].column);
        sides->addWidget(m_a_ExtendFields[i], places[i].row, places[i].column + 1);
    }
    extendColumn->addLayout(sides);
    QHBoxLayout* extendRow = new QHBoxLayout();
    extendRow->setContentsMargins(2, 2, 2, 2);
    // The parent may not be a MainFrame, and then the swatch gets no colour select box.
    MainFrame* window = qobject_cast<MainFrame*>(parentWidget());
    extendRow->addWidget(new QLabel(tr("Extend Color"), extend));
    m_p_ExtendSwatch = new QUColorDragWidget(extend, 5, m_p_GlobalStorage, 0, 0,
                                             window ? window->GetColorSelectBox() : nullptr);
    m_p_ExtendSwatch->setObjectName("ExtendSwatch");
    // Borders are white until the user changes the swatch.
    m_p_ExtendSwatch->SetColor(0xFFFFFF);
    extendRow->addWidget(m_p_ExtendSwatch);
    extendRow->addWidget(new QtUtilSpacer(true, false, extend));
    QPushButton* extendButton = NewNamed<QPushButton>("ExtendButton", tr("Do Extend"), extend);
    extendRow->addWidget(extendButton);
    extendColumn->addLayout(extendRow);
    connect(extendButton, &QPushButton::clicked, this, &ManipulationBox::ExtendDoExtend);
    return extend;
}
