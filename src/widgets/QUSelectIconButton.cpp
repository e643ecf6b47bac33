/*
 * Wraps one QUIconButton in a 4-pixel margin whose background marks the selection, passing the
 * flags on to the button unchanged. The button's clicked, ImageDropped and ContextMenuSelected
 * signals are relayed one by one through the slots below.
 */
#include "QUSelectIconButton.h"

#include <QVBoxLayout>

#include "PixelBuffer.h"
#include "QUButtonSupport.h"
#include "QUIconButton.h"

QUSelectIconButton::QUSelectIconButton(QWidget* parent, QString iconName, QString toolTip, unsigned int flags)
    : QWidget(parent), m_p_Button(nullptr), m_b_Selected(false), m_ui_Flags(flags)
{
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_p_Button = new QUIconButton(this, iconName, toolTip, m_ui_Flags, nullptr);
    layout->addWidget(m_p_Button);
    // Taken at construction, before any SetSelected, as the unselected colour handed to
    // ShowSelected.
    m_o_NormalBackground = palette().color(QPalette::Window);
    connect(m_p_Button, &QUIconButton::ImageDropped, this, &QUSelectIconButton::ButtonImageDropped);
    connect(m_p_Button, &QUIconButton::clicked, this, &QUSelectIconButton::ButtonClicked);
    connect(m_p_Button, &QUIconButton::ContextMenuSelected, this, &QUSelectIconButton::ButtonContextMenuSelected);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QUSelectIconButton::SetSelected(bool selected)
{
    // Repeating the current state changes nothing.
    if (selected == m_b_Selected)
        return;
    m_b_Selected = selected;
    QUButtonSupport::ShowSelected(this, selected, m_o_NormalBackground);
}

void QUSelectIconButton::AddContextString(QString text)
{
    m_p_Button->AddContextString(text);
}

void QUSelectIconButton::SetIcon(PixelBuffer* image)
{
    m_p_Button->SetIcon(image);
}

void QUSelectIconButton::ButtonClicked()
{
    emit clicked();
}

void QUSelectIconButton::ButtonImageDropped(PixelBuffer* image)
{
    emit ImageDropped(image);
}

void QUSelectIconButton::ButtonContextMenuSelected(int id)
{
    emit ContextMenuSelected(id);
}
