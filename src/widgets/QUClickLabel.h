#ifndef TESSEL_QUCLICKLABEL_H
#define TESSEL_QUCLICKLABEL_H

#include <QLabel>
#include <QString>

// A plain text label that reports a press of any mouse button.
class QUClickLabel : public QLabel
{
    Q_OBJECT

public:
    QUClickLabel(QString text, QWidget* parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

#endif
