#ifndef TESSEL_NEWIMAGEBOX_H
#define TESSEL_NEWIMAGEBOX_H

#include <QDialog>

class GlobalStorage;
class QLineEdit;
class QPushButton;

// "Create blank Image": asks for the width and height of a new image.
class NewImageBox : public QDialog
{
    Q_OBJECT
public:
    NewImageBox(QWidget* parent, GlobalStorage* storage);

    int GetWidth() const { return m_i_Width; }
    int GetHeight() const { return m_i_Height; }

public slots:
    void TextChanged();

private:
    QLineEdit* m_p_Width;
    QLineEdit* m_p_Height;
    QPushButton* m_p_Ok;
    int m_i_Width;
    int m_i_Height;
};

#endif
