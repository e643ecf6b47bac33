#ifndef TESSEL_STATUSBAR_H
#define TESSEL_STATUSBAR_H

#include <QString>

class QStatusBar;
class QWidget;
class QtUtilReadOnlyLineEdit;

// The main window's status line: the mouse position in image coordinates and
// the name of the armed operation.
class StatusBar
{
public:
    explicit StatusBar(QStatusBar* bar);

    void SetCoordinate(int x, int y);
    void SetOperationMode(QString text);

    QString GetCoordinateText() const;
    QString GetOperationText() const;

private:
    int m_i_X = 0;
    int m_i_Y = 0;
    QString m_qs_Operation;
    QtUtilReadOnlyLineEdit* m_p_OperationField = nullptr;
    QtUtilReadOnlyLineEdit* m_p_CoordinateField = nullptr;
    QWidget* m_p_Container = nullptr;
};

#endif
