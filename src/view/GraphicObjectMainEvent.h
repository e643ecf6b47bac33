#ifndef TESSEL_GRAPHICOBJECTMAINEVENT_H
#define TESSEL_GRAPHICOBJECTMAINEVENT_H

class GraphicObject;

// What the object editor reports to its event callback; valid only during the
// call.
struct GraphicObjectMainEvent
{
    // 0 moving, 1 finished, 2 selected, 3 deselected, 4 resized, 5 input ended
    int m_i_Type = 0;
    GraphicObject* m_p_Object = nullptr; // null for 1 and 5
};

#endif
