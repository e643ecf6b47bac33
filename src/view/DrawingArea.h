#ifndef TESSEL_DRAWINGAREA_H
#define TESSEL_DRAWINGAREA_H

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QVector>
#include <QWidget>

#include "Callback.h"
#include "Tracer.h"

class GlobalStorage;

// The figure the selection engine shows while a gesture is dragged. It is
// drawn over the image in paintEvent by inverting the pixels under a
// one-pixel outline, so the image itself is never touched.
struct DrawingAreaOverlay
{
    enum Shape { None, Line, Rectangle, Ellipse, Polyline };
    Shape m_e_Shape = None;
    QPoint m_qp_A;                 // line ends, or inclusive box corners
    QPoint m_qp_B;
    QVector<QPoint> m_qv_Points;   // polyline

    // Where the figure may put pixels: what to repaint when it changes.
    QRegion Region() const;
};

// The widget a view's image is shown on. The renderer draws into its
// off-screen image; the widget turns Qt's events into callbacks.
class DrawingArea : public QWidget, public Tracer
{
    Q_OBJECT
public:
    DrawingArea(QWidget* parent, GlobalStorage* storage, int width, int height);
    ~DrawingArea() override;

    void InstallResizeCallback(Callback cb) { m_cb_Resize = cb; }
    void InstallExposeCallback(Callback cb) { m_cb_Expose = cb; }
    void InstallMouseStartCallback(Callback cb) { m_cb_MouseStart = cb; }
    void InstallMouseDoCallback(Callback cb) { m_cb_MouseDo = cb; }
    void InstallMouseEndCallback(Callback cb) { m_cb_MouseEnd = cb; }
    void InstallMouseOverCallback(Callback cb) { m_cb_MouseOver = cb; }

    int GetWidth() const { return m_i_Width; }
    int GetHeight() const { return m_i_Height; }
    int GetOldWidth() const { return m_i_OldWidth; }
    int GetOldHeight() const { return m_i_OldHeight; }
    // The off-screen image may be replaced by a larger one when the surface
    // grows: fetch it anew, never keep the pointer across a resize.
    QImage* GetImage() const;
    // The same image, of which only the area is sure to hold what was drawn
    // there (or the background): for the renderer, which draws within it.
    QImage* GetImageFor(const QRect& area) const;
    bool IsButtonPressed() const { return m_i_ButtonPressed != 0; }

    // Fills a window rectangle of the off-screen image with the background.
    void EraseBackground(const QRect& area);
    QColor GetBackgroundColor() const;

    // Rubber band overlay; each call schedules a repaint of what changed.
    void SetOverlayLine(int x1, int y1, int x2, int y2);
    void SetOverlayRectangle(int x1, int y1, int x2, int y2);
    void SetOverlayEllipse(int x1, int y1, int x2, int y2);
    void StartOverlayPolyline(QPoint first);
    void AddOverlayPolylinePoint(QPoint p);
    void ClearOverlay();
    const DrawingAreaOverlay& GetOverlay() const { return m_o_Overlay; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetOverlay(const DrawingAreaOverlay& overlay);
    void SetOverlayFigure(int shape, int x1, int y1, int x2, int y2);
    void DrawOverlay(QImage& target, const QRect& area) const;
    // Pixels that show the background and were never written: filled only
    // when drawn into or read, so that a large image costs the pages of what
    // shows. A part left so keeps the background of when it was left.
    void LeaveUnfilled(const QRegion& area);
    void FillPending(const QRect& area) const;

    int m_i_Width = 1;
    int m_i_Height = 1;
    int m_i_OldWidth = 1;
    int m_i_OldHeight = 1;
    QImage* m_p_Image = nullptr;
    mutable QRegion m_qr_Unfilled;
    QRgb m_rgb_Unfilled = 0;
    Callback m_cb_Resize;
    Callback m_cb_Expose;
    Callback m_cb_MouseDo;
    Callback m_cb_MouseStart;
    Callback m_cb_MouseEnd;
    Callback m_cb_MouseOver;
    GlobalStorage* m_p_GlobalStorage;
    int m_i_ButtonPressed = 0;
    DrawingAreaOverlay m_o_Overlay;
    // The overlay's Region(), kept up to date with it: a free-draw polyline
    // grows by one segment per drag event and is not measured anew each paint.
    QRegion m_qr_OverlayRegion;
};

#endif
