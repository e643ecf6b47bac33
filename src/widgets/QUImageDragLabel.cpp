/*
 * Runs a framed swatch that shows a downscaled image and passes images on through ImageDropped.
 * They can be dropped onto it (as image data or as a file name), cut from the main window's image
 * after a selection gesture, loaded from a file, or handed back by an editing window. A press on
 * the drag button drags the shown image; a press on the menu button opens a popup of cut, edit,
 * save and load entries when flag 2 or 4 is set. Every image produced here goes through Announce,
 * which deletes it once the signal returns. Only an image handed back by the edit link is emitted
 * without being deleted.
 */
#include "QUImageDragLabel.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <memory>

#include "ApplicationStorage.h"
#include "BufferPainter.h"
#include "Callback.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "PictureEditService.h"
#include "PixelBuffer.h"
#include "RectRegion.h"
#include "Selection.h"

namespace {
// Shared by every swatch and set through SetPictureEditService; while it is null, the "Edit" entry
// does nothing.
PictureEditService* s_p_PictureEditService = nullptr;
} // namespace

void QUImageDragLabel::SetPictureEditService(PictureEditService* service)
{
    s_p_PictureEditService = service;
}

// The sizes are clamped to at least 1 so MakeDisplayImage never divides by zero. Without flag 1
// the display is 1 by 1 and the widget size is not fixed.
QUImageDragLabel::QUImageDragLabel(QWidget* parent, unsigned int flags, GlobalStorage* storage, int width,
                                   int height)
    : QLabel(parent), Tracer("QUImageDragLabel"), m_i_DisplayWidth((flags & 1) ? std::max(1, width) : 1),
      m_i_DisplayHeight((flags & 1) ? std::max(1, height) : 1), m_ui_Flags(flags), m_p_GlobalStorage(storage)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(1);
    // The picture starts at the frame's inner corner, so that as much of it
    // as the fixed size allows is seen.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (flags & 1)
        setFixedSize(m_i_DisplayWidth + 1, m_i_DisplayHeight + 1);
    setAcceptDrops(true);
    m_p_DisplayPixmap = new QPixmap();
    m_p_EmptyPixmap = new QPixmap();
    // Messages from an edit window opened through this link arrive in
    // PictureConnectionEventArrived.
    m_PictureLink.SetParentCallback(Callback(PictureConnectionEventArrivedCB, this));
    m_DragAndDrop.SetAcceptType(DragAndDropFilename | DragAndDropImage);
}

QUImageDragLabel::~QUImageDragLabel()
{
    // A cut still waiting for its gesture would call back into this swatch;
    // the view is asked only while it still exists.
    if (m_p_CutView && m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
    delete m_p_DisplayPixmap;
    delete m_p_EmptyPixmap;
    // The link itself tells a window still being edited that its parent ends.
}

QImage QUImageDragLabel::MakeDisplayImage(PixelBuffer* image, int width, int height)
{
    // The display always has the full requested size; anything the image does not cover stays
    // white, as does the whole picture for a missing or invalid image.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (!image || !image->IsValid())
        return picture;
    const int imageWidth = image->GetWidth();
    const int imageHeight = image->GetHeight();
    // Never enlarged, and at least halved when a side equals the display.
    const int step = std::max(imageWidth / width, imageHeight / height) + 1;
    const int sampledWidth = imageWidth / step;
    const int sampledHeight = imageHeight / step;
    const int left = (width - sampledWidth) / 2;
    const int top = (height - sampledHeight) / 2;
    for (int y = 0; y < sampledHeight; ++y)
        for (int x = 0; x < sampledWidth; ++x)
            picture.setPixel(x + left, y + top, 0xFF000000u | (image->Get(x * step, y * step) & 0xFFFFFFu));
    return picture;
}

// The swatch keeps only the pointer and never deletes it, so the caller must keep the image alive
// while it is shown. Drag, edit and save all use that pointer.
void QUImageDragLabel::SetPixelBuffer(PixelBuffer* image)
{
    if (!image) {
        m_p_ShownImage = nullptr;
        m_i_HasImage = 0;
        setPixmap(*m_p_EmptyPixmap);
        return;
    }
    *m_p_DisplayPixmap = QPixmap::fromImage(MakeDisplayImage(image, m_i_DisplayWidth, m_i_DisplayHeight),
                                            Qt::ColorOnly);
    setPixmap(*m_p_DisplayPixmap);
    m_p_ShownImage = image;
    m_i_HasImage = 1;
}

// Only the displayed picture changes: the image used for drag, edit and save, and the has-image
// flag, stay as they were.
void QUImageDragLabel::SetImage(QImage* image)
{
    if (!image)
        return;
    *m_p_DisplayPixmap = QPixmap::fromImage(*image, Qt::ColorOnly);
    setPixmap(*m_p_DisplayPixmap);
}

// The payload carries only the identity under which the image was registered, not the pixels.
QMimeData* QUImageDragLabel::MakeDragData(unsigned long identity)
{
    auto* data = new QMimeData();
    data->setData(DragAndDrop::MimeType, DragAndDrop::MakeImagePayload(identity));
    return data;
}

// ---- mouse, drags and drops

void QUImageDragLabel::mousePressEvent(QMouseEvent* event)
{
    // Without an application object, default-constructed button settings decide which presses drag
    // and which open the menu.
    ApplicationStorage defaults;
    const ApplicationStorage& buttons = g_Application ? *g_Application : defaults;
    const int button = int(event->button());
    if (button == buttons.m_i_DragButton)
        StartDrag();
    else if (button == buttons.m_i_MenuButton && (m_ui_Flags & (2 | 4)))
        ShowMenu();
}

void QUImageDragLabel::StartDrag()
{
    *this << "Start Drag EnterEvent\n";
    if (!m_i_HasImage || !m_p_ShownImage)
        return;
    // exec blocks until the drag ends, so the image stays registered under this identity only
    // while the drag runs and is withdrawn right after.
    const unsigned long identity = DragAndDrop::RegisterDragImage(m_p_ShownImage);
    QDrag* drag = new QDrag(this);
    drag->setMimeData(MakeDragData(identity));
    drag->setPixmap(*m_p_DisplayPixmap);
    drag->setHotSpot(QPoint(0, 0));
    drag->exec(Qt::MoveAction);
    DragAndDrop::WithdrawDragImage();
    drag->deleteLater();
}

// A press starts a drag at once, so a plain click would drop the swatch's
// own image onto itself as a new one; such a drop is refused.
void QUImageDragLabel::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() != this && m_DragAndDrop.IsEventAcceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QUImageDragLabel::dragMoveEvent(QDragMoveEvent*)
{
    // The answer given at drag enter stands.
}

void QUImageDragLabel::dropEvent(QDropEvent* event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    // Every image found here is passed to Announce, which deletes it once the signal returns. An
    // empty name, an unreadable file or an unknown type refuses the drop.
    const int type = m_DragAndDrop.GetEventType(event);
    PixelBuffer* image = nullptr;
    if (type == DragAndDropImage) {
        image = m_DragAndDrop.GetPixelBuffer(event);
    } else if (type == DragAndDropFilename) {
        const QString name = m_DragAndDrop.GetFilename(event);
        if (!name.isEmpty())
            image = ReadImageFile(name);
    }
    if (!image) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Announce(image);
}

PixelBuffer* QUImageDragLabel::ReadImageFile(const QString& name)
{
    // Returns a new image owned by the caller, or null if the file does not load as a valid image
    // with positive width and height.
    FileLoader loader(this);
    FileLoaderOptions options;
    std::unique_ptr<PixelBuffer> image(loader.LoadFile(name, &options));
    if (!image || !image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return nullptr;
    // A selection mask that was not taken from the file is reset with Clean(1).
    if (image->GetSelectionMask() && !options.m_i_SelectionFromFile)
        image->GetSelectionMask()->Clean(1);
    return image.release();
}

void QUImageDragLabel::Announce(PixelBuffer* image)
{
    // Ownership is taken even of a null pointer, and ImageDropped is emitted for null as well, so
    // receivers must expect it.
    const std::unique_ptr<PixelBuffer> owned(image); // receivers copy what they keep
    emit ImageDropped(owned.get());
}

// ---- popup menu

void QUImageDragLabel::ShowMenu()
{
    QMenu menu(this);
    // The three cut entries need flag 2; with flag 4 alone the menu offers Edit, Load and, when an
    // image is shown, Save.
    if (m_ui_Flags & 2) {
        menu.addAction(tr("Select a Rectangle"))->setData(CutRectangleEntry);
        menu.addAction(tr("Select Free Hand"))->setData(CutFreeHandEntry);
        menu.addAction(tr("Select from Mask"))->setData(CutSelectedEntry);
    }
    menu.addAction(tr("Edit"))->setData(EditEntry);
    if (m_i_HasImage)
        menu.addAction(tr("Save"))->setData(SaveEntry);
    menu.addAction(tr("Load"))->setData(LoadEntry);

    QAction* chosen = menu.exec(QCursor::pos());
    // A dismissed menu gives -1, which falls through to the default case.
    const int id = chosen ? chosen->data().toInt() : -1;

    switch (id) {
    case CutRectangleEntry: ArmCut(1, Selection::Rectangle, tr("Cut Rectangle Motive")); break;
    case CutFreeHandEntry: ArmCut(2, Selection::FreeDraw, tr("Cut free Hand Motive")); break;
    case CutSelectedEntry: CutSelectedImage(); break;
    case EditEntry: EditImage(); break;
    case SaveEntry: SaveImage(); break;
    case LoadEntry: LoadImage(); break;
    default: break;
    }
}

void QUImageDragLabel::ArmCut(int mode, int selectionType, const QString& name)
{
    // Armed before the mode is set: arming tells the previous holder that it
    // lost the gesture, and that may be this swatch itself.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection) {
        m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(selectionType, name,
                                                                     Callback(SelectionEventArrivedCB, this));
        // The view is remembered so the destructor knows to withdraw the gesture. Without a
        // selection object, the mode is still set but no gesture callback will come.
        m_p_CutView = m_p_GlobalStorage->m_p_ImageFrame;
    }
    m_i_CutMode = mode;
}

void* QUImageDragLabel::SelectionEventArrivedCB(void* data, void* argument)
{
    return static_cast<QUImageDragLabel*>(data)->SelectionEventArrived(argument);
}

void* QUImageDragLabel::SelectionEventArrived(void* argument)
{
    const auto* info = static_cast<SelectionCallbackData*>(argument);
    if (!info)
        return nullptr;
    if (info->m_i_Reason == SelectionCallbackData::GestureDone) {
        // The mode is cleared before cutting, so each armed gesture produces at most one cut; a
        // further GestureDone without re-arming does nothing.
        const int mode = m_i_CutMode;
        m_i_CutMode = 0;
        if (mode == 1)
            CutRectangleImage();
        else if (mode == 2)
            CutFreeHandImage();
    } else if (info->m_i_Reason == SelectionCallbackData::SelectionEnded) {
        m_i_CutMode = 0;
        // With the view cleared, the destructor no longer withdraws a gesture that has already
        // ended. A finished gesture alone leaves the view set.
        m_p_CutView = nullptr;
    }
    return nullptr;
}

PixelBuffer* QUImageDragLabel::GetWindowImage() const
{
    // The main window's image from global storage, or null when there is none or it is invalid.
    PixelBuffer* image = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr;
    return image && image->IsValid() ? image : nullptr;
}

void QUImageDragLabel::CutRectangleImage()
{
    PixelBuffer* image = GetWindowImage();
    if (!image || !m_p_GlobalStorage->m_p_Selection)
        return;
    int x = 0, y = 0;
    if (PixelBuffer* cut = m_p_GlobalStorage->m_p_Selection->CutRectangle(image, x, y))
        Announce(cut);
}

void QUImageDragLabel::CutFreeHandImage()
{
    PixelBuffer* image = GetWindowImage();
    if (!image || !m_p_GlobalStorage->m_p_Selection)
        return;
    PMemVector<PixelCoordinate>* points = m_p_GlobalStorage->m_p_Selection->GetSelectionPointList();
    if (!points || points->GetCount() == 0)
        return;
    // The stencil matches the window image in size. The selection points are painted on it as a
    // filled figure of value 1, and the image's pixels under that figure are copied into a new
    // image.
    PixelBuffer stencil(image->GetWidth(), image->GetHeight(), 1, false, false, false);
    PixelBuffer* cut = nullptr;
    if (stencil.IsValid()) {
        BufferPainter painter;
        painter.SetBorderColor(1);
        painter.SetInnerColor(1);
        painter.SetLineWidth(1);
        painter.SetDrawInnerEnable(true);
        painter.DrawFreeFigure(&stencil, points, true);
        cut = image->CreateNewImageFromSelected(nullptr, &stencil);
    }
    // A stencil that could not be created leads to Announce(nullptr), so ImageDropped is emitted
    // with null.
    Announce(cut);
}

void QUImageDragLabel::CutSelectedImage()
{
    PixelBuffer* image = GetWindowImage();
    if (!image)
        return;
    // Without a selection mask, ImageDropped is emitted with null.
    Announce(image->GetSelectionMask() ? image->CreateNewImageFromSelected(nullptr, image->GetSelectionMask())
                                       : nullptr);
}

// ---- edit, save, load

void QUImageDragLabel::EditImage()
{
    if (!m_i_HasImage || !m_p_ShownImage || !s_p_PictureEditService)
        return;
    // The link is passed along so that the edit window's replies reach
    // PictureConnectionEventArrived.
    s_p_PictureEditService->EditPicture(m_p_ShownImage, &m_PictureLink);
}

void QUImageDragLabel::SaveImage()
{
    if (!m_i_HasImage || !m_p_ShownImage)
        return;
    FileLoader loader(nullptr);
    const QString name = loader.AskForFilename(false, QString());
    if (name.isEmpty())
        return;
    // Checked before saving, because a failed save cannot tell afterwards whether a file was there
    // before. A return value of 0 from SaveFile means success and shows no message.
    const bool existed = QFileInfo::exists(name);
    if (loader.SaveFile(name, m_p_ShownImage) == 0)
        return;
    // What became of the old file; a new file in place whose sync to the
    // disk failed was saved, and the reason says what was not confirmed.
    const QString reason = loader.GetSaveFailureText();
    const QString text =
        loader.IsSaveInPlace()
            ? tr("The image was saved as %1: %2.").arg(name, reason)
            : tr("The image could not be saved as %1: %2.").arg(name, reason) + "\n"
                  + (existed ? tr("The file that was there is left as it was.") : tr("No file was written."));
    // The name may come from anywhere: shown as text, never as markup.
    QMessageBox box(QMessageBox::Warning, tr("Tessel: Save"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QUImageDragLabel::LoadImage()
{
    FileLoader asker(nullptr);
    const QString name = asker.AskForFilename(true, QString());
    if (name.isEmpty())
        return;
    PixelBuffer* image = ReadImageFile(name);
    if (!image) {
        // The name is escaped because QMessageBox::warning may take the text as rich text.
        QMessageBox::warning(this, tr("Tessel: Load"),
                             tr("%1 could not be read as an image.").arg(name.toHtmlEscaped()));
        return;
    }
    Announce(image);
}

void* QUImageDragLabel::PictureConnectionEventArrivedCB(void* data, void* argument)
{
    return static_cast<QUImageDragLabel*>(data)->PictureConnectionEventArrived(argument);
}

void* QUImageDragLabel::PictureConnectionEventArrived(void* argument)
{
    auto* message = static_cast<PictureUpdateMessage*>(argument);
    if (!message)
        return nullptr;
    // The handed-over image belongs to the edit window, so it is emitted directly rather than
    // through Announce, which would delete it.
    if (message->m_i_Code == PictureUpdateMessage::ImageHandedOver) {
        // The edited window's own image: passed on, never deleted here.
        if (message->m_p_Picture && message->m_p_Picture->IsValid())
            emit ImageDropped(message->m_p_Picture);
    } else if (message->m_i_Code == PictureUpdateMessage::ChildEnds) {
        // When the edit window ends, the link drops its child so later messages are not expected
        // from it.
        m_PictureLink.CleanChild();
    }
    return nullptr;
}
