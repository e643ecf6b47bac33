/*
 * Builds the status line's coordinate and operation fields inside a container on the given
 * QStatusBar and updates their text; the widths are multiples of the widest character of the
 * application font.
 */
#include "StatusBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStatusBar>

#include "ApplicationStorage.h"
#include "QtUtilReadOnlyLineEdit.h"
#include "QtUtility.h"

namespace {
// The widest character of the application's font, taken from the application utility when one
// exists.
int MaximalFontWidth()
{
    if (g_Application && g_Application->m_p_QtUtility)
        return g_Application->m_p_QtUtility->GetMaximalFontWidth();
    // Views built before the application object (tests, tools) measure here.
    return QFontMetrics(QApplication::font()).maxWidth();
}
}

StatusBar::StatusBar(QStatusBar* bar)
{
    const int w = MaximalFontWidth();
    m_p_Container = new QWidget(bar);
    bar->addWidget(m_p_Container, 100);
    QHBoxLayout* layout = new QHBoxLayout(m_p_Container);
    layout->setContentsMargins(0, 0, 0, 0);
    m_p_CoordinateField = new QtUtilReadOnlyLineEdit(m_p_Container);
    // Fixed at eight widest characters, so the field keeps its size as the numbers change.
    m_p_CoordinateField->setMinimumWidth(8 * w);
    m_p_CoordinateField->setMaximumWidth(8 * w);
    m_p_OperationField = new QtUtilReadOnlyLineEdit(m_p_Container);
    m_p_OperationField->setMinimumWidth(4 * w);
    layout->addWidget(m_p_CoordinateField, 0);
    layout->addWidget(m_p_OperationField, 0);
}

void StatusBar::SetCoordinate(int x, int y)
{
    m_i_X = x;
    m_i_Y = y;
    // %4d pads each value to four columns: (12, 345) shows "X:  12  Y: 345".
    m_p_CoordinateField->setText(QString::asprintf("X:%4d  Y:%4d", x, y));
}

void StatusBar::SetOperationMode(QString text)
{
    m_qs_Operation = text;
    m_p_OperationField->setText(text);
}

QString StatusBar::GetCoordinateText() const
{
    return m_p_CoordinateField->text();
}

QString StatusBar::GetOperationText() const
{
    return m_p_OperationField->text();
}
