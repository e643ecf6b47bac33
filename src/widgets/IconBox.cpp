/*
 * Holds a list of owned Thumbnails, each picture scaled once by ScalePicture, and lays them out
 * row by row in as many columns as fit the widget's width. RecalculateGeometry derives the
 * columns, rows and whole visible rows from the widget size. The cell and index arithmetic of
 * painting, hit testing and partial redraws reads those fields. Changes only ask Qt for repaints;
 * paintEvent draws from the first visible row down.
 */
#include "IconBox.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "PixelBuffer.h"

Thumbnail::~Thumbnail()
{
    delete m_p_Image;
}

IconBox::IconBox(QWidget* parent)
    : QWidget(parent), m_i_IconWidth(60), m_i_IconHeight(70), m_i_PixmapWidth(56), m_i_PixmapHeight(56),
      m_i_WidgetWidth(0), m_i_WidgetHeight(0), m_i_Columns(1), m_i_Rows(0), m_i_FirstRow(0), m_i_VisibleRows(0),
      m_p_Font(new QFont("courier")), m_i_PicturePercentage(80), m_u_SelectionColor(0xD12D46)
{
    setObjectName("IconBox");
    // With the 70-pixel cell and the 56-pixel picture area, the caption font gets (70 - 56) x 75 /
    // 100 = 10 pixels.
    m_p_Font->setPixelSize((m_i_IconHeight - m_i_PixmapHeight) * 75 / 100);
    setMinimumSize(2 * m_i_IconWidth, 2 * m_i_IconHeight);
    RecalculateGeometry();
}

IconBox::~IconBox()
{
    qDeleteAll(m_l_Thumbnails);
    delete m_p_Font;
}

void IconBox::SetIconSize(int width, int height)
{
    // Sizes are held at 1 or more, since layout and hit testing divide by them. For 100 by 100
    // this gives a picture area of 94 by 80 and a 15-pixel font.
    m_i_IconWidth = std::max(width, 1);
    m_i_IconHeight = std::max(height, 1);
    m_i_PixmapWidth = m_i_IconWidth * 94 / 100;
    m_i_PixmapHeight = m_i_IconHeight * m_i_PicturePercentage / 100;
    m_p_Font->setPixelSize(std::max((m_i_IconHeight - m_i_PixmapHeight) * 75 / 100, 1));
    setMinimumSize(2 * m_i_IconWidth, 2 * m_i_IconHeight);
    RecalculateGeometry();
}

int IconBox::CountRows() const
{
    int count = m_l_Thumbnails.size();
    // Rows are rounded up: 7 thumbnails in 3 columns take 2 full rows and a third.
    return count / m_i_Columns + (count % m_i_Columns ? 1 : 0);
}

void IconBox::RecalculateGeometry()
{
    m_i_WidgetWidth = width();
    m_i_WidgetHeight = height();
    // At least one column, so CountRows never divides by zero; a widget 130 pixels across with
    // 60-pixel cells gives 2.
    m_i_Columns = std::max(m_i_WidgetWidth / m_i_IconWidth, 1);
    m_i_Rows = CountRows();
    m_i_FirstRow = 0;
    // Counts whole rows only; painting also draws the partly shown row below them.
    m_i_VisibleRows = m_i_WidgetHeight / m_i_IconHeight;
    emit GeometryChanged();
}

void IconBox::SetFirstRow(int row)
{
    m_i_FirstRow = std::max(row, 0);
    update();
}

QImage* IconBox::ScalePicture(PixelBuffer* image) const
{
    int iw = image->GetWidth(), ih = image->GetHeight();
    int tw = 1, th = 1;
    // The smaller ratio keeps the aspect: 112 by 56 into 56 by 56 gives s = 0.5 and a 56 by 28
    // picture.
    if (iw > 0 && ih > 0) {
        // Single precision on purpose: 10 x (56 / 10) must come out as 56.
        float s = std::min((float)m_i_PixmapWidth / (float)iw, (float)m_i_PixmapHeight / (float)ih);
        // A sliver of an image still shows one pixel across.
        tw = std::max((int)((float)iw * s), 1);
        th = std::max((int)((float)ih * s), 1);
    }
    QImage* picture = new QImage(tw, th, QImage::Format_RGB32);
    picture->fill(0xFFFFFFFFu);
    if (iw > 0 && ih > 0) {
        // Error-term stepping: each target pixel subtracts the source length, then adds the target
        // length back once per source pixel advanced. For 112 into 56, ex starts at 28, drops to
        // -84 and gets 56 added twice, so sx moves by 2 per pixel.
        int sy = 0, ey = th / 2;
        for (int y = 0; y < th; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(picture->scanLine(y));
            int sx = 0, ex = tw / 2;
            for (int x = 0; x < tw; ++x) {
                // Enlarging more than twice steps past the last source
                // pixel at the far edges; that pixel is repeated there.
                row[x] = 0xFF000000u | image->Get(std::min(sx, iw - 1), std::min(sy, ih - 1));
                ex -= iw;
                while (ex < 0) {
                    ++sx;
                    ex += tw;
                }
            }
            ey -= ih;
            while (ey < 0) {
                ++sy;
                ey += th;
            }
        }
    }
    return picture;
}

void IconBox::AddImage(PixelBuffer* image, QString caption)
{
    if (!image)
        return;
    QImage* picture = ScalePicture(image);
    Thumbnail* thumbnail = new Thumbnail;
    thumbnail->m_p_Image = picture;
    thumbnail->m_qs_Caption = caption;
    m_l_Thumbnails.append(thumbnail);

    // When a new row appears, the view scrolls one row down once the rows no longer fit, and the
    // whole widget is repainted; otherwise only the new cell is redrawn.
    int rows = CountRows();
    if (rows != m_i_Rows) {
        m_i_Rows = rows;
        if (m_i_Rows > m_i_VisibleRows)
            ++m_i_FirstRow;
        Repaint();
    } else {
        DrawTumbnail(m_l_Thumbnails.size() - 1);
    }
    emit GeometryChanged();
}

void IconBox::ReplaceImage(int index, PixelBuffer* image)
{
    if (!image || index < 0 || index >= m_l_Thumbnails.size())
        return;
    Thumbnail* thumbnail = m_l_Thumbnails[index];
    delete thumbnail->m_p_Image;
    thumbnail->m_p_Image = ScalePicture(image);
    DrawTumbnail(index);
}

void IconBox::DeleteImage(int index)
{
    if (index < 0 || index >= m_l_Thumbnails.size())
        return;
    delete m_l_Thumbnails.takeAt(index);
    int rows = CountRows();
    // When a row disappears, the view moves up one row unless it is already at the top.
    if (rows < m_i_Rows && m_i_FirstRow > 0)
        --m_i_FirstRow;
    m_i_Rows = rows;
    RepaintEverythingNew();
    emit GeometryChanged();
}

void IconBox::DeletaAllIcons()
{
    qDeleteAll(m_l_Thumbnails);
    m_l_Thumbnails.clear();
    RecalculateGeometry();
    RepaintEverythingNew();
}

void IconBox::SetSelected(int index)
{
    // An index that matches no thumbnail, such as -1, clears the selection; only cells whose state
    // changes are redrawn.
    for (int i = 0; i < m_l_Thumbnails.size(); ++i) {
        bool selected = i == index;
        if (m_l_Thumbnails[i]->m_b_Selected != selected) {
            m_l_Thumbnails[i]->m_b_Selected = selected;
            DrawTumbnail(i);
        }
    }
}

int IconBox::GetSelected() const
{
    for (int i = 0; i < m_l_Thumbnails.size(); ++i)
        if (m_l_Thumbnails[i]->m_b_Selected)
            return i;
    return -1;
}

int IconBox::GetIconForPosition(int x, int y) const
{
    if (x < 0 || y < 0)
        return -1;
    // With 60 by 70 cells, 3 columns and first row 2, a press at (130, 80) is column 2, row 1,
    // index (1 + 2) x 3 + 2 = 11.
    int column = x / m_i_IconWidth, row = y / m_i_IconHeight;
    if (column >= m_i_Columns || row > m_i_VisibleRows + 1)
        return -1;
    int index = (row + m_i_FirstRow) * m_i_Columns + column;
    return index < m_l_Thumbnails.size() ? index : -1;
}

QRect IconBox::CellRect(int index) const
{
    // The rectangle is measured from the first visible thumbnail, so it matches where paintEvent
    // draws that cell.
    int first = m_i_FirstRow * m_i_Columns;
    int rel = index - first;
    return QRect(rel % m_i_Columns * m_i_IconWidth, rel / m_i_Columns * m_i_IconHeight, m_i_IconWidth,
                 m_i_IconHeight);
}

// Widgets draw only while painting: a single cell is redrawn by asking for
// its rectangle to be painted.
void IconBox::DrawTumbnail(int index)
{
    int first = m_i_FirstRow * m_i_Columns;
    if (index >= first && index < first + (m_i_VisibleRows + 1) * m_i_Columns)
        update(CellRect(index));
}

void IconBox::Repaint()
{
    update();
}

void IconBox::RepaintEverythingNew()
{
    update();
}

void IconBox::DrawTumbnail(QPainter& painter, Thumbnail* thumbnail, int x, int y)
{
    QColor selection = QColor::fromRgb(m_u_SelectionColor);
    // A selected cell swaps the colours: the selection colour fills the cell behind a white
    // caption, instead of a white cell with a caption in the selection colour.
    painter.fillRect(x, y, m_i_IconWidth, m_i_IconHeight, thumbnail->m_b_Selected ? selection : QColor(Qt::white));
    QImage* picture = thumbnail->m_p_Image;
    if (picture)
        painter.drawImage(x + std::max((m_i_IconWidth - picture->width()) / 2, 0),
                          y + std::max((m_i_PixmapHeight - picture->height()) / 2, 0), *picture);
    painter.setFont(*m_p_Font);
    painter.setPen(thumbnail->m_b_Selected ? QColor(Qt::white) : selection);
    int w = QFontMetrics(*m_p_Font).boundingRect(thumbnail->m_qs_Caption).width();
    painter.drawText(QRect(x + std::max((m_i_IconWidth - w) / 2, 0), y, m_i_IconWidth, m_i_IconHeight),
                     Qt::AlignBottom | Qt::AlignLeft, thumbnail->m_qs_Caption);
}

void IconBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int index = m_i_FirstRow * m_i_Columns;
    // One row more than the visible count is drawn, for the partly shown row, and drawing stops at
    // the last thumbnail.
    for (int row = 0; row <= m_i_VisibleRows; ++row) {
        for (int column = 0; column < m_i_Columns; ++column, ++index) {
            if (index >= m_l_Thumbnails.size())
                return;
            DrawTumbnail(painter, m_l_Thumbnails[index], column * m_i_IconWidth, row * m_i_IconHeight);
        }
    }
}

void IconBox::resizeEvent(QResizeEvent*)
{
    RecalculateGeometry();
}

void IconBox::mousePressEvent(QMouseEvent* event)
{
    // A press outside every thumbnail reports nothing.
    int index = GetIconForPosition(event->position().toPoint().x(), event->position().toPoint().y());
    if (index >= 0)
        emit IconClicked(index);
}

void IconBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    int index = GetIconForPosition(event->position().toPoint().x(), event->position().toPoint().y());
    if (index >= 0)
        emit IconSelected(index);
}
