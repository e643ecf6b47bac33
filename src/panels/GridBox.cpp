#include "GridBox.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ApplicationStorage.h"
#include "BaseData.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "NumberText.h"
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QtUtility.h"
#include "RectRegion.h"
#include "Selection.h"
#include "TesselFileWriter.h"
#include "Zoom.h"

namespace {
} // namespace

GridBox::GridBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("GridBox");
    setWindowTitle(tr("Image Grid"));

    if (storage && storage->m_p_Zoom) {
        storage->m_p_Zoom->SetGridVisible(false);
        storage->m_p_Zoom->SetGridParameters(m_i_OffsetX, m_i_OffsetY, m_i_Width, m_i_Height);
        storage->m_p_Zoom->SetGridColor(m_px_GridColor);
    }

    QVBoxLayout* content = new QVBoxLayout(GetContentWidget());
    content->setContentsMargins(1, 1, 1, 1);

    QGroupBox* size = new QGroupBox(tr("Size"), GetContentWidget());
    content->addWidget(size);
    QVBoxLayout* sizeColumn = new QVBoxLayout(size);
    QWidget* fields = new QWidget(size);
    sizeColumn->addWidget(fields);
    QGridLayout* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    // Two rows of label and field pairs, made in the order the keyboard
    // walks them.
    const struct { const char* label; QLineEdit** field; const char* text; } cells[] = {
        {QT_TR_NOOP("Width"), &m_p_WidthEdit, "100"},
        {QT_TR_NOOP("Horizontal Offset"), &m_p_OffsetXEdit, "0"},
        {QT_TR_NOOP("Height"), &m_p_HeightEdit, "100"},
        {QT_TR_NOOP("Vertical Offset"), &m_p_OffsetYEdit, "0"},
    };
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(tr(cells[i].label), fields), i / 2, 2 * (i % 2));
        *cells[i].field = NewField(fields, cells[i].text);
        grid->addWidget(*cells[i].field, i / 2, 2 * (i % 2) + 1);
    }

    QGroupBox* buttons = new QGroupBox(QString(), size);
    sizeColumn->addWidget(buttons);
    QHBoxLayout* buttonRow = new QHBoxLayout(buttons);
    m_p_ApplyButton = new QPushButton(tr("Apply Size"), buttons);
    buttonRow->addWidget(m_p_ApplyButton);
    m_p_SelectButton = new QPushButton(tr("Select in Image"), buttons);
    buttonRow->addWidget(m_p_SelectButton);
    m_p_ResetButton = new QPushButton(tr("Reset"), buttons);
    buttonRow->addWidget(m_p_ResetButton);

    QGroupBox* visibility = new QGroupBox(tr("Visibility Options"), GetContentWidget());
    content->addWidget(visibility);
    QVBoxLayout* visibilityColumn = new QVBoxLayout(visibility);
    m_p_VisibleBox = new QCheckBox(tr("Visible"), visibility);
    visibilityColumn->addWidget(m_p_VisibleBox);
    m_p_ColorWidget = new QUColorDragLabeledWidget(visibility, tr("Grid Display Color"), 5, storage,
                                                   window ? window->GetColorSelectBox() : nullptr);
    m_p_ColorWidget->SetColor(m_px_GridColor);
    visibilityColumn->addWidget(m_p_ColorWidget);

    for (QLineEdit* field : {m_p_WidthEdit, m_p_OffsetXEdit, m_p_HeightEdit, m_p_OffsetYEdit})
        connect(field, &QLineEdit::textChanged, this, &GridBox::TextChanged);
    connect(m_p_ApplyButton, &QPushButton::clicked, this, &GridBox::ApplySettings);
    connect(m_p_SelectButton, &QPushButton::clicked, this, &GridBox::SelectClicked);
    connect(m_p_ResetButton, &QPushButton::clicked, this, &GridBox::DoReset);
    connect(m_p_VisibleBox, &QCheckBox::toggled, this, &GridBox::VisibleClicked);
    connect(m_p_ColorWidget, &QUColorDragLabeledWidget::ColorChanged, this, &GridBox::GridColorChanged);

    if (storage && storage->m_p_MessageServer)
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ImageResize");

    SetValuesIntoFields();
    CheckValues();
    // The width field takes the keys when the panel opens.
    m_p_WidthEdit->setFocus();
}

// A cell gesture still armed with this panel must not call it once gone.
GridBox::~GridBox()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
}

QLineEdit* GridBox::NewField(QWidget* parent, const QString& text)
{
    QLineEdit* field = new QLineEdit(text, parent);
    const int fontWidth = g_Application && g_Application->m_p_QtUtility
                              ? g_Application->m_p_QtUtility->GetMaximalFontWidth()
                              : fontMetrics().maxWidth();
    field->setMaximumWidth(4 * fontWidth);
    return field;
}

bool GridBox::ReadWholeNumber(const QString& text, int& value) { return NumberText::ScanWholeInt(text, value); }

void GridBox::SetValuesIntoFields()
{
    m_p_WidthEdit->setText(QString::asprintf("%d", m_i_Width));
    m_p_HeightEdit->setText(QString::asprintf("%d", m_i_Height));
    m_p_OffsetXEdit->setText(QString::asprintf("%d", m_i_OffsetX));
    m_p_OffsetYEdit->setText(QString::asprintf("%d", m_i_OffsetY));
}

bool GridBox::CheckValues()
{
    int w = 0, h = 0;
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_PixelBuffer)
        m_p_GlobalStorage->m_p_PixelBuffer->GetWidthHeight(w, h);
    int width = 0, height = 0, offsetX = 0, offsetY = 0;
    const bool valid = ReadWholeNumber(m_p_WidthEdit->text(), width) && width > 1 && width < w &&
                       ReadWholeNumber(m_p_HeightEdit->text(), height) && height > 1 && height < h &&
                       ReadWholeNumber(m_p_OffsetXEdit->text(), offsetX) && offsetX >= 0 && offsetX < w &&
                       ReadWholeNumber(m_p_OffsetYEdit->text(), offsetY) && offsetY >= 0 && offsetY < h;
    m_p_ApplyButton->setEnabled(valid);
    return valid;
}

void GridBox::TextChanged(const QString&)
{
    CheckValues();
}

void GridBox::NormaliseOffsets()
{
    // An offset equal to the cell size stays as it is.
    if (m_i_Width >= 1 && m_i_OffsetX > m_i_Width)
        m_i_OffsetX %= m_i_Width;
    if (m_i_Height >= 1 && m_i_OffsetY > m_i_Height)
        m_i_OffsetY %= m_i_Height;
}

void GridBox::PushGridParameters()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->SetGridParameters(m_i_OffsetX, m_i_OffsetY, m_i_Width, m_i_Height);
}

void GridBox::RedrawView()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
}

void GridBox::ApplySettings()
{
    // A field without a number keeps its value; a cell needs at least one
    // pixel (the button is disabled before it comes to that).
    int v = 0;
    if (NumberText::ScanInt(m_p_WidthEdit->text(), v) && v >= 1)
        m_i_Width = v;
    if (NumberText::ScanInt(m_p_HeightEdit->text(), v) && v >= 1)
        m_i_Height = v;
    if (NumberText::ScanInt(m_p_OffsetXEdit->text(), v))
        m_i_OffsetX = v;
    if (NumberText::ScanInt(m_p_OffsetYEdit->text(), v))
        m_i_OffsetY = v;
    NormaliseOffsets();
    PushGridParameters();
    if (m_b_Visible)
        RedrawView();
}

void GridBox::DoReset()
{
    SetValuesIntoFields();
}

void GridBox::SelectClicked()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return;
    m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(Selection::Rectangle, tr("Select a Grid"),
                                                                  Callback(SelectionEventArrivedCB, this));
}

void* GridBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return static_cast<GridBox*>(panel)->SelectionEventArrived(data);
}

void* GridBox::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* event = static_cast<const SelectionCallbackData*>(data);
    if (!event || event->m_i_Reason != SelectionCallbackData::GestureDone || !m_p_GlobalStorage
        || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    int x1, y1, x2, y2;
    m_p_GlobalStorage->m_p_Selection->GetSelectionRectangle(x1, y1, x2, y2);
    RectRegion cell;
    cell.SetXYXY(x1, y1, x2, y2);
    m_i_Width = std::max(1, cell.GetWidth());
    m_i_Height = std::max(1, cell.GetHeight());
    m_i_OffsetX = cell.GetStartX();
    m_i_OffsetY = cell.GetStartY();
    NormaliseOffsets();
    SetValuesIntoFields();
    PushGridParameters();
    if (m_b_Visible)
        RedrawView();
    return nullptr;
}

void GridBox::VisibleClicked(bool on)
{
    m_b_Visible = on;
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->SetGridVisible(on);
    RedrawView();
}

void GridBox::GridColorChanged(Pixel color)
{
    m_px_GridColor = color;
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->SetGridColor(color);
    if (m_b_Visible)
        RedrawView();
}

void GridBox::OnMessageReceive(QString name, void*)
{
    if (name == "ImageResize")
        CheckValues();
}

int GridBox::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "GridBox") == 0 ? 0 : -1;
    writer->AddValue("GridColor", (int)m_px_GridColor);
    writer->AddValue("Width", m_i_Width);
    writer->AddValue("Height", m_i_Height);
    writer->AddValue("OffsetX", m_i_OffsetX);
    writer->AddValue("OffsetY", m_i_OffsetY);
    writer->AddValue("Visible", m_b_Visible);
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int GridBox::LoadFile(TesselFileWriter* writer)
{
    // Documents come from outside: a cell is at least one pixel, so the
    // view's grid pass always advances, and nothing exceeds the largest image.
    writer->ReadStructure([&](const QString& key, const QString& value) {
        if (key == "GridColor")
            m_px_GridColor = Pixel(NumberText::ToIntWithin(value, 0, 0xFFFFFF));
        else if (key == "Width")
            m_i_Width = NumberText::ToIntWithin(value, 1, MaximumValue);
        else if (key == "Height")
            m_i_Height = NumberText::ToIntWithin(value, 1, MaximumValue);
        else if (key == "OffsetX")
            m_i_OffsetX = NumberText::ToIntWithin(value, 0, MaximumValue);
        else if (key == "OffsetY")
            m_i_OffsetY = NumberText::ToIntWithin(value, 0, MaximumValue);
        else if (key == "Visible")
            m_b_Visible = TesselFileWriter::atob(value);
    });
    SetValuesIntoFields();
    // The view takes the loaded grid before the check box redraws it.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom) {
        m_p_GlobalStorage->m_p_Zoom->SetGridColor(m_px_GridColor);
        m_p_GlobalStorage->m_p_Zoom->SetGridVisible(m_b_Visible);
        m_p_GlobalStorage->m_p_Zoom->SetGridParameters(m_i_OffsetX, m_i_OffsetY, m_i_Width, m_i_Height);
    }
    const bool wasChecked = m_p_VisibleBox->isChecked();
    m_p_VisibleBox->setChecked(m_b_Visible);
    m_p_ColorWidget->SetColor(m_px_GridColor);
    // A grid that was shown already and stays shown is drawn anew as loaded.
    if (wasChecked == m_b_Visible && m_b_Visible)
        RedrawView();
    return 0;
}
