#include "MotiveBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "ApplicationStorage.h"
#include "BufferPainter.h"
#include "GlobalStorage.h"
#include "GraphicObjectAttribute.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectMainEvent.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "ObjectLayerInput.h"
#include "PaintTarget.h"
#include "PixelBuffer.h"
#include "PixelBufferObject.h"
#include "QUClickLabel.h"
#include "QUImageDragLabel.h"
#include "QULabelSlider.h"
#include "QtUtilReadOnlyLineEdit.h"
#include "QtUtility.h"
#include "Selection.h"
#include "TesselFileWriter.h"
#include "Zoom.h"

namespace
{
// The leading number of a typed text as atof reads it (leading blanks and a
// sign allowed, no number gives 0), but in the C locale whatever the user's.
float LeadingNumber(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    if (std::from_chars(p, end, value).ec != std::errc())
        return 0.0f;
    return (float)value;
}

// A motive's box may lie this far outside any image and be this large; a
// document that says more is not followed, so that no drawing or insertion
// walks giant boxes.
constexpr float MaxCoordinate = 2.0f * (float)PixelBuffer::MaxSide;
constexpr float MaxExtent = (float)PixelBuffer::MaxSide;

bool IsReasonableBox(const RectRegion& box)
{
    const float values[] = {box.GetStartXFloat(), box.GetStartYFloat(), box.GetEndXFloat(), box.GetEndYFloat()};
    for (float v : values)
        if (!std::isfinite(v) || std::fabs(v) > MaxCoordinate)
            return false;
    return !box.IsEmpty() && box.GetWidthFloat() <= MaxExtent && box.GetHeightFloat() <= MaxExtent;
}

PixelBuffer* MotivePicture(GraphicObject* object)
{
    GraphicObjectAttribute* attribute = object ? object->GetAttribute(GraphicAttributeTypeImage) : nullptr;
    return attribute ? attribute->m_p_Image : nullptr;
}

// The selection mask is the motive's shape. A picture without one (a
// dropped file, say) is a motive as a whole.
void PrepareMotivePicture(PixelBuffer* image)
{
    if (!image->GetSelectionMask()) {
        image->AddSelectionMask();
        if (image->GetSelectionMask())
            image->GetSelectionMask()->Clean(1);
    }
    image->SetSelectionMaskActive(true);
}
} // namespace

MotiveBox::MotiveBox(QWidget* parent, GlobalStorage* storage) : StandardDialog(parent, storage, 0)
{
    LoadPosition("MotiveBox");
    setWindowTitle(tr("Motive"));
    if (storage && storage->m_p_Zoom)
        storage->m_p_Zoom->DrawObjectImagesTransparent(false);
    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_MotiveLayer = storage->m_p_GraphicObjectMain->CreateLayer("MotiveLayer");
        m_p_MotiveLayer->SetVisible(false);
    }
    BuildControls();
    if (storage && storage->m_p_MessageServer) {
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ImageNewBuffer");
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ImageResize");
    }
    SetObjectInfo(nullptr);
}

// The window deletes its panels before the view: nothing of the view may
// call this panel afterwards. The layer and its motives belong to the view.
MotiveBox::~MotiveBox()
{
    if (!m_p_GlobalStorage)
        return;
    if (m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
    ObjectLayerInput::Withdraw(m_p_GlobalStorage, Callback(GraphicObjectCallbackCB, this));
    if (m_b_Active && ObjectLayerInput::Holds(m_p_GlobalStorage, m_p_MotiveLayer))
        m_p_GlobalStorage->m_p_GraphicObjectMain->ActivateInput(false);
}

void MotiveBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* layout = new QVBoxLayout(content);
    layout->setContentsMargins(1, 1, 1, 1);
    const int fontWidth = g_Application && g_Application->m_p_QtUtility
                              ? g_Application->m_p_QtUtility->GetMaximalFontWidth()
                              : fontMetrics().maxWidth();

    m_p_ActiveBox = new QCheckBox(tr("Active"), content);
    layout->addWidget(m_p_ActiveBox);
    connect(m_p_ActiveBox, &QCheckBox::toggled, this, &MotiveBox::ActiveModeToggled);
    m_p_ViewTransparentBox = new QCheckBox(tr("View Transparent"), content);
    layout->addWidget(m_p_ViewTransparentBox);
    connect(m_p_ViewTransparentBox, &QCheckBox::toggled, this, &MotiveBox::ViewTransparenToggled);

    // Every button acts at the press, as the panel always did.
    auto button = [this](QWidget* parent, const QString& text, void (MotiveBox::*slot)()) {
        QPushButton* b = new QPushButton(text, parent);
        parent->layout()->addWidget(b);
        connect(b, &QPushButton::pressed, this, slot);
        return b;
    };
    auto group = [&](const QString& title, bool vertical) {
        QGroupBox* box = new QGroupBox(title, content);
        if (vertical)
            new QVBoxLayout(box);
        else
            new QHBoxLayout(box);
        layout->addWidget(box);
        return box;
    };

    QGroupBox* cut = group(tr("Cut"), false);
    m_p_CutSelectionButton = button(cut, tr("Selection Mask"), &MotiveBox::CutSelectionMaskPressed);
    m_p_CutRectangleButton = button(cut, tr("Rectangle"), &MotiveBox::CutRectanglePressed);
    m_p_CutFreehandButton = button(cut, tr("Free Hand"), &MotiveBox::CutFreehandPressed);

    QGroupBox* remove = group(tr("Delete"), false);
    m_p_DeleteButton = button(remove, tr("Selected"), &MotiveBox::DeleteButtonPressed);
    m_p_DeleteAllButton = button(remove, tr("All"), &MotiveBox::DeleteAllButtonPressed);

    QGroupBox* insert = group(tr("Insert"), true);
    QWidget* insertRow = new QWidget(insert);
    new QHBoxLayout(insertRow);
    insertRow->layout()->setContentsMargins(0, 0, 0, 0);
    insert->layout()->addWidget(insertRow);
    m_p_InsertButton = button(insertRow, tr("Selected"), &MotiveBox::InsertButtonPressed);
    m_p_InsertAllButton = button(insertRow, tr("All"), &MotiveBox::InsertAllButtonPressed);
    m_p_TransparencyBox = new QCheckBox(tr("Transparency"), insert);
    m_p_TransparencyBox->setChecked(m_b_TransparencyOn);
    insert->layout()->addWidget(m_p_TransparencyBox);
    connect(m_p_TransparencyBox, &QCheckBox::toggled, this, &MotiveBox::TransparencyEnableChanged);
    m_p_FactorSlider = new QULabelSlider(insert, 3, 0, 100, m_i_TransparencyFactor, tr("Factor"), 6);
    insert->layout()->addWidget(m_p_FactorSlider);
    connect(m_p_FactorSlider, &QULabelSlider::valueChanged, this, &MotiveBox::TransparencyFactorChanged);
    m_p_BorderBox = new QCheckBox(tr("Transparency at Border"), insert);
    m_p_BorderBox->setChecked(m_b_BorderBlendingOn);
    insert->layout()->addWidget(m_p_BorderBox);
    connect(m_p_BorderBox, &QCheckBox::toggled, this, &MotiveBox::TransparencyBorderEnableChanged);
    m_p_BorderSlider = new QULabelSlider(insert, 3, 0, 100, m_i_BorderWidth, tr("Border Width"), 12);
    insert->layout()->addWidget(m_p_BorderSlider);
    connect(m_p_BorderSlider, &QULabelSlider::valueChanged, this, &MotiveBox::TransparencyBorderFactorChanged);

    QGroupBox* order = group(tr("Object Order"), false);
    m_p_OrderUpButton = button(order, tr("At Top"), &MotiveBox::OrderUpClicked);
    m_p_OrderDownButton = button(order, tr("At Bottom"), &MotiveBox::OrderDownClicked);

    QWidget* bottom = new QWidget(content);
    QHBoxLayout* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bottom);
    m_p_Swatch = new QUImageDragLabel(bottom, 5, m_p_GlobalStorage, m_i_SwatchSize, m_i_SwatchSize);
    bottomRow->addWidget(m_p_Swatch);
    connect(m_p_Swatch, &QUImageDragLabel::ImageDropped, this, &MotiveBox::MotiveDropped);

    QWidget* info = new QWidget(bottom);
    QGridLayout* grid = new QGridLayout(info);
    grid->setContentsMargins(0, 0, 0, 0);
    bottomRow->addWidget(info);
    auto row = [&](int r, const QString& caption, QLineEdit*& original, QUClickLabel*& label, QLineEdit*& size,
                   void (MotiveBox::*changed)(const QString&)) {
        grid->addWidget(new QLabel(caption, info), r, 0);
        original = new QtUtilReadOnlyLineEdit(info);
        original->setMaximumWidth(4 * fontWidth);
        grid->addWidget(original, r, 1);
        label = new QUClickLabel(tr("Scale"), info);
        grid->addWidget(label, r, 2);
        connect(label, &QUClickLabel::clicked, this, &MotiveBox::SizeLabelClicked);
        size = new QLineEdit(info);
        size->setMaximumWidth(6 * fontWidth);
        grid->addWidget(size, r, 3);
        connect(size, &QLineEdit::textChanged, this, changed);
    };
    row(0, tr("Original Width"), m_p_OriginalWidth, m_p_SizeLabelX, m_p_SizeX, &MotiveBox::SizeXTextChanged);
    row(1, tr("Original Height"), m_p_OriginalHeight, m_p_SizeLabelY, m_p_SizeY, &MotiveBox::SizeYTextChanged);
}

// ---- activation

void MotiveBox::showEvent(QShowEvent* event)
{
    StandardDialog::showEvent(event);
    m_p_ActiveBox->setChecked(true);
    SetSensitivity();
}

void MotiveBox::hideEvent(QHideEvent* event)
{
    StandardDialog::hideEvent(event);
    m_p_ActiveBox->setChecked(false);
}

void MotiveBox::ActiveModeToggled(bool on)
{
    if (on == m_b_Active)
        return;
    m_b_Active = on;
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_GraphicObjectMain || !m_p_MotiveLayer)
        return;
    if (on)
        ObjectLayerInput::Take(m_p_GlobalStorage, m_p_MotiveLayer, Callback(GraphicObjectCallbackCB, this));
    else
        StepBack();
}

// Gives the input back only while the motives still have it: a panel that
// took it since keeps it.
void MotiveBox::StepBack()
{
    if (m_p_MotiveLayer)
        m_p_MotiveLayer->SetVisible(false);
    if (ObjectLayerInput::Holds(m_p_GlobalStorage, m_p_MotiveLayer))
        ObjectLayerInput::Release(m_p_GlobalStorage, m_p_MotiveLayer);
    else
        RedrawAll(true);
}

void* MotiveBox::GraphicObjectCallbackCB(void* panel, void* event)
{
    if (panel)
        static_cast<MotiveBox*>(panel)->GraphicObjectCallback(static_cast<GraphicObjectMainEvent*>(event));
    return nullptr;
}

void MotiveBox::GraphicObjectCallback(GraphicObjectMainEvent* event)
{
    if (!event)
        return;
    switch (event->m_i_Type) {
    case GraphicObjectMainEvent::Selected:
    case GraphicObjectMainEvent::Deselected:
    case GraphicObjectMainEvent::Resized:
        SetSensitivity();
        break;
    case GraphicObjectMainEvent::InputEnded:
        if (m_b_Active)
            Deactivate();
        SetSensitivity();
        break;
    default:
        break;
    }
}

// Another panel took the object input: the motives step back without
// taking it away from the newcomer.
void MotiveBox::Deactivate()
{
    StepBack();
    m_b_Active = false;
    m_p_ActiveBox->setChecked(false);
}

void MotiveBox::ViewTransparenToggled(bool on)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->DrawObjectImagesTransparent(on);
    RedrawAll(true);
}

// ---- making motives

void MotiveBox::AddImageToWorkArea(PixelBuffer* image, int x, int y)
{
    if (!image)
        return;
    // A motive needs pixels and a layer to live on.
    if (!m_p_MotiveLayer || !image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        delete image;
        return;
    }
    PrepareMotivePicture(image);
    GraphicObjectImage* object = new GraphicObjectImage((float)x, (float)y, image);
    m_p_MotiveLayer->AddObject(object);
    Redraw(object->GetSize());
}

void MotiveBox::CutSelectionMaskPressed()
{
    PixelBuffer* image = CurrentImage();
    if (!image || !image->IsValid() || !image->GetSelectionMask())
        return;
    RectRegion box;
    PixelBuffer* cut = image->CreateNewImageFromSelected(&box, image->GetSelectionMask());
    if (cut)
        AddImageToWorkArea(cut, box.GetStartX(), box.GetStartY());
}

// The gesture is armed before the mode is set: arming sends the end of a cut
// still armed, which clears the mode, so a second press replaces the first.
void MotiveBox::ArmCut(int mode, int selectionType, const QString& name)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(selectionType, name,
                                                                     Callback(SelectionEventArrivedCB, this));
    m_i_CutMode = mode;
}

void MotiveBox::CutRectanglePressed() { ArmCut(1, Selection::Rectangle, tr("Cut Rectangle Motive")); }
void MotiveBox::CutFreehandPressed() { ArmCut(2, Selection::FreeDraw, tr("Cut free Hand Motive")); }

void* MotiveBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return panel ? static_cast<MotiveBox*>(panel)->SelectionEventArrived(data) : nullptr;
}

void* MotiveBox::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* event = static_cast<const SelectionCallbackData*>(data);
    const int mode = m_i_CutMode;
    m_i_CutMode = 0;
    if (event && event->m_i_Reason == SelectionCallbackData::GestureDone) {
        if (mode == 1)
            CutRectangleImage();
        else if (mode == 2)
            CutFreeHandImage();
    }
    return nullptr;
}

void MotiveBox::CutRectangleImage()
{
    PixelBuffer* image = CurrentImage();
    Selection* selection = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Selection : nullptr;
    if (!image || !image->IsValid() || !selection)
        return;
    int x = 0, y = 0;
    if (PixelBuffer* cut = selection->CutRectangle(image, x, y))
        AddImageToWorkArea(cut, x, y);
}

void MotiveBox::CutFreeHandImage()
{
    PixelBuffer* image = CurrentImage();
    Selection* selection = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Selection : nullptr;
    if (!image || !image->IsValid() || !selection)
        return;
    PMemVector<PixelCoordinate>* points = selection->GetSelectionPointList();
    if (!points || points->GetCount() == 0)
        return;
    PixelBuffer stencil(image, 1, false, false, false);
    if (!stencil.IsValid())
        return;
    BufferPainter painter;
    painter.SetBorderColor(1);
    painter.SetInnerColor(1);
    painter.SetDrawInnerEnable(true);
    painter.DrawFreeFigure(&stencil, points, true);
    RectRegion box;
    PixelBuffer* cut = image->CreateNewImageFromSelected(&box, &stencil);
    if (cut)
        AddImageToWorkArea(cut, box.GetStartX(), box.GetStartY());
}

void MotiveBox::MotiveDropped(PixelBuffer* image)
{
    if (image)
        AddImageToWorkArea(new PixelBuffer(image), 0, 0);
}

// ---- controls following the selected motive

void MotiveBox::SetSensitivity()
{
    GraphicObject* first = nullptr;
    const int n = m_p_MotiveLayer ? m_p_MotiveLayer->GetNumberOfSelectedObjects(first) : 0;
    const int count = m_p_MotiveLayer ? m_p_MotiveLayer->GetObjectCount() : 0;
    if (n == 1 && first && first->GetAttribute(GraphicAttributeTypeImage)) {
        m_p_Swatch->SetPixelBuffer(MotivePicture(first));
        SetObjectInfo(first);
    } else if (n != 1) {
        m_p_Swatch->SetPixelBuffer(nullptr);
        SetObjectInfo(nullptr);
    }
    m_p_DeleteButton->setEnabled(n > 0);
    m_p_InsertButton->setEnabled(n > 0);
    m_p_InsertAllButton->setEnabled(count > 0);
    m_p_FactorSlider->setEnabled(m_b_TransparencyOn);
    m_p_BorderSlider->setEnabled(m_b_BorderBlendingOn);
}

void MotiveBox::SetObjectInfo(GraphicObject* object)
{
    m_b_FillingFields = true;
    if (!object) {
        for (QLineEdit* field : {m_p_OriginalWidth, m_p_OriginalHeight, m_p_SizeX, m_p_SizeY})
            field->setText(" ");
    } else if (PixelBuffer* image = MotivePicture(object)) {
        const int iw = image->GetWidth(), ih = image->GetHeight();
        const RectRegion box = object->GetSize();
        const int w = box.GetWidth(), h = box.GetHeight();
        m_p_OriginalWidth->setText(QString::asprintf("%d", iw));
        m_p_OriginalHeight->setText(QString::asprintf("%d", ih));
        if (m_b_ScaleDisplay && iw > 0 && ih > 0) {
            m_p_SizeX->setText(QString::asprintf("%7f", (double)((float)w / (float)iw)));
            m_p_SizeY->setText(QString::asprintf("%7f", (double)((float)h / (float)ih)));
        } else {
            m_p_SizeX->setText(QString::asprintf("%d", w));
            m_p_SizeY->setText(QString::asprintf("%d", h));
        }
    }
    m_b_FillingFields = false;
}

void MotiveBox::SizeLabelClicked()
{
    m_b_ScaleDisplay = !m_b_ScaleDisplay;
    const QString text = m_b_ScaleDisplay ? tr("Scale") : tr("New");
    m_p_SizeLabelX->setText(text);
    m_p_SizeLabelY->setText(text);
    GraphicObject* first = nullptr;
    if (m_p_MotiveLayer && m_p_MotiveLayer->GetNumberOfSelectedObjects(first) == 1)
        SetObjectInfo(first);
}

void MotiveBox::SizeXTextChanged(const QString& text) { SizeTextChanged(text, true); }
void MotiveBox::SizeYTextChanged(const QString& text) { SizeTextChanged(text, false); }

void MotiveBox::SizeTextChanged(const QString& text, bool horizontal)
{
    if (m_b_FillingFields || !m_p_MotiveLayer)
        return;
    GraphicObject* first = nullptr;
    if (m_p_MotiveLayer->GetNumberOfSelectedObjects(first) != 1 || !first ||
        first->GetObjectType() != GraphicObjectTypeImage)
        return;
    PixelBuffer* picture = static_cast<GraphicObjectImage*>(first)->GetImageData();
    if (!picture)
        return;
    const float v = LeadingNumber(text);
    if (!(v > 0.0f) || !std::isfinite(v))
        return;
    const int own = horizontal ? picture->GetWidth() : picture->GetHeight();
    const float size = m_b_ScaleDisplay ? (float)own * v : v;
    // "inf", "1e30" and sizes below one pixel would make a box nothing can
    // draw or insert.
    if (!std::isfinite(size) || size < 1.0f || size > MaxExtent)
        return;

    RectRegion old = first->GetSize();
    RectRegion bounds = old;
    if (horizontal)
        bounds.SetWidth(size);
    else
        bounds.SetHeight(size);
    old.AddRegion(bounds);
    first->SetSize(bounds);
    PixelBuffer* image = CurrentImage();
    const RectRegion imageRect = image ? RectRegion(0, 0, image->GetWidth(), image->GetHeight()) : RectRegion();
    if (!bounds.OverlapsRegion(imageRect)) {
        first->MoveTo(0.0f, 0.0f);
        Redraw(imageRect);
    } else {
        Redraw(old);
    }
}

// ---- order, insertion, deletion

QList<GraphicObject*> MotiveBox::SelectedObjects()
{
    QList<GraphicObject*> objects;
    GraphicObject* first = nullptr;
    const int n = m_p_MotiveLayer ? m_p_MotiveLayer->GetNumberOfSelectedObjects(first) : 0;
    GraphicObject* object = first;
    for (int i = 0; i < n && object; ++i) {
        objects.append(object);
        object = m_p_MotiveLayer->GetNextSelectedObject(object);
    }
    return objects;
}

void MotiveBox::OrderUpClicked() { OrderChange(true); }
void MotiveBox::OrderDownClicked() { OrderChange(false); }

void MotiveBox::OrderChange(bool up)
{
    const QList<GraphicObject*> objects = SelectedObjects();
    if (objects.isEmpty())
        return;
    RectRegion changed;
    for (GraphicObject* object : objects) {
        changed.AddRegion(object->GetSize());
        if (up)
            m_p_MotiveLayer->SetObjectOrderBottom(object);
        else
            m_p_MotiveLayer->SetObjectOrderTop(object);
    }
    Redraw(changed);
}

void MotiveBox::InsertButtonPressed() { InsertObjects(SelectedObjects()); }

void MotiveBox::InsertAllButtonPressed()
{
    QList<GraphicObject*> objects;
    for (int i = 0; m_p_MotiveLayer && i < m_p_MotiveLayer->GetObjectCount(); ++i)
        objects.append(m_p_MotiveLayer->GetObject(i));
    InsertObjects(objects);
}

void MotiveBox::InsertObjects(const QList<GraphicObject*>& objects)
{
    PixelBufferObject stamp;
    RectRegion changed;
    stamp.SetDestinationBuffer(CurrentImage());
    for (GraphicObject* object : objects) {
        stamp.SetPicture(MotivePicture(object));
        stamp.SetRegion(object->GetSize());
        stamp.SetTransparency(m_b_TransparencyOn, m_i_TransparencyFactor);
        stamp.SetMergeBorder(m_b_BorderBlendingOn, m_i_BorderWidth);
        changed.AddRegion(stamp.InsertObject());
    }
    Redraw(changed);
    PaintTarget::SendImageChanged(m_p_GlobalStorage, this);
    SetSensitivity();
}

void MotiveBox::ReleaseSwatch() { m_p_Swatch->SetPixelBuffer(nullptr); }

void MotiveBox::DeleteButtonPressed()
{
    if (!m_p_MotiveLayer)
        return;
    ReleaseSwatch();
    GraphicObject* first = nullptr;
    while (m_p_MotiveLayer->GetNumberOfSelectedObjects(first) > 0 && first)
        m_p_MotiveLayer->DeleteObject(first);
    RedrawAll(false);
    SetSensitivity();
}

void MotiveBox::DeleteAllButtonPressed()
{
    if (!m_p_MotiveLayer)
        return;
    ReleaseSwatch();
    m_p_MotiveLayer->DeleteAllObjects();
    RedrawAll(false);
    SetSensitivity();
}

// ---- settings

void MotiveBox::TransparencyEnableChanged(bool on)
{
    m_b_TransparencyOn = on;
    SetSensitivity();
}

void MotiveBox::TransparencyFactorChanged(int factor) { m_i_TransparencyFactor = std::clamp(factor, 0, 100); }

void MotiveBox::TransparencyBorderEnableChanged(bool on)
{
    m_b_BorderBlendingOn = on;
    SetSensitivity();
}

void MotiveBox::TransparencyBorderFactorChanged(int width) { m_i_BorderWidth = std::clamp(width, 0, 100); }

// ---- messages and documents

void MotiveBox::OnMessageReceive(QString name, void*)
{
    if (name == "ImageResize" || name == "ImageNewBuffer")
        PutMotivesOverTheImage();
}

void MotiveBox::PutMotivesOverTheImage()
{
    PixelBuffer* image = CurrentImage();
    if (!image || !m_p_MotiveLayer)
        return;
    const RectRegion imageRect(0, 0, image->GetWidth(), image->GetHeight());
    for (int i = 0; i < m_p_MotiveLayer->GetObjectCount(); ++i) {
        GraphicObject* object = m_p_MotiveLayer->GetObject(i);
        if (!object->GetSize().OverlapsRegion(imageRect))
            object->MoveTo(0.0f, 0.0f);
    }
}

int MotiveBox::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "MotiveBox") == 0 ? 0 : -1;
    if (m_p_MotiveLayer && m_p_MotiveLayer->WriteFile(writer, "ObjectLayer") != 0)
        result = -1;
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int MotiveBox::LoadFile(TesselFileWriter* writer)
{
    writer->ReadStructure({}, [&](const QString& key, const QString& type) {
        if (key != "ObjectLayer" || type != "GraphicObjectLayer" || !m_p_MotiveLayer)
            return false;
        ReleaseSwatch();
        m_p_MotiveLayer->DeleteAllObjects();
        // Read aside first: the layer's name is not the document's to
        // change, and only image objects are motives.
        GraphicObjectLayer read("MotiveLayer");
        read.LoadFile(writer);
        while (read.GetObjectCount() > 0) {
            GraphicObject* object = read.GetObject(0);
            read.RemoveObject(object);
            PixelBuffer* picture = object->GetObjectType() == GraphicObjectTypeImage ? MotivePicture(object) : nullptr;
            if (!picture) {
                delete object;
                continue;
            }
            PrepareMotivePicture(picture);
            // A box that no image could show returns to the picture's own
            // size at the origin.
            if (!IsReasonableBox(object->GetSize())) {
                object->MoveTo(0.0f, 0.0f);
                object->SetSize(RectRegion(0.0f, 0.0f, (float)picture->GetWidth(), (float)picture->GetHeight()));
            }
            m_p_MotiveLayer->AddObject(object);
        }
        SetSensitivity();
        return true;
    });
    return 0;
}

// ---- helpers

PixelBuffer* MotiveBox::CurrentImage() const { return PaintTarget::CurrentImage(m_p_GlobalStorage); }

void MotiveBox::Redraw(const RectRegion& region)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame && !region.IsEmpty())
        m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(region);
}

void MotiveBox::RedrawAll(bool erase)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(erase);
}
