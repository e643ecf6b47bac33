#ifndef TESSEL_TRACERBOX_H
#define TESSEL_TRACERBOX_H

#include "StandardDialog.h"

// The trace switches of the modules. For now the frame only; the module list comes with its own work.
class TracerBox : public StandardDialog
{
    Q_OBJECT
public:
    TracerBox(QWidget* parent, GlobalStorage* storage);
};

#endif
