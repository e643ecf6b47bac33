#ifndef TESSEL_NEWIMAGEBOX_H
#define TESSEL_NEWIMAGEBOX_H

#include <QDialog>
#include <QString>

class GlobalStorage;
class QLineEdit;
class QPushButton;

// "Create blank Image": asks, modally, for the width and height of a new
// image. "OK" is enabled only while both fields hold a whole number from 1
// to 30000 and nothing else.
class NewImageBox : public QDialog
{
    Q_OBJECT

public:
    NewImageBox(QWidget* parent, GlobalStorage* storage);
    ~NewImageBox() override;

    // The last width and height read from the fields.
    int GetWidth() const { return m_i_Width; }
    int GetHeight() const { return m_i_Height; }

    QLineEdit* GetWidthField() const { return m_p_Width; }
    QLineEdit* GetHeightField() const { return m_p_Height; }
    QPushButton* GetOkButton() const { return m_p_Ok; }

    // One field's text read as the dialog reads it: true when it is exactly
    // one decimal integer (leading blanks allowed); the number goes to value.
    static bool ReadSize(const QString& text, int& value);

public slots:
    void OKPressed();
    void AbortPressed();
    void TextChanged(const QString& text);

private:
    QLineEdit* m_p_Width;
    QLineEdit* m_p_Height;
    QPushButton* m_p_Ok;
    QPushButton* m_p_Abort;
    int m_i_Width;
    int m_i_Height;
};

#endif
