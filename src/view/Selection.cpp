/*
 * Turns the mouse stream into drawing gestures for tools. A tool arms a gesture type with a
 * callback in either the regular slot or the short-time slot, which takes precedence for one
 * gesture and then ends; arming makes this engine the mouse dispatcher's single listener.
 * MouseEventArrived routes each event to the handler for the active type, which stores start and
 * end points in image coordinates, draws a rubber band in window coordinates and calls the
 * callback with GestureDone; a replaced or cleaned-up callback is told SelectionEnded. The
 * callback then reads the result through the GetSelection accessors or CutRectangle.
 */
#include "Selection.h"

#include <algorithm>
#include <cstdlib>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "MouseEvent.h"
#include "PixelBuffer.h"
#include "RectRegion.h"
#include "StatusBar.h"
#include "Utilities.h"
#include "Zoom.h"

namespace {
PixelCoordinate* PointAt(PMemVector<PixelCoordinate>* list, unsigned int i)
{
    return static_cast<PixelCoordinate*>(list->ElementAddress(i));
}

void Append(PMemVector<PixelCoordinate>* list, int x, int y)
{
    PixelCoordinate p{x, y};
    list->AddTail(&p);
}

// The cast drops any fraction of the distance, so the radius is never rounded up.
int CircleRadius(int x1, int y1, int x2, int y2)
{
    return (int)Utilities::Hypothenusis(x1 - x2, y1 - y2);
}
}

// The engine receives no mouse events until a selection is activated.
Selection::Selection(GlobalStorage* storage)
    : Tracer("Selection"), m_p_GlobalStorage(storage),
      m_p_WindowPointList(new PMemVector<PixelCoordinate>(10)),
      m_p_BufferPointList(new PMemVector<PixelCoordinate>(10))
{
}

Selection::~Selection()
{
    // A dispatcher that outlives this engine must not call it.
    MouseEvent* mouse = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_MouseEvent : nullptr;
    // Only its own registration is removed; a listener installed by someone else stays.
    if (mouse && mouse->HasEventCallback(Callback(MouseEventArrivedCB, this)))
        mouse->RemoveEventCallback(Callback());
    delete m_p_WindowPointList;
    delete m_p_BufferPointList;
}

void Selection::ShowOperation(const QString& name)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_StatusBar)
        m_p_GlobalStorage->m_p_StatusBar->SetOperationMode(name);
}

// The slot is cleared before the call, so a callback that re-arms from
// inside finds nothing to end and cannot recurse.
void Selection::CallAndClear(Callback& slot, const QString& name, int reason, int type)
{
    Callback cb = slot;
    slot.Clear();
    Call(cb, name, reason, type);
}

// The callback, name and type are copies: the call may re-arm and change them.
void Selection::Call(Callback cb, QString name, int reason, int type)
{
    SelectionCallbackData data;
    data.m_qs_OperationName = name;
    data.m_i_Reason = reason;
    data.m_i_SelectionType = type;
    cb.Execute(&data);
}

void Selection::ActivateSelection(int type, QString name, Callback cb)
{
    if (TraceActive())
        *this << "Active Selection " << type << "\n";
    // Any short-time selection ends first, then the previous regular callback is told
    // SelectionEnded, even when it equals the new one, before the new one is stored.
    CleanUpShortTimeSelection();
    if (!m_cb_Regular.IsEmpty())
        CallAndClear(m_cb_Regular, m_qs_RegularName, SelectionCallbackData::SelectionEnded, m_i_RegularType);
    m_i_ShortTimeActive = 0;
    m_cb_Regular = cb;
    m_i_RegularType = type;
    m_qs_RegularName = name;
    // The dispatcher holds one listener, so this replaces any other.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MouseEvent)
        m_p_GlobalStorage->m_p_MouseEvent->AddEventCallback(Callback(MouseEventArrivedCB, this));
    ShowOperation(name);
}

// The callback is dropped without a SelectionEnded call and the engine stays the mouse listener;
// with NoGesture, events reach no handler unless a short-time selection is active.
void Selection::DeactivateSelection()
{
    m_cb_Regular.Clear();
    m_i_RegularType = NoGesture;
    m_qs_RegularName = QString("");
    ShowOperation(m_qs_RegularName);
}

void Selection::DeactivateSelection(int type, QString, Callback cb)
{
    // The name is ignored; type and callback must both match.
    if (m_i_RegularType == type && m_cb_Regular == cb)
        DeactivateSelection();
}

// The regular selection stays armed and takes over again once this one has ended.
void Selection::ActivateShortTimeSelection(int type, QString name, Callback cb)
{
    if (TraceActive())
        *this << "Active Short Time Selection\n";
    if (!m_cb_ShortTime.IsEmpty())
        CallAndClear(m_cb_ShortTime, m_qs_ShortTimeName, SelectionCallbackData::SelectionEnded, m_i_ShortTimeType);
    m_cb_ShortTime = cb;
    m_i_ShortTimeType = type;
    m_qs_ShortTimeName = name;
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MouseEvent)
        m_p_GlobalStorage->m_p_MouseEvent->AddEventCallback(Callback(MouseEventArrivedCB, this));
    ShowOperation(name);
    m_i_ShortTimeActive = 1;
}

void Selection::WithdrawShortTimeSelection(Callback cb)
{
    // Withdrawing a callback that is not the armed one does nothing; the armed one is cleared
    // without any call.
    if (m_cb_ShortTime.IsEmpty() || !(m_cb_ShortTime == cb))
        return;
    m_cb_ShortTime.Clear();
    m_i_ShortTimeActive = 0;
}

void Selection::CleanUpShortTimeSelection()
{
    if (!m_cb_ShortTime.IsEmpty()) {
        if (TraceActive())
            *this << "Clean up short time selection\n";
        CallAndClear(m_cb_ShortTime, m_qs_ShortTimeName, SelectionCallbackData::SelectionEnded, m_i_ShortTimeType);
        // The rest of a gesture that is still under way belongs to nobody;
        // after a hover there is no gesture to swallow.
        MouseEvent* mouse = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_MouseEvent : nullptr;
        if (mouse && mouse->IsButtonHeld())
            m_i_IgnoreUntilRelease = 1;
    }
    m_i_ShortTimeActive = 0;
}

// A short-time callback gets GestureDone and then, through CleanUpShortTimeSelection,
// SelectionEnded, unless it withdrew itself in between; the status bar returns to the regular
// operation's name. For a Point gesture the button is still held at the press, so the rest of that
// click is swallowed.
void Selection::ExecuteRegularCallback()
{
    if (m_i_ShortTimeActive) {
        if (TraceActive())
            *this << "Selection goes to short time selection\n";
        ShowOperation(m_cb_Regular.IsEmpty() ? QString("") : m_qs_RegularName);
        if (!m_cb_ShortTime.IsEmpty())
            Call(m_cb_ShortTime, m_qs_ShortTimeName, SelectionCallbackData::GestureDone, m_i_ShortTimeType);
        CleanUpShortTimeSelection();
        return;
    }
    if (!m_cb_Regular.IsEmpty())
        Call(m_cb_Regular, m_qs_RegularName, SelectionCallbackData::GestureDone, m_i_RegularType);
}

void* Selection::MouseEventArrivedCB(void* self, void* argument)
{
    return static_cast<Selection*>(self)->MouseEventArrived(argument);
}

void* Selection::MouseEventArrived(void*)
{
    if (TraceActive())
        *this << "Selection::MouseEventArrived\n";
    MouseEvent* mouse = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_MouseEvent : nullptr;
    if (!mouse)
        return nullptr;
    // A short-time selection decides the gesture type over the regular one.
    const int type = m_i_ShortTimeActive ? m_i_ShortTimeType : m_i_RegularType;
    const int eventType = mouse->GetEventType();
    m_i_ButtonState = mouse->GetButtonState();
    m_i_ButtonHeld = (eventType == MouseEvent::Press || eventType == MouseEvent::Drag) ? 1 : 0;
    // Button state is still recorded while events are swallowed, but the event type is not, up to
    // and including the release.
    if (m_i_IgnoreUntilRelease) {
        if (eventType == MouseEvent::Release)
            m_i_IgnoreUntilRelease = 0;
        return nullptr;
    }
    m_i_MouseEventType = eventType;
    switch (type) {
    // Point fires only on a press; Continuous fires on every event, hovers included.
    case Point:
        if (eventType == MouseEvent::Press) {
            mouse->GetLastBufferCoordinates(m_i_StartX, m_i_StartY);
            ExecuteRegularCallback();
        }
        break;
    case Continuous:
        mouse->GetLastBufferCoordinates(m_i_StartX, m_i_StartY);
        ExecuteRegularCallback();
        break;
    case Rectangle:
    case Line:
    case Ellipse:
    case Circle:
    case Square:
        RubberBandEvent(type, eventType);
        break;
    case FreeDraw:
        FreeDrawEvent(eventType);
        break;
    default:
        break;
    }
    return nullptr;
}

// The side is the larger extent, laid off from the first corner toward the second: (10,10) to
// (13,25) gives (25,25), and (10,10) to (4,12) gives (4,16).
void Selection::CalculateQuadratCoordinates(int x1, int y1, int x2, int y2, int& qx, int& qy)
{
    const int s = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    qx = x2 < x1 ? x1 - s : x1 + s;
    qy = y2 < y1 ? y1 - s : y1 + s;
}

void Selection::ShowFigure(int type)
{
    // The overlay lives on the window, so window coordinates are used rather than image ones.
    DrawingArea* area = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_DrawingArea : nullptr;
    if (!area)
        return;
    const int x1 = m_i_StartWindowX, y1 = m_i_StartWindowY;
    const int x2 = m_i_LastWindowX, y2 = m_i_LastWindowY;
    switch (type) {
    case Rectangle:
        area->SetOverlayRectangle(x1, y1, x2, y2);
        break;
    case Line:
        area->SetOverlayLine(x1, y1, x2, y2);
        break;
    // The start point is the centre and the extents are radii: start (50,40) and last (60,70) give
    // the box (40,10) to (80,70).
    case Ellipse: {
        const int dx = std::abs(x1 - x2), dy = std::abs(y1 - y2);
        area->SetOverlayEllipse(x1 - dx, y1 - dy, x1 + dx, y1 + dy);
        break;
    }
    case Circle: {
        const int r = CircleRadius(x1, y1, x2, y2);
        area->SetOverlayEllipse(x1 - r, y1 - r, x1 + r, y1 + r);
        break;
    }
    case Square: {
        int qx, qy;
        CalculateQuadratCoordinates(x1, y1, x2, y2, qx, qy);
        area->SetOverlayRectangle(x1, y1, qx, qy);
        break;
    }
    default:
        break;
    }
}

// A release without any drag still gives end coordinates, taken at the release; hover events
// change nothing.
void Selection::RubberBandEvent(int type, int eventType)
{
    MouseEvent* mouse = m_p_GlobalStorage->m_p_MouseEvent;
    DrawingArea* area = m_p_GlobalStorage->m_p_DrawingArea;
    switch (eventType) {
    case MouseEvent::Press:
        mouse->GetLastBufferCoordinates(m_i_StartX, m_i_StartY);
        mouse->GetLastWindowCoordinates(m_i_StartWindowX, m_i_StartWindowY);
        m_i_RubberBandDrawn = 0;
        break;
    case MouseEvent::Drag:
        mouse->GetLastBufferCoordinates(m_i_EndX, m_i_EndY);
        mouse->GetLastWindowCoordinates(m_i_LastWindowX, m_i_LastWindowY);
        ShowFigure(type); // replaces the previous figure
        m_i_RubberBandDrawn = 1;
        break;
    case MouseEvent::Release:
        if (area)
            area->ClearOverlay();
        mouse->GetLastBufferCoordinates(m_i_EndX, m_i_EndY);
        mouse->GetLastWindowCoordinates(m_i_LastWindowX, m_i_LastWindowY);
        ExecuteRegularCallback();
        break;
    default:
        break;
    }
}

void Selection::FreeDrawEvent(int eventType)
{
    MouseEvent* mouse = m_p_GlobalStorage->m_p_MouseEvent;
    DrawingArea* area = m_p_GlobalStorage->m_p_DrawingArea;
    int px, py;
    mouse->GetLastWindowCoordinates(px, py);
    switch (eventType) {
    case MouseEvent::Press:
        if (TraceActive())
            *this << "Draw free" << px << py << "\n";
        m_p_WindowPointList->Clear();
        m_i_RubberBandDrawn = 0;
        Append(m_p_WindowPointList, px, py);
        break;
    case MouseEvent::Drag: {
        // A drag with no recorded press is ignored.
        const unsigned int n = m_p_WindowPointList->GetCount();
        if (n == 0)
            break;
        const PixelCoordinate q = *PointAt(m_p_WindowPointList, n - 1);
        if (TraceActive())
            *this << q.x << q.y << " -- > " << px << py << "\n";
        if (q.x == px && q.y == py)
            break; // repeated points are never recorded
        if (area) {
            // The polyline starts only with the second point, so a press without movement draws no
            // overlay.
            if (n == 1)
                area->StartOverlayPolyline(QPoint(q.x, q.y));
            area->AddOverlayPolylinePoint(QPoint(px, py));
        }
        Append(m_p_WindowPointList, px, py);
        m_i_RubberBandDrawn = 1;
        break;
    }
    case MouseEvent::Release: {
        const unsigned int n = m_p_WindowPointList->GetCount();
        if (n > 0) {
            const PixelCoordinate q = *PointAt(m_p_WindowPointList, n - 1);
            // The release point is added unless it repeats the last one.
            if (q.x != px || q.y != py)
                Append(m_p_WindowPointList, px, py);
        }
        if (area)
            area->ClearOverlay();
        ConvertListIntoBufferCoordinates();
        ExecuteRegularCallback();
        break;
    }
    default:
        break;
    }
}

// Window points are mapped to image pixels, and repeats, which arise when neighbouring window
// points land on the same image pixel, are dropped. A run of identical steps keeps only its ends:
// (0,0),(1,0),(2,0),(3,1) gives (0,0),(2,0),(3,1). Without a zoom, or with no window points, the
// list stays empty.
void Selection::ConvertListIntoBufferCoordinates()
{
    m_p_BufferPointList->Clear();
    Zoom* zoom = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Zoom : nullptr;
    const unsigned int n = m_p_WindowPointList->GetCount();
    if (n == 0 || !zoom)
        return;
    int prevX, prevY;
    const PixelCoordinate* first = PointAt(m_p_WindowPointList, 0);
    zoom->GetBufferCoordinate(first->x, first->y, prevX, prevY);
    Append(m_p_BufferPointList, prevX, prevY);
    // The zero first step can never match, since equal points are skipped.
    int stepX = 0, stepY = 0;
    for (unsigned int i = 1; i < n; ++i) {
        const PixelCoordinate* w = PointAt(m_p_WindowPointList, i);
        int bx, by;
        zoom->GetBufferCoordinate(w->x, w->y, bx, by);
        if (bx == prevX && by == prevY)
            continue;
        const int dx = bx - prevX, dy = by - prevY;
        // A run of equal steps keeps only its two end points.
        if (dx == stepX && dy == stepY)
            m_p_BufferPointList->RemoveTail();
        Append(m_p_BufferPointList, bx, by);
        prevX = bx;
        prevY = by;
        stepX = dx;
        stepY = dy;
    }
}

void Selection::GetSelectionPoint(int& x, int& y) const
{
    x = m_i_StartX;
    y = m_i_StartY;
}

void Selection::GetSelectionLine(int& x1, int& y1, int& x2, int& y2) const
{
    x1 = m_i_StartX;
    y1 = m_i_StartY;
    x2 = m_i_EndX;
    y2 = m_i_EndY;
}

// The corners come back as dragged, in no particular order.
void Selection::GetSelectionRectangle(int& x1, int& y1, int& x2, int& y2) const
{
    GetSelectionLine(x1, y1, x2, y2);
}

PixelBuffer* Selection::CutRectangle(PixelBuffer* image, int& x, int& y) const
{
    if (!image || !image->IsValid())
        return nullptr;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GetSelectionRectangle(x1, y1, x2, y2);
    RectRegion region;
    // Corners are ordered and the region clipped to the image before cutting.
    region.SetXYXY(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    region.ClipAt(RectRegion(0, 0, image->GetWidth(), image->GetHeight()));
    // A rectangle wholly outside the image holds no pixels; an image without
    // pixels must never come out of a cut.
    if (region.IsEmpty() || region.GetWidth() <= 0 || region.GetHeight() <= 0)
        return nullptr;
    PixelBuffer* cut = image->CreateNewImageFromRegion(region);
    if (!cut)
        return nullptr;
    if (cut->GetSelectionMask())
        cut->GetSelectionMask()->Clean(1);
    // x and y receive the cut's origin in the image and are left untouched on a null return.
    x = region.GetStartX();
    y = region.GetStartY();
    return cut;
}

void Selection::GetSelectionQuadrat(int& x1, int& y1, int& x2, int& y2) const
{
    x1 = m_i_StartX;
    y1 = m_i_StartY;
    CalculateQuadratCoordinates(m_i_StartX, m_i_StartY, m_i_EndX, m_i_EndY, x2, y2);
}

// Same geometry as the ellipse overlay, in image coordinates: the start point is the centre.
void Selection::GetSelectionEllipse(int& cx, int& cy, int& rx, int& ry) const
{
    cx = m_i_StartX;
    cy = m_i_StartY;
    rx = std::abs(m_i_StartX - m_i_EndX);
    ry = std::abs(m_i_StartY - m_i_EndY);
}

void Selection::GetSelectionCircle(int& cx, int& cy, int& r) const
{
    cx = m_i_StartX;
    cy = m_i_StartY;
    r = CircleRadius(m_i_StartX, m_i_StartY, m_i_EndX, m_i_EndY);
}
