#include "SettingsBox.h"

SettingsBox::SettingsBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    setWindowTitle(tr("Settings"));
}
