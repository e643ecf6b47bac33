#ifndef TESSEL_AUTOSAVEINFODIALOG_H
#define TESSEL_AUTOSAVEINFODIALOG_H

#include <QDialog>

// The start-up notice that autosaved documents were found.
class AutosaveInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AutosaveInfoDialog(QWidget* parent);

public slots:
    void ShowMorePressed();
    void ClosePressed();
};

#endif
