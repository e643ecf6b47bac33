#ifndef TESSEL_OBJECTLAYERINPUT_H
#define TESSEL_OBJECTLAYERINPUT_H

#include "Callback.h"

class GlobalStorage;
class GraphicObjectLayer;

// The road of a tool panel to the view's object editing: the panel's layer
// is shown and made the active one, the input switched on and the panel's
// event callback set. Every panel that keeps objects of its own goes this
// road, so that taking and giving back the input works the same for all.
class ObjectLayerInput
{
public:
    // The panel that had the input is told first (event 5) and lets go. An
    // empty callback takes the input for a panel that wants no events.
    static void Take(GlobalStorage* storage, GraphicObjectLayer* layer, Callback events);
    // Whether the view's object editing works on the layer.
    static bool Holds(GlobalStorage* storage, GraphicObjectLayer* layer);
    // Only while the layer still has the input: after another panel took it,
    // the panel letting go leaves that one alone.
    static void Release(GlobalStorage* storage, GraphicObjectLayer* layer);
    // The same, the layer hidden too (for panels whose objects show only
    // while they are edited); false when another panel has the input.
    static bool ReleaseAndHide(GlobalStorage* storage, GraphicObjectLayer* layer);
    // For a panel's destructor: the view must not call it afterwards.
    static void Withdraw(GlobalStorage* storage, Callback events);
};

#endif
