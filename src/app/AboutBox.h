#ifndef TESSEL_ABOUTBOX_H
#define TESSEL_ABOUTBOX_H

#include <QDialog>

// "About Tessel": the program's name and icon, version, build date, author
// credit, licence and thanks. Each main window keeps one and shows it from
// the Help menu; "OK" hides it again.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent);
    ~AboutBox() override;

    static QString VersionText();
};

#endif
