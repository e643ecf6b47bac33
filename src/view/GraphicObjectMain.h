/*
 * Declares the editor for one view's vector objects. It holds a list of layers, one of which is
 * marked as the active input layer. Mouse input reaches it through the static
 * SelectionEventArrivedCB, which InputCallback pairs with this object, and it reports what
 * happened through the Callback stored by SetEventCallback. The fields after m_cb_Event carry the
 * mouse position, the chosen operation and the handle in use from one event to the next.
 */
#ifndef TESSEL_GRAPHICOBJECTMAIN_H
#define TESSEL_GRAPHICOBJECTMAIN_H

#include <QString>

#include "Callback.h"
#include "GraphicObjectLayerList.h"
#include "GraphicObjectMainEvent.h"
#include "Pixel.h"
#include "RectRegion.h"
#include "Tracer.h"

class GlobalStorage;
class GraphicObject;
class GraphicObjectLayer;

// The vector objects of one view: owns its layers, and lets the user select,
// move and resize the objects of the active layer, or drag a line's ends,
// with the mouse.
class GraphicObjectMain : public Tracer
{
public:
    explicit GraphicObjectMain(GlobalStorage* storage);
    ~GraphicObjectMain();
    // Copying is disabled because InputCallback binds this object's address, and the active-layer
    // pointer belongs to this editor's own list.
    GraphicObjectMain(const GraphicObjectMain&) = delete;
    GraphicObjectMain& operator=(const GraphicObjectMain&) = delete;

    // Stored as 0 or 1; IsVisible treats any nonzero value as visible.
    void SetVisible(bool visible) { m_i_Visible = visible ? 1 : 0; }
    bool IsVisible() const { return m_i_Visible != 0; }

    GraphicObjectLayer* CreateLayer(QString name);
    GraphicObjectLayer* GetLayer(int i) const { return m_LayerList.GetLayer(i); }
    int GetLayerCount() const { return m_LayerList.GetCount(); }
    GraphicObjectLayer* GetActiveInputLayer() const { return m_p_ActiveLayer; }
    GraphicObjectLayer* SetActiveLayer(QString name);

    void SetEventCallback(Callback cb) { m_cb_Event = cb; }
    Callback GetEventCallback() const { return m_cb_Event; }
    void ActivateInput(bool on);
    RectRegion DeselectAllObjects();
    Pixel GetWorkColor() const { return m_px_WorkColor; }

    // Static form with the object passed as void*, so it fits in a Callback; InputCallback
    // supplies this as that object.
    static void* SelectionEventArrivedCB(void* self, void* data);
    void* SelectionEventArrived(void* data);

    // The operation last computed (0 none, 1-4 resize, 5 move, 6 line end).
    int GetOperation() const { return m_i_Operation; }

private:
    void SendEvent(int type, GraphicObject* object);
    void SendEventToSelected(int type);
    int NextIndex(int i, GraphicObject* object) const;
    int CalculateCursor(int x, int y);
    void ShowCursorFor(int x, int y);
    void ResizeAfterMouse(int x, int y);
    void EndpointMoveAfterMouse(int x, int y);
    void Redraw(const RectRegion& region);
    void ShowCursor(int operation);
    // The returned Callback refers to this object, so it must not be used after the editor is
    // destroyed.
    Callback InputCallback() { return Callback(SelectionEventArrivedCB, this); }

    int m_i_Visible = 0;
    GraphicObjectLayerList m_LayerList;
    GraphicObjectLayer* m_p_ActiveLayer = nullptr;
    GlobalStorage* m_p_GlobalStorage;
    Pixel m_px_WorkColor = 0xEEEEEE;
    Callback m_cb_Event;
    int m_i_Moved = 0;
    int m_i_MouseEventType = 0;
    int m_i_MouseX = 0;
    int m_i_MouseY = 0;
    // Starts at 0, which GetOperation reports as no operation.
    int m_i_Operation = 0;
    int m_i_LineEnd = 1;
    int m_i_LastX = 0;
    int m_i_LastY = 0;
    int m_i_Handle = 1;
    RectRegion m_r_StartRegion;
    [[maybe_unused]] bool m_b_InputActive = false;
};

#endif
