#ifndef TESSEL_QTUTILSPACER_H
#define TESSEL_QTUTILSPACER_H

#include <QWidget>

// An empty widget that takes the free space of a layout: (true, false)
// pushes what follows it in a row to the right end, any other pair pushes
// what follows it in a column to the bottom.
class QtUtilSpacer : public QWidget
{
    Q_OBJECT
public:
    QtUtilSpacer(bool horizontal, bool vertical, QWidget* parent);
};

#endif
