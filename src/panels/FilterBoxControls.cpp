// The filter panel's controls, group by group in the order the panel shows
// them; each is named for the tests.
#include "FilterBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ApplicationStorage.h"
#include "MainFrame.h"
#include "PanelControls.h"
#include "QUColorDragLabeledWidget.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QUTreePath.h"
#include "QtUtility.h"

// Creates a titled box on the content widget, names it "Group" plus its enum index (GroupStyle
// gives "Group1"), stores it in m_a_Groups under that index and appends it to the content layout.
// The index has to be below NumberOfGroups, and the content widget needs its layout already, which
// BuildControls creates before any builder runs.
QGroupBox* FilterBox::NewGroup(int group, const QString& title)
{
    QGroupBox* box = new QGroupBox(title, GetContentWidget());
    box->setObjectName(QString("Group%1").arg(group));
    m_a_Groups[group] = box;
    GetContentWidget()->layout()->addWidget(box);
    return box;
}

QULabelSlider* FilterBox::NewSlider(QGroupBox* group, const char* name, int min, int max, int value,
                                    const QString& label)
{
    // The slider is added through the group's layout(), so each caller gives the group a layout
    // first, as the Style, OnlyOne and Extended builders do with a bare new QVBoxLayout.
    QULabelSlider* slider = NewNamed<QULabelSlider>(name, group, 3, min, max, value, label, 6);
    group->layout()->addWidget(slider);
    return slider;
}

void FilterBox::BuildControls()
{
    // This layout has to exist before the builders run, because NewGroup appends every box to it.
    // The builders' order is the top-to-bottom order of the groups and follows the Group enum.
    QVBoxLayout* top = new QVBoxLayout(GetContentWidget());
    top->setContentsMargins(1, 1, 1, 1);
    BuildOperationGroup();
    BuildStyleGroup();
    BuildOnlyOneGroup();
    BuildExtendedGroup();
    BuildPerformGroup();
    BuildQuilGroup();
}

void FilterBox::BuildOperationGroup()
{
    QGroupBox* operation = NewGroup(GroupOperation, tr("Filter Operation"));
    QHBoxLayout* row = new QHBoxLayout(operation);
    QMargins margins = row->contentsMargins();
    // Doubles every margin the new layout started with; a margin of 9 becomes 18 on each side.
    row->setContentsMargins(margins.left() * 2, margins.top() * 2, margins.right() * 2, margins.bottom() * 2);
    row->setSpacing(3);
    m_p_RegularButton = new QUIconButton(operation, "Filter", tr("Regular"), 0, nullptr);
    m_p_RegularButton->setObjectName("RegularButton");
    m_p_QuilButton = new QUIconButton(operation, "Quillwork", tr("Quillwork"), 0, nullptr);
    m_p_QuilButton->setObjectName("QuilButton");
    row->addWidget(m_p_RegularButton);
    row->addWidget(m_p_QuilButton);
    row->addStretch(1);
    connect(m_p_RegularButton, &QUIconButton::clicked, this, &FilterBox::ActivateRegular);
    connect(m_p_QuilButton, &QUIconButton::clicked, this, &FilterBox::ActivateQuil);
}

void FilterBox::BuildStyleGroup()
{
    QGroupBox* style = NewGroup(GroupStyle, tr("Filter Style"));
    // The layout installs itself on the group; its pointer is not kept because NewSlider and the
    // other builders fetch it again through layout().
    new QVBoxLayout(style);
    // The slider starts from m_State, so it shows the current width. It is connected only
    // afterwards, so this initial value never reaches FilterWidthChanged.
    m_p_WidthSlider = NewSlider(style, "WidthSlider", WidthMin, WidthMax, m_State.m_i_FilterWidth, tr("Width"));
    connect(m_p_WidthSlider, &QULabelSlider::valueChanged, this, &FilterBox::FilterWidthChanged);
}

void FilterBox::BuildOnlyOneGroup()
{
    QGroupBox* onlyOne = NewGroup(GroupOnlyOne, tr("Filter only one Color"));
    new QVBoxLayout(onlyOne);
    m_p_OnlyOneBox = new QCheckBox(tr("Active"), onlyOne);
    m_p_OnlyOneBox->setObjectName("OnlyOneBox");
    onlyOne->layout()->addWidget(m_p_OnlyOneBox);
    // Without a main frame the colour widget is built with a null select box.
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;
    m_p_OnlyOneColorWidget = new QUColorDragLabeledWidget(onlyOne, tr("Color to filter"), 5, m_p_GlobalStorage,
                                                          selectBox);
    m_p_OnlyOneColorWidget->setObjectName("OnlyOneColorWidget");
    // The colour is set before the connection below exists, so the initial colour does not call
    // OnlyOneColorChanged.
    m_p_OnlyOneColorWidget->SetColor(m_State.m_px_OnlyOneColor);
    onlyOne->layout()->addWidget(m_p_OnlyOneColorWidget);
    m_p_OnlyOneDistanceSlider = NewSlider(onlyOne, "OnlyOneDistanceSlider", DistanceMin, DistanceMax,
                                          m_State.m_i_OnlyOneDistance, tr("Distance"));
    // All three controls are connected only after each holds its initial value, so building the
    // group changes nothing in m_State.
    connect(m_p_OnlyOneBox, &QCheckBox::toggled, this, &FilterBox::FilterOnlyOneClicked);
    connect(m_p_OnlyOneColorWidget, &QUColorDragLabeledWidget::ColorChanged, this, &FilterBox::OnlyOneColorChanged);
    connect(m_p_OnlyOneDistanceSlider, &QULabelSlider::valueChanged, this, &FilterBox::OnlyOneDistanceChanged);
}

void FilterBox::BuildExtendedGroup()
{
    QGroupBox* extended = NewGroup(GroupExtended, tr("Extended Option"));
    new QVBoxLayout(extended);
    m_p_NearBox = new QCheckBox(tr("Include only near colors"), extended);
    m_p_NearBox->setObjectName("NearBox");
    extended->layout()->addWidget(m_p_NearBox);
    m_p_NearDistanceSlider = NewSlider(extended, "NearDistanceSlider", DistanceMin, DistanceMax,
                                       m_State.m_i_NearDistance, tr("Distance"));
    connect(m_p_NearBox, &QCheckBox::toggled, this, &FilterBox::FilterOnlyNearClicked);
    connect(m_p_NearDistanceSlider, &QULabelSlider::valueChanged, this, &FilterBox::NearDistanceChanged);
}

void FilterBox::BuildPerformGroup()
{
    QGroupBox* perform = NewGroup(GroupPerform, tr("Perform Filter"));
    new QHBoxLayout(perform);
    // Each row gives one perform button its object name, its text and the slot its clicked signal
    // calls. QT_TR_NOOP only marks the text for translation; tr() below translates it when the
    // button is made.
    const struct
    {
        const char* name;
        const char* text;
        void (FilterBox::*run)();
    } runs[] = {
        {"MiddleButton", QT_TR_NOOP("Middle"), &FilterBox::ActivateMiddle},
        {"MedianButton", QT_TR_NOOP("Median"), &FilterBox::ActivateMedian},
        {"SharpButton", QT_TR_NOOP("Sharp"), &FilterBox::ActivateSharp},
    };
    for (const auto& r : runs) {
        QPushButton* button = new QPushButton(tr(r.text), perform);
        button->setObjectName(r.name);
        perform->layout()->addWidget(button);
        // A plain member-function pointer works here because each slot takes no argument, so
        // clicked's bool is dropped.
        connect(button, &QPushButton::clicked, this, r.run);
    }
}

void FilterBox::BuildQuilGroup()
{
    QGroupBox* quil = NewGroup(GroupQuil, tr("Quillwork Filters"));
    new QVBoxLayout(quil);
    m_p_KernelTree = new QUTreePath(quil);
    m_p_KernelTree->setObjectName("KernelTree");
    // Font sizes come from the application's utility when there is one, otherwise from this
    // widget's font metrics. The tree is at least 30 characters wide and 20 lines high; 8-pixel
    // characters and 16-pixel lines give 240 by 320.
    const QtUtility* utility = g_Application ? g_Application->m_p_QtUtility : nullptr;
    const int charWidth = utility ? utility->GetMaximalFontWidth() : fontMetrics().maxWidth();
    const int lineHeight = utility ? utility->GetMaximalFontHeight() : fontMetrics().height();
    m_p_KernelTree->setMinimumSize(30 * charWidth, 20 * lineHeight);
    // m_p_KernelNames is dereferenced without a check, so it has to be set before BuildControls
    // runs. Each name becomes one path in the tree.
    for (const QString& name : *m_p_KernelNames)
        m_p_KernelTree->AddPath(name);
    m_p_KernelTree->ViewList(tr("Filters"));
    quil->layout()->addWidget(m_p_KernelTree);
    m_p_EngageButton = new QPushButton(tr("Engage"), quil);
    m_p_EngageButton->setObjectName("EngageButton");
    // Engage starts disabled. The tree's selection changes go to QuilSelectionHasChanged and the
    // button's clicks to ActivateQuilFilter.
    m_p_EngageButton->setEnabled(false);
    quil->layout()->addWidget(m_p_EngageButton);
    connect(m_p_KernelTree, &QUTreePath::SelectionHasChanged, this, &FilterBox::QuilSelectionHasChanged);
    connect(m_p_EngageButton, &QPushButton::clicked, this, &FilterBox::ActivateQuilFilter);
}
