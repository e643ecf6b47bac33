/*
 * Keeps a layer of motives, which are image objects cut from the current image, dropped on the
 * panel or read from a document, and lets the user size, reorder, delete and stamp them back into
 * the image. The motives live on a hidden GraphicObjectLayer that the constructor creates. While
 * the panel is active it holds the object input for that layer through ObjectLayerInput, and it
 * gives the input back when deactivated. The view reports selection changes and the end of input
 * through GraphicObjectCallbackCB, and finished cut gestures through SelectionEventArrivedCB, both
 * with the panel as the void pointer. Insertion and document I/O use the options held in m_State.
 */
#include "MotiveBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <memory>

#include "GlobalStorage.h"
#include "GraphicObjectAttribute.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectMainEvent.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "MotiveGeometry.h"
#include "ObjectLayerInput.h"
#include "PaintTarget.h"
#include "PixelBuffer.h"
#include "PixelBufferObject.h"
#include "QUClickLabel.h"
#include "QUImageDragLabel.h"
#include "QULabelSlider.h"
#include "Selection.h"
#include "TesselFileWriter.h"
#include "Zoom.h"

namespace
{
// Returns null for a null object or for one without an image attribute.
PixelBuffer* MotivePicture(GraphicObject* object)
{
    GraphicObjectAttribute* attribute = object ? object->GetAttribute(GraphicAttributeTypeImage) : nullptr;
    return attribute ? attribute->m_p_Image : nullptr;
}

// The selection mask is the motive's shape. A picture without one (a
// dropped file, say) is a motive as a whole.
void PrepareMotivePicture(PixelBuffer* image)
{
    // A picture that already has a selection mask keeps it as its shape, and only its active flag
    // is set.
    if (!image->GetSelectionMask()) {
        image->AddSelectionMask();
        // The mask is checked again in case AddSelectionMask made none. A new mask is filled with
        // 1, so the whole picture is the shape.
        if (image->GetSelectionMask())
            image->GetSelectionMask()->Clean(1);
    }
    image->SetSelectionMaskActive(true);
}
} // namespace

// Object images are drawn opaque from the start, and the motive layer starts hidden. Listening for
// ImageNewBuffer and ImageResize keeps motives over the image when it changes.
// SetObjectInfo(nullptr) must follow BuildControls, because it writes into the fields built there.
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
    // Callbacks are withdrawn first so the view keeps no pointer to this panel. The input is
    // switched off only if this panel was active and the motive layer still holds it, so another
    // panel's input survives.
    if (!m_p_GlobalStorage)
        return;
    if (m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
    ObjectLayerInput::Withdraw(m_p_GlobalStorage, Callback(GraphicObjectCallbackCB, this));
    if (m_b_Active && ObjectLayerInput::Holds(m_p_GlobalStorage, m_p_MotiveLayer))
        m_p_GlobalStorage->m_p_GraphicObjectMain->ActivateInput(false);
}

// ---- activation

void MotiveBox::showEvent(QShowEvent* event)
{
    // The base handling runs first. The Active box is then checked so the panel is active whenever
    // it is shown, and the buttons are refreshed for the current selection.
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
    // A toggle to the state already held returns here, so the input is never taken or stepped back
    // twice. m_b_Active follows the box even when there is no layer to act on.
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
    // Even without the input to release, the view is redrawn with erase so the hidden layer
    // disappears from it.
    if (ObjectLayerInput::Holds(m_p_GlobalStorage, m_p_MotiveLayer))
        ObjectLayerInput::Release(m_p_GlobalStorage, m_p_MotiveLayer);
    else
        RedrawAll(true);
}

// Static entry point for the view: panel is the pointer given with Callback, and event is a
// GraphicObjectMainEvent. The result is always null.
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
    // InputEnded means the motives lost the object input, and only an active panel has anything to
    // give back.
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
    // m_b_Active is cleared before the box is unchecked. If the box's toggle reaches
    // ActiveModeToggled, it finds no change, so StepBack does not run a second time.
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
    // The image is handed over. A rejected image is deleted here and an accepted one goes to the
    // new GraphicObjectImage, so the caller must not use it after the call.
    if (!image)
        return;
    // A motive needs pixels and a layer to live on.
    if (!m_p_MotiveLayer || !image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        delete image;
        return;
    }
    PrepareMotivePicture(image);
    // The motive starts at (x, y), the spot it was cut from, and only the region the object covers
    // is redrawn.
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
    // CreateNewImageFromSelected fills box with the cut's bounds, so the motive lands over the
    // pixels it was copied from.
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
    // The mode is read and reset before acting, so any event, finished or not, disarms the cut,
    // and only GestureDone actually cuts. For example, mode 1 with GestureDone runs
    // CutRectangleImage and leaves the mode at 0.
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
    // CutRectangle writes the cut's origin into x and y; a null result adds nothing.
    if (PixelBuffer* cut = selection->CutRectangle(image, x, y))
        AddImageToWorkArea(cut, x, y);
}

void MotiveBox::CutFreeHandImage()
{
    Selection* selection = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Selection : nullptr;
    if (!selection)
        return;
    RectRegion box;
    // CutFreeHand builds the cut from the drawn point list and fills box with its bounds.
    if (PixelBuffer* cut = MotiveGeometry::CutFreeHand(CurrentImage(), selection->GetSelectionPointList(), box))
        AddImageToWorkArea(cut, box.GetStartX(), box.GetStartY());
}

void MotiveBox::MotiveDropped(PixelBuffer* image)
{
    // A copy is added because AddImageToWorkArea takes its image and may delete it, while the
    // dropped buffer stays with the sender. Dropped motives start at the origin.
    if (image)
        AddImageToWorkArea(new PixelBuffer(image), 0, 0);
}

// ---- controls following the selected motive

void MotiveBox::SetSensitivity()
{
    GraphicObject* first = nullptr;
    // n counts the selected motives, and first receives the first of them.
    const int n = m_p_MotiveLayer ? m_p_MotiveLayer->GetNumberOfSelectedObjects(first) : 0;
    const int count = m_p_MotiveLayer ? m_p_MotiveLayer->GetObjectCount() : 0;
    // Exactly one selected image shows its picture and sizes, and none or several blank them. One
    // selected object without an image attribute leaves the swatch and fields as they were.
    if (n == 1 && first && first->GetAttribute(GraphicAttributeTypeImage)) {
        m_p_Swatch->SetPixelBuffer(MotivePicture(first));
        SetObjectInfo(first);
    } else if (n != 1) {
        m_p_Swatch->SetPixelBuffer(nullptr);
        SetObjectInfo(nullptr);
    }
    // Delete and Insert need a selection, while Insert All needs any motive. The sliders follow
    // their enable flags in m_State.
    m_p_DeleteButton->setEnabled(n > 0);
    m_p_InsertButton->setEnabled(n > 0);
    m_p_InsertAllButton->setEnabled(count > 0);
    m_p_FactorSlider->setEnabled(m_State.m_b_TransparencyOn);
    m_p_BorderSlider->setEnabled(m_State.m_b_BorderBlendingOn);
}

void MotiveBox::SetObjectInfo(GraphicObject* object)
{
    // The flag stays set while the fields are written, so SizeTextChanged does not take this text
    // for user input.
    m_b_FillingFields = true;
    if (!object) {
        for (QLineEdit* field : {m_p_OriginalWidth, m_p_OriginalHeight, m_p_SizeX, m_p_SizeY})
            field->setText(" ");
    } else if (PixelBuffer* image = MotivePicture(object)) {
        const int iw = image->GetWidth(), ih = image->GetHeight();
        m_p_OriginalWidth->setText(QString::asprintf("%d", iw));
        m_p_OriginalHeight->setText(QString::asprintf("%d", ih));
        // SizeFields turns the object's box into either scale texts or new-size texts, as
        // m_b_ScaleDisplay says, with the picture's own width and height as the reference.
        const MotiveGeometry::SizeTexts sizes =
            MotiveGeometry::SizeFields(object->GetSize(), iw, ih, m_State.m_b_ScaleDisplay);
        m_p_SizeX->setText(sizes.x);
        m_p_SizeY->setText(sizes.y);
    }
    m_b_FillingFields = false;
}

void MotiveBox::SizeLabelClicked()
{
    // Switches the size fields between scale and new size, and rewrites them for a single
    // selection so they show the new unit.
    m_State.m_b_ScaleDisplay = !m_State.m_b_ScaleDisplay;
    const QString text = m_State.m_b_ScaleDisplay ? tr("Scale") : tr("New");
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
    // Ignores text written by SetObjectInfo and acts only when exactly one image object is
    // selected.
    if (m_b_FillingFields || !m_p_MotiveLayer)
        return;
    GraphicObject* first = nullptr;
    if (m_p_MotiveLayer->GetNumberOfSelectedObjects(first) != 1 || !first ||
        first->GetObjectType() != GraphicObjectTypeImage)
        return;
    PixelBuffer* picture = static_cast<GraphicObjectImage*>(first)->GetImageData();
    if (!picture)
        return;
    float size = 0.0f;
    // TypedSide reads the text against the picture's side in the current display mode, and
    // unreadable text changes nothing.
    if (!MotiveGeometry::TypedSide(text, horizontal ? picture->GetWidth() : picture->GetHeight(),
                                   m_State.m_b_ScaleDisplay, size))
        return;

    RectRegion old = first->GetSize();
    RectRegion bounds = old;
    if (horizontal)
        bounds.SetWidth(size);
    else
        bounds.SetHeight(size);
    // The old box is widened to cover the new one, so both uncovered and newly covered pixels are
    // redrawn. For example, a width change from 100 to 60 redraws the old 100-wide box, and one
    // from 100 to 140 redraws the 140-wide box.
    old.AddRegion(bounds);
    first->SetSize(bounds);
    PixelBuffer* image = CurrentImage();
    const RectRegion imageRect = image ? RectRegion(0, 0, image->GetWidth(), image->GetHeight()) : RectRegion();
    // A motive resized off the image is moved to the origin so it stays reachable, and the whole
    // image is then redrawn.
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
    // Walks the selection from the first selected object, taking at most n objects and stopping
    // early at a null successor.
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
    // changed gathers the boxes of every moved motive, so one redraw covers them all.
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
    // One PixelBufferObject stamps every motive into the current image, with picture, box and both
    // options set anew for each motive. Motives stay in the layer after insertion. The regions
    // returned by InsertObject are joined for a single redraw. An empty list redraws nothing but
    // still sends ImageChanged.
    PixelBufferObject stamp;
    RectRegion changed;
    stamp.SetDestinationBuffer(CurrentImage());
    for (GraphicObject* object : objects) {
        stamp.SetPicture(MotivePicture(object));
        stamp.SetRegion(object->GetSize());
        stamp.SetTransparency(m_State.m_b_TransparencyOn, m_State.m_i_TransparencyFactor);
        stamp.SetMergeBorder(m_State.m_b_BorderBlendingOn, m_State.m_i_BorderWidth);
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
    // The swatch shows a motive's picture, so it is emptied before any motive is deleted.
    ReleaseSwatch();
    GraphicObject* first = nullptr;
    // The first selected object is asked for again after each deletion, until no selected object
    // is left.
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
    m_State.m_b_TransparencyOn = on;
    SetSensitivity();
}

// Out-of-range values are clamped: 130 becomes 100, and -5 becomes 0.
void MotiveBox::TransparencyFactorChanged(int factor) { m_State.m_i_TransparencyFactor = std::clamp(factor, 0, 100); }

void MotiveBox::TransparencyBorderEnableChanged(bool on)
{
    m_State.m_b_BorderBlendingOn = on;
    SetSensitivity();
}

void MotiveBox::TransparencyBorderFactorChanged(int width) { m_State.m_i_BorderWidth = std::clamp(width, 0, 100); }

// ---- messages and documents

void MotiveBox::OnMessageReceive(QString name, void*)
{
    // These are the two names this panel subscribed to in the constructor.
    if (name == "ImageResize" || name == "ImageNewBuffer")
        PutMotivesOverTheImage();
}

void MotiveBox::PutMotivesOverTheImage()
{
    // After the image changes, any motive whose box no longer overlaps the image is moved to the
    // origin, and the other motives keep their place. Nothing is redrawn here.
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

SectionTable<MotiveBoxState> MotiveBox::Section()
{
    using S = MotiveBoxState;
    using T = SectionTable<S>;
    // The single entry stores the motive layer under the key ObjectLayer as a GraphicObjectLayer
    // structure. Writing gives 0 when there is no layer, and reading goes through ReadMotives.
    return T{
        T::Structure(
            "ObjectLayer", "GraphicObjectLayer",
            [this](TesselFileWriter& w, const QString& key, const S&) {
                return m_p_MotiveLayer ? m_p_MotiveLayer->WriteFile(&w, key) : 0;
            },
            [this](TesselFileWriter& r, S&) { ReadMotives(&r); }),
    };
}

int MotiveBox::WriteFile(TesselFileWriter* writer, QString name)
{
    return Section().Write(writer, name, "MotiveBox", m_State);
}

int MotiveBox::LoadFile(TesselFileWriter* writer)
{
    // Returns 0 whatever the read reports.
    Section().Read(writer, m_State);
    return 0;
}

// The motives read replace the present ones. They are read aside first: the
// layer's name is not the document's to change, and only image objects are
// motives.
void MotiveBox::ReadMotives(TesselFileWriter* reader)
{
    if (!m_p_MotiveLayer) {
        // Without a layer the stored structure is skipped, so the reader stays in step with the
        // document.
        reader->SkipStructure();
        return;
    }
    ReleaseSwatch();
    m_p_MotiveLayer->DeleteAllObjects();
    GraphicObjectLayer read("MotiveLayer");
    read.LoadFile(reader);
    // Each object is taken out of the temporary layer before it is handled, so the loop always
    // reads index 0 and ends once that layer is empty. The unique_ptr deletes every object that is
    // not passed on, such as one without a picture.
    while (read.GetObjectCount() > 0) {
        std::unique_ptr<GraphicObject> object(read.GetObject(0));
        read.RemoveObject(object.get());
        PixelBuffer* picture =
            object->GetObjectType() == GraphicObjectTypeImage ? MotivePicture(object.get()) : nullptr;
        if (!picture)
            continue;
        PrepareMotivePicture(picture);
        // A box that no image could show returns to the picture's own size
        // at the origin.
        if (!MotiveGeometry::IsReasonableBox(object->GetSize())) {
            object->MoveTo(0.0f, 0.0f);
            object->SetSize(RectRegion(0.0f, 0.0f, (float)picture->GetWidth(), (float)picture->GetHeight()));
        }
        // Ownership passes to the motive layer only here.
        m_p_MotiveLayer->AddObject(object.release());
    }
    SetSensitivity();
}

// ---- helpers

PixelBuffer* MotiveBox::CurrentImage() const { return PaintTarget::CurrentImage(m_p_GlobalStorage); }

void MotiveBox::Redraw(const RectRegion& region)
{
    // Empty regions are skipped, as happens after inserting an empty list.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame && !region.IsEmpty())
        m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(region);
}

void MotiveBox::RedrawAll(bool erase)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(erase);
}
