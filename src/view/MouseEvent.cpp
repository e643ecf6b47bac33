/*
 * Connects the drawing area named in the shared storage to one listener: four static trampolines
 * tag each Qt mouse event as press, drag, release or hover and pass it to EventArrived.
 * EventArrived stores the button state from before the event and the window pixel, maps that pixel
 * to image coordinates through the storage's zoom, shows them in the status bar and then runs the
 * listener, which reads everything back through the getters. Construction publishes this object in
 * the storage; destruction withdraws the four handlers and that entry.
 */
#include "MouseEvent.h"

#include <QMouseEvent>
#include <QtMath>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "StatusBar.h"
#include "Zoom.h"

// With a null storage nothing is registered, and the object only records what EventArrived is
// given.
MouseEvent::MouseEvent(GlobalStorage* storage) : m_p_GlobalStorage(storage)
{
    if (!m_p_GlobalStorage)
        return;
    m_p_GlobalStorage->m_p_MouseEvent = this;
    if (DrawingArea* area = m_p_GlobalStorage->m_p_DrawingArea) {
        area->InstallMouseStartCallback(Callback(MouseStartEventCB, this));
        area->InstallMouseDoCallback(Callback(MouseDoEventCB, this));
        area->InstallMouseEndCallback(Callback(MouseEndEventCB, this));
        area->InstallMouseOverCallback(Callback(MouseOverEventCB, this));
    }
}

MouseEvent::~MouseEvent()
{
    if (!m_p_GlobalStorage)
        return;
    if (DrawingArea* area = m_p_GlobalStorage->m_p_DrawingArea) {
        area->InstallMouseStartCallback(Callback());
        area->InstallMouseDoCallback(Callback());
        area->InstallMouseEndCallback(Callback());
        area->InstallMouseOverCallback(Callback());
    }
    // A dispatcher published later keeps its entry.
    if (m_p_GlobalStorage->m_p_MouseEvent == this)
        m_p_GlobalStorage->m_p_MouseEvent = nullptr;
}

void* MouseEvent::MouseStartEventCB(void* dispatcher, void* event)
{
    static_cast<MouseEvent*>(dispatcher)->EventArrived(static_cast<QMouseEvent*>(event), Press);
    return nullptr;
}

void* MouseEvent::MouseDoEventCB(void* dispatcher, void* event)
{
    static_cast<MouseEvent*>(dispatcher)->EventArrived(static_cast<QMouseEvent*>(event), Drag);
    return nullptr;
}

void* MouseEvent::MouseEndEventCB(void* dispatcher, void* event)
{
    static_cast<MouseEvent*>(dispatcher)->EventArrived(static_cast<QMouseEvent*>(event), Release);
    return nullptr;
}

void* MouseEvent::MouseOverEventCB(void* dispatcher, void* event)
{
    static_cast<MouseEvent*>(dispatcher)->EventArrived(static_cast<QMouseEvent*>(event), Hover);
    return nullptr;
}

// Qt's buttons() already includes the button being pressed and no longer includes the one being
// released, so both are undone here; e.g. a left press while right is held gives buttons() 3 and
// button() 1, so the state is 2.
int MouseEvent::ButtonStateBefore(QMouseEvent* event)
{
    int buttons = int(event->buttons());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        buttons &= ~int(event->button());
        break;
    case QEvent::MouseButtonRelease:
        buttons |= int(event->button());
        break;
    default:
        break;
    }
    int state = buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier)
        state |= 0x100;
    if (mods & Qt::ControlModifier)
        state |= 0x200;
    if (mods & Qt::AltModifier)
        state |= 0x400;
    return state;
}

int MouseEvent::EventArrived(QMouseEvent* event, int type)
{
    if (event) {
        m_i_ButtonState = ButtonStateBefore(event);
        // The pixel under the cursor, also at fractional device pixel ratios.
        m_i_WindowX = qFloor(event->position().x());
        m_i_WindowY = qFloor(event->position().y());
    }
    m_i_EventType = type;
    m_b_EventSeen = true;
    // Without a zoom the image coordinates keep their previous values.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Zoom)
        m_p_GlobalStorage->m_p_Zoom->GetBufferCoordinate(m_i_WindowX, m_i_WindowY, m_i_BufferX, m_i_BufferY);
    DisplayCoordinates(m_i_BufferX, m_i_BufferY);
    // The listener gets no argument; it reads type, state and coordinates from this object.
    m_cb_Listener.Execute(nullptr);
    return 0;
}

void MouseEvent::DisplayCoordinates(int x, int y)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_StatusBar)
        m_p_GlobalStorage->m_p_StatusBar->SetCoordinate(x, y);
}
