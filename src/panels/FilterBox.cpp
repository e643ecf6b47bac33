#include "FilterBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ApplicationStorage.h"
#include "Filter.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "NumberText.h"
#include "QUColorDragLabeledWidget.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QUTreePath.h"
#include "QtUtility.h"
#include "QuilHandler.h"
#include "TesselFileWriter.h"

FilterBox::FilterBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0), Tracer("FilterBox"), m_p_MainFrame(window)
{
    LoadPosition("FilterBox");
    setWindowTitle(tr("Filter"));
    if (TraceActive())
        *this << "Filter Started\n";

    m_p_Filter = new Filter(storage);
    m_p_QuilHandler = new QuilHandler();
    m_p_KernelNames = m_p_QuilHandler->GetKernalNames();

    BuildControls();
    ActivateRegular();
}

// The view is gone by now: the engine and the kernel set hold no pointer
// into it that they would follow.
FilterBox::~FilterBox()
{
    delete m_p_Filter;
    delete m_p_QuilHandler;
}

// The panel registers for no message; this only traces.
void FilterBox::OnMessageReceive(QString, void*)
{
    if (TraceActive())
        *this << "Message Received member this = " << QString::number(reinterpret_cast<quintptr>(this), 16) << "\n";
}

// ---- controls

QGroupBox* FilterBox::NewGroup(int group, const QString& title)
{
    QGroupBox* box = new QGroupBox(title, GetContentWidget());
    m_a_Groups[group] = box;
    GetContentWidget()->layout()->addWidget(box);
    return box;
}

QULabelSlider* FilterBox::NewSlider(QGroupBox* group, int min, int max, int value, const QString& label)
{
    QULabelSlider* slider = new QULabelSlider(group, 3, min, max, value, label, 6);
    group->layout()->addWidget(slider);
    return slider;
}

void FilterBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);

    QGroupBox* operation = NewGroup(GroupOperation, tr("Filter Operation"));
    QHBoxLayout* row = new QHBoxLayout(operation);
    QMargins margins = row->contentsMargins();
    row->setContentsMargins(margins.left() * 2, margins.top() * 2, margins.right() * 2, margins.bottom() * 2);
    row->setSpacing(3);
    m_p_RegularButton = new QUIconButton(operation, "Filter", tr("Regular"), 0, nullptr);
    m_p_QuilButton = new QUIconButton(operation, "Quillwork", tr("Quillwork"), 0, nullptr);
    row->addWidget(m_p_RegularButton);
    row->addWidget(m_p_QuilButton);
    row->addStretch(1);
    connect(m_p_RegularButton, &QUIconButton::clicked, this, &FilterBox::ActivateRegular);
    connect(m_p_QuilButton, &QUIconButton::clicked, this, &FilterBox::ActivateQuil);

    QGroupBox* style = NewGroup(GroupStyle, tr("Filter Style"));
    new QVBoxLayout(style);
    m_p_WidthSlider = NewSlider(style, WidthMin, WidthMax, m_i_FilterWidth, tr("Width"));
    connect(m_p_WidthSlider, &QULabelSlider::valueChanged, this, &FilterBox::FilterWidthChanged);

    QGroupBox* onlyOne = NewGroup(GroupOnlyOne, tr("Filter only one Color"));
    new QVBoxLayout(onlyOne);
    m_p_OnlyOneBox = new QCheckBox(tr("Active"), onlyOne);
    onlyOne->layout()->addWidget(m_p_OnlyOneBox);
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;
    m_p_OnlyOneColorWidget = new QUColorDragLabeledWidget(onlyOne, tr("Color to filter"), 5, m_p_GlobalStorage,
                                                          selectBox);
    m_p_OnlyOneColorWidget->SetColor(m_px_OnlyOneColor);
    onlyOne->layout()->addWidget(m_p_OnlyOneColorWidget);
    m_p_OnlyOneDistanceSlider = NewSlider(onlyOne, DistanceMin, DistanceMax, m_i_OnlyOneDistance, tr("Distance"));
    connect(m_p_OnlyOneBox, &QCheckBox::toggled, this, &FilterBox::FilterOnlyOneClicked);
    connect(m_p_OnlyOneColorWidget, &QUColorDragLabeledWidget::ColorChanged, this, &FilterBox::OnlyOneColorChanged);
    connect(m_p_OnlyOneDistanceSlider, &QULabelSlider::valueChanged, this, &FilterBox::OnlyOneDistanceChanged);

    QGroupBox* extended = NewGroup(GroupExtended, tr("Extended Option"));
    new QVBoxLayout(extended);
    m_p_NearBox = new QCheckBox(tr("Include only near colors"), extended);
    extended->layout()->addWidget(m_p_NearBox);
    m_p_NearDistanceSlider = NewSlider(extended, DistanceMin, DistanceMax, m_i_NearDistance, tr("Distance"));
    connect(m_p_NearBox, &QCheckBox::toggled, this, &FilterBox::FilterOnlyNearClicked);
    connect(m_p_NearDistanceSlider, &QULabelSlider::valueChanged, this, &FilterBox::NearDistanceChanged);

    QGroupBox* perform = NewGroup(GroupPerform, tr("Perform Filter"));
    new QHBoxLayout(perform);
    m_p_MiddleButton = new QPushButton(tr("Middle"), perform);
    m_p_MedianButton = new QPushButton(tr("Median"), perform);
    m_p_SharpButton = new QPushButton(tr("Sharp"), perform);
    for (QPushButton* button : {m_p_MiddleButton, m_p_MedianButton, m_p_SharpButton})
        perform->layout()->addWidget(button);
    connect(m_p_MiddleButton, &QPushButton::clicked, this, &FilterBox::ActivateMiddle);
    connect(m_p_MedianButton, &QPushButton::clicked, this, &FilterBox::ActivateMedian);
    connect(m_p_SharpButton, &QPushButton::clicked, this, &FilterBox::ActivateSharp);

    QGroupBox* quil = NewGroup(GroupQuil, tr("Quillwork Filters"));
    new QVBoxLayout(quil);
    m_p_KernelTree = new QUTreePath(quil);
    const QtUtility* utility = g_Application ? g_Application->m_p_QtUtility : nullptr;
    const int charWidth = utility ? utility->GetMaximalFontWidth() : fontMetrics().maxWidth();
    const int lineHeight = utility ? utility->GetMaximalFontHeight() : fontMetrics().height();
    m_p_KernelTree->setMinimumSize(30 * charWidth, 20 * lineHeight);
    for (const QString& name : *m_p_KernelNames)
        m_p_KernelTree->AddPath(name);
    m_p_KernelTree->ViewList(tr("Filters"));
    quil->layout()->addWidget(m_p_KernelTree);
    m_p_EngageButton = new QPushButton(tr("Engage"), quil);
    m_p_EngageButton->setEnabled(false);
    quil->layout()->addWidget(m_p_EngageButton);
    connect(m_p_KernelTree, &QUTreePath::SelectionHasChanged, this, &FilterBox::QuilSelectionHasChanged);
    connect(m_p_EngageButton, &QPushButton::clicked, this, &FilterBox::ActivateQuilFilter);
}

// ---- pages

void FilterBox::ActivateRegular() { SetWidgetToMode(0); }

void FilterBox::ActivateQuil() { SetWidgetToMode(1); }

void FilterBox::SetWidgetToMode(int mode)
{
    m_i_Page = mode;
    m_p_RegularButton->SetSelected(false);
    m_p_QuilButton->SetSelected(false);
    for (int g = GroupStyle; g < NumberOfGroups; ++g)
        m_a_Groups[g]->hide();
    if (mode == 0) {
        for (int g = GroupStyle; g <= GroupPerform; ++g)
            m_a_Groups[g]->show();
        m_p_RegularButton->SetSelected(true);
    } else if (mode == 1) {
        m_a_Groups[GroupQuil]->show();
        m_p_QuilButton->SetSelected(true);
    }
    ResizeDisplay();
}

// ---- settings; every one is held to its control's range

void FilterBox::FilterWidthChanged(int width) { m_i_FilterWidth = std::clamp(width, WidthMin, WidthMax); }

void FilterBox::NearDistanceChanged(int distance)
{
    m_i_NearDistance = std::clamp(distance, DistanceMin, DistanceMax);
}

void FilterBox::FilterOnlyNearClicked(bool on) { m_b_NearOn = on; }

void FilterBox::OnlyOneDistanceChanged(int distance)
{
    m_i_OnlyOneDistance = std::clamp(distance, DistanceMin, DistanceMax);
}

void FilterBox::FilterOnlyOneClicked(bool on) { m_b_OnlyOneOn = on; }

void FilterBox::OnlyOneColorChanged(Pixel color) { m_px_OnlyOneColor = color; }

void FilterBox::QuilSelectionHasChanged(QString value) { m_p_EngageButton->setEnabled(!value.isEmpty()); }

// ---- runs

void FilterBox::PrepareFiltering(int type)
{
    QtUtility::StartWaitingCursor();
    m_p_Filter->SetFilterType(type);
    m_p_Filter->SetFilterWidth(m_i_FilterWidth);
    m_p_Filter->SetOriginalBuffer(m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr);
    m_p_Filter->SetNearDistance(m_i_NearDistance);
    m_p_Filter->SetNearMode(m_b_NearOn);
    m_p_Filter->SetOnlyOneMode(m_b_OnlyOneOn);
    m_p_Filter->SetOnlyOneColor(m_px_OnlyOneColor);
    m_p_Filter->SetOnlyOneColorDistance(m_i_OnlyOneDistance);
    m_qs_KernelName = m_p_KernelTree->GetSelected();
}

// The window records its undo state on "ImageChanged", still under the wait
// cursor.
void FilterBox::EndFiltering()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
    // The image may be replaced while the view's bus runs; the engine must
    // not keep it.
    m_p_Filter->SetOriginalBuffer(nullptr);
    QtUtility::EndWaitingCursor();
}

void FilterBox::RunRegular(int type)
{
    PrepareFiltering(type);
    m_p_Filter->DoFilter();
    EndFiltering();
}

void FilterBox::ActivateMiddle() { RunRegular(Middle); }

void FilterBox::ActivateMedian() { RunRegular(Median); }

void FilterBox::ActivateSharp() { RunRegular(Sharp); }

void FilterBox::ActivateQuilFilter()
{
    PrepareFiltering(None);
    m_p_QuilHandler->ProcessImage(m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr, m_qs_KernelName);
    EndFiltering();
}

// ---- documents

int FilterBox::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "FilterBox") == 0 ? 0 : -1;
    writer->AddValue("FilterWidth", m_i_FilterWidth);
    writer->AddValue("NearDistance", m_i_NearDistance);
    writer->AddValue("NearEnabled", m_b_NearOn);
    writer->AddValue("OnlyOneColorActive", m_b_OnlyOneOn);
    writer->AddValue("OnlyOneColorDistance", m_i_OnlyOneDistance);
    writer->AddValue("OnlyOneColor", (int)m_px_OnlyOneColor);
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int FilterBox::LoadFile(TesselFileWriter* reader)
{
    // Documents come from outside: every value is held to its control's range.
    reader->ReadStructure([&](const QString& key, const QString& value) {
        if (key == "FilterWidth")
            m_i_FilterWidth = NumberText::ToIntWithin(value, WidthMin, WidthMax);
        else if (key == "NearDistance")
            m_i_NearDistance = NumberText::ToIntWithin(value, DistanceMin, DistanceMax);
        else if (key == "NearEnabled")
            m_b_NearOn = TesselFileWriter::atob(value);
        else if (key == "OnlyOneColorActive")
            m_b_OnlyOneOn = TesselFileWriter::atob(value);
        else if (key == "OnlyOneColorDistance")
            m_i_OnlyOneDistance = NumberText::ToIntWithin(value, DistanceMin, DistanceMax);
        else if (key == "OnlyOneColor")
            m_px_OnlyOneColor = Pixel(NumberText::ToIntWithin(value, 0, 0xFFFFFF));
    });
    // A check box that changes reports it and stores the same value again.
    m_p_WidthSlider->SetValue(m_i_FilterWidth, QString());
    m_p_NearBox->setChecked(m_b_NearOn);
    m_p_NearDistanceSlider->SetValue(m_i_NearDistance, QString());
    m_p_OnlyOneBox->setChecked(m_b_OnlyOneOn);
    m_p_OnlyOneDistanceSlider->SetValue(m_i_OnlyOneDistance, QString());
    m_p_OnlyOneColorWidget->SetColor(m_px_OnlyOneColor);
    return 0;
}
