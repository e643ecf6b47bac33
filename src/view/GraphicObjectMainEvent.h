#ifndef TESSEL_GRAPHICOBJECTMAINEVENT_H
#define TESSEL_GRAPHICOBJECTMAINEVENT_H

class GraphicObject;

// What the object editor reports to its event callback; valid only during the
// call.
struct GraphicObjectMainEvent
{
    // What happened, by the number m_i_Type carries.
    enum Type
    {
        Moving = 0,
        Finished = 1,
        Selected = 2,
        Deselected = 3,
        Resized = 4,
        InputEnded = 5
    };

    int m_i_Type = Moving;
    GraphicObject* m_p_Object = nullptr; // null for Finished and InputEnded
};

#endif
