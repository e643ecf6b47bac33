/*
 * Sets only a size policy: expanding along a row for (true, false), down a column otherwise.
 */
#include "QtUtilSpacer.h"

QtUtilSpacer::QtUtilSpacer(bool horizontal, bool vertical, QWidget* parent)
    : QWidget(parent)
{
    if (horizontal && !vertical)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    else
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
}
