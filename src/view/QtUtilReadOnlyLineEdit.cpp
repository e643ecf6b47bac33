#include "QtUtilReadOnlyLineEdit.h"

#include "QtUtility.h"

QtUtilReadOnlyLineEdit::QtUtilReadOnlyLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    // A field that only shows text keeps no keyboard focus: a focused line
    // edit would take the arrow keys that scroll the main window's view.
    setFocusPolicy(Qt::NoFocus);
    QtUtility::SetWidgetReadOnlyColor(this);
}
