#ifndef TESSEL_TESTOBJECTBOX_H
#define TESSEL_TESTOBJECTBOX_H

#include "StandardDialog.h"

class GlobalStorage;

// The TestObjectBox tool panel of a main window, built hidden with the window. It
// keeps nothing in documents; its
// controls are not built yet.
class TestObjectBox : public StandardDialog
{
    Q_OBJECT
public:
    TestObjectBox(QWidget* parent, GlobalStorage* storage);
};

#endif
