/*
 * Loads the button's icon from the global icon library and sizes the button to it, falling back to
 * the tool tip as text when no icon loads. Right-button menus and drops go through
 * QUButtonSupport, and a dropped image lives only while ImageDropped runs.
 */
#include "QUToolButton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <cstdio>
#include <memory>

#include "ApplicationStorage.h"
#include "IconLibrary.h"
#include "PixelBuffer.h"
#include "QUButtonSupport.h"

QUToolButton::QUToolButton(QWidget* parent, QString iconName, QString toolTip, unsigned int flags)
    : QToolButton(parent), m_ui_Flags(flags)
{
    // The library's pixmap is freed on leaving; the QIcon keeps its own copy.
    std::unique_ptr<QPixmap> pixmap;
    if (g_Application && g_Application->m_p_IconLibrary)
        pixmap.reset(g_Application->m_p_IconLibrary->GetPixmap(iconName, IconLibrary::KeyColor));
    if (pixmap) {
        ShowPixmap(pixmap.get());
        setToolTip(toolTip);
        // Drops are enabled only when an icon loaded and flag 1 is set.
        if (m_ui_Flags & 1) {
            setAcceptDrops(true);
            m_o_DragAndDrop.SetAcceptType(DragAndDropFilename | DragAndDropImage);
        }
    } else {
        std::fprintf(stderr, "Failed to load icon %s\n", iconName.toLocal8Bit().constData());
        setText(toolTip);
    }
}

void QUToolButton::ShowPixmap(QPixmap* pixmap)
{
    setIcon(QIcon(*pixmap));
    setIconSize(pixmap->size());
    // A 24x24 icon limits the button to 30x30, a border of 3 pixels per side.
    setMaximumSize(pixmap->width() + 6, pixmap->height() + 6);
}

void QUToolButton::SetIcon(PixelBuffer* image)
{
    if (!image)
        return;
    // Nothing changes when the image gives no pixmap.
    if (std::unique_ptr<QPixmap> pixmap{IconLibrary::GetPixmapForPixelBuffer(image, IconLibrary::KeyColor)})
        ShowPixmap(pixmap.get());
}

void QUToolButton::AddContextString(QString text)
{
    m_l_ContextStrings.append(text);
}

void QUToolButton::mousePressEvent(QMouseEvent* event)
{
    if ((int)event->button() == QUButtonSupport::MenuButton() && (m_ui_Flags & 2)) {
        int id = QUButtonSupport::RunContextMenu(this, m_l_ContextStrings);
        // Only ids of 0 or more are emitted.
        if (id >= 0)
            emit ContextMenuSelected(id);
        // The press stops here, so QToolButton does not handle it as a normal press.
        return;
    }
    QToolButton::mousePressEvent(event);
}

void QUToolButton::dragEnterEvent(QDragEnterEvent* event)
{
    QUButtonSupport::DragEnter(m_o_DragAndDrop, m_ui_Flags, event);
}

void QUToolButton::dropEvent(QDropEvent* event)
{
    // Receivers copy what they keep.
    if (std::unique_ptr<PixelBuffer> image{QUButtonSupport::TakeDroppedImage(m_o_DragAndDrop, m_ui_Flags, event, this)})
        emit ImageDropped(image.get());
}
