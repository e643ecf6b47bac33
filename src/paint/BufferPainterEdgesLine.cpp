/*
 * Keeps one scan line's crossings in an int array sorted in descending order, which doubles its
 * size when it fills. Adding an x that is already stored deletes that x instead, so paired
 * crossings at one x cancel.
 */
#include "BufferPainterEdgesLine.h"

#include <cstring>
#include <new>

BufferPainterEdgesLine::BufferPainterEdgesLine() : m_i_Capacity(11), m_i_Number(0)
{
    // If this allocation fails, the capacity stays 0 and AddPoint never inserts.
    m_pi_Points = new (std::nothrow) int[m_i_Capacity];
    if (!m_pi_Points)
        m_i_Capacity = 0;
}

BufferPainterEdgesLine::~BufferPainterEdgesLine()
{
    delete[] m_pi_Points;
}

void BufferPainterEdgesLine::AddPoint(int x)
{
    // Position of the first entry not greater than x.
    int pos = 0;
    // Because the order is descending, pos is the first entry <= x. Inserting at pos keeps the
    // order: adding 5 to 9, 4 puts it between them.
    while (pos < m_i_Number && m_pi_Points[pos] > x)
        pos++;
    if (pos < m_i_Number && m_pi_Points[pos] == x) {
        std::memmove(m_pi_Points + pos, m_pi_Points + pos + 1, sizeof(int) * (m_i_Number - pos - 1));
        m_i_Number--;
        return;
    }
    if (m_i_Capacity == 0)
        return;
    // The array grows while one slot is still free. With capacity 11, the insert that finds 10
    // points stored doubles the array to 22 first. If the larger array cannot be allocated, the
    // point is not added.
    if (m_i_Number + 1 >= m_i_Capacity) {
        int* grown = new (std::nothrow) int[m_i_Capacity * 2];
        if (!grown)
            return;
        std::memcpy(grown, m_pi_Points, sizeof(int) * m_i_Number);
        delete[] m_pi_Points;
        m_pi_Points = grown;
        m_i_Capacity *= 2;
    }
    std::memmove(m_pi_Points + pos + 1, m_pi_Points + pos, sizeof(int) * (m_i_Number - pos));
    m_pi_Points[pos] = x;
    m_i_Number++;
}
