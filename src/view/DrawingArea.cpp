/*
 * Holds the off-screen image a view renders into and shows it on a widget whose mouse, resize and
 * expose events go to installed callbacks. Background pixels are written lazily: m_qr_Unfilled
 * records pixels never written, and FillPending paints them with m_rgb_Unfilled only when a region
 * is read, rendered into or shown. A resize that outgrows the image swaps in a larger one and
 * copies only the filled pixels. The rubber-band overlay never enters the image: paintEvent
 * inverts the pixels under the figure's one-pixel outline in a copy of each exposed part, and
 * every overlay change repaints the union of the old and new Region().
 */
#include "DrawingArea.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "GlobalStorage.h"

namespace {
// Smallest off-screen image of a scrollable view; it grows with the surface.
constexpr int k_MinimumImageWidth = 1600;
constexpr int k_MinimumImageHeight = 1200;
}

// The pixels near a segment, in pieces short enough that a long diagonal
// does not cover a large box.
static QRegion SegmentRegion(QPoint a, QPoint b)
{
    constexpr int k_Piece = 32;
    constexpr int k_Margin = 2;
    // There is one piece per 32 pixels of the longer axis, and at least one. From (0,0) to
    // (100,40) gives 3 pieces ending at (33,13), (66,26) and (100,40).
    const int steps = std::max(1, std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())) / k_Piece);
    QRegion region;
    QPoint from = a;
    for (int i = 1; i <= steps; ++i) {
        const QPoint to(a.x() + (b.x() - a.x()) * i / steps, a.y() + (b.y() - a.y()) * i / steps);
        // normalized() handles segments drawn in any direction; the 2-pixel margin covers the pen.
        region |= QRect(from, to).normalized().adjusted(-k_Margin, -k_Margin, k_Margin, k_Margin);
        from = to;
    }
    return region;
}

QRegion DrawingAreaOverlay::Region() const
{
    QRegion region;
    switch (m_e_Shape) {
    case Line:
        region = SegmentRegion(m_qp_A, m_qp_B);
        break;
    case Rectangle: {
        const QPoint c(m_qp_A.x(), m_qp_B.y()), d(m_qp_B.x(), m_qp_A.y());
        region = SegmentRegion(m_qp_A, c) | SegmentRegion(c, m_qp_B) | SegmentRegion(m_qp_B, d)
            | SegmentRegion(d, m_qp_A);
        break;
    }
    case Ellipse: {
        // Chords of the outline; the margin covers the rasterizer's rounding.
        const QRect box = QRect(m_qp_A, m_qp_B).normalized();
        // A box w pixels wide spans left to left + w - 1 inclusive, hence the centre and radii of
        // (w - 1) / 2, the same box that DrawOverlay hands to drawEllipse.
        const double cx = box.left() + (box.width() - 1) / 2.0, cy = box.top() + (box.height() - 1) / 2.0;
        const double rx = (box.width() - 1) / 2.0, ry = (box.height() - 1) / 2.0;
        // At least 16 chords are used, more for large ellipses: radii summing to 400 give 50.
        const int n = std::max(16, int((rx + ry) / 8));
        QPoint previous(qRound(cx + rx), qRound(cy));
        for (int i = 1; i <= n; ++i) {
            const double t = 2.0 * 3.141592653589793 * i / n;
            const QPoint p(qRound(cx + rx * std::cos(t)), qRound(cy + ry * std::sin(t)));
            region |= SegmentRegion(previous, p);
            previous = p;
        }
        break;
    }
    case Polyline:
        for (qsizetype i = 0; i < m_qv_Points.size(); ++i)
            region |= SegmentRegion(m_qv_Points[i], m_qv_Points[i + 1 < m_qv_Points.size() ? i + 1 : i]);
        break;
    case None:
        break;
    }
    return region;
}

DrawingArea::DrawingArea(QWidget* parent, GlobalStorage* storage, int width, int height)
    : QWidget(parent), Tracer("DrawingArea"), m_p_GlobalStorage(storage)
{
    // A non-positive size falls back to the 1600 by 1200 minimum.
    if (width > 0 && height > 0)
        m_p_Image = new QImage(width, height, QImage::Format_RGB32);
    else
        m_p_Image = new QImage(k_MinimumImageWidth, k_MinimumImageHeight, QImage::Format_RGB32);
    // A new QImage holds uninitialised data, so all of it is recorded as unfilled and gets the
    // background when first read or shown.
    LeaveUnfilled(m_p_Image->rect());
    if (m_p_GlobalStorage)
        m_p_GlobalStorage->m_p_DrawingArea = this;
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // paintEvent covers every pixel it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

DrawingArea::~DrawingArea()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_DrawingArea == this)
        m_p_GlobalStorage->m_p_DrawingArea = nullptr;
    delete m_p_Image;
}

QColor DrawingArea::GetBackgroundColor() const
{
    return palette().color(QPalette::Window);
}

QImage* DrawingArea::GetImage() const
{
    // Filling every pending pixel makes the whole image valid for a caller that reads anywhere;
    // GetImageFor fills only the part asked for.
    FillPending(m_p_Image->rect());
    return m_p_Image;
}

QImage* DrawingArea::GetImageFor(const QRect& area) const
{
    FillPending(area);
    return m_p_Image;
}

void DrawingArea::LeaveUnfilled(const QRegion& area)
{
    // The alpha byte is forced to opaque. All of m_qr_Unfilled shares one colour, so after a
    // background change the old pending pixels are written before the colour is replaced.
    const QRgb bg = GetBackgroundColor().rgb() | 0xFF000000u;
    // What is left unfilled keeps the colour it was left with.
    if (bg != m_rgb_Unfilled)
        FillPending(m_p_Image->rect());
    m_rgb_Unfilled = bg;
    m_qr_Unfilled += area;
}

void DrawingArea::FillPending(const QRect& area) const
{
    // mutable lets const readers fill. The pending region always lies inside the image, so every
    // row and column written is in range.
    const QRegion due = m_qr_Unfilled.intersected(area);
    if (due.isEmpty())
        return;
    m_qr_Unfilled -= due;
    for (const QRect& r : due)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(m_p_Image->scanLine(y));
            std::fill(row + r.left(), row + r.right() + 1, m_rgb_Unfilled);
        }
}

void DrawingArea::EraseBackground(const QRect& area)
{
    QRect r = area & m_p_Image->rect();
    if (r.isEmpty())
        return;
    // Pixels written now leave the pending set, so a later FillPending cannot overwrite them with
    // an older colour.
    m_qr_Unfilled -= r;
    const QRgb bg = GetBackgroundColor().rgb() | 0xFF000000u;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(m_p_Image->scanLine(y));
        std::fill(row + r.left(), row + r.right() + 1, bg);
    }
}

void DrawingArea::mousePressEvent(QMouseEvent* event)
{
    // The callback runs before the flag is set, and on release before the flag is cleared.
    // IsButtonPressed therefore reads false in the start callback and true in the end callback.
    m_cb_MouseStart.Execute(event);
    m_i_ButtonPressed = 1;
}

void DrawingArea::mouseReleaseEvent(QMouseEvent* event)
{
    m_cb_MouseEnd.Execute(event);
    m_i_ButtonPressed = 0;
}

void DrawingArea::mouseMoveEvent(QMouseEvent* event)
{
    // A release delivered elsewhere (a popup opened during the press) would
    // leave the flag stuck and report every hover as a drag.
    if (m_i_ButtonPressed && event->buttons() == Qt::NoButton)
        m_i_ButtonPressed = 0;
    if (m_i_ButtonPressed)
        m_cb_MouseDo.Execute(event);
    else
        m_cb_MouseOver.Execute(event);
}

void DrawingArea::resizeEvent(QResizeEvent* event)
{
    m_i_OldWidth = m_i_Width;
    m_i_OldHeight = m_i_Height;
    m_i_Width = width();
    m_i_Height = height();
    // The image only grows, per axis: a 1600 by 1200 image and an 1800 by 1000 surface give 1800
    // by 1200.
    if (m_i_Width > m_p_Image->width() || m_i_Height > m_p_Image->height()) {
        QImage* grown = new QImage(qMax(m_i_Width, m_p_Image->width()),
                                   qMax(m_i_Height, m_p_Image->height()), QImage::Format_RGB32);
        // What the old image never filled stays so in the new one.
        const QRect old = m_p_Image->rect();
        // Rows are copied at four bytes per RGB32 pixel. The unfilled part of the old rectangle
        // stays in m_qr_Unfilled at the same coordinates and keeps its colour.
        for (const QRect& r : QRegion(old) - m_qr_Unfilled)
            for (int y = r.top(); y <= r.bottom(); ++y)
                memcpy(grown->scanLine(y) + size_t(r.left()) * 4, m_p_Image->constScanLine(y) + size_t(r.left()) * 4,
                       size_t(r.width()) * 4);
        delete m_p_Image;
        m_p_Image = grown;
        // The new image must be in place first, since LeaveUnfilled may fill pending pixels in
        // m_p_Image.
        LeaveUnfilled(QRegion(grown->rect()) - QRegion(old));
    }
    // This runs after the swap, so the callback sees the new size and the new image.
    m_cb_Resize.Execute(event);
}

void DrawingArea::paintEvent(QPaintEvent* event)
{
    // The view brings the off-screen image up to date for the exposed part.
    m_cb_Expose.Execute(event);

    QPainter painter(this);
    const QRegion& overlay = m_qr_OverlayRegion;
    for (const QRect& rect : event->region()) {
        const QRect inImage = rect & m_p_Image->rect();
        if (!inImage.isEmpty()) {
            FillPending(inImage);
            // Only rectangles touching the overlay are copied and inverted. The rest are drawn
            // straight from the image, which never holds the overlay.
            if (overlay.intersects(inImage)) {
                QImage part = m_p_Image->copy(inImage);
                DrawOverlay(part, inImage);
                painter.drawImage(inImage.topLeft(), part);
            } else {
                painter.drawImage(inImage.topLeft(), *m_p_Image, inImage);
            }
        }
        // Beyond the off-screen image only the background shows.
        const QRegion outside = QRegion(rect) - QRegion(m_p_Image->rect());
        for (const QRect& r : outside)
            painter.fillRect(r, GetBackgroundColor());
    }
}

void DrawingArea::DrawOverlay(QImage& target, const QRect& area) const
{
    // The mask has the area's size. A cosmetic white pen without antialiasing marks each outline
    // pixel either fully or not at all.
    QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-area.topLeft());
        p.setPen(QPen(Qt::white, 0));
        p.setBrush(Qt::NoBrush);
        const QPoint& a = m_o_Overlay.m_qp_A;
        const QPoint& b = m_o_Overlay.m_qp_B;
        switch (m_o_Overlay.m_e_Shape) {
        case DrawingAreaOverlay::Line:
            p.drawLine(a, b);
            break;
        case DrawingAreaOverlay::Rectangle: {
            const QPoint corners[5] = {a, QPoint(a.x(), b.y()), b, QPoint(b.x(), a.y()), a};
            p.drawPolyline(corners, 5);
            break;
        }
        case DrawingAreaOverlay::Ellipse: {
            // The box ends are inclusive; an aliased outline of a w x h box
            // already covers w + 1 pixels.
            const QRect box = QRect(a, b).normalized();
            if (box.width() <= 1 || box.height() <= 1)
                p.drawLine(box.topLeft(), box.bottomRight());
            else
                p.drawEllipse(QRect(box.left(), box.top(), box.width() - 1, box.height() - 1));
            break;
        }
        case DrawingAreaOverlay::Polyline:
            if (m_o_Overlay.m_qv_Points.size() == 1)
                p.drawPoint(m_o_Overlay.m_qv_Points.first());
            else
                p.drawPolyline(m_o_Overlay.m_qv_Points.constData(), int(m_o_Overlay.m_qv_Points.size()));
            break;
        case DrawingAreaOverlay::None:
            break;
        }
    }
    // Inverting the colour bits keeps alpha: 0xFF102030 becomes 0xFFEFDFCF. A pixel that the
    // outline crosses twice is still inverted once, because the mask only records whether it is
    // covered.
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        QRgb* t = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            if (qAlpha(m[x]))
                t[x] ^= 0x00FFFFFFu;
    }
}

void DrawingArea::SetOverlay(const DrawingAreaOverlay& overlay)
{
    const QRegion old = m_qr_OverlayRegion;
    m_o_Overlay = overlay;
    m_qr_OverlayRegion = m_o_Overlay.Region();
    update(old | m_qr_OverlayRegion);
}

void DrawingArea::SetOverlayFigure(int shape, int x1, int y1, int x2, int y2)
{
    DrawingAreaOverlay o;
    o.m_e_Shape = DrawingAreaOverlay::Shape(shape);
    o.m_qp_A = QPoint(x1, y1);
    o.m_qp_B = QPoint(x2, y2);
    SetOverlay(o);
}

void DrawingArea::SetOverlayLine(int x1, int y1, int x2, int y2)
{
    SetOverlayFigure(DrawingAreaOverlay::Line, x1, y1, x2, y2);
}

void DrawingArea::SetOverlayRectangle(int x1, int y1, int x2, int y2)
{
    SetOverlayFigure(DrawingAreaOverlay::Rectangle, x1, y1, x2, y2);
}

void DrawingArea::SetOverlayEllipse(int x1, int y1, int x2, int y2)
{
    SetOverlayFigure(DrawingAreaOverlay::Ellipse, x1, y1, x2, y2);
}

void DrawingArea::StartOverlayPolyline(QPoint first)
{
    DrawingAreaOverlay o;
    o.m_e_Shape = DrawingAreaOverlay::Polyline;
    o.m_qv_Points.append(first);
    SetOverlay(o);
}

void DrawingArea::AddOverlayPolylinePoint(QPoint p)
{
    // Without a polyline in progress, the point starts one and replaces whatever figure was shown.
    if (m_o_Overlay.m_e_Shape != DrawingAreaOverlay::Polyline) {
        StartOverlayPolyline(p);
        return;
    }
    // Only the new segment needs repainting.
    const QPoint last = m_o_Overlay.m_qv_Points.last();
    m_o_Overlay.m_qv_Points.append(p);
    const QRegion segment = SegmentRegion(last, p);
    m_qr_OverlayRegion |= segment;
    update(segment);
}

void DrawingArea::ClearOverlay()
{
    // An empty overlay has an empty region, so only the old figure's pixels are repainted.
    SetOverlay(DrawingAreaOverlay());
}
