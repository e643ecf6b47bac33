#ifndef TESSEL_QUCOLORDRAGLABELEDWIDGET_H
#define TESSEL_QUCOLORDRAGLABELEDWIDGET_H

#include <QString>
#include <QWidget>

#include "Pixel.h"

class GlobalStorage;
class QLabel;
class QUColorDragWidget;

// A colour swatch with a caption in front of it, passing the swatch's
// signals on as its own.
class QUColorDragLabeledWidget : public QWidget
{
    Q_OBJECT
public:
    QUColorDragLabeledWidget(QWidget* parent, QString label, unsigned int flags, GlobalStorage* storage,
                             QWidget* selectBox);

    void SetColor(Pixel color);
    Pixel GetColor() const;
    // Lines up the swatches of several labelled widgets.
    void SetLabelWidth(int n);

    QUColorDragWidget* GetSwatch() const { return m_p_ColorDragWidget; }

signals:
    void ColorChanged(Pixel color);
    void DragStarted(Pixel color);

private slots:
    void PColorChanged(Pixel color);
    void PDragStarted(Pixel color);

private:
    QUColorDragWidget* m_p_ColorDragWidget;
    QLabel* m_p_Label;
};

#endif
