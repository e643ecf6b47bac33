#ifndef TESSEL_OBJECTLAYERINPUT_H
#define TESSEL_OBJECTLAYERINPUT_H

#include <QString>

#include "Callback.h"

class GlobalStorage;
class GraphicObjectLayer;

// A panel's own object layer on the view and its road to the view's object
// input and back: the layer is made hidden, shown while the panel edits it,
// and hands the input back only while it still holds it, so that a panel
// switched off after another one took over leaves that one alone.
class ObjectLayerInput
{
public:
    // Makes the hidden layer; without a view there is none.
    ObjectLayerInput(GlobalStorage* storage, const QString& name);

    GraphicObjectLayer* Layer() const { return m_p_Layer; }
    // Whether the view's object input works on this layer.
    bool HoldsInput() const;

    // Shows the layer and the objects, makes the layer the input layer
    // (the panel that had it is told first) and sends its events to events.
    void TakeInput(Callback events);
    // Gives the input up when this layer still has it.
    void ReleaseInput();
    void Hide();
    // Drops the event callback while the layer has the input: a panel
    // deleted before the view must not be called afterwards.
    void Forget();

    void RedrawAll(bool erase);

private:
    GlobalStorage* m_p_GlobalStorage;
    GraphicObjectLayer* m_p_Layer = nullptr;
};

#endif
