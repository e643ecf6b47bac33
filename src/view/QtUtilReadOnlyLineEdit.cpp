#include "QtUtilReadOnlyLineEdit.h"

#include "QtUtility.h"

QtUtilReadOnlyLineEdit::QtUtilReadOnlyLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    QtUtility::SetWidgetReadOnlyColor(this);
}
