/*
 * Mouse-driven editor for the objects of the active layer. Selection reports arrive through a
 * static trampoline. A press selects an object and works out a drag operation (0 none, 1 to 4
 * resize, 5 move, 6 line end) with its handle; drags then move, resize or move a line end, and a
 * release clears the operation. Changed regions are redrawn through the image frame, and each step
 * is announced to the event callback.
 */
#include "GraphicObjectMain.h"

#include <QCoreApplication>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObject.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "ImageFrame.h"
#include "MouseEvent.h"
#include "Selection.h"

namespace {
// A point may lie this far outside the box and still grab an edge.
constexpr int k_Band = 5;          // half width of a resize band, image pixels
// A line end is grabbed when the pointer is closer than this distance to it.
constexpr float k_LineEndReach = 4.0f;
// Bit tested in the button state at press; when set, the search continues past the last selected
// object.
constexpr int k_ControlModifier = 0x200;
// Qt cursor shapes of the operations 0..6.
const Qt::CursorShape k_OperationCursor[7] = {Qt::ArrowCursor,    Qt::SizeVerCursor,  Qt::SizeHorCursor,
                                              Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeAllCursor,
                                              Qt::CrossCursor};
}

GraphicObjectMain::GraphicObjectMain(GlobalStorage* storage)
    : Tracer("GraphicObjectMain"), m_p_GlobalStorage(storage)
{
}

GraphicObjectMain::~GraphicObjectMain()
{
    // The selection must not call back into a deleted editor.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->DeactivateSelection(Selection::Continuous, QString(), InputCallback());
}

GraphicObjectLayer* GraphicObjectMain::CreateLayer(QString name)
{
    GraphicObjectLayer* layer = new GraphicObjectLayer(name);
    layer->SetVisible(true);
    m_LayerList.AddLayer(layer);
    // Only the first layer created becomes active on its own; later ones need SetActiveLayer.
    if (m_LayerList.GetCount() == 1)
        m_p_ActiveLayer = layer;
    return layer;
}

GraphicObjectLayer* GraphicObjectMain::SetActiveLayer(QString name)
{
    // Input ended is announced even when the name matches no layer; then null is returned and the
    // old layer stays active.
    if (m_p_ActiveLayer)
        SendEvent(GraphicObjectMainEvent::InputEnded, nullptr);
    for (int i = 0; i < m_LayerList.GetCount(); ++i) {
        GraphicObjectLayer* layer = m_LayerList.GetLayer(i);
        if (layer && layer->GetName() == name) {
            m_p_ActiveLayer = layer;
            return layer;
        }
    }
    return nullptr;
}

void GraphicObjectMain::ActivateInput(bool on)
{
    // Without a mouse event source or a selection there is nothing to attach to, so the call does
    // nothing.
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_MouseEvent || !m_p_GlobalStorage->m_p_Selection)
        return;
    Selection* selection = m_p_GlobalStorage->m_p_Selection;
    const QString name = QCoreApplication::translate("GraphicObjectMain", "Object Work");
    if (on)
        selection->ActivateSelection(Selection::Continuous, name, InputCallback());
    else
        selection->DeactivateSelection(Selection::Continuous, name, InputCallback());
}

void GraphicObjectMain::SendEvent(int type, GraphicObject* object)
{
    GraphicObjectMainEvent event;
    event.m_i_Type = type;
    event.m_p_Object = object;
    // The event lives on this stack frame; receivers have it only for the duration of the call.
    m_cb_Event.Execute(&event);
}

void GraphicObjectMain::SendEventToSelected(int type)
{
    for (int i = 0; m_p_ActiveLayer && i < m_p_ActiveLayer->GetObjectCount();) {
        GraphicObject* object = m_p_ActiveLayer->GetObject(i);
        if (object && object->IsSelected())
            SendEvent(type, object);
        i = NextIndex(i, object);
    }
}

int GraphicObjectMain::NextIndex(int i, GraphicObject* object) const
{
    // A receiver may have deleted the object just reported: then the next
    // one has moved into its place.
    if (m_p_ActiveLayer && i < m_p_ActiveLayer->GetObjectCount() && m_p_ActiveLayer->GetObject(i) != object)
        return i;
    // Example: A, B, C at indices 0..2; a receiver deletes A, reported at 0, so GetObject(0) is
    // now B and index 0 is visited again.
    return i + 1;
}

RectRegion GraphicObjectMain::DeselectAllObjects()
{
    RectRegion region;
    for (int i = 0; m_p_ActiveLayer && i < m_p_ActiveLayer->GetObjectCount();) {
        GraphicObject* object = m_p_ActiveLayer->GetObject(i);
        if (object && object->IsSelected()) {
            // The result is the union of the boxes of every deselected object, for the caller to
            // redraw.
            region.AddRegion(object->GetSize());
            object->SelectObject(false);
            SendEvent(GraphicObjectMainEvent::Deselected, object);
        }
        i = NextIndex(i, object);
    }
    return region;
}

void GraphicObjectMain::Redraw(const RectRegion& region)
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame && !region.IsEmpty())
        m_p_GlobalStorage->m_p_ImageFrame->RedrawBufferRegion(region);
}

void GraphicObjectMain::ShowCursor(int operation)
{
    // Operations outside 0..6 have no table entry and leave the cursor as it is; the table maps 0
    // to the arrow, 1 to top or bottom, 2 to left or right, 3 and 4 to the two diagonals, 5 to
    // move and 6 to the cross of a line end.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_DrawingArea && operation >= 0 && operation <= 6)
        m_p_GlobalStorage->m_p_DrawingArea->setCursor(k_OperationCursor[operation]);
}

void* GraphicObjectMain::SelectionEventArrivedCB(void* self, void* data)
{
    return static_cast<GraphicObjectMain*>(self)->SelectionEventArrived(data);
}

void* GraphicObjectMain::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* report = static_cast<const SelectionCallbackData*>(data);
    if (!report)
        return nullptr;
    // End of selection input: the drag operation is dropped and receivers are told input ended.
    if (report->m_i_Reason == SelectionCallbackData::SelectionEnded) {
        m_i_Operation = 0;
        ShowCursor(0);
        SendEvent(GraphicObjectMainEvent::InputEnded, nullptr);
        return nullptr;
    }
    Selection* selection = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_Selection : nullptr;
    if (!selection)
        return nullptr;
    m_i_MouseEventType = selection->GetMouseEventType();
    selection->GetSelectionPoint(m_i_MouseX, m_i_MouseY);
    const int buttons = selection->GetButtonState();
    if (!m_p_ActiveLayer)
        return nullptr;
    const int x = m_i_MouseX;
    const int y = m_i_MouseY;
    switch (m_i_MouseEventType) {
    case MouseEvent::Hover:
        ShowCursorFor(x, y);
        break;
    case MouseEvent::Press: {
        m_i_Moved = 0;
        // Taken before deselecting, which would otherwise leave no selected object to continue
        // from; with the modifier, repeated presses cycle through overlapping objects.
        GraphicObject* after = (buttons & k_ControlModifier) ? m_p_ActiveLayer->GetLastSelectedObject() : nullptr;
        const RectRegion deselected = DeselectAllObjects();
        RectRegion redraw;
        if (!m_p_ActiveLayer)
            return nullptr;
        GraphicObject* found = m_p_ActiveLayer->SearchObjectAt(float(x), float(y), after);
        if (found) {
            found->SelectObject(true);
            redraw = found->GetSize();
            SendEvent(GraphicObjectMainEvent::Selected, found);
        }
        redraw.AddRegion(deselected);
        Redraw(redraw);
        // Unlike hover, the press keeps the operation, handle and start region that
        // CalculateCursor sets, for the drags that follow.
        CalculateCursor(x, y);
        m_i_LastX = x;
        m_i_LastY = y;
        break;
    }
    case MouseEvent::Drag: {
        // Offsets are from the previous event, so each drag step moves by its own increment.
        // Example: a press at (40, 40) followed by drags to (43, 41) and (45, 41) moves by (3, 1)
        // and then (2, 0).
        const int dx = x - m_i_LastX;
        const int dy = y - m_i_LastY;
        if (m_i_Operation == 5) {
            RectRegion changed;
            m_p_ActiveLayer->MoveSelectedObjects(dx, dy, changed);
            Redraw(changed);
            SendEventToSelected(GraphicObjectMainEvent::Moving);
            // Only moving marks the gesture, so Finished follows a moved drag but not a resize or
            // a line-end drag.
            m_i_Moved = 1;
        } else if (m_i_Operation >= 1 && m_i_Operation <= 4) {
            ResizeAfterMouse(x, y);
        } else if (m_i_Operation == 6) {
            EndpointMoveAfterMouse(x, y);
        }
        m_i_LastX = x;
        m_i_LastY = y;
        break;
    }
    case MouseEvent::Release:
        m_i_Operation = 0;
        ShowCursorFor(x, y);
        if (m_i_Moved)
            SendEvent(GraphicObjectMainEvent::Finished, nullptr);
        break;
    default:
        break;
    }
    return nullptr;
}

void GraphicObjectMain::ShowCursorFor(int x, int y)
{
    // Hover and release only show the shape: the drag state stays as it was.
    const int operation = m_i_Operation;
    const int handle = m_i_Handle;
    const int end = m_i_LineEnd;
    const RectRegion start = m_r_StartRegion;
    CalculateCursor(x, y);
    m_i_Operation = operation;
    m_i_Handle = handle;
    m_i_LineEnd = end;
    m_r_StartRegion = start;
}

int GraphicObjectMain::CalculateCursor(int x, int y)
{
    m_i_Operation = 0;
    GraphicObject* first = nullptr;
    const int count = m_p_ActiveLayer ? m_p_ActiveLayer->GetNumberOfSelectedObjects(first) : 0;
    // Resize, move and line-end operations are offered only while exactly one object is selected;
    // otherwise the operation stays 0.
    if (count == 1 && first) {
        const RectRegion r = first->GetSize();
        bool resized = false;
        if (first->IsResizeable()) {
            // Recorded for ResizeAfterMouse, which always sizes from the box seen at press.
            m_r_StartRegion = r;
            int sx, sy, ex, ey;
            r.GetXYXY(sx, sy, ex, ey);
            RectRegion band;
            // Four bands straddle the edges: top spans sx..ex with y in sy-5..sy+5, and so on.
            // Example: with box (10,10)-(110,60), point (108, 12) lies in both top and right,
            // giving operation 3 and handle 2.
            band.SetXYXY(sx, sy - k_Band, ex, sy + k_Band);
            const bool top = band.PointInRegion(x, y);
            band.SetXYXY(sx, ey - k_Band, ex, ey + k_Band);
            const bool bottom = band.PointInRegion(x, y);
            band.SetXYXY(sx - k_Band, sy, sx + k_Band, ey);
            const bool left = band.PointInRegion(x, y);
            band.SetXYXY(ex - k_Band, sy, ex + k_Band, ey);
            const bool right = band.PointInRegion(x, y);
            resized = true;
            // Handles run clockwise from the top: 1 top, 2 top-right, 3 right, 4 bottom-right, 5
            // bottom, 6 bottom-left, 7 left, 8 top-left; corners are tested before single edges.
            if (top && right) {
                m_i_Operation = 3;
                m_i_Handle = 2;
            } else if (top && left) {
                m_i_Operation = 4;
                m_i_Handle = 8;
            } else if (top) {
                m_i_Operation = 1;
                m_i_Handle = 1;
            } else if (bottom && right) {
                m_i_Operation = 4;
                m_i_Handle = 4;
            } else if (bottom && left) {
                m_i_Operation = 3;
                m_i_Handle = 6;
            } else if (bottom) {
                m_i_Operation = 1;
                m_i_Handle = 5;
            } else if (left) {
                m_i_Operation = 2;
                m_i_Handle = 7;
            } else if (right) {
                m_i_Operation = 2;
                m_i_Handle = 3;
            } else {
                resized = false;
            }
        }
        if (!resized)
            m_i_Operation = r.PointInRegion(x, y) ? 5 : 0;
        GraphicObjectLine* line = dynamic_cast<GraphicObjectLine*>(first);
        // A grabbed line end overrides any band or move choice, and the start point is tested
        // first.
        if (line && line->AllowsLineEndMovement()) {
            if (line->GetStartPoint().DifferenceTo(float(x), float(y)) < k_LineEndReach) {
                m_i_Operation = 6;
                m_i_LineEnd = 1;
            } else if (line->GetEndPoint().DifferenceTo(float(x), float(y)) < k_LineEndReach) {
                m_i_Operation = 6;
                m_i_LineEnd = 2;
            }
        }
    }
    ShowCursor(m_i_Operation);
    return m_i_Operation;
}

void GraphicObjectMain::ResizeAfterMouse(int x, int y)
{
    GraphicObject* object = nullptr;
    if (!m_p_ActiveLayer || m_p_ActiveLayer->GetNumberOfSelectedObjects(object) != 1 || !object)
        return;
    const RectRegion current = object->GetSize();
    // Starts from the press-time box. Each side the handle names follows the pointer only while it
    // stays beyond the opposite side of that box; otherwise it keeps the object's current value.
    // Example: with the right handle on box 10..110, a pointer at 50 gives end x 50, while a
    // pointer at 5 is not past 10, so end x stays where it was.
    RectRegion next = m_r_StartRegion;
    const int h = m_i_Handle;
    if (h == 2 || h == 3 || h == 4)
        next.SetEndX(x > m_r_StartRegion.GetStartX() ? x : current.GetEndX());
    if (h == 6 || h == 7 || h == 8)
        next.SetStartX(x < m_r_StartRegion.GetEndX() ? x : current.GetStartX());
    if (h == 4 || h == 5 || h == 6)
        next.SetEndY(y > m_r_StartRegion.GetStartY() ? y : current.GetEndY());
    if (h == 8 || h == 1 || h == 2)
        next.SetStartY(y < m_r_StartRegion.GetEndY() ? y : current.GetStartY());
    object->SetSize(next);
    RectRegion redraw = object->GetSize();
    redraw.AddRegion(current);
    Redraw(redraw);
    SendEvent(GraphicObjectMainEvent::Resized, object);
}

void GraphicObjectMain::EndpointMoveAfterMouse(int x, int y)
{
    GraphicObject* object = nullptr;
    if (!m_p_ActiveLayer || m_p_ActiveLayer->GetNumberOfSelectedObjects(object) != 1 || !object)
        return;
    RectRegion redraw = object->GetSize();
    if (GraphicObjectLine* line = dynamic_cast<GraphicObjectLine*>(object)) {
        // Line end 1 is the start point; any other value moves the end point.
        if (m_i_LineEnd == 1)
            line->SetStartPoint(float(x), float(y));
        else
            line->SetEndPoint(float(x), float(y));
    }
    redraw.AddRegion(object->GetSize());
    Redraw(redraw);
    SendEvent(GraphicObjectMainEvent::Resized, object);
}
