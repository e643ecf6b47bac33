/*
 * Static helpers shared by the buttons. RunContextMenu is a modal popup whose actions carry their
 * list index as data. DragEnter and TakeDroppedImage handle drops only when flag bit 1 is set.
 * ShowSelected highlights a widget through its palette. DragButton and MenuButton read button
 * codes from the global application record when it exists.
 */
#include "QUButtonSupport.h"

#include <QAction>
#include <QCursor>
#include <QDropEvent>
#include <QMenu>
#include <QPalette>
#include <QWidget>

#include "ApplicationStorage.h"
#include "DragAndDrop.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "PixelBuffer.h"

QColor QUButtonSupport::SelectedBackground()
{
    return QColor(255, 209, 236);
}

int QUButtonSupport::RunContextMenu(QWidget* owner, const QList<QString>& entries)
{
    QMenu menu(owner);
    // Each action stores its index, so duplicate strings still map back to distinct positions in
    // entries.
    for (int i = 0; i < entries.size(); ++i)
        menu.addAction(entries[i])->setData(i);
    QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : -1;
}

void QUButtonSupport::DragEnter(DragAndDrop& drop, unsigned int flags, QDragEnterEvent* event)
{
    if ((flags & 1) && drop.IsEventAcceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

PixelBuffer* QUButtonSupport::TakeDroppedImage(DragAndDrop& drop, unsigned int flags, QDropEvent* event,
                                               QWidget* owner)
{
    if (!(flags & 1))
        return nullptr;
    PixelBuffer* image = nullptr;
    switch (drop.GetEventType(event)) {
    case DragAndDropImage:
        image = drop.GetPixelBuffer(event); // already a copy of the dragged image
        break;
    // The name is loaded through FileLoader with fresh options, which the loader fills in and
    // which are then read for m_i_SelectionFromFile.
    case DragAndDropFilename: {
        QString name = drop.GetFilename(event);
        if (name.isEmpty())
            break;
        FileLoader loader(owner);
        FileLoaderOptions options;
        image = loader.LoadFile(name, &options);
        if (image && image->GetSelectionMask() && !options.m_i_SelectionFromFile)
            image->GetSelectionMask()->Clean(1);
        break;
    }
    default:
        break;
    }
    // Only a drop that produced an image is accepted. An empty name, a failed load or any other
    // drop type leaves the event unaccepted and returns null.
    if (image)
        event->acceptProposedAction();
    return image;
}

void QUButtonSupport::ShowSelected(QWidget* widget, bool selected, const QColor& normal)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, selected ? SelectedBackground() : normal);
    // A child widget paints its palette's Window colour only with auto-fill switched on.
    widget->setAutoFillBackground(true);
    widget->setPalette(palette);
}

int QUButtonSupport::DragButton()
{
    return g_Application ? g_Application->m_i_DragButton : 1;
}

int QUButtonSupport::MenuButton()
{
    return g_Application ? g_Application->m_i_MenuButton : 2;
}
