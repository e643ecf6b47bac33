#ifndef TESSEL_QUTOOLBUTTON_H
#define TESSEL_QUTOOLBUTTON_H

#include <QString>
#include <QToolButton>

// A toolbar button showing a named icon of the icon library with a tool
// tip. This form covers what the main window's toolbar uses (flags 0); drops
// and the context menu of the other flags come with the icon buttons.
class QUToolButton : public QToolButton
{
    Q_OBJECT
public:
    QUToolButton(QWidget* parent, QString iconName, QString toolTip, unsigned int flags);

    unsigned int GetFlags() const { return m_ui_Flags; }

private:
    unsigned int m_ui_Flags;
};

#endif
