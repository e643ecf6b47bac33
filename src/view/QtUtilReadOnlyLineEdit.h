#ifndef TESSEL_QTUTILREADONLYLINEEDIT_H
#define TESSEL_QTUTILREADONLYLINEEDIT_H

#include <QLineEdit>

// A value field the user cannot edit, coloured like the window behind it.
class QtUtilReadOnlyLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QtUtilReadOnlyLineEdit(QWidget* parent);
};

#endif
