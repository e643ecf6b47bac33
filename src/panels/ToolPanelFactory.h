#ifndef TESSEL_TOOLPANELFACTORY_H
#define TESSEL_TOOLPANELFACTORY_H

#include "PanelFactory.h"

// Builds the tool panels of a main window and runs the operations the
// window starts on them.
class ToolPanelFactory : public PanelFactory
{
public:
    QWidget* CreatePanel(PanelKind kind, MainFrame* window, GlobalStorage* storage) override;
    void Rotate(QWidget* rotationPanel, int degrees) override;
    void ZoomOneStep(QWidget* zoomPanel, bool zoomIn) override;
    void Activate(QWidget* panel) override;
    void AddImageToWorkArea(QWidget* motivePanel, PixelBuffer* image, int x, int y) override;
};

#endif
