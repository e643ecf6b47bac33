/*
 * Allocates a grid of coordinates in one block, stored row by row, and bounds-checks every access.
 * The size stays 0 x 0 unless the allocation succeeds.
 */
#include "D3Matrix.h"

#include <cstddef>
#include <new>

D3Matrix::D3Matrix(int width, int height) : m_i_Width(0), m_i_Height(0)
{
    if (width <= 0 || height <= 0)
        return;
    // Multiplying as size_t keeps width * height from overflowing int, as 50000 x 50000 would.
    size_t count = size_t(width) * size_t(height);
    m_p_Data.reset(new (std::nothrow) D3Coordinate[count]);
    if (!m_p_Data)
        return;
    m_i_Width = width;
    m_i_Height = height;
}

D3Matrix::~D3Matrix() = default;

D3Coordinate D3Matrix::Get(int x, int y) const
{
    if (x < 0 || x >= m_i_Width || y < 0 || y >= m_i_Height)
        return D3Coordinate();
    // (x, y) is stored at y * width + x, so (2, 1) in a matrix 4 wide is element 6.
    return m_p_Data[size_t(y) * size_t(m_i_Width) + size_t(x)];
}

void D3Matrix::Set(int x, int y, D3Coordinate value)
{
    if (x < 0 || x >= m_i_Width || y < 0 || y >= m_i_Height)
        return;
    m_p_Data[size_t(y) * size_t(m_i_Width) + size_t(x)] = value;
}
