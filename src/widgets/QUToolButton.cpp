#include "QUToolButton.h"

#include <QPixmap>

#include <cstdio>

#include "ApplicationStorage.h"
#include "IconLibrary.h"

QUToolButton::QUToolButton(QWidget* parent, QString iconName, QString toolTip, unsigned int flags)
    : QToolButton(parent),
      m_ui_Flags(flags)
{
    QPixmap* pixmap = nullptr;
    if (g_Application && g_Application->m_p_IconLibrary)
        pixmap = g_Application->m_p_IconLibrary->GetPixmap(iconName, IconLibrary::KeyColor);
    if (pixmap) {
        setIcon(QIcon(*pixmap));
        setIconSize(pixmap->size());
        setMaximumSize(pixmap->width() + 6, pixmap->height() + 6);
        setToolTip(toolTip);
        delete pixmap;
    } else {
        std::fprintf(stderr, "Failed to load icon %s\n", iconName.toLocal8Bit().constData());
        setText(toolTip);
    }
}
