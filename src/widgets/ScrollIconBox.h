/*
 * Declares the wrapper around the grid: list calls go straight to it, and its selection and click
 * signals come back out under the same names.
 */
#ifndef TESSEL_SCROLLICONBOX_H
#define TESSEL_SCROLLICONBOX_H

#include <QString>
#include <QWidget>

class IconBox;
class PixelBuffer;
class QScrollBar;

// A thumbnail grid with, on flag 1, a vertical scroll bar beside it that
// scrolls by whole rows.
class ScrollIconBox : public QWidget
{
    Q_OBJECT

public:
    ScrollIconBox(QWidget* parent, int flags);

    void AddImage(PixelBuffer* image, QString caption);
    void DeleteAllImages();
    void DeleteImage(int index);
    void SetSelected(int index);
    void SetIconSize(int width, int height);
    int GetSelected() const;

    IconBox* GetIconBox() const { return m_p_IconBox; }
    QScrollBar* GetScrollBar() const { return m_p_ScrollBar; }

public slots:
    void BoxIconSelected(int index);
    void BoxIconClicked(int index);
    void GeometryHasChanged();
    void ScrollbarMoved(int value);

signals:
    void IconSelected(int index);
    void IconClicked(int index);

private:
    // Null without flag 1; GeometryHasChanged then does nothing and GetScrollBar returns null.
    QScrollBar* m_p_ScrollBar;
    // Created in the constructor as a Qt child of this widget.
    IconBox* m_p_IconBox;
    int m_i_Flags;
};

#endif
