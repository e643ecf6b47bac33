/*
 * Implements the size panel of one window. Scaling, cutting and extending each build a new pixel
 * buffer from the window's current image; TakeNewImage puts that buffer into the view and
 * announces "ImageChanged", and HandleCuttedImage can instead open a cut-out in a new main window.
 * The frame is a rectangle on a layer the panel creates. Enabling frame mode hands the view's
 * object input to that layer, and the object callbacks copy the rectangle into the four frame
 * fields, while edits in those fields move the rectangle. m_b_UpdatingFields breaks the loop
 * between writing the fields and their textChanged slots, and "ImageResize" and "ImageNewBuffer"
 * refresh the shown sizes and pull the frame back onto the image.
 */
#include "ManipulationBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "Callback.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectRectangle.h"
#include "ImageFrame.h"
#include "ImageOperationSupport.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "NumberText.h"
#include "ObjectLayerInput.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "QtUtilReadOnlyLineEdit.h"
#include "RectRegion.h"
#include "Selection.h"

namespace {

const char* const ManipulationLayerName = "Manipulation-Frame";
// Per side, so four borders can add at most 20000 to each dimension before the size check is made.
constexpr int ExtendMax = 10000;

} // namespace

ManipulationBox::ManipulationBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("ManipulationBox");
    setWindowTitle(tr("Image Size Manipulation"));

    // Without a graphic object store there is no frame: m_p_Frame stays null and the frame methods
    // that test it do nothing.
    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_FrameLayer = storage->m_p_GraphicObjectMain->CreateLayer(ManipulationLayerName);
        m_p_FrameLayer->SetVisible(false);
        // A placeholder size; SetFrameToDefaultValue below replaces it once the image size is
        // known.
        m_p_Frame = new GraphicObjectRectangle(10.0f, 10.0f, 20.0f, 20.0f);
        m_p_Frame->SetColor(0x5555FF);
        m_p_FrameLayer->AddObject(m_p_Frame);
    }

    // The controls must exist before SetImageSize and the frame setup, which write into their
    // fields.
    BuildControls();
    SetImageSize();

    // Both messages end up in ReceivedNewImageSize through OnMessageReceive.
    if (storage && storage->m_p_MessageServer) {
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ImageNewBuffer");
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ImageResize");
    }
    // The order matters: the frame is sized from the image first, then the frame controls are
    // disabled because frame mode starts off, then the rectangle's numbers are written into the
    // fields.
    SetFrameToDefaultValue();
    SetFrameModeSensitivity();
    DisplayFrameRectangle();
}

// The window deletes its panels before its view: a rectangle gesture or an
// object callback still pointing here must go. The layer belongs to the view.
ManipulationBox::~ManipulationBox()
{
    // A panel built without storage registered nothing that needs withdrawing.
    if (!m_p_GlobalStorage)
        return;
    if (m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
    ObjectLayerInput::Withdraw(m_p_GlobalStorage, Callback(GraphicObjectCallbackCB, this));
}

// Null when there is no storage or no buffer; the actions that use the image return early on null.
PixelBuffer* ManipulationBox::Image() const { return m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr; }

// Replaces the view's buffer, redraws all of it, then sends "ImageChanged" with this panel as
// sender so that other receivers learn of the new image.
void ManipulationBox::TakeNewImage(PixelBuffer* image)
{
    m_p_GlobalStorage->m_p_ImageFrame->ReplacePixelbuffer(image);
    m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(true);
    m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
}

// ---- scaling

void ManipulationBox::DoSliderValueChanged(int value)
{
    // Kept even when there is no image, so that SetImageSize can recompute the new sizes from it
    // once an image arrives.
    m_i_SliderValue = value;
    PixelBuffer* image = Image();
    if (!image)
        return;
    const int w = image->GetWidth(), h = image->GetHeight();
    int newWidth = w, newHeight = h;
    // Step 0 keeps the exact size instead of rounding through pow.
    if (value == 0) {
        m_p_FactorLabel->setText("1");
    } else {
        // Positive steps give 10^(value/50), so 50 gives 10 and 25 about 3.16; negative steps
        // mirror this as 1/10^(-value/50), so -50 gives 0.1. At step 25 a 200 x 100 image becomes
        // 632 x 316, because the casts truncate.
        const double f = value > 0 ? std::pow(10.0, (double)value / SliderMaximum)
                                   : 1.0 / std::pow(10.0, (double)(-value) / -SliderMinimum);
        m_p_FactorLabel->setText(QString::asprintf("%5.2f", f));
        newWidth = (int)(w * f);
        newHeight = (int)(h * f);
    }
    // Only the fields change. DoScale reads them, so typed sizes work the same way as slider
    // sizes.
    m_p_NewWidth->setText(QString::asprintf("%d", newWidth));
    m_p_NewHeight->setText(QString::asprintf("%d", newHeight));
}

void ManipulationBox::DoScale()
{
    PixelBuffer* image = Image();
    int width = 0, height = 0;
    if (!image || !NumberText::ScanInt(m_p_NewWidth->text(), width) || !NumberText::ScanInt(m_p_NewHeight->text(), height))
        return;
    // A size of 0 or 1 in either direction is refused without a message.
    if (width <= 1 || height <= 1)
        return;
    // Checked before anything is allocated; a null result from Scale gets the same warning.
    if (!ImageOperationSupport::IsSizeAllowed(width, height)) {
        ImageOperationSupport::ShowTooLarge(this, tr("Scale"));
        return;
    }
    PixelBuffer* scaled = nullptr;
    {
        // The braces end the wait cursor before a warning box can open.
        ImageOperationSupport::WaitCursor wait;
        scaled = image->Scale(width, height);
    }
    if (!scaled) {
        ImageOperationSupport::ShowTooLarge(this, tr("Scale"));
        return;
    }
    TakeNewImage(scaled);
}

void ManipulationBox::SetImageSize()
{
    PixelBuffer* image = Image();
    if (!image)
        return;
    m_p_OriginalWidth->setText(QString::asprintf("%d", image->GetWidth()));
    m_p_OriginalHeight->setText(QString::asprintf("%d", image->GetHeight()));
    // Recomputes the new size for the new image from the slider step that was kept.
    DoSliderValueChanged(m_i_SliderValue);
}

// ---- cutting

void ManipulationBox::HandleCuttedImage(PixelBuffer* image)
{
    // Takes ownership of the buffer: null is ignored, an empty buffer is deleted here, and any
    // other buffer goes to this window's view or to a new window.
    if (!image)
        return;
    // A cut-out without pixels would leave a window with nothing to show.
    if (!image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        delete image;
        return;
    }
    // 0 is "Replace Current" and 1 is "Create New", the radio ids set in BuildDestinationGroup.
    if (m_i_CutDestination == 0) {
        TakeNewImage(image);
        return;
    }
    // Without the global application object the new window gets null application and frame
    // pointers and is added to no frame list.
    ApplicationFrame* frame = g_Application ? g_Application->m_p_ApplicationFrame : nullptr;
    QApplication* application = g_Application ? g_Application->m_p_Application : nullptr;
    MainFrame* window = new MainFrame(nullptr, application, frame, 10, 10);
    if (frame)
        frame->AddMainFrame(window);
    window->ShowMadePicture(image, tr("Cutted Image"));
    window->show();
}

void ManipulationBox::CutDestinationChanged(int id)
{
    // Any other id is ignored, so the destination always stays 0 or 1.
    if (id == 0 || id == 1)
        m_i_CutDestination = id;
}

void ManipulationBox::CutSelection()
{
    PixelBuffer* image = Image();
    if (!image)
        return;
    PixelBuffer* cut = nullptr;
    {
        ImageOperationSupport::WaitCursor wait;
        // The selection mask drives the cut; the result, which may be null, goes to
        // HandleCuttedImage.
        cut = image->CreateNewImageFromSelected(nullptr, image->GetSelectionMask());
    }
    HandleCuttedImage(cut);
}

void ManipulationBox::CutRectangle()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return;
    // Only starts a rectangle gesture; the cut happens later, in SelectionEventArrived, once the
    // gesture is done.
    m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(Selection::Rectangle, tr("Cut an Image"),
                                                                 Callback(SelectionEventArrivedCB, this));
}

void* ManipulationBox::SelectionEventArrivedCB(void* panel, void* data)
{
    // Static trampoline: the Callback carries this panel as the void* and passes it back here.
    return static_cast<ManipulationBox*>(panel)->SelectionEventArrived(data);
}

void* ManipulationBox::SelectionEventArrived(void* data)
{
    SelectionCallbackData* event = static_cast<SelectionCallbackData*>(data);
    // Events other than a finished gesture are ignored.
    if (!event || event->m_i_Reason != SelectionCallbackData::GestureDone || !m_p_GlobalStorage
        || !m_p_GlobalStorage->m_p_Selection)
        return nullptr;
    PixelBuffer* image = Image();
    if (!image)
        return nullptr;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m_p_GlobalStorage->m_p_Selection->GetSelectionRectangle(x1, y1, x2, y2);
    RectRegion region, bounds;
    region.SetXYXY(x1, y1, x2, y2);
    // A drag may leave the image; only what lies on it is copied.
    bounds.SetXYWH(0, 0, image->GetWidth(), image->GetHeight());
    // A drag that starts left of or above the image loses the part with negative coordinates.
    region.ClipAt(bounds);
    // A drag lying wholly beside the image cuts nothing.
    if (region.IsEmpty())
        return nullptr;
    PixelBuffer* cut = nullptr;
    {
        ImageOperationSupport::WaitCursor wait;
        cut = image->CreateNewImageFromRegion(region);
    }
    HandleCuttedImage(cut);
    // Returns null on every path.
    return nullptr;
}

// ---- the frame

void ManipulationBox::SetFrameModeSensitivity()
{
    // The fields, Reset and Do Cut can be used only in frame mode; the mode checkbox itself stays
    // enabled.
    for (QLineEdit* field : m_a_FrameFields)
        field->setEnabled(m_b_FrameMode);
    m_p_ResetButton->setEnabled(m_b_FrameMode);
    m_p_DoCutButton->setEnabled(m_b_FrameMode);
}

void ManipulationBox::FrameSelectionModeToggled(bool on)
{
    // A call with the current mode does nothing, so the view's input is not taken twice in a row.
    if (on == m_b_FrameMode)
        return;
    m_b_FrameMode = on;
    if (on) {
        // The view's object input goes to the frame layer, and its events come back through
        // GraphicObjectCallbackCB.
        ObjectLayerInput::Take(m_p_GlobalStorage, m_p_FrameLayer, Callback(GraphicObjectCallbackCB, this));
        // The fields show the rectangle's current numbers before they become editable.
        DisplayFrameRectangle();
    } else {
        ObjectLayerInput::ReleaseAndHide(m_p_GlobalStorage, m_p_FrameLayer);
    }
    SetFrameModeSensitivity();
}

void* ManipulationBox::GraphicObjectCallbackCB(void* panel, void* event)
{
    return static_cast<ManipulationBox*>(panel)->GraphicObjectCallback(static_cast<GraphicObjectMainEvent*>(event));
}

void* ManipulationBox::GraphicObjectCallback(GraphicObjectMainEvent* event)
{
    if (!event)
        return nullptr;
    // Every event other than the end of input copies the rectangle's current position and size
    // into the fields.
    if (event->m_i_Type != GraphicObjectMainEvent::InputEnded) {
        DisplayFrameRectangle();
        return nullptr;
    }
    // When object input ends, frame mode is left; unchecking the box sends toggled(false) to
    // FrameSelectionModeToggled, which clears m_b_FrameMode and disables the fields.
    if (m_b_FrameMode) {
        ObjectLayerInput::ReleaseAndHide(m_p_GlobalStorage, m_p_FrameLayer);
        m_p_FrameModeBox->setChecked(false);
    }
    return nullptr;
}

void ManipulationBox::DisplayFrameRectangle()
{
    if (!m_p_Frame)
        return;
    // Set while writing, so the textChanged slots ignore these updates instead of moving the
    // rectangle again.
    m_b_UpdatingFields = true;
    const RectRegion box = m_p_Frame->GetSize();
    // The order follows the FrameField enum: X, Y, Width, Height.
    const int values[4] = {box.GetStartX(), box.GetStartY(), box.GetWidth(), box.GetHeight()};
    for (int i = 0; i < 4; ++i)
        m_a_FrameFields[i]->setText(QString::asprintf("%d", values[i]));
    m_b_UpdatingFields = false;
}

void ManipulationBox::FrameXTextChanged(const QString& text) { FrameTextChanged(FrameX, text); }
void ManipulationBox::FrameYTextChanged(const QString& text) { FrameTextChanged(FrameY, text); }
void ManipulationBox::FrameWidthTextChanged(const QString& text) { FrameTextChanged(FrameWidth, text); }
void ManipulationBox::FrameHeightTextChanged(const QString& text) { FrameTextChanged(FrameHeight, text); }

void ManipulationBox::FrameTextChanged(int field, const QString& text)
{
    PixelBuffer* image = Image();
    // Ignores writes made by DisplayFrameRectangle, and any edit made while there is no frame or
    // no image.
    if (m_b_UpdatingFields || !m_p_Frame || !image)
        return;
    const RectRegion old = m_p_Frame->GetSize();
    const int w = image->GetWidth(), h = image->GetHeight();
    int value = 0;
    // Text that is not a whole number, such as an empty field or "12a", sets X or Y to 0 and a
    // size to 1 instead of keeping the old value.
    const bool accepted = NumberText::ScanWholeInt(text, value);
    int x = old.GetStartX(), y = old.GetStartY(), width = old.GetWidth(), height = old.GetHeight();
    // The lower bound first: an image of one pixel leaves no room above it.
    switch (field) {
    case FrameX:
        // For an image 100 pixels wide, typing 150 gives x = 98 and -5 gives 0; for a 1-pixel
        // image, w - 2 is -1, and the outer max makes it 0.
        x = accepted ? std::max(0, std::min(value, w - 2)) : 0;
        break;
    case FrameY:
        y = accepted ? std::max(0, std::min(value, h - 2)) : 0;
        break;
    case FrameWidth:
        // The width stays within 1..w, but x + width can still pass the image's edge; FrameDoCut
        // clips that.
        width = accepted ? std::max(1, std::min(value, w)) : 1;
        break;
    case FrameHeight:
        height = accepted ? std::max(1, std::min(value, h)) : 1;
        break;
    // An unknown field number changes nothing.
    default:
        return;
    }
    RectRegion region;
    region.SetXYWH(x, y, width, height);
    m_p_Frame->SetSize(region);
    // The old and new areas are joined, so one redraw erases the old outline and draws the new
    // one.
    RectRegion changed = old;
    changed.AddRegion(m_p_Frame->GetSize());
    if (m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(changed);
}

void ManipulationBox::SetFrameToDefaultValue()
{
    PixelBuffer* image = Image();
    if (!image || !m_p_Frame)
        return;
    const int w = image->GetWidth(), h = image->GetHeight();
    RectRegion region;
    // The middle half of the image: for 200 x 100 the corners are (50, 25) and (150, 75).
    region.SetXYXY(w / 4, h / 4, 3 * w / 4, 3 * h / 4);
    m_p_Frame->SetSize(region);
    DisplayFrameRectangle();
}

void ManipulationBox::FrameReset()
{
    if (!m_p_Frame)
        return;
    // The old area is taken before the reset so that both areas can be redrawn.
    RectRegion changed = m_p_Frame->GetSize();
    SetFrameToDefaultValue();
    changed.AddRegion(m_p_Frame->GetSize());
    if (m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(changed);
}

void ManipulationBox::SetFrameIntoValidImage()
{
    PixelBuffer* image = Image();
    if (!image || !m_p_Frame)
        return;
    RectRegion bounds;
    bounds.SetXYWH(0, 0, image->GetWidth(), image->GetHeight());
    // After a resize or a new image, a frame that no longer lies wholly on the image returns to
    // the default rather than being clipped.
    if (!bounds.ContainsRegion(m_p_Frame->GetSize()))
        SetFrameToDefaultValue();
}

void ManipulationBox::FrameDoCut()
{
    PixelBuffer* image = Image();
    if (!image || !m_p_Frame)
        return;
    RectRegion region = m_p_Frame->GetSize(), bounds;
    bounds.SetXYWH(0, 0, image->GetWidth(), image->GetHeight());
    // The frame may hang over the image's edge; only the overlap is cut.
    region.ClipAt(bounds);
    // A frame moved wholly off the image cuts nothing.
    if (region.IsEmpty() || region.GetWidth() <= 0 || region.GetHeight() <= 0)
        return;
    PixelBuffer* cut = nullptr;
    {
        ImageOperationSupport::WaitCursor wait;
        cut = image->CreateNewImageFromRegion(region);
    }
    HandleCuttedImage(cut);
}

// ---- extending

int ManipulationBox::GetIntFromText(QLineEdit* field)
{
    // An empty, unparsable, negative or over-10000 value reads as 0, so that side gets no border.
    if (!field || field->text().isEmpty())
        return 0;
    int value = 0;
    if (!NumberText::ScanInt(field->text(), value))
        return 0;
    return value < 0 || value > ExtendMax ? 0 : value;
}

void ManipulationBox::ExtendDoExtend()
{
    PixelBuffer* image = Image();
    if (!image)
        return;
    const int left = GetIntFromText(m_a_ExtendFields[ExtendLeft]);
    const int right = GetIntFromText(m_a_ExtendFields[ExtendRight]);
    const int topSide = GetIntFromText(m_a_ExtendFields[ExtendTop]);
    const int bottom = GetIntFromText(m_a_ExtendFields[ExtendBottom]);
    const Pixel color = m_p_ExtendSwatch->GetColor();
    // Nothing happens when every side is 0.
    if (left == 0 && right == 0 && topSide == 0 && bottom == 0)
        return;
    // Summed as long long so the size check sees the true total; for example, 10 + 640 + 10 gives
    // 660.
    const long long width = (long long)left + image->GetWidth() + right;
    const long long height = (long long)topSide + image->GetHeight() + bottom;
    if (!ImageOperationSupport::IsSizeAllowed(width, height)) {
        ImageOperationSupport::ShowTooLarge(this, tr("Extend"));
        return;
    }
    PixelBuffer* extended = nullptr;
    {
        ImageOperationSupport::WaitCursor wait;
        // The new border pixels take the swatch's colour.
        extended = image->GetExtendedBuffer(left, right, topSide, bottom, color);
    }
    if (!extended) {
        ImageOperationSupport::ShowTooLarge(this, tr("Extend"));
        return;
    }
    TakeNewImage(extended);
}

// ---- messages and hiding

void ManipulationBox::ReceivedNewImageSize()
{
    // The sizes are updated first, then the frame is checked against the new bounds.
    SetImageSize();
    SetFrameIntoValidImage();
}

void ManipulationBox::OnMessageReceive(QString name, void*)
{
    // Other messages and the data pointer are ignored.
    if (name == "ImageResize" || name == "ImageNewBuffer")
        ReceivedNewImageSize();
}

void ManipulationBox::hideEvent(QHideEvent* event)
{
    // Hiding the panel leaves frame mode; if the mode was on, the toggled signal releases the
    // layer's input.
    m_p_FrameModeBox->setChecked(false);
    StandardDialog::hideEvent(event);
}
