#ifndef TESSEL_BLENDTRIANGLE_H
#define TESSEL_BLENDTRIANGLE_H

#include "BlendLine.h"

// A triangle of the blend triangulation: lines a and b meet at corner A, b
// being the other end of a and C the other end of b; c closes B to C.
class BlendTriangle
{
public:
    BlendTriangle(BlendLine* a, BlendLine* b, BlendLine* c, BlendPoint* pointA, BlendPoint* pointB,
                  BlendPoint* pointC);

    // Positions on the edges are inside. A triangle of zero area contains
    // every position.
    bool CoordinateInTriangle(float x, float y) const;
    // One of the three tests: side 0 is A-B against C, 1 B-C against A, 2
    // C-A against B.
    bool IsOnInnerSide(int side, float x, float y) const;
    // Whether the three corners lie on one line.
    bool IsDegenerate() const;
    // Corners and lines on the standard error stream.
    void printf() const;

    BlendLine* m_p_LineA;
    BlendLine* m_p_LineB;
    BlendLine* m_p_LineC;
    BlendPoint* m_p_A;
    BlendPoint* m_p_B;
    BlendPoint* m_p_C;
};

#endif
