#ifndef TESSEL_QUSELECTICONBUTTON_H
#define TESSEL_QUSELECTICONBUTTON_H

#include <QColor>
#include <QString>
#include <QWidget>

class PixelBuffer;
class QUIconButton;

// An icon button inside a frame whose background shows the selected state;
// it hands on the inner button's signals as its own.
class QUSelectIconButton : public QWidget
{
    Q_OBJECT

public:
    QUSelectIconButton(QWidget* parent, QString iconName, QString toolTip, unsigned int flags);

    void SetSelected(bool selected);
    bool GetSelected() const { return m_b_Selected; }
    void AddContextString(QString text);
    void SetIcon(PixelBuffer* image);
    QUIconButton* GetButton() const { return m_p_Button; }

public slots:
    void ButtonClicked();
    void ButtonImageDropped(PixelBuffer* image);
    void ButtonContextMenuSelected(int id);

signals:
    void clicked();
    void ImageDropped(PixelBuffer* image);
    void ContextMenuSelected(int id);

private:
    QUIconButton* m_p_Button;
    bool m_b_Selected;
    QColor m_o_NormalBackground;
    unsigned int m_ui_Flags;
};

#endif
