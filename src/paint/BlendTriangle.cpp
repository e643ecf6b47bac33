/*
 * Ties three triangulation lines to the three corners they join, tells whether a position lies
 * inside by testing it against each side, and flags triangles whose corners are collinear; printf
 * writes corners and lines to the error stream for tracing.
 */
#include "BlendTriangle.h"

#include <cstdio>

#include "GeoLine.h"

namespace {

GeoCoordinate Position(const BlendPoint* p)
{
    return GeoCoordinate(float(p->m_i_X), float(p->m_i_Y));
}

} // namespace

BlendTriangle::BlendTriangle(BlendLine* a, BlendLine* b, BlendLine* c, BlendPoint* pointA, BlendPoint* pointB,
                             BlendPoint* pointC)
    : m_p_LineA(a), m_p_LineB(b), m_p_LineC(c), m_p_A(pointA), m_p_B(pointB), m_p_C(pointC)
{
}

bool BlendTriangle::CoordinateInTriangle(float x, float y) const
{
    // The && stops at the first side that fails.
    return IsOnInnerSide(0, x, y) && IsOnInnerSide(1, x, y) && IsOnInnerSide(2, x, y);
}

bool BlendTriangle::IsOnInnerSide(int side, float x, float y) const
{
    const BlendPoint* corners[3] = {m_p_A, m_p_B, m_p_C};
    GeoLine line(Position(corners[side % 3]), Position(corners[(side + 1) % 3]));
    // The corner off this side tells which half-plane is inside, so the corners may run in either
    // turning direction.
    return line.IsOnSameSideOfLine(GeoCoordinate(x, y), Position(corners[(side + 2) % 3]));
}

bool BlendTriangle::IsDegenerate() const
{
    // Integer corners: the cross product is exact in 128 bits for any int.
    __int128 abx = (__int128)m_p_B->m_i_X - m_p_A->m_i_X, aby = (__int128)m_p_B->m_i_Y - m_p_A->m_i_Y;
    __int128 acx = (__int128)m_p_C->m_i_X - m_p_A->m_i_X, acy = (__int128)m_p_C->m_i_Y - m_p_A->m_i_Y;
    // A zero cross product of AB and AC means collinear corners, two corners at one position
    // included.
    return abx * acy - aby * acx == 0;
}

void BlendTriangle::printf() const
{
    std::fprintf(stderr, "points (%d %d) (%d %d) (%d %d)\n", m_p_A->m_i_X, m_p_A->m_i_Y, m_p_B->m_i_X, m_p_B->m_i_Y,
                 m_p_C->m_i_X, m_p_C->m_i_Y);
    const BlendLine* lines[3] = {m_p_LineA, m_p_LineB, m_p_LineC};
    std::fprintf(stderr, "lines (%d %d - %d %d) (%d %d - %d %d) (%d %d - %d %d)\n", lines[0]->m_p_First->m_i_X,
                 lines[0]->m_p_First->m_i_Y, lines[0]->m_p_Second->m_i_X, lines[0]->m_p_Second->m_i_Y,
                 lines[1]->m_p_First->m_i_X, lines[1]->m_p_First->m_i_Y, lines[1]->m_p_Second->m_i_X,
                 lines[1]->m_p_Second->m_i_Y, lines[2]->m_p_First->m_i_X, lines[2]->m_p_First->m_i_Y,
                 lines[2]->m_p_Second->m_i_X, lines[2]->m_p_Second->m_i_Y);
}
