#ifndef TESSEL_BLENDLINE_H
#define TESSEL_BLENDLINE_H

#include "BlendPoint.h"

// An edge candidate of the blend triangulation between two points it does not
// own.
class BlendLine
{
public:
    BlendLine(BlendPoint* first, BlendPoint* second);

    // Lines that share an end never cross; otherwise they cross when the two
    // segments meet, ends included. Parallel lines never cross.
    bool CutsLine(BlendLine* other) const;

    BlendPoint* m_p_First;
    BlendPoint* m_p_Second;
    double m_d_Length;
};

// qsort comparator over an array of BlendLine*: by ascending length.
int CompareLineLength(const void* a, const void* b);

#endif
