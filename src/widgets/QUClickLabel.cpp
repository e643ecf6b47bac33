/*
 * Turns a press of any mouse button, anywhere on the label, into clicked().
 */
#include "QUClickLabel.h"

QUClickLabel::QUClickLabel(QString text, QWidget* parent) : QLabel(text, parent)
{
}

void QUClickLabel::mousePressEvent(QMouseEvent*)
{
    emit clicked();
}
