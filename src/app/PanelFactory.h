#ifndef TESSEL_PANELFACTORY_H
#define TESSEL_PANELFACTORY_H

class GlobalStorage;
class MainFrame;
class PixelBuffer;
class QWidget;

// The tool panels live in a library above the shell. A main window builds
// them, and starts the few operations it triggers on them, through the one
// factory the program installs at start (MainFrame::SetPanelFactory).
// Panels that keep settings in documents also implement DocumentSection.
class PanelFactory
{
public:
    // The panels a window builds, in the window's order.
    enum PanelKind
    {
        ColorSelectPanel,
        ManipulationPanel,
        RotationPanel,
        ZoomPanel,
        GraphikPanel,
        PaintPanel,
        FilterPanel,
        MaskPanel,
        GridPanel,
        TestObjectPanel,
        CorrectionPanel,
        RedEyePanel,
        MotivePanel,
        BlendPanel,
        EffectPanel,
        NumberOfPanels
    };

    virtual ~PanelFactory() {}

    // A new hidden panel with the window as parent; null when the kind is
    // not built.
    virtual QWidget* CreatePanel(PanelKind kind, MainFrame* window, GlobalStorage* storage) = 0;

    // Quarter turns through the rotation panel: 90, 180 or 270 degrees.
    virtual void Rotate(QWidget* rotationPanel, int degrees) = 0;
    virtual void ZoomOneStep(QWidget* zoomPanel, bool zoomIn) = 0;
    // The red-eye and blend panels start their object mode when opened.
    virtual void Activate(QWidget* panel) = 0;
    // The motive panel takes over the image (the caller's copy) as a
    // motive at image position (x, y).
    virtual void AddImageToWorkArea(QWidget* motivePanel, PixelBuffer* image, int x, int y) = 0;
};

#endif
