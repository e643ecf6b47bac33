/*
 * Turns pointer events into brush stamps: Step converts both positions to brush corners, then
 * either stamps once or has Line stamp along the path between them.
 */
#include "StrokeStepper.h"

#include "LineIterator.h"

RectRegion StrokeStepper::Step(int x, int y, int brushWidth, int brushHeight, bool continuous,
                               const Stamp& stamp) const
{
    Centre(x, y, brushWidth, brushHeight);
    int px = m_i_PreviousX, py = m_i_PreviousY;
    // The stored previous position is centred with the current brush size, so the line runs
    // between corners of the same brush.
    Centre(px, py, brushWidth, brushHeight);
    if (!m_b_PreviousValid || !continuous || (px == x && py == y))
        return stamp(x, y);
    return Line(px, py, x, y, stamp);
}

RectRegion StrokeStepper::Line(int px, int py, int x, int y, const Stamp& stamp)
{
    LineIterator line(px, py, x, y);
    RectRegion region;
    // Starting empty, the union stays empty when the iterator yields no points.
    region.SetEmpty();
    int sx, sy;
    line.Start(sx, sy);
    while (line.Running()) {
        region.AddRegion(stamp(sx, sy));
        if (!line.Next(sx, sy))
            break;
    }
    return region;
}
