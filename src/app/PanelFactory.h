#ifndef TESSEL_PANELFACTORY_H
#define TESSEL_PANELFACTORY_H

class GlobalStorage;
class MainFrame;
class QWidget;

// The tool panels live in a library above the shell. A main window builds
// them through the one factory the program installs at start
// (MainFrame::SetPanelFactory). What the window asks of a panel afterwards
// goes through small interfaces the panel implements: DocumentSection for
// its settings in documents, FixedRotation, ZoomSteps, ObjectModeStart and
// ImageDropTarget for the window's keys, menus and drops.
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
};

#endif
