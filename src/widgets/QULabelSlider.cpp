/*
 * Builds the caption, the slider and either an editable field or a value label in one row, then
 * keeps them in step through two slots. A user change arrives from the slider or the field,
 * updates m_i_Value and emits valueChanged. SetValue and SetLabel write the controls with
 * m_b_Updating raised, so the same slots return there without emitting anything.
 */
#include "QULabelSlider.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cstdlib>

#include "QtUtility.h"

namespace {
// The leading decimal number of a typed text, as atoi reads it (no number
// gives 0), but without atoi's undefined result on overflow.
long long LeadingNumber(const QString& text)
{
    // Characters outside Latin-1 become '?', which ends the number; strtoll saturates on overflow,
    // so the caller's clamp still lands on a bound.
    const QByteArray bytes = text.toLatin1();
    return std::strtoll(bytes.constData(), nullptr, 10);
}
} // namespace

QULabelSlider::QULabelSlider(QWidget* parent, int flags, int min, int max, int value, QString label,
                             int labelWidth)
    : QWidget(parent),
      m_i_LabelWidth(labelWidth),
      m_b_ShowValue((flags & 1) != 0),
      m_b_Editable((flags & 2) != 0),
      m_ui_Flags(static_cast<unsigned int>(flags)),
      m_i_Min(min),
      m_i_Max(std::max(min, max))
{
    // The constructor raised max to at least min, so the clamp's bounds are ordered: min 10, max 5
    // and value 7 give the range 10..10 and the value 10.
    m_i_Value = std::clamp(value, m_i_Min, m_i_Max);
    if (m_b_ShowValue)
        qs_ValueText = QString::asprintf("%5d", m_i_Value);

    const int fontWidth = QtUtility::MaximalFontWidth(this);
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    if (!label.isEmpty()) {
        m_p_Label = new QLabel(label, this);
        if (m_i_LabelWidth > 0)
            m_p_Label->setMinimumWidth(m_i_LabelWidth * fontWidth);
        layout->addWidget(m_p_Label);
    }

    m_p_Slider = new QSlider(Qt::Horizontal, this);
    m_p_Slider->setRange(m_i_Min, m_i_Max);
    m_p_Slider->setPageStep(1);
    m_p_Slider->setValue(m_i_Value);
    m_p_Slider->setMinimumWidth(8 * fontWidth);
    // Ticks only for short ranges, e.g. 0..10, where they stay apart.
    if (m_i_Max - m_i_Min < 20)
        m_p_Slider->setTickPosition(QSlider::TicksBelow);
    layout->addWidget(m_p_Slider);

    // The field and the value label exclude each other, so ShowNumber and SetLabel write whichever
    // one exists.
    if (m_b_Editable) {
        m_p_Edit = new QLineEdit(QString::number(m_i_Value), this);
        m_p_Edit->setMinimumWidth(4 * fontWidth);
        m_p_Edit->setMaximumWidth(4 * fontWidth);
        m_p_Edit->setAlignment(Qt::AlignRight);
        layout->addWidget(m_p_Edit);
        connect(m_p_Edit, &QLineEdit::textChanged, this, &QULabelSlider::EditFieldChanged);
    } else {
        m_p_ValueLabel = new QLabel(qs_ValueText, this);
        m_p_ValueLabel->setMinimumWidth(3 * fontWidth);
        m_p_ValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(m_p_ValueLabel);
    }

    connect(m_p_Slider, &QSlider::valueChanged, this, &QULabelSlider::DoSliderValueChanged);
}

void QULabelSlider::ShowNumber()
{
    if (m_p_ValueLabel)
        m_p_ValueLabel->setText(QString::asprintf("%5d", m_i_Value));
    else if (m_p_Edit)
        m_p_Edit->setText(QString::number(m_i_Value));
}

void QULabelSlider::SetValue(int value, QString text)
{
    m_i_Value = std::clamp(value, m_i_Min, m_i_Max);
    // The previous flag is restored rather than cleared, so a SetValue nested in another guarded
    // write keeps the guard up; the slider's setValue reaches DoSliderValueChanged at once and is
    // dropped there.
    const bool wasUpdating = m_b_Updating;
    m_b_Updating = true;
    m_p_Slider->setValue(m_i_Value);
    if (!text.isEmpty())
        SetLabel(text);
    else if (m_b_ShowValue)
        ShowNumber();
    m_b_Updating = wasUpdating;
}

void QULabelSlider::SetLabel(QString text)
{
    qs_ValueText = text;
    const bool wasUpdating = m_b_Updating;
    m_b_Updating = true;
    // In the editable case the text replaces the number in the field; the guard keeps
    // EditFieldChanged from parsing it into a value.
    if (m_p_ValueLabel)
        m_p_ValueLabel->setText(text);
    else if (m_p_Edit)
        m_p_Edit->setText(text);
    m_b_Updating = wasUpdating;
}

void QULabelSlider::SetLabelStringSize(int)
{
}

void QULabelSlider::DoSliderValueChanged(int value)
{
    if (m_b_Updating)
        return;
    m_i_Value = value;
    // Guarded so the field's textChanged does not send the value back to the slider; the flag is
    // down again before the signal, so receivers may call SetValue.
    m_b_Updating = true;
    if (m_b_ShowValue)
        ShowNumber();
    m_b_Updating = false;
    emit valueChanged(value);
}

void QULabelSlider::EditFieldChanged(const QString& text)
{
    if (m_b_Updating)
        return;
    // Empty or non-numeric text reads as 0 and is clamped: with range 0..100, "250" gives 100 and
    // "-" gives 0, while the field keeps the typed text.
    const int number = static_cast<int>(std::clamp<long long>(LeadingNumber(text), m_i_Min, m_i_Max));
    m_b_Updating = true;
    // Under the guard the slider does not rewrite the field while the user types.
    m_p_Slider->setValue(number);
    m_b_Updating = false;
    m_i_Value = number;
    emit valueChanged(number);
}
