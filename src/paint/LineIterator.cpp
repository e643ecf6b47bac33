/*
 * Walks a straight line between two integer points one step at a time. Set picks the major axis as
 * the one with the larger span, and that axis advances by exactly one per step. Next then derives
 * the other coordinate by scaled integer division. The start point itself comes only from Start.
 * Next yields the points after it and ends exactly on the end point.
 */
#include "LineIterator.h"

LineIterator::LineIterator()
    : m_i_X1(0), m_i_Y1(0), m_i_X2(0), m_i_Y2(0), m_b_XMajor(false), m_b_Backwards(false), m_i_DiffX(0),
      m_i_DiffY(0), m_i_AbsDiffX(0), m_i_AbsDiffY(0), m_i_StepX(0), m_i_StepY(0)
{
}

LineIterator::LineIterator(int x1, int y1, int x2, int y2) : LineIterator()
{
    Set(x1, y1, x2, y2);
}

void LineIterator::Set(int x1, int y1, int x2, int y2)
{
    m_i_X1 = x1;
    m_i_Y1 = y1;
    m_i_X2 = x2;
    m_i_Y2 = y2;
    // Wide differences are kept in 64 bits so far-apart positions cannot overflow.
    m_i_DiffX = (long long)x1 - x2;
    m_i_DiffY = (long long)y1 - y2;
    m_i_AbsDiffX = m_i_DiffX < 0 ? -m_i_DiffX : m_i_DiffX;
    m_i_AbsDiffY = m_i_DiffY < 0 ? -m_i_DiffY : m_i_DiffY;
    m_i_StepX = 0;
    m_i_StepY = 0;
    // The default is backwards and only a negative difference along the major axis turns it
    // forwards; equal spans choose the y axis, so identical points give Next nothing to return and
    // no division by zero.
    m_b_Backwards = true;
    if (m_i_AbsDiffX > m_i_AbsDiffY) {
        m_b_XMajor = true;
        if (m_i_DiffX < 0)
            m_b_Backwards = false;
    } else {
        m_b_XMajor = false;
        if (m_i_DiffY < 0)
            m_b_Backwards = false;
    }
}

bool LineIterator::Next(int& x, int& y)
{
    if (m_b_XMajor) {
        m_i_StepX++;
        if (m_i_StepX > m_i_AbsDiffX)
            return false;
        x = (int)(m_b_Backwards ? m_i_X1 - m_i_StepX : m_i_X1 + m_i_StepX);
        // The minor coordinate is truncated toward zero: (0,0) to (4,2) yields (1,0), (2,1),
        // (3,1), (4,2).
        y = (int)(m_i_Y1 - m_i_DiffY * m_i_StepX / m_i_AbsDiffX);
    } else {
        m_i_StepY++;
        if (m_i_StepY > m_i_AbsDiffY)
            return false;
        y = (int)(m_b_Backwards ? m_i_Y1 - m_i_StepY : m_i_Y1 + m_i_StepY);
        x = (int)(m_i_X1 - m_i_DiffX * m_i_StepY / m_i_AbsDiffY);
    }
    return true;
}
