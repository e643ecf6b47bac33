#ifndef TESSEL_QUFILESELECTEDIT_H
#define TESSEL_QUFILESELECTEDIT_H

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// A caption, a line edit holding a file or directory name, and a "Select"
// button that lets the user pick the name in a file dialog.
class QUFileSelectEdit : public QWidget
{
    Q_OBJECT
public:
    QUFileSelectEdit(QWidget* parent, QString label, QString file, QString dialogCaption, QString filter,
                     bool fileMode);

    void SetFile(QString file);
    QString GetFile() const;

    QLineEdit* GetEdit() const { return m_p_Edit; }
    QPushButton* GetSelectButton() const { return m_p_SelectButton; }

private slots:
    void SelectButtonClicked();

private:
    bool m_b_FileMode;
    QString qs_DialogCaption;
    QString qs_Filter;
    QLabel* m_p_Label;
    QLineEdit* m_p_Edit;
    QPushButton* m_p_SelectButton;
};

#endif
