/*
 * Holds five double components numbered 1 to 5, with range-checked access and component-wise add,
 * subtract and scale.
 */
#include "D3Coordinate.h"

D3Coordinate::D3Coordinate() : m_d_Component{0.0, 0.0, 0.0, 0.0, 0.0} {}

D3Coordinate::D3Coordinate(int c1, int c2, int c3, int c4, int c5)
    : m_d_Component{double(c1), double(c2), double(c3), double(c4), double(c5)}
{
}

D3Coordinate::D3Coordinate(double c1, double c2, double c3, double c4, double c5)
    : m_d_Component{c1, c2, c3, c4, c5}
{
}

double D3Coordinate::GetComponent(int c) const
{
    // Numbering is one-based: c = 1 reads slot 0 and c = 5 reads slot 4, while 0 or 6 read 0.0.
    if (c < 1 || c > 5)
        return 0.0;
    return m_d_Component[c - 1];
}

void D3Coordinate::SetComponent(int c, double value)
{
    if (c < 1 || c > 5)
        return;
    m_d_Component[c - 1] = value;
}

// In c = a + b, both a and c end up holding the sum, and a + b + d adds everything into a.
D3Coordinate& D3Coordinate::operator+(const D3Coordinate& other)
{
    for (int c = 0; c < 5; c++)
        m_d_Component[c] = m_d_Component[c] + other.m_d_Component[c];
    return *this;
}

D3Coordinate& D3Coordinate::operator-(const D3Coordinate& other)
{
    for (int c = 0; c < 5; c++)
        m_d_Component[c] = m_d_Component[c] - other.m_d_Component[c];
    return *this;
}

D3Coordinate D3Coordinate::operator*(double factor) const
{
    // result starts at zero, and every component is overwritten.
    D3Coordinate result;
    for (int c = 0; c < 5; c++)
        result.m_d_Component[c] = m_d_Component[c] * factor;
    return result;
}
