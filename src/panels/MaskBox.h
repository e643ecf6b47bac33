#ifndef TESSEL_MASKBOX_H
#define TESSEL_MASKBOX_H

#include "StandardDialog.h"

class GlobalStorage;
class MainFrame;

// The MaskBox tool panel of a main window, built hidden with the window. It
// keeps nothing in documents; its
// controls are not built yet.
class MaskBox : public StandardDialog
{
    Q_OBJECT
public:
    MaskBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);

private:
    MainFrame* m_p_MainFrame;
};

#endif
