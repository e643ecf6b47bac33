#ifndef TESSEL_SELECTION_H
#define TESSEL_SELECTION_H

#include <QString>

#include "Callback.h"
#include "PMemVector.h"
#include "PixelCoordinate.h"
#include "Tracer.h"

class GlobalStorage;
class PixelBuffer;

// The record a selection callback receives; it lives only during the call.
struct SelectionCallbackData
{
    // Why the callback runs.
    enum Reason
    {
        NoReason = 0,
        GestureDone = 1,   // for a continuous selection: one mouse event arrived
        SelectionEnded = 2 // replaced, or a short-time selection handed back
    };

    QString m_qs_OperationName;
    int m_i_Reason = NoReason;
    int m_i_SelectionType = 0; // a Selection::Gesture
};

// Turns a view's mouse events into gestures, shows a rubber band while one
// is dragged and reports finished gestures to the armed callback. A
// short-time selection runs for one gesture over the regular one.
class Selection : public Tracer
{
public:
    // The gestures, by the number the activation calls take and the
    // callback record carries; any other number arms nothing.
    enum Gesture
    {
        NoGesture = 0,
        Point = 1,      // reported at the press
        Rectangle = 2,
        Line = 3,
        Continuous = 4, // reported at every mouse event, hover included
        Ellipse = 5,
        Circle = 6,
        Square = 7,
        FreeDraw = 8
    };

    explicit Selection(GlobalStorage* storage);
    ~Selection();

    void ActivateSelection(int type, QString name, Callback cb);
    void DeactivateSelection();
    void DeactivateSelection(int type, QString name, Callback cb);
    void ActivateShortTimeSelection(int type, QString name, Callback cb);
    // Drops a short-time selection armed with this callback without calling
    // it, for an owner that goes away before the gesture comes.
    void WithdrawShortTimeSelection(Callback cb);

    void GetSelectionPoint(int& x, int& y) const;
    void GetSelectionLine(int& x1, int& y1, int& x2, int& y2) const;
    void GetSelectionRectangle(int& x1, int& y1, int& x2, int& y2) const;
    // The rectangle's pixels within the image as a new image whose selection
    // mask is full, placed at (x, y) of the image; null when the rectangle
    // holds no pixel of it.
    PixelBuffer* CutRectangle(PixelBuffer* image, int& x, int& y) const;
    void GetSelectionQuadrat(int& x1, int& y1, int& x2, int& y2) const;
    void GetSelectionEllipse(int& cx, int& cy, int& rx, int& ry) const;
    void GetSelectionCircle(int& cx, int& cy, int& r) const;
    int GetMouseEventType() const { return m_i_MouseEventType; }
    int GetButtonState() const { return m_i_ButtonState; }
    PMemVector<PixelCoordinate>* GetSelectionPointList() { return m_p_BufferPointList; }
    bool IsInSelection() const { return m_i_ButtonHeld != 0; }

    static void* MouseEventArrivedCB(void* self, void* argument);
    void* MouseEventArrived(void* argument);

    // Corner of the square with side max(|dx|, |dy|) laid out in the drag's direction.
    static void CalculateQuadratCoordinates(int x1, int y1, int x2, int y2, int& qx, int& qy);

private:
    void CleanUpShortTimeSelection();
    void ExecuteRegularCallback();
    void CallAndClear(Callback& slot, const QString& name, int reason, int type);
    static void Call(Callback cb, QString name, int reason, int type);
    void ShowOperation(const QString& name);
    void RubberBandEvent(int type, int eventType);
    void FreeDrawEvent(int eventType);
    void ShowFigure(int type);
    void ConvertListIntoBufferCoordinates();

    int m_i_ShortTimeActive = 0;
    Callback m_cb_Regular;
    QString m_qs_RegularName;
    int m_i_RegularType = 0;
    Callback m_cb_ShortTime;
    QString m_qs_ShortTimeName;
    int m_i_ShortTimeType = 0;
    GlobalStorage* m_p_GlobalStorage;
    int m_i_StartX = 0;
    int m_i_StartY = 0;
    int m_i_EndX = 0;
    int m_i_EndY = 0;
    int m_i_RubberBandDrawn = 0;
    int m_i_StartWindowX = 0;
    int m_i_StartWindowY = 0;
    int m_i_LastWindowX = 0;
    int m_i_LastWindowY = 0;
    int m_i_MouseEventType = 0;
    int m_i_ButtonState = 0;
    PMemVector<PixelCoordinate>* m_p_WindowPointList;
    PMemVector<PixelCoordinate>* m_p_BufferPointList;
    int m_i_IgnoreUntilRelease = 0;
    int m_i_ButtonHeld = 0;
};

#endif
