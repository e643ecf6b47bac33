#ifndef TESSEL_TOOLPANELFACTORY_H
#define TESSEL_TOOLPANELFACTORY_H

#include "PanelFactory.h"

// Builds the tool panels of a main window.
class ToolPanelFactory : public PanelFactory
{
public:
    QWidget* CreatePanel(PanelKind kind, MainFrame* window, GlobalStorage* storage) override;
};

#endif
