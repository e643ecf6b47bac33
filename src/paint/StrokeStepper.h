#ifndef TESSEL_STROKESTEPPER_H
#define TESSEL_STROKESTEPPER_H

#include <functional>

#include "RectRegion.h"

// Where the events of one stroke stamp the brush. A continuous stroke fills
// the gap from the previous event's position up to the point before the
// current one, which the next event stamps; positions are the brush's
// top-left corners, the brush centred on the pointer.
class StrokeStepper
{
public:
    // Stamps with the brush's corner at (x, y); returns what it changed.
    using Stamp = std::function<RectRegion(int x, int y)>;

    // The stroke's previous pointer position: forgotten at a press and at
    // the release, remembered after every press and drag.
    void Forget() { m_b_PreviousValid = false; }
    void Remember(int x, int y)
    {
        m_b_PreviousValid = true;
        m_i_PreviousX = x;
        m_i_PreviousY = y;
    }
    bool HasPrevious() const { return m_b_PreviousValid; }
    int GetPreviousX() const { return m_i_PreviousX; }
    int GetPreviousY() const { return m_i_PreviousY; }

    // The corner of a brush of that size centred on (x, y).
    static void Centre(int& x, int& y, int brushWidth, int brushHeight)
    {
        x -= brushWidth / 2;
        y -= brushHeight / 2;
    }

    // One event with the pointer at (x, y): a single stamp when there is no
    // previous position, the stroke is not continuous or the brush did not
    // move; otherwise the line from the previous position. The union of what
    // the stamps changed.
    RectRegion Step(int x, int y, int brushWidth, int brushHeight, bool continuous, const Stamp& stamp) const;

    // Stamps at every point from (px, py) up to the one before (x, y); none
    // when the two are equal.
    static RectRegion Line(int px, int py, int x, int y, const Stamp& stamp);

private:
    bool m_b_PreviousValid = false;
    int m_i_PreviousX = 0;
    int m_i_PreviousY = 0;
};

#endif
