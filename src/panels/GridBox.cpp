/*
 * Keeps the view's grid (cell size, offsets, color, visibility) in m_State and pushes it to the
 * Zoom object, redrawing the image frame when the grid is shown. The four text fields are checked
 * against the current image size on every edit and on each ImageResize message, and only valid
 * values enable Apply. Apply and a rectangle drawn in the image through Select both write m_State,
 * fold the offsets into one cell and push the result to the view. Reset copies m_State back into
 * the fields. WriteFile and LoadFile move m_State through one shared section table, after which
 * LoadFile brings the view, the check box and the color widget in line with it.
 */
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
#include "SectionTable.h"
#include "Selection.h"
#include "TesselFileWriter.h"
#include "Zoom.h"

GridBox::GridBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("GridBox");
    setWindowTitle(tr("Image Grid"));

    // The view's grid starts hidden, like the unchecked Visible box, and takes cell size, offsets
    // and color from m_State, so it matches the fields filled below.
    if (storage && storage->m_p_Zoom) {
        storage->m_p_Zoom->SetGridVisible(false);
        storage->m_p_Zoom->SetGridParameters(m_State.m_i_OffsetX, m_State.m_i_OffsetY, m_State.m_i_Width,
                                             m_State.m_i_Height);
        storage->m_p_Zoom->SetGridColor(m_State.m_px_GridColor);
    }

    // Fields and buttons must exist before they are filled and checked.
    BuildControls(window);

    // The allowed values depend on the image size, so ImageResize messages reach OnMessageReceive.
    if (storage && storage->m_p_MessageServer)
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ImageResize");

    SetValuesIntoFields();
    // Sets the Apply button for the starting values.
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

void GridBox::BuildControls(MainFrame* window)
{
    QVBoxLayout* content = new QVBoxLayout(GetContentWidget());
    content->setContentsMargins(1, 1, 1, 1);
    content->addWidget(BuildSizeGroup(GetContentWidget()));
    content->addWidget(BuildVisibilityGroup(GetContentWidget(), window));

    // Any edit in one of the four fields re-runs CheckValues.
    for (QLineEdit* field : {m_p_WidthEdit, m_p_OffsetXEdit, m_p_HeightEdit, m_p_OffsetYEdit})
        connect(field, &QLineEdit::textChanged, this, &GridBox::TextChanged);
    connect(m_p_ApplyButton, &QPushButton::clicked, this, &GridBox::ApplySettings);
    connect(m_p_SelectButton, &QPushButton::clicked, this, &GridBox::SelectClicked);
    connect(m_p_ResetButton, &QPushButton::clicked, this, &GridBox::DoReset);
    connect(m_p_VisibleBox, &QCheckBox::toggled, this, &GridBox::VisibleClicked);
    connect(m_p_ColorWidget, &QUColorDragLabeledWidget::ColorChanged, this, &GridBox::GridColorChanged);
}

QGroupBox* GridBox::BuildSizeGroup(QWidget* content)
{
    QGroupBox* size = new QGroupBox(tr("Size"), content);
    QVBoxLayout* sizeColumn = new QVBoxLayout(size);
    QWidget* fields = new QWidget(size);
    sizeColumn->addWidget(fields);
    QGridLayout* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    // Two rows of label and field pairs, made in the order the keyboard
    // walks them.
    const struct { const char* label; QLineEdit** field; const char* name; const char* text; } cells[] = {
        {QT_TR_NOOP("Width"), &m_p_WidthEdit, "WidthEdit", "100"},
        {QT_TR_NOOP("Horizontal Offset"), &m_p_OffsetXEdit, "OffsetXEdit", "0"},
        {QT_TR_NOOP("Height"), &m_p_HeightEdit, "HeightEdit", "100"},
        {QT_TR_NOOP("Vertical Offset"), &m_p_OffsetYEdit, "OffsetYEdit", "0"},
    };
    for (int i = 0; i < 4; ++i) {
        // Example: i = 3 (vertical offset) puts its label in row 1, column 2 and its field in
        // column 3.
        grid->addWidget(new QLabel(tr(cells[i].label), fields), i / 2, 2 * (i % 2));
        *cells[i].field = NewField(fields, cells[i].name, cells[i].text);
        grid->addWidget(*cells[i].field, i / 2, 2 * (i % 2) + 1);
    }

    QGroupBox* buttons = new QGroupBox(QString(), size);
    sizeColumn->addWidget(buttons);
    QHBoxLayout* buttonRow = new QHBoxLayout(buttons);
    // Each button gets its object name and joins the row in call order.
    auto newButton = [&](const char* name, const QString& text) {
        QPushButton* button = new QPushButton(text, buttons);
        button->setObjectName(name);
        buttonRow->addWidget(button);
        return button;
    };
    m_p_ApplyButton = newButton("ApplyButton", tr("Apply Size"));
    m_p_SelectButton = newButton("SelectButton", tr("Select in Image"));
    m_p_ResetButton = newButton("ResetButton", tr("Reset"));
    return size;
}

QGroupBox* GridBox::BuildVisibilityGroup(QWidget* content, MainFrame* window)
{
    QGroupBox* visibility = new QGroupBox(tr("Visibility Options"), content);
    QVBoxLayout* visibilityColumn = new QVBoxLayout(visibility);
    m_p_VisibleBox = new QCheckBox(tr("Visible"), visibility);
    m_p_VisibleBox->setObjectName("VisibleBox");
    visibilityColumn->addWidget(m_p_VisibleBox);
    m_p_ColorWidget = new QUColorDragLabeledWidget(visibility, tr("Grid Display Color"), 5, m_p_GlobalStorage,
                                                   window ? window->GetColorSelectBox() : nullptr);
    m_p_ColorWidget->setObjectName("ColorWidget");
    m_p_ColorWidget->SetColor(m_State.m_px_GridColor);
    visibilityColumn->addWidget(m_p_ColorWidget);
    return visibility;
}

QLineEdit* GridBox::NewField(QWidget* parent, const char* name, const QString& text)
{
    QLineEdit* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    const int fontWidth = QtUtility::MaximalFontWidth(this);
    // About four of the widest characters fit.
    field->setMaximumWidth(4 * fontWidth);
    return field;
}

bool GridBox::ReadWholeNumber(const QString& text, int& value) { return NumberText::ScanWholeInt(text, value); }

void GridBox::SetValuesIntoFields()
{
    // setText emits textChanged, so CheckValues runs again as each field is filled.
    m_p_WidthEdit->setText(QString::asprintf("%d", m_State.m_i_Width));
    m_p_HeightEdit->setText(QString::asprintf("%d", m_State.m_i_Height));
    m_p_OffsetXEdit->setText(QString::asprintf("%d", m_State.m_i_OffsetX));
    m_p_OffsetYEdit->setText(QString::asprintf("%d", m_State.m_i_OffsetY));
}

bool GridBox::CheckValues()
{
    // Without a pixel buffer w and h stay 0, so no value passes and Apply is disabled. Example: on
    // a 640 by 480 image a width of 640 fails and 639 passes; a horizontal offset may run from 0
    // to 639.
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
    if (m_State.m_i_Width >= 1 && m_State.m_i_OffsetX > m_State.m_i_Width)
        m_State.m_i_OffsetX %= m_State.m_i_Width;
    if (m_State.m_i_Height >= 1 && m_State.m_i_OffsetY > m_State.m_i_Height)
        m_State.m_i_OffsetY %= m_State.m_i_Height;
}

void GridBox::PushGridParameters()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->SetGridParameters(m_State.m_i_OffsetX, m_State.m_i_OffsetY, m_State.m_i_Width,
                                                       m_State.m_i_Height);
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
        m_State.m_i_Width = v;
    if (NumberText::ScanInt(m_p_HeightEdit->text(), v) && v >= 1)
        m_State.m_i_Height = v;
    if (NumberText::ScanInt(m_p_OffsetXEdit->text(), v))
        m_State.m_i_OffsetX = v;
    if (NumberText::ScanInt(m_p_OffsetYEdit->text(), v))
        m_State.m_i_OffsetY = v;
    // Offsets are folded into one cell before the view gets them; the view is redrawn only when
    // the grid is shown.
    NormaliseOffsets();
    PushGridParameters();
    if (m_State.m_b_Visible)
        RedrawView();
}

void GridBox::DoReset()
{
    // Discards edits: the fields show m_State again, the last applied, selected or loaded values,
    // and the text changes re-check them.
    SetValuesIntoFields();
}

void GridBox::SelectClicked()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return;
    // A one-off rectangle gesture; its result arrives in SelectionEventArrivedCB, and the
    // destructor withdraws it if still armed.
    m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(Selection::Rectangle, tr("Select a Grid"),
                                                                  Callback(SelectionEventArrivedCB, this));
}

void* GridBox::SelectionEventArrivedCB(void* panel, void* data)
{
    // Trampoline: panel is the GridBox given to Callback.
    return static_cast<GridBox*>(panel)->SelectionEventArrived(data);
}

void* GridBox::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* event = static_cast<const SelectionCallbackData*>(data);
    // Only a finished gesture sets the grid; other reasons are ignored.
    if (!event || event->m_i_Reason != SelectionCallbackData::GestureDone || !m_p_GlobalStorage
        || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    int x1, y1, x2, y2;
    m_p_GlobalStorage->m_p_Selection->GetSelectionRectangle(x1, y1, x2, y2);
    RectRegion cell;
    cell.SetXYXY(x1, y1, x2, y2);
    // The drawn rectangle becomes one cell; an empty size still gives 1. Example: a rectangle
    // starting at x 250 and 100 wide gives width 100 and offset 250, folded to 50 below.
    m_State.m_i_Width = std::max(1, cell.GetWidth());
    m_State.m_i_Height = std::max(1, cell.GetHeight());
    m_State.m_i_OffsetX = cell.GetStartX();
    m_State.m_i_OffsetY = cell.GetStartY();
    NormaliseOffsets();
    // The fields show the new values, and Apply is re-checked through textChanged.
    SetValuesIntoFields();
    PushGridParameters();
    if (m_State.m_b_Visible)
        RedrawView();
    return nullptr;
}

void GridBox::VisibleClicked(bool on)
{
    // Showing and hiding both change the picture, so the view is always redrawn.
    m_State.m_b_Visible = on;
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->SetGridVisible(on);
    RedrawView();
}

void GridBox::GridColorChanged(Pixel color)
{
    m_State.m_px_GridColor = color;
    // A color change is only seen, and redrawn, while the grid is shown.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->SetGridColor(color);
    if (m_State.m_b_Visible)
        RedrawView();
}

void GridBox::OnMessageReceive(QString name, void*)
{
    // A new image size can make the current field values valid or invalid.
    if (name == "ImageResize")
        CheckValues();
}

namespace {

// Documents come from outside: a cell is at least one pixel, so the view's
// grid pass always advances, and nothing exceeds the largest image.
const SectionTable<GridBoxState>& GridBoxSection()
{
    using S = GridBoxState;
    using T = SectionTable<S>;
    // Built once on first use and shared by WriteFile and LoadFile, so both use the same keys and
    // bounds.
    static const T table{
        T::Color("GridColor", &S::m_px_GridColor),
        T::Number("Width", &S::m_i_Width, 1, GridBox::MaximumValue),
        T::Number("Height", &S::m_i_Height, 1, GridBox::MaximumValue),
        T::Number("OffsetX", &S::m_i_OffsetX, 0, GridBox::MaximumValue),
        T::Number("OffsetY", &S::m_i_OffsetY, 0, GridBox::MaximumValue),
        T::Flag("Visible", &S::m_b_Visible),
    };
    return table;
}

} // namespace

int GridBox::WriteFile(TesselFileWriter* writer, QString name)
{
    return GridBoxSection().Write(writer, name, "GridBox", m_State);
}

int GridBox::LoadFile(TesselFileWriter* writer)
{
    // The values read go straight into m_State.
    GridBoxSection().Read(writer, m_State);
    SetValuesIntoFields();
    // The view takes the loaded grid before the check box redraws it.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom) {
        m_p_GlobalStorage->m_p_Zoom->SetGridColor(m_State.m_px_GridColor);
        m_p_GlobalStorage->m_p_Zoom->SetGridVisible(m_State.m_b_Visible);
        m_p_GlobalStorage->m_p_Zoom->SetGridParameters(m_State.m_i_OffsetX, m_State.m_i_OffsetY, m_State.m_i_Width,
                                                       m_State.m_i_Height);
    }
    // setChecked emits toggled only on a change, and VisibleClicked then redraws; wasChecked shows
    // whether that happened.
    const bool wasChecked = m_p_VisibleBox->isChecked();
    m_p_VisibleBox->setChecked(m_State.m_b_Visible);
    m_p_ColorWidget->SetColor(m_State.m_px_GridColor);
    // A grid that was shown already and stays shown is drawn anew as loaded.
    if (wasChecked == m_State.m_b_Visible && m_State.m_b_Visible)
        RedrawView();
    // Always 0, whatever was read.
    return 0;
}
