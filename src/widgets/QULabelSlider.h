#ifndef TESSEL_QULABELSLIDER_H
#define TESSEL_QULABELSLIDER_H

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSlider;

// A caption, a horizontal slider and a value field kept in step, announcing
// a change made by the user with valueChanged. Flags: 1 shows the value,
// 2 makes the value field editable.
class QULabelSlider : public QWidget
{
    Q_OBJECT
public:
    QULabelSlider(QWidget* parent, int flags, int min, int max, int value, QString label, int labelWidth);

    // Silent: the program setting a value never reports it back as a change.
    // Values outside the range (e.g. read from a document) are clamped.
    void SetValue(int value, QString text);
    void SetLabel(QString text);
    int GetValue() const { return m_i_Value; }
    void SetLabelStringSize(int size);

    QSlider* GetSlider() const { return m_p_Slider; }
    QLineEdit* GetEdit() const { return m_p_Edit; }
    QLabel* GetValueLabel() const { return m_p_ValueLabel; }
    QLabel* GetCaption() const { return m_p_Label; }

signals:
    void valueChanged(int value);

private slots:
    void DoSliderValueChanged(int value);
    void EditFieldChanged(const QString& text);

private:
    void ShowNumber();

    QLabel* m_p_Label = nullptr;
    QSlider* m_p_Slider = nullptr;
    QLineEdit* m_p_Edit = nullptr;
    QLabel* m_p_ValueLabel = nullptr;
    int m_i_LabelWidth;
    int m_i_Value;
    QString qs_ValueText;
    bool m_b_ShowValue;
    bool m_b_Editable;
    unsigned int m_ui_Flags;
    int m_i_Min;
    int m_i_Max;
    // Set while the widget itself writes the slider or the field, so the
    // three paths do not feed each other.
    bool m_b_Updating = false;
};

#endif
