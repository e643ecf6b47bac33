#ifndef TESSEL_SETTINGSBOX_H
#define TESSEL_SETTINGSBOX_H

#include "StandardDialog.h"

// The settings dialog. For now the frame only; its tabs come with their own work.
class SettingsBox : public StandardDialog
{
    Q_OBJECT
public:
    SettingsBox(QWidget* parent, GlobalStorage* storage);
};

#endif
