/*
 * The colour swatch shows its colour as the palette background. A mouse press is routed by button
 * to a drag, a pipette pick or a popup menu. Every colour it takes, whether set, dropped, picked
 * or chosen from the menu, passes SetColor, which also moves it to the front of a
 * most-recent-first history. The pipette registers a callback with the shared Selection and
 * remembers the view it armed. The callback resets the cursor when the pick ends and reads the
 * picked pixel from the storage's image when a gesture completes.
 */
#include "QUColorDragWidget.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

#include "ApplicationStorage.h"
#include "Callback.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "PixelBuffer.h"
#include "Selection.h"

namespace {
QPixmap ColorPixmap(Pixel color)
{
    // A 16 by 16 square of the colour, used both as the drag image and as the history icons in the
    // menu.
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(QRgb(color)));
    return pixmap;
}
} // namespace

QUColorDragWidget::QUColorDragWidget(QWidget* parent, unsigned int flags, GlobalStorage* storage, int width,
                                     int height, QWidget* selectBox)
    : QWidget(parent), Tracer("QUColorDragWidget"), m_ui_Flags(flags), m_p_GlobalStorage(storage),
      m_p_ColorSelectBox(selectBox)
{
    // Flag 2 selects the caller's size; without it the swatch is 48 by 32.
    if (flags & 2)
        setFixedSize(width, height);
    else
        setFixedSize(48, 32);
    // The colour is the palette's background, which Qt paints only when asked.
    setAutoFillBackground(true);
    setAcceptDrops(true);
    // Only colour drags are acceptable; dragEnterEvent asks m_DragAndDrop through
    // IsEventAcceptable.
    m_DragAndDrop.SetAcceptType(DragAndDropColor);
}

QUColorDragWidget::~QUColorDragWidget()
{
    // A pick still waiting for its click would call back into this swatch;
    // the view is asked only while it still exists.
    if (m_p_PipetteView && m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
}

void QUColorDragWidget::SetColor(Pixel color)
{
    m_px_Color = color;
    QPalette palette;
    palette.setColor(QPalette::All, backgroundRole(), QColor(QRgb(color)));
    setPalette(palette);
    SaveColorInHistory(color);
}

QMimeData* QUColorDragWidget::MakeDragData(Pixel color)
{
    auto* data = new QMimeData();
    data->setData(DragAndDrop::MimeType, DragAndDrop::MakeColorPayload(int(color)));
    return data;
}

void QUColorDragWidget::mousePressEvent(QMouseEvent* event)
{
    ApplicationStorage defaults;
    // Without an application object, a default-constructed record supplies the button codes.
    const ApplicationStorage& buttons = g_Application ? *g_Application : defaults;
    const int button = int(event->button());
    // The checks run in this order, so if two configured codes coincide, the drag wins over the
    // pipette and the pipette over the menu.
    if (button == buttons.m_i_DragButton)
        StartDrag();
    else if (button == buttons.m_i_PipetteButton)
        StartPipette();
    else if (button == buttons.m_i_MenuButton)
        ShowMenu();
}

void QUColorDragWidget::StartDrag()
{
    *this << "Start Drag EnterEvent\n";
    QDrag* drag = new QDrag(this);
    drag->setMimeData(MakeDragData(m_px_Color));
    drag->setPixmap(ColorPixmap(m_px_Color));
    drag->setHotSpot(QPoint(0, 0));
    // exec runs a nested event loop, so the colour is kept from before it and DragStarted reports
    // the colour that was dragged.
    const Pixel color = m_px_Color;
    drag->exec(Qt::MoveAction);
    // Without a target the drop went to another program or was aborted.
    const bool taken = drag->target() != nullptr;
    // The drag has this widget as its Qt parent; deleteLater frees it once control is back in the
    // event loop.
    drag->deleteLater();
    if (taken)
        emit DragStarted(color);
}

// A press starts a drag at once, so a plain click would drop the swatch onto
// itself; such a drop is refused.
void QUColorDragWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() != this && m_DragAndDrop.IsEventAcceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QUColorDragWidget::dropEvent(QDropEvent* event)
{
    // Both a drop from this swatch and any payload that is not a colour are refused.
    if (event->source() == this || m_DragAndDrop.GetEventType(event) != DragAndDropColor) {
        event->ignore();
        return;
    }
    const int color = m_DragAndDrop.GetColor(event);
    // -1 counts as an unreadable colour and is refused before anything changes.
    if (color == -1) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The colour is stored before the signal, so listeners that call GetColor already see it.
    SetColor(Pixel(color));
    emit ColorChanged(Pixel(color));
}

void QUColorDragWidget::StartPipette()
{
    // A pick needs flag 1 and a Selection in the storage; otherwise the press does nothing.
    if (!(m_ui_Flags & 1) || !m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return;
    // Armed first: arming tells the previous holder of a pick that it lost
    // it, and that holder (perhaps this swatch) puts the arrow cursor back.
    m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(Selection::Point, tr("Select a color"),
                                                                 Callback(SelectionEventArrivedCB, this));
    // The QPointer turns null on its own if the view is destroyed before the click comes.
    m_p_PipetteView = m_p_GlobalStorage->m_p_ImageFrame;
    if (m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->SetCursor(1);
}

void* QUColorDragWidget::SelectionEventArrivedCB(void* data, void* argument)
{
    return static_cast<QUColorDragWidget*>(data)->SelectionEventArrived(argument);
}

void* QUColorDragWidget::SelectionEventArrived(void* argument)
{
    const auto* info = static_cast<SelectionCallbackData*>(argument);
    // Any callback, ending or completed, means the pick no longer waits, so the destructor has
    // nothing to withdraw.
    m_p_PipetteView = nullptr;
    if (!info || !m_p_GlobalStorage)
        return nullptr;
    if (info->m_i_Reason == SelectionCallbackData::SelectionEnded) {
        if (m_p_GlobalStorage->m_p_ImageFrame)
            m_p_GlobalStorage->m_p_ImageFrame->SetCursor(0);
    } else if (info->m_i_Reason == SelectionCallbackData::GestureDone && m_p_GlobalStorage->m_p_Selection) {
        int x = 0;
        int y = 0;
        m_p_GlobalStorage->m_p_Selection->GetSelectionPoint(x, y);
        const PixelBuffer* image = m_p_GlobalStorage->m_p_PixelBuffer;
        // Without an image in the storage, the picked colour is 0.
        const Pixel color = image ? image->Get(x, y) : 0;
        *this << "Selection of new Color " << color << "\n";
        SetColor(color);
        emit ColorChanged(color);
    }
    return nullptr;
}

// Puts color in slot 0 and shifts the entries before its old place down one. A colour already
// present is moved rather than duplicated. A new colour shifts from the last slot, which drops the
// oldest once all twelve are used. For example, [A, B, C] with B set again finds i = 1 and gives
// [B, A, C]. A new D gives [D, A, B, C] and a count of 4.
void QUColorDragWidget::SaveColorInHistory(Pixel color)
{
    int i = 0;
    while (i < m_i_HistoryCount && m_a_History[i] != color)
        ++i;
    if (i == m_i_HistoryCount) {
        i = HistorySize - 1;
        if (m_i_HistoryCount < HistorySize)
            ++m_i_HistoryCount;
    }
    for (; i > 0; --i)
        m_a_History[i] = m_a_History[i - 1];
    m_a_History[0] = color;
}

void QUColorDragWidget::ShowMenu()
{
    QMenu menu(this);
    menu.addAction(tr("From Image"))->setData(0);
    for (int i = 0; i < m_i_HistoryCount; ++i) {
        QAction* entry = menu.addAction(QIcon(ColorPixmap(m_a_History[i])),
                                        QString::asprintf("%s %d", qPrintable(tr("Color")), i + 1));
        entry->setData(i + 1);
    }
    // Action data decides the choice: 0 is the pipette, 1 to the count are history entries, and
    // count + 1 opens the select box.
    const int openId = m_i_HistoryCount + 1;
    // The select-box entry appears only with a box, non-zero flags and the box currently hidden.
    if (m_p_ColorSelectBox && m_ui_Flags != 0 && m_p_ColorSelectBox->isHidden())
        menu.addAction(tr("Open Select Box"))->setData(openId);

    QAction* chosen = menu.exec(QCursor::pos());
    const int id = chosen ? chosen->data().toInt() : -1;

    if (id == 0) {
        StartPipette();
    } else if (id == openId) {
        if (m_p_ColorSelectBox)
            m_p_ColorSelectBox->show();
    } else if (id > 0 && id <= m_i_HistoryCount) {
        const Pixel color = m_a_History[id - 1];
        SetColor(color);
        emit ColorChanged(color);
    }
}
