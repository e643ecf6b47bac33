/*
 * Sends drag-enter and drop events directly to a widget and reports whether each was accepted, and
 * builds zero-terminated byte arrays for drag payloads.
 */
#include "DropEvents.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

std::pair<bool, bool> DragOnto(QWidget* target, QMimeData* data)
{
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    delete data;
    return {enter.isAccepted(), drop.isAccepted()};
}

QByteArray WithZero(const char* text)
{
    QByteArray bytes(text);
    // QByteArray(const char*) stops at the zero, so it is appended by hand.
    bytes.append('\0');
    return bytes;
}
