#ifndef TESSEL_ZOOMBOX_H
#define TESSEL_ZOOMBOX_H

#include "StandardDialog.h"

class GlobalStorage;

// The ZoomBox tool panel of a main window, built hidden with the window. It
// keeps nothing in documents; its
// controls are not built yet.
class ZoomBox : public StandardDialog
{
    Q_OBJECT
public:
    ZoomBox(QWidget* parent, GlobalStorage* storage);

public slots:
    void ZoomInOneStep();
    void ZoomOutOneStep();
};

#endif
