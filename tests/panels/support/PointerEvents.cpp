/*
 * Builds mouse events by hand and delivers them synchronously to a widget, giving the held buttons
 * apart from the one that changed. The shorthands and Stroke chain press, move and release.
 */
#include "PointerEvents.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The global position is mapped from the widget-local one, so both agree for handlers that
    // read either.
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Press(QWidget* widget, QPoint at) { SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
void DragTo(QWidget* widget, QPoint at) { SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
void Release(QWidget* widget, QPoint at)
{
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
void Hover(QWidget* widget, QPoint at) { SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }

void Stroke(QWidget* widget, const std::vector<QPoint>& path)
{
    // An empty path sends nothing. A single point gives a press and a release at that point, which
    // is how the view fixture clicks.
    if (path.empty())
        return;
    Press(widget, path.front());
    for (size_t i = 1; i < path.size(); ++i)
        DragTo(widget, path[i]);
    Release(widget, path.back());
}

void ClickIndicator(QAbstractButton* button)
{
    // Clicks near the left edge, halfway down, instead of at QTest's default point in the widget's
    // centre.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}
