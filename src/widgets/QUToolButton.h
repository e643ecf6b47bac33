#ifndef TESSEL_QUTOOLBUTTON_H
#define TESSEL_QUTOOLBUTTON_H

#include <QList>
#include <QString>
#include <QToolButton>

#include "DragAndDrop.h"

class PixelBuffer;

// A toolbar button showing a named icon of the icon library with a tool
// tip. Flag 1 takes dropped files and images, flag 2 opens a popup of context
// strings on the right button; every other press is the tool button's own.
// An unknown icon shows the tool tip text as the button's label instead.
// An image handed on by ImageDropped is deleted as soon as the signal returns.
class QUToolButton : public QToolButton
{
    Q_OBJECT

public:
    QUToolButton(QWidget* parent, QString iconName, QString toolTip, unsigned int flags);

    void SetIcon(PixelBuffer* image);
    void AddContextString(QString text);
    unsigned int GetFlags() const { return m_ui_Flags; }

signals:
    void ImageDropped(PixelBuffer* image);
    void ContextMenuSelected(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ShowPixmap(QPixmap* pixmap);

    unsigned int m_ui_Flags;
    QList<QString> m_l_ContextStrings;
    DragAndDrop m_o_DragAndDrop;
};

#endif
