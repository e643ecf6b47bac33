#ifndef TESSEL_POINTEREVENTS_H
#define TESSEL_POINTEREVENTS_H

#include <QEvent>
#include <QPoint>

#include <vector>

class QAbstractButton;
class QWidget;

// Real mouse events sent to a widget, with the buttons held stated
// explicitly, as the view's selection and the panels' pickers read them.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held);
void Press(QWidget* widget, QPoint at);
void DragTo(QWidget* widget, QPoint at);
void Release(QWidget* widget, QPoint at);
// Moved with no button held.
void Hover(QWidget* widget, QPoint at);
// A press, drags through the points, the release at the last one.
void Stroke(QWidget* widget, const std::vector<QPoint>& path);
// A click on a check box's or radio button's indicator: they take clicks
// only on their box and text.
void ClickIndicator(QAbstractButton* button);

#endif
