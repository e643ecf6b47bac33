/*
 * Runs a label that behaves as an icon button: it loads a named icon from the application's icon
 * library, sizes itself around it and turns mouse presses into clicked() or a context-menu choice.
 * Flag 1 lets it take dropped files and images through its DragAndDrop filter, and flag 2 enables
 * the context menu built from the strings added by AddContextString. Selection state and the
 * background captured at construction are handed to QUButtonSupport, which does the drawing.
 */
#include "QUIconButton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <memory>

#include "ApplicationStorage.h"
#include "IconLibrary.h"
#include "PixelBuffer.h"
#include "QUButtonSupport.h"

QUIconButton::QUIconButton(QWidget* parent, QString iconName, QString toolTip, unsigned int flags,
                           GlobalStorage* storage)
    : QLabel(parent), Tracer("QUIconButton"), m_i_PixmapWidth(10), m_i_PixmapHeight(10), m_p_GlobalStorage(storage),
      m_b_Selected(false), m_ui_Flags(flags)
{
    setFrameStyle(0);
    setMargin(5);
    // Captured before any selection is shown, so the unselected colour can be passed back whenever
    // the button is deselected.
    m_o_NormalBackground = palette().color(QPalette::Window);
    std::unique_ptr<QPixmap> pixmap;
    // Without an application or icon library the button keeps the 10 by 10 default and shows no
    // picture; the returned pixmap is freed by the unique_ptr once setPixmap has taken its copy.
    if (g_Application && g_Application->m_p_IconLibrary)
        pixmap.reset(g_Application->m_p_IconLibrary->GetPixmap(iconName, IconLibrary::KeyColor));
    if (pixmap) {
        m_i_PixmapWidth = pixmap->width();
        m_i_PixmapHeight = pixmap->height();
        setPixmap(*pixmap);
    }
    // The extra 10 is the 5-pixel margin on each side: a 32 by 32 icon gives a 42 by 42 button,
    // and a missing icon gives 20 by 20.
    setFixedSize(m_i_PixmapWidth + 10, m_i_PixmapHeight + 10);
    setToolTip(toolTip);
    if (m_ui_Flags & 1) {
        setAcceptDrops(true);
        m_o_DragAndDrop.SetAcceptType(DragAndDropFilename | DragAndDropImage);
    }
}

// A null image, or one that cannot become a pixmap, leaves the current icon and size unchanged.
void QUIconButton::SetIcon(PixelBuffer* image)
{
    if (!image)
        return;
    std::unique_ptr<QPixmap> pixmap(IconLibrary::GetPixmapForPixelBuffer(image, IconLibrary::KeyColor));
    if (!pixmap)
        return;
    m_i_PixmapWidth = pixmap->width();
    m_i_PixmapHeight = pixmap->height();
    setPixmap(*pixmap);
    setFixedSize(m_i_PixmapWidth + 10, m_i_PixmapHeight + 10);
}

void QUIconButton::SetSelected(bool selected)
{
    // Repeating the same state is ignored, so ShowSelected runs only on a real change.
    if (selected == m_b_Selected)
        return;
    m_b_Selected = selected;
    QUButtonSupport::ShowSelected(this, selected, m_o_NormalBackground);
}

void QUIconButton::AddContextString(QString text)
{
    m_l_ContextStrings.append(text);
}

void QUIconButton::mousePressEvent(QMouseEvent* event)
{
    int button = (int)event->button();
    if (button == QUButtonSupport::DragButton()) {
        emit clicked();
    } else if (button == QUButtonSupport::MenuButton() && (m_ui_Flags & 2)) {
        // A negative id means no entry was chosen, and then no signal is sent.
        int id = QUButtonSupport::RunContextMenu(this, m_l_ContextStrings);
        if (id >= 0)
            emit ContextMenuSelected(id);
    }
}

void QUIconButton::dragEnterEvent(QDragEnterEvent* event)
{
    QUButtonSupport::DragEnter(m_o_DragAndDrop, m_ui_Flags, event);
}

void QUIconButton::dropEvent(QDropEvent* event)
{
    // Receivers copy what they keep.
    if (std::unique_ptr<PixelBuffer> image{QUButtonSupport::TakeDroppedImage(m_o_DragAndDrop, m_ui_Flags, event, this)})
        emit ImageDropped(image.get());
}
