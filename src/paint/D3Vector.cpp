/*
 * Holds n coordinates in one owned array. The count stays 0 unless the allocation succeeds, so a
 * failed vector reads zero and ignores writes.
 */
#include "D3Vector.h"

#include <new>

D3Vector::D3Vector(int n) : m_i_Count(0)
{
    if (n <= 0)
        return;
    m_p_Data.reset(new (std::nothrow) D3Coordinate[n]);
    if (m_p_Data)
        m_i_Count = n;
}

D3Vector::~D3Vector() = default;

D3Coordinate D3Vector::Get(int i) const
{
    if (i < 0 || i >= m_i_Count)
        return D3Coordinate();
    return m_p_Data[i];
}

void D3Vector::Set(int i, D3Coordinate value)
{
    if (i < 0 || i >= m_i_Count)
        return;
    m_p_Data[i] = value;
}
