/*
 * Turns a panel kind into a newly constructed panel widget, each built with the main window as its
 * parent argument and with the shared storage.
 */
#include "ToolPanelFactory.h"

#include "BlendBox.h"
#include "ColorSelectBox.h"
#include "CorrectionBox.h"
#include "EffectBox.h"
#include "FilterBox.h"
#include "GraphikBox.h"
#include "GridBox.h"
#include "MainFrame.h"
#include "ManipulationBox.h"
#include "MaskBox.h"
#include "MotiveBox.h"
#include "PaintBox.h"
#include "RedEyeBox.h"
#include "RotationBox.h"
#include "TestObjectBox.h"
#include "ZoomBox.h"

QWidget* ToolPanelFactory::CreatePanel(PanelKind kind, MainFrame* window, GlobalStorage* storage)
{
    switch (kind) {
    case ColorSelectPanel: return new ColorSelectBox(window, storage);
    case ManipulationPanel: return new ManipulationBox(window, storage);
    case RotationPanel: return new RotationBox(window, storage);
    case ZoomPanel: return new ZoomBox(window, storage);
    // This kind and six others also pass the window as a third constructor argument.
    case GraphikPanel: return new GraphikBox(window, storage, window);
    case PaintPanel: return new PaintBox(window, storage, window);
    case FilterPanel: return new FilterBox(window, storage, window);
    case MaskPanel: return new MaskBox(window, storage, window);
    case GridPanel: return new GridBox(window, storage, window);
    case TestObjectPanel: return new TestObjectBox(window, storage);
    case CorrectionPanel: return new CorrectionBox(window, storage);
    case RedEyePanel: return new RedEyeBox(window, storage);
    case MotivePanel: return new MotiveBox(window, storage);
    case BlendPanel: return new BlendBox(window, storage, window);
    case EffectPanel: return new EffectBox(window, storage, window);
    // NumberOfPanels, and any value missing from the switch, yield nullptr, so a caller must check
    // the result. Nothing is cached: each call builds a new panel.
    case NumberOfPanels: break;
    }
    return nullptr;
}
