/*
 * Shows a PixelBuffer scaled by a Zoom onto a DrawingArea, with optional scrollbars and an undo
 * button. Construct creates a GlobalStorage through which the zoom, selection, mouse and object
 * helpers reach each other, and the destructor deletes them in a fixed order. The view position is
 * kept in image pixels (m_i_Left, m_i_Top), while the scrollbars count zoomed pixels. A positive
 * zoom factor multiplies and a negative one divides. Each rectangle rendered and queued for update
 * is recorded in m_qr_Rendered, so the next Expose skips it.
 */
#include "ImageFrame.h"

#include <algorithm>

#include <QBitmap>
#include <QGridLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "GraphicObjectMain.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "MouseEvent.h"
#include "PixelBuffer.h"
#include "Selection.h"
#include "Zoom.h"

namespace {
// The pipette cursor, 32 x 32, hot spot at the tip (21, 21); rows 23 to 31
// are clear. X is a set bit.
const char* const k_PipetteShape[23] = {
    "................................", "....XXXX........................",
    "...XXXXXX.......................", "..XXXXXXX.......................",
    "..XXXXXXX.......................", ".XXXXXXX........................",
    ".XXXXXXXXX......................", ".XXXXXXXXXXX....................",
    "..XXXXXXXXX.....................", "..XXXXXXXX.X....................",
    "...XXX..XX..X...................", "..........X..X..................",
    "...........X..X.................", "............X..X................",
    ".............X..X...............", "..............X..X..............",
    "...............X..X.............", "................X..X............",
    ".................X..X...........", "..................X.X...........",
    "...................X.X..........", "....................X...........",
    "................................",
};
const char* const k_PipetteMask[23] = {
    "....XXXX........................", "...XXXXXX.......................",
    "..XXXXXXXX......................", ".XXXXXXXXX......................",
    ".XXXXXXXXX......................", "XXXXXXXXXX......................",
    "XXXXXXXXXXXXX...................", "XXXXXXXXXXXXX...................",
    ".XXXXXXXXXXX....................", ".XXXXXXXXXXXX...................",
    "..XXXXXXXXXXXX..................", "...XXX..XXXXXXX.................",
    "..........XXXXXX................", "...........XXXXXX...............",
    "............XXXXXX..............", ".............XXXXXX.............",
    "..............XXXXXX............", "...............XXXXXX...........",
    "................XXXXXX..........", ".................XXXXX..........",
    "..................XX.XX.........", "...................XXX..........",
    "....................X...........",
};

// Each row takes 4 bytes, and column x sets bit x % 8 of byte x / 8, which matches Format_MonoLSB.
// For example, x = 21 sets bit 5 of byte 2. Rows 23 to 31 stay zero.
QBitmap PipetteBitmap(const char* const rows[23])
{
    uchar bits[32 * 4] = {};
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 32; ++x)
            if (rows[y][x] == 'X')
                bits[y * 4 + x / 8] |= uchar(1u << (x % 8));
    return QBitmap::fromData(QSize(32, 32), bits, QImage::Format_MonoLSB);
}

QRect ToQRect(const RectRegion& r)
{
    return QRect(r.GetStartX(), r.GetStartY(), r.GetWidth(), r.GetHeight());
}
}

// The QApplication and void* arguments are not used.
ImageFrame::ImageFrame(QWidget* parent, QApplication*, void*, int flags, int width, int height)
    : QWidget(parent)
{
    Construct(flags, width, height);
}

ImageFrame::ImageFrame(QWidget* parent, int flags, int width, int height) : QWidget(parent)
{
    Construct(flags, width, height);
}

ImageFrame::ImageFrame(QWidget* parent, int flags, int width, int height, PixelBuffer* picture) : QWidget(parent)
{
    Construct(flags, width, height, picture);
}

void ImageFrame::Construct(int flags, int width, int height, PixelBuffer* picture)
{
    setObjectName("ImageFrame");
    // The storage is created before any helper, since each helper's constructor receives it.
    m_p_GlobalStorage = new GlobalStorage;
    m_p_GlobalStorage->m_p_ImageFrame = this;
    m_p_GlobalStorage->m_p_MessageServer = new MessageServer();
    m_p_GlobalStorage->m_p_GraphicObjectMain = new GraphicObjectMain(m_p_GlobalStorage);
    m_p_GlobalStorage->m_p_MaskSettings = new MaskSettings();

    // Flag bit 1 selects a fixed-size view without scrollbars, bit 8 adds the undo button, and bit
    // 2 (tested below) leaves out the Selection.
    m_b_FixedSize = (flags & 1) != 0;

    QVBoxLayout* box = new QVBoxLayout(this);
    box->setContentsMargins(1, 1, 1, 1);
    if (m_b_FixedSize) {
        m_p_DrawingArea = new DrawingArea(this, m_p_GlobalStorage, width, height);
        m_p_DrawingArea->move(0, 0);
        m_p_DrawingArea->setFixedSize(width, height);
        setFixedSize(width, height);
    } else {
        QWidget* container = new QWidget(this);
        box->addWidget(container);
        QGridLayout* grid = new QGridLayout(container);
        grid->setContentsMargins(3, 3, 3, 3);
        m_p_BottomScrollbar = new QScrollBar(Qt::Horizontal, container);
        m_p_RightScrollbar = new QScrollBar(Qt::Vertical, container);
        // In the scrolling layout the area starts at 0 by 0 and takes its size from the grid.
        m_p_DrawingArea = new DrawingArea(container, m_p_GlobalStorage, 0, 0);
        grid->addWidget(m_p_DrawingArea, 0, 0);
        grid->addWidget(m_p_RightScrollbar, 0, 1);
        grid->addWidget(m_p_BottomScrollbar, 1, 0);
        if (flags & 8) {
            m_p_UndoButton = new QPushButton(tr("Undo"), container);
            QFont font;
            font.setStyleHint(QFont::SansSerif);
            font.setPointSize(7);
            font.setWeight(QFont::Normal);
            m_p_UndoButton->setFont(font);
            grid->addWidget(m_p_UndoButton, 1, 1);
            connect(m_p_UndoButton, &QPushButton::clicked, this, &ImageFrame::UndoButtonClicked);
            // The shortcut context limits the U key to times when focus is inside this frame.
            m_p_UndoAccel = new QShortcut(QKeySequence(Qt::Key_U), this);
            m_p_UndoAccel->setContext(Qt::WidgetWithChildrenShortcut);
            connect(m_p_UndoAccel, &QShortcut::activated, this, &ImageFrame::UndoButtonClicked);
        } else {
            // Without an undo button, a blank label fills the corner cell between the two
            // scrollbars.
            grid->addWidget(new QLabel(" ", container), 1, 1);
        }
    }
    // Both callbacks are bound to this frame; the destructor removes them before anything is
    // deleted.
    m_p_DrawingArea->InstallResizeCallback(Callback(ResizeCB, this));
    m_p_DrawingArea->InstallExposeCallback(Callback(ExposeCB, this));

    m_p_Zoom = new Zoom(m_p_GlobalStorage);
    // The object is not kept here; the destructor reaches it only through gs->m_p_MouseEvent.
    new MouseEvent(m_p_GlobalStorage);
    if (!(flags & 2))
        m_p_GlobalStorage->m_p_Selection = new Selection(m_p_GlobalStorage);

    // In the fixed-size layout both bars are null, and every scrollbar helper below accepts that.
    if (m_p_BottomScrollbar)
        connect(m_p_BottomScrollbar, &QScrollBar::valueChanged, this, &ImageFrame::ScrollbarBottomMoved);
    if (m_p_RightScrollbar)
        connect(m_p_RightScrollbar, &QScrollBar::valueChanged, this, &ImageFrame::ScrollbarRightMoved);

    // This must run last, because it needs the zoom and the drawing area created above.
    TakeFirstImage(picture);
}

void ImageFrame::TakeFirstImage(PixelBuffer* picture)
{
    m_p_Zoom->SetSafetyMaskColor(0xFFBB88);
    // As a view given the picture after its white one.
    if (picture) {
        ReplacePixelbuffer(picture);
        return;
    }
    // A picture made here is assigned directly, so, unlike ReplacePixelbuffer, no resize steps run
    // and no ImageNewBuffer message is sent.
    PixelBuffer* image = new PixelBuffer(333, 432, 32, true, true, true);
    image->Clean(0xFFFFFF);
    m_p_PixelBuffer = image;
    m_p_GlobalStorage->m_p_PixelBuffer = image;
    m_p_Zoom->SetSourceBuffer(image);
}

ImageFrame::~ImageFrame()
{
    GlobalStorage* gs = m_p_GlobalStorage;
    // Callbacks are removed first so that no resize or expose reaches a half-destroyed frame.
    if (m_p_DrawingArea) {
        m_p_DrawingArea->InstallResizeCallback(Callback());
        m_p_DrawingArea->InstallExposeCallback(Callback());
    }
    // Each helper is removed from the storage before it is deleted, so anything that looks it up
    // during deletion finds null.
    if (gs->m_p_Selection) {
        Selection* s = gs->m_p_Selection;
        gs->m_p_Selection = nullptr;
        delete s;
    }
    // The mouse handler goes before the drawing area so that it can still take its callbacks out
    // of a live surface.
    if (gs->m_p_MouseEvent) {
        MouseEvent* m = gs->m_p_MouseEvent;
        delete m; // takes its callbacks out of the surface
        gs->m_p_MouseEvent = nullptr;
    }
    if (gs->m_p_Zoom) {
        Zoom* z = gs->m_p_Zoom;
        gs->m_p_Zoom = nullptr;
        delete z;
        m_p_Zoom = nullptr;
    }
    if (gs->m_p_DrawingArea) {
        DrawingArea* d = gs->m_p_DrawingArea;
        gs->m_p_DrawingArea = nullptr;
        delete d;
        m_p_DrawingArea = nullptr;
    }
    if (gs->m_p_MaskSettings) {
        MaskSettings* m = gs->m_p_MaskSettings;
        gs->m_p_MaskSettings = nullptr;
        delete m;
    }
    if (gs->m_p_GraphicObjectMain) {
        GraphicObjectMain* g = gs->m_p_GraphicObjectMain;
        gs->m_p_GraphicObjectMain = nullptr;
        delete g;
    }
    if (gs->m_p_MessageServer) {
        MessageServer* m = gs->m_p_MessageServer;
        gs->m_p_MessageServer = nullptr;
        delete m;
    }
    // The frame owns its current buffer; earlier ones are deleted in ReplacePixelbuffer.
    delete m_p_PixelBuffer;
    m_p_PixelBuffer = nullptr;
    gs->m_p_PixelBuffer = nullptr;
    gs->m_p_ImageFrame = nullptr;
    m_p_GlobalStorage = nullptr;
    delete gs;
}

// A factor of 1 or more multiplies, a negative factor divides by its magnitude, and 0 acts as 1.
// For example, with v = 100, f = 3 gives 300 and f = -4 gives 25.
int ImageFrame::GetZoomedSize(int v, int f)
{
    return f >= 1 ? v * f : v / (f == 0 ? 1 : -f);
}

// This is the inverse of GetZoomedSize and truncates. For example, v = 301 with f = 3 gives 100,
// and v = 25 with f = -4 gives 100.
int ImageFrame::DivideByZoom(int v, int f)
{
    return f >= 1 ? v / f : v * (f == 0 ? 1 : -f);
}

int ImageFrame::GetZoomedPixelForArea(int v, int f, int& rest)
{
    // The remainder is counted only when magnifying. For example, v = 7 with f = 3 returns 2 with
    // rest 1.
    rest = f >= 1 ? v - (v / f) * f : 0;
    return DivideByZoom(v, f);
}

RectRegion ImageFrame::CalculateMaximumPossibleZoomArea() const
{
    RectRegion r;
    const int f = m_i_ZoomFactor;
    // The end is the left edge plus the visible image width, capped at the last pixel. For
    // example, left 10 with an area 400 wide at f = 2 gives 210, which becomes 149 for an image
    // 150 wide.
    const int ex = std::min(m_i_Left + DivideByZoom(m_p_DrawingArea->GetWidth(), f), m_p_PixelBuffer->GetWidth() - 1);
    const int ey = std::min(m_i_Top + DivideByZoom(m_p_DrawingArea->GetHeight(), f), m_p_PixelBuffer->GetHeight() - 1);
    r.SetXYXY(m_i_Left, m_i_Top, ex, ey);
    return r;
}

void ImageFrame::RenderWindowRect(const QRect& rect, bool show)
{
    // The zoom is configured before the suppression check, so it holds the current state even when
    // rendering is skipped.
    m_p_Zoom->SetSourceBuffer(m_p_PixelBuffer);
    m_p_Zoom->SetSourceLeftTop(m_i_Left, m_i_Top);
    m_p_Zoom->SetZoomFactor(m_i_ZoomFactor);
    m_p_Zoom->SetDestinationImage(m_p_DrawingArea->GetImageFor(rect));
    m_p_Zoom->SetDestinationArea(RectRegion(rect.x(), rect.y(), rect.width(), rect.height()));
    m_p_Zoom->SetMaximumPossibleDestinationArea(CalculateMaximumPossibleZoomArea());
    if (m_b_SuppressRedraw)
        return;
    m_p_Zoom->DoZoom();
    const RectRegion out = m_p_Zoom->GetZoomedOutputArea();
    // Expose passes show as false, since it is already inside a paint and needs neither an update
    // nor a record.
    if (show && !out.IsEmpty()) {
        const QRect q = ToQRect(out);
        // Forgetting is always safe (the paint then renders again), so a view
        // that is not painted for a long time keeps the region small.
        if (m_qr_Rendered.rectCount() > 32)
            m_qr_Rendered = QRegion();
        m_qr_Rendered += q;
        m_p_DrawingArea->update(q);
    }
}

void ImageFrame::RedrawWindowRegion(RectRegion area)
{
    if (area.IsEmpty())
        return;
    RenderWindowRect(ToQRect(area), true);
}

void ImageFrame::RedrawAll(bool erase)
{
    const QRect all(0, 0, m_p_DrawingArea->GetWidth(), m_p_DrawingArea->GetHeight());
    // Erasing marks the whole area as rendered, so the paint that follows does not render it
    // again.
    if (erase && !m_b_SuppressRedraw) {
        m_p_DrawingArea->EraseBackground(all);
        m_qr_Rendered += all;
        m_p_DrawingArea->update(all);
    }
    RenderWindowRect(all, true);
}

void ImageFrame::RedrawBufferRegion(RectRegion area)
{
    if (area.IsEmpty())
        return;
    int x1, y1, x2, y2;
    m_p_Zoom->GetWindowCoordinate(area.GetStartX(), area.GetStartY(), x1, y1, true);
    // This takes the window corner of the pixel just past the end, so the whole last zoomed pixel
    // is covered.
    m_p_Zoom->GetWindowCoordinate(area.GetEndX() + 1, area.GetEndY() + 1, x2, y2, true);
    RenderWindowRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), true);
}

void* ImageFrame::ExposeCB(void* view, void* event)
{
    return static_cast<ImageFrame*>(view)->Expose(event);
}

void* ImageFrame::Expose(void* event)
{
    QPaintEvent* paint = static_cast<QPaintEvent*>(event);
    if (!paint)
        return nullptr;
    // Only what was not rendered since the last paint is drawn. The record is then cleared,
    // because this paint consumes it.
    const QRegion todo = paint->region() - m_qr_Rendered;
    m_qr_Rendered = QRegion();
    for (const QRect& r : todo)
        RenderWindowRect(r, false);
    return nullptr;
}

void* ImageFrame::ResizeCB(void* view, void* event)
{
    return static_cast<ImageFrame*>(view)->Resize(event);
}

void* ImageFrame::Resize(void*)
{
    // Without a buffer there is nothing to lay out.
    if (!m_p_PixelBuffer)
        return nullptr;
    RunResizeSteps(m_p_DrawingArea->GetWidth(), m_p_DrawingArea->GetHeight(),
                   m_p_DrawingArea->GetOldWidth(), m_p_DrawingArea->GetOldHeight());
    return nullptr;
}

void ImageFrame::RunResizeSteps(int newWidth, int newHeight, int oldWidth, int oldHeight)
{
    // A size change makes earlier renders stale, so they are forgotten.
    m_qr_Rendered = QRegion();
    CalculatePosition(m_p_BottomScrollbar, newWidth, oldWidth, m_p_PixelBuffer->GetWidth(), m_i_Left,
                      m_i_VisibleWidth);
    CalculatePosition(m_p_RightScrollbar, newHeight, oldHeight, m_p_PixelBuffer->GetHeight(), m_i_Top,
                      m_i_VisibleHeight);
}

void ImageFrame::CalculatePosition(QScrollBar* bar, int newSize, int oldSize, int imageSize, int& pos,
                                   int& visible)
{
    const int f = m_i_ZoomFactor;
    visible = DivideByZoom(newSize, f);
    // The view is pulled back only when the area grew, the view is scrolled, and it now runs past
    // the image end. For example, with an image of 500, pos 400 and visible 200, pos becomes 300.
    if (newSize >= oldSize && pos > 0 && pos + visible > imageSize)
        pos = std::max(0, imageSize - visible);
    // The bar works in zoomed pixels, so every length is scaled by the factor.
    SetScrollbar(bar, GetZoomedSize(imageSize, f), GetZoomedSize(pos, f), GetZoomedSize(visible, f));
    // The position is read back from the bar so that the bar's clamping applies. Without a bar,
    // the position is only kept at zero or above.
    TakePositionFromBar(bar, pos);
}

void ImageFrame::SetScrollbar(QScrollBar* bar, int total, int value, int page)
{
    if (!bar)
        return;
    // The range is set before the final setValue so that the value is not clamped by the old
    // range. Each setValue can emit valueChanged and so redraw; SetZoomFactor and SetZoomAndRegion
    // suppress rendering around these calls.
    if (total > page) {
        bar->setValue(0);
        bar->setRange(0, total - page);
        bar->setSingleStep(1);
        bar->setPageStep(page);
        bar->setValue(value);
    } else {
        bar->setValue(0);
        bar->setRange(0, 0);
        bar->setSingleStep(1);
        bar->setPageStep(1);
    }
}

void ImageFrame::TakePositionFromBar(QScrollBar* bar, int& pos) const
{
    if (bar)
        pos = DivideByZoom(bar->value(), m_i_ZoomFactor);
    else
        pos = std::max(0, pos);
}

void ImageFrame::ScrollbarBottomMoved(int value)
{
    // The bar value is in zoomed pixels. For example, a value of 300 at f = 2 puts the left edge
    // at image pixel 150.
    m_i_Left = DivideByZoom(value, m_i_ZoomFactor);
    RedrawAll(false);
}

void ImageFrame::ScrollbarRightMoved(int value)
{
    m_i_Top = DivideByZoom(value, m_i_ZoomFactor);
    RedrawAll(false);
}

void ImageFrame::UndoButtonClicked()
{
    emit UndoClicked();
}

void ImageFrame::CalculateZoomRegionChange(QScrollBar* bar, int surface, int imageSize, int& pos, int& visible,
                                           int oldFactor, int newFactor)
{
    if (newFactor == oldFactor)
        return;
    const int oldTotal = GetZoomedSize(imageSize, oldFactor);
    const int newTotal = GetZoomedSize(imageSize, newFactor);
    const int newVisible = DivideByZoom(surface, newFactor);
    // If the zoomed image is narrower than the surface, it starts at 0. Otherwise the centre is
    // kept: the old view's centre if the old image filled the surface, else the image centre. For
    // example, pos 100 and visible 200 give a centre of 200; at f = 2 on a 400-pixel surface,
    // newVisible is 200 and pos becomes 100.
    if (newTotal < surface) {
        pos = 0;
    } else {
        const int centre = oldTotal >= surface ? pos + visible / 2 : imageSize / 2;
        pos = centre - newVisible / 2;
        // Only when zooming out is a negative position clamped here; otherwise TakePositionFromBar
        // corrects it.
        if (newFactor < oldFactor && pos < 0)
            pos = 0;
    }
    SetScrollbar(bar, newTotal, GetZoomedSize(pos, newFactor), GetZoomedSize(newVisible, newFactor));
    visible = newVisible;
    TakePositionFromBar(bar, pos);
}

void ImageFrame::SetZoomFactor(int factor)
{
    // A factor of 0 is treated as 1.
    if (factor == 0)
        factor = 1;
    const int old = m_i_ZoomFactor;
    m_i_ZoomFactor = factor;
    // Rendering is held back while the scrollbars change, because their valueChanged signals would
    // otherwise redraw with half-updated state. A single RedrawAll follows.
    m_b_SuppressRedraw = true;
    m_qr_Rendered = QRegion();
    CalculateZoomRegionChange(m_p_BottomScrollbar, m_p_DrawingArea->GetWidth(), m_p_PixelBuffer->GetWidth(),
                              m_i_Left, m_i_VisibleWidth, old, factor);
    CalculateZoomRegionChange(m_p_RightScrollbar, m_p_DrawingArea->GetHeight(), m_p_PixelBuffer->GetHeight(),
                              m_i_Top, m_i_VisibleHeight, old, factor);
    m_b_SuppressRedraw = false;
    RedrawAll(true);
}

void ImageFrame::SetZoomRegionChange(QScrollBar* bar, int surface, int imageSize, int& pos, int& visible,
                                     int factor)
{
    const int newTotal = GetZoomedSize(imageSize, factor);
    const int newVisible = DivideByZoom(surface, factor);
    // If the image fits it starts at 0; if the view runs past the image end, it is pulled back.
    if (newTotal < surface)
        pos = 0;
    else if (pos + newVisible > imageSize)
        pos = std::max(0, imageSize - newVisible);
    SetScrollbar(bar, newTotal, GetZoomedSize(pos, factor), GetZoomedSize(newVisible, factor));
    visible = newVisible;
    TakePositionFromBar(bar, pos);
}

void ImageFrame::SetZoomAndRegion(int factor, RectRegion area)
{
    if (factor == 0)
        factor = 1;
    m_i_ZoomFactor = factor;
    // Negative starts are clamped to 0 before the bars are set.
    m_i_Left = std::max(0, area.GetStartX());
    m_i_Top = std::max(0, area.GetStartY());
    m_b_SuppressRedraw = true;
    m_qr_Rendered = QRegion();
    SetZoomRegionChange(m_p_BottomScrollbar, m_p_DrawingArea->GetWidth(), m_p_PixelBuffer->GetWidth(), m_i_Left,
                        m_i_VisibleWidth, factor);
    SetZoomRegionChange(m_p_RightScrollbar, m_p_DrawingArea->GetHeight(), m_p_PixelBuffer->GetHeight(), m_i_Top,
                        m_i_VisibleHeight, factor);
    m_b_SuppressRedraw = false;
    RedrawAll(true);
}

void ImageFrame::ReplacePixelbuffer(PixelBuffer* buffer)
{
    // A view always has an image; a missing one changes nothing.
    if (!buffer)
        return;
    m_p_Zoom->SetSourceBuffer(buffer);
    m_p_GlobalStorage->m_p_PixelBuffer = buffer;
    PixelBuffer* previous = m_p_PixelBuffer;
    m_p_PixelBuffer = buffer;
    m_i_Left = 0;
    m_i_Top = 0;
    RunResizeSteps(m_p_DrawingArea->GetWidth(), m_p_DrawingArea->GetHeight(), m_p_DrawingArea->GetWidth(),
                   m_p_DrawingArea->GetHeight());
    // Passing in the current buffer again does not delete it.
    if (previous != buffer)
        delete previous;
    // Listeners are told only after the buffer, the position and the scrollbars are all updated.
    m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageNewBuffer", nullptr);
}

void ImageFrame::ChangeImageDimensions()
{
    m_p_Zoom->SetSourceBuffer(m_p_PixelBuffer);
    // The buffer was changed in place, so the view scrolls back to the top-left corner.
    m_i_Left = 0;
    m_i_Top = 0;
    RunResizeSteps(m_p_DrawingArea->GetWidth(), m_p_DrawingArea->GetHeight(), m_p_DrawingArea->GetWidth(),
                   m_p_DrawingArea->GetHeight());
    m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageResize", nullptr);
}

void ImageFrame::SetCursor(int shape)
{
    // Shape 0 gives the arrow and shape 1 the pipette with its hot spot at (21, 21); any other
    // value leaves the cursor unchanged.
    if (shape == 0)
        m_p_DrawingArea->setCursor(Qt::ArrowCursor);
    else if (shape == 1)
        m_p_DrawingArea->setCursor(QCursor(PipetteBitmap(k_PipetteShape), PipetteBitmap(k_PipetteMask), 21, 21));
}

void ImageFrame::ScrollbarShortcut(bool up, bool down, bool left, bool right)
{
    // Fixed-size frames have no bars and ignore the shortcut. Each step moves one page, and the
    // resulting valueChanged redraws the view.
    if (!m_p_BottomScrollbar || !m_p_RightScrollbar)
        return;
    if (down)
        m_p_RightScrollbar->setValue(m_p_RightScrollbar->value() + m_p_RightScrollbar->pageStep());
    if (up)
        m_p_RightScrollbar->setValue(m_p_RightScrollbar->value() - m_p_RightScrollbar->pageStep());
    if (right)
        m_p_BottomScrollbar->setValue(m_p_BottomScrollbar->value() + m_p_BottomScrollbar->pageStep());
    if (left)
        m_p_BottomScrollbar->setValue(m_p_BottomScrollbar->value() - m_p_BottomScrollbar->pageStep());
}

void ImageFrame::SetUndoText(QString text)
{
    // The button exists only when flag bit 8 was given.
    if (m_p_UndoButton)
        m_p_UndoButton->setText(text);
}
