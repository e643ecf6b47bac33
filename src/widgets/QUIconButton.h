#ifndef TESSEL_QUICONBUTTON_H
#define TESSEL_QUICONBUTTON_H

#include <QColor>
#include <QLabel>
#include <QList>
#include <QString>

#include "DragAndDrop.h"
#include "Tracer.h"

class GlobalStorage;
class PixelBuffer;

// A label that acts as a button: it shows a named icon with a tool tip and
// reports a left press as clicked(). Flag 1 takes dropped files and images,
// flag 2 opens a popup of context strings on the right button. A selected
// button shows a pink background.
//
// An image handed on by ImageDropped belongs to the button and is deleted as
// soon as the signal returns: a receiver that keeps it takes a copy.
class QUIconButton : public QLabel, public Tracer
{
    Q_OBJECT

public:
    QUIconButton(QWidget* parent, QString iconName, QString toolTip, unsigned int flags, GlobalStorage* storage);

    void SetIcon(PixelBuffer* image);
    void SetSelected(bool selected);
    bool GetSelected() const { return m_b_Selected; }
    void AddContextString(QString text);
    unsigned int GetFlags() const { return m_ui_Flags; }

signals:
    void clicked();
    void ImageDropped(PixelBuffer* image);
    void ContextMenuSelected(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int m_i_PixmapWidth;
    int m_i_PixmapHeight;
    GlobalStorage* m_p_GlobalStorage;
    bool m_b_Selected;
    QColor m_o_NormalBackground;
    unsigned int m_ui_Flags;
    QList<QString> m_l_ContextStrings;
    DragAndDrop m_o_DragAndDrop;
};

#endif
