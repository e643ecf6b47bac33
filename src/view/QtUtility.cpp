#include "QtUtility.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

QtUtility::QtUtility()
{
    QFontMetrics metrics{QFont()};
    m_i_MaximalFontWidth = metrics.maxWidth();
    m_i_MaximalFontHeight = metrics.height();

    // Tooltips: black text on light pink.
    QPalette palette;
    const QColor black(0, 0, 0);
    const QColor pink(255, 211, 211);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, black);
        palette.setColor(group, QPalette::ToolTipText, black);
        palette.setColor(group, QPalette::Window, pink);
        palette.setColor(group, QPalette::ToolTipBase, pink);
    }
    QToolTip::setPalette(palette);
}

void QtUtility::StartWaitingCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtUtility::EndWaitingCursor()
{
    QApplication::restoreOverrideCursor();
}

void QtUtility::SetWidgetReadOnlyColor(QWidget* widget)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    const QColor background = palette.color(palette.currentColorGroup(), QPalette::Window);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, background);
    widget->setPalette(palette);
}

QString QtUtility::GetDragSourceName(QByteArray* payload, QString* value)
{
    QString name;
    if (!payload || payload->size() < 2 || payload->size() > 99)
        return name;
    const qsizetype eq = payload->indexOf('=');
    const qsizetype end = eq < 0 ? payload->size() : eq;
    for (qsizetype i = 0; i < end; ++i)
        name.append(QChar(uchar(payload->at(i))));
    if (eq >= 0 && value) {
        QString v;
        for (qsizetype i = eq + 1; i < payload->size(); ++i) {
            // The value is read as a C string: its zero byte ends it.
            if (payload->at(i) == '\0')
                break;
            v.append(QChar(uchar(payload->at(i))));
        }
        *value = v;
    }
    return name;
}

QString QtUtility::GetDragSourceText(QByteArray* payload)
{
    QString text;
    if (!payload)
        return text;
    for (char c : *payload)
        text.append(QChar(uchar(c)));
    return text;
}
