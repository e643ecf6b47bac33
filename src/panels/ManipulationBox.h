#ifndef TESSEL_MANIPULATIONBOX_H
#define TESSEL_MANIPULATIONBOX_H

#include "StandardDialog.h"

class GlobalStorage;

// The ManipulationBox tool panel of a main window, built hidden with the window. It
// keeps nothing in documents; its
// controls are not built yet.
class ManipulationBox : public StandardDialog
{
    Q_OBJECT
public:
    ManipulationBox(QWidget* parent, GlobalStorage* storage);
};

#endif
