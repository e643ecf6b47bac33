#ifndef TESSEL_OBJECTLAYERINPUT_H
#define TESSEL_OBJECTLAYERINPUT_H

#include <QString>

#include "Callback.h"

class GlobalStorage;
class GraphicObjectLayer;

// How a panel lets the user edit the objects of its own layer in the view:
// it takes the object input (showing the layer and the objects, and telling
// the panel that held the input before that its time is over), and hands it
// back only while its layer still holds it.
class ObjectLayerInput
{
public:
    // Shows the layer, makes it the active one and arms the object input
    // with the panel's event callback.
    static void Take(GlobalStorage* storage, GraphicObjectLayer* layer, const Callback& events);
    // Withdraws the callback, hides the layer and ends the object input,
    // when the layer is still the active one; false otherwise.
    static bool Release(GlobalStorage* storage, GraphicObjectLayer* layer);
    // For a panel that goes away: its callback must not be called after.
    static void Withdraw(GlobalStorage* storage, GraphicObjectLayer* layer);
};

#endif
