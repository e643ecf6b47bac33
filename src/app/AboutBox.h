#ifndef TESSEL_ABOUTBOX_H
#define TESSEL_ABOUTBOX_H

#include <QDialog>

// "About Tessel": the program's name, icon and version.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);
};

#endif
