#ifndef TESSEL_IMAGEFRAME_H
#define TESSEL_IMAGEFRAME_H

#include <QRegion>
#include <QString>
#include <QWidget>

#include "RectRegion.h"

class DrawingArea;
class GlobalStorage;
class PixelBuffer;
class QApplication;
class QPushButton;
class QScrollBar;
class QShortcut;
class Zoom;

// The image view: shows one image in a scrollable, zoomable drawing surface
// and owns every per-view object the tool panels work through.
class ImageFrame : public QWidget
{
    Q_OBJECT
public:
    // Flags: 1 fixed size width x height without scroll bars, 2 no selection
    // engine, 8 an undo button. The application and data are not kept.
    ImageFrame(QWidget* parent, QApplication* application, void* data, int flags, int width, int height);
    ImageFrame(QWidget* parent, int flags, int width, int height);
    // Shows picture (the view's own from now) from the start rather than the
    // white one a view starts with, which is then never made.
    ImageFrame(QWidget* parent, int flags, int width, int height, PixelBuffer* picture);
    ~ImageFrame() override;

    void RedrawAll(bool erase);
    void RedrawWindowRegion(RectRegion area);
    void RedrawBufferRegion(RectRegion area);
    void ReplacePixelbuffer(PixelBuffer* buffer);
    void ChangeImageDimensions();

    PixelBuffer* GetActualPixelBuffer() const { return m_p_PixelBuffer; }
    GlobalStorage* GetGlobalStorage() const { return m_p_GlobalStorage; }
    int GetZoomFactor() const { return m_i_ZoomFactor; }
    void SetZoomFactor(int factor);
    void SetZoomAndRegion(int factor, RectRegion area);
    void SetCursor(int shape);
    void ScrollbarShortcut(bool up, bool down, bool left, bool right);
    void SetUndoText(QString text);

    RectRegion CalculateMaximumPossibleZoomArea() const;
    static int GetZoomedSize(int v, int f);
    static int DivideByZoom(int v, int f);
    static int GetZoomedPixelForArea(int v, int f, int& rest);

    static void* ResizeCB(void* view, void* event);
    void* Resize(void* event);
    static void* ExposeCB(void* view, void* event);
    void* Expose(void* event);

    int GetLeft() const { return m_i_Left; }
    int GetTop() const { return m_i_Top; }
    int GetVisibleWidth() const { return m_i_VisibleWidth; }
    int GetVisibleHeight() const { return m_i_VisibleHeight; }
    DrawingArea* GetDrawingArea() const { return m_p_DrawingArea; }
    QScrollBar* GetBottomScrollbar() const { return m_p_BottomScrollbar; }
    QScrollBar* GetRightScrollbar() const { return m_p_RightScrollbar; }
    QPushButton* GetUndoButton() const { return m_p_UndoButton; }

signals:
    void UndoClicked();

public slots:
    void ScrollbarBottomMoved(int value);
    void ScrollbarRightMoved(int value);
    void UndoButtonClicked();

private:
    void Construct(int flags, int width, int height, PixelBuffer* picture = nullptr);
    void TakeFirstImage(PixelBuffer* picture);
    void RunResizeSteps(int newWidth, int newHeight, int oldWidth, int oldHeight);
    void CalculatePosition(QScrollBar* bar, int newSize, int oldSize, int imageSize, int& pos, int& visible);
    void SetScrollbar(QScrollBar* bar, int total, int value, int page);
    void CalculateZoomRegionChange(QScrollBar* bar, int surface, int imageSize, int& pos, int& visible,
                                   int oldFactor, int newFactor);
    void SetZoomRegionChange(QScrollBar* bar, int surface, int imageSize, int& pos, int& visible, int factor);
    // The bar has the last word on the position (it clamps the value).
    void TakePositionFromBar(QScrollBar* bar, int& pos) const;
    void RenderWindowRect(const QRect& rect, bool show);

    DrawingArea* m_p_DrawingArea = nullptr;
    QScrollBar* m_p_BottomScrollbar = nullptr;
    QScrollBar* m_p_RightScrollbar = nullptr;
    QPushButton* m_p_UndoButton = nullptr;
    QShortcut* m_p_UndoAccel = nullptr;
    int m_i_ZoomFactor = 1;
    int m_i_Left = 0;
    int m_i_Top = 0;
    int m_i_VisibleWidth = 1;
    int m_i_VisibleHeight = 1;
    PixelBuffer* m_p_PixelBuffer = nullptr;
    Zoom* m_p_Zoom = nullptr;
    bool m_b_SuppressRedraw = false;
    bool m_b_FixedSize = false;
    GlobalStorage* m_p_GlobalStorage = nullptr;
    // Window pixels rendered since the last paint: the paint that follows
    // only copies them instead of rendering them again.
    QRegion m_qr_Rendered;
};

#endif
