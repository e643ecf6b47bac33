#ifndef TESSEL_MOUSEEVENT_H
#define TESSEL_MOUSEEVENT_H

#include "Callback.h"

class GlobalStorage;
class QMouseEvent;

// Turns the drawing surface's mouse events into one stream of typed events
// in window and image coordinates and hands each to a single listener.
class MouseEvent
{
public:
    // The event types, by the number GetEventType gives.
    enum EventType
    {
        Press = 0,
        Drag = 1,    // a move with a button held
        Release = 2,
        Hover = 3    // a move without a button
    };

    explicit MouseEvent(GlobalStorage* storage);
    ~MouseEvent();

    static void* MouseStartEventCB(void* dispatcher, void* event);
    static void* MouseDoEventCB(void* dispatcher, void* event);
    static void* MouseEndEventCB(void* dispatcher, void* event);
    static void* MouseOverEventCB(void* dispatcher, void* event);
    int EventArrived(QMouseEvent* event, int type);

    void AddEventCallback(Callback callback) { m_cb_Listener = callback; }
    // Empties the listener whatever is passed: there is only ever one.
    void RemoveEventCallback(Callback) { m_cb_Listener.Clear(); }
    bool HasEventCallback(Callback callback) const { return m_cb_Listener == callback; }

    void GetLastWindowCoordinates(int& x, int& y) const { x = m_i_WindowX; y = m_i_WindowY; }
    void GetLastBufferCoordinates(int& x, int& y) const { x = m_i_BufferX; y = m_i_BufferY; }
    int GetEventType() const { return m_i_EventType; }
    int GetButtonState() const { return m_i_ButtonState; }
    // True while the latest event was a press or a drag; false before any.
    bool IsButtonHeld() const { return m_b_EventSeen && (m_i_EventType == Press || m_i_EventType == Drag); }

    void DisplayCoordinates(int x, int y);

    // Qt's button and modifier state as it was before the event, as one
    // number: left 1, right 2, middle 4, Shift 0x100, Control 0x200, Alt 0x400.
    static int ButtonStateBefore(QMouseEvent* event);

private:
    GlobalStorage* m_p_GlobalStorage;
    int m_i_WindowX = 0;
    int m_i_WindowY = 0;
    int m_i_BufferX = 0;
    int m_i_BufferY = 0;
    int m_i_EventType = 0;
    int m_i_ButtonState = 0;
    Callback m_cb_Listener;
    bool m_b_EventSeen = false;
};

#endif
