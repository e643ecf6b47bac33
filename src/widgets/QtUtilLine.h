#ifndef TESSEL_QTUTILLINE_H
#define TESSEL_QTUTILLINE_H

#include <QWidget>

// A separator one pixel thick, drawn by its own background in the
// foreground colour.
class QtUtilLine : public QWidget
{
    Q_OBJECT
public:
    QtUtilLine(bool horizontal, bool vertical, QWidget* parent);
};

#endif
