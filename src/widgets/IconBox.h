#ifndef TESSEL_ICONBOX_H
#define TESSEL_ICONBOX_H

#include <QList>
#include <QString>
#include <QWidget>

#include "Pixel.h"

class PixelBuffer;
class QFont;
class QImage;
class QPainter;

// One cell of the grid: its scaled picture and its caption.
class Thumbnail
{
public:
    Thumbnail() = default;
    ~Thumbnail();
    Thumbnail(const Thumbnail&) = delete;
    Thumbnail& operator=(const Thumbnail&) = delete;

    QImage* m_p_Image = nullptr; // 32 bits, owned
    bool m_b_Selected = false;
    QString m_qs_Caption;
};

// A grid of small pictures with a caption under each. Every image is scaled
// into its cell once, when it is added; the rows fill the widget's width and
// scroll by whole rows. The grid reports presses and double clicks by index
// and never selects a cell by itself.
class IconBox : public QWidget
{
    Q_OBJECT

public:
    explicit IconBox(QWidget* parent);
    ~IconBox() override;

    void SetIconSize(int width, int height);
    void AddImage(PixelBuffer* image, QString caption);
    // A new picture for the thumbnail at index, scaled as AddImage scales;
    // the image stays the caller's.
    void ReplaceImage(int index, PixelBuffer* image);
    void DeleteImage(int index);
    void DeletaAllIcons();
    void SetSelected(int index);
    int GetSelected() const;
    int GetIconForPosition(int x, int y) const;
    void DrawTumbnail(int index);
    void Repaint();
    void RepaintEverythingNew();
    void RecalculateGeometry();

    int GetCount() const { return m_l_Thumbnails.size(); }
    const Thumbnail* GetThumbnail(int index) const { return m_l_Thumbnails.value(index, nullptr); }
    int GetColumns() const { return m_i_Columns; }
    int GetRows() const { return m_i_Rows; }
    int GetVisibleRows() const { return m_i_VisibleRows; }
    int GetFirstRow() const { return m_i_FirstRow; }
    void SetFirstRow(int row);
    const QFont* GetCaptionFont() const { return m_p_Font; }

signals:
    void IconSelected(int index);
    void IconClicked(int index);
    void GeometryChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawTumbnail(QPainter& painter, Thumbnail* thumbnail, int x, int y);
    QImage* ScalePicture(PixelBuffer* image) const;
    int CountRows() const;
    QRect CellRect(int index) const;

    int m_i_IconWidth;
    int m_i_IconHeight;
    int m_i_PixmapWidth;
    int m_i_PixmapHeight;
    int m_i_WidgetWidth;
    int m_i_WidgetHeight;
    int m_i_Columns;
    int m_i_Rows;
    int m_i_FirstRow;
    int m_i_VisibleRows;
    QList<Thumbnail*> m_l_Thumbnails;
    QFont* m_p_Font;
    int m_i_PicturePercentage;
    Pixel m_u_SelectionColor;
};

#endif
