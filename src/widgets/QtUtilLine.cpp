/*
 * Fixes the widget at one pixel across the line and lets it stretch along it, then fills its
 * background with the current text colour. With both flags true the vertical size policy wins and
 * both sides are one pixel.
 */
#include "QtUtilLine.h"

#include <QPalette>

QtUtilLine::QtUtilLine(bool horizontal, bool vertical, QWidget* parent)
    : QWidget(parent)
{
    if (horizontal) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        setMinimumHeight(1);
        setMaximumHeight(1);
    }
    if (vertical) {
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        setMinimumWidth(1);
        setMaximumWidth(1);
    }
    const QColor foreground = palette().color(palette().currentColorGroup(), QPalette::WindowText);
    QPalette line;
    line.setColor(QPalette::Window, foreground);
    line.setColor(QPalette::Button, foreground);
    setPalette(line);
    // Qt paints a plain widget's background only when asked to.
    setAutoFillBackground(true);
}
