/*
 * Holds one candidate edge of the triangulation with its length, tests two edges for crossing, and
 * orders edges by length for the greedy triangulation.
 */
#include "BlendLine.h"

#include <cmath>

#include "GeoLine.h"

BlendLine::BlendLine(BlendPoint* first, BlendPoint* second) : m_p_First(first), m_p_Second(second)
{
    double dx = double(second->m_i_X) - double(first->m_i_X);
    double dy = double(second->m_i_Y) - double(first->m_i_Y);
    // Differences in double: those of distant int points could overflow int.
    m_d_Length = std::sqrt(dx * dx + dy * dy);
}

bool BlendLine::CutsLine(BlendLine* other) const
{
    // Shared end pointers count as no crossing, even when the two lines overlap along their
    // length.
    if (m_p_First == other->m_p_First || m_p_First == other->m_p_Second || m_p_Second == other->m_p_First ||
        m_p_Second == other->m_p_Second)
        return false;
    GeoLine mine(float(m_p_First->m_i_X), float(m_p_First->m_i_Y), float(m_p_Second->m_i_X),
                 float(m_p_Second->m_i_Y));
    GeoLine theirs(float(other->m_p_First->m_i_X), float(other->m_p_First->m_i_Y), float(other->m_p_Second->m_i_X),
                   float(other->m_p_Second->m_i_Y));
    GeoCoordinate cut;
    return mine.CutsLine(theirs, cut) != 0;
}

int CompareLineLength(const void* a, const void* b)
{
    const BlendLine* first = *static_cast<BlendLine* const*>(a);
    const BlendLine* second = *static_cast<BlendLine* const*>(b);
    // Compared rather than subtracted, so close lengths are not rounded to zero by an int result.
    if (first->m_d_Length < second->m_d_Length)
        return -1;
    if (first->m_d_Length > second->m_d_Length)
        return 1;
    return 0;
}
