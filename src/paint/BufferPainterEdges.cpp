/*
 * Builds a figure's edge table as one array of crossing lists, one per scan line from start to
 * end. Points go to their line by y. A y outside the range, or any y after a failed allocation, is
 * dropped.
 */
#include "BufferPainterEdges.h"

#include <new>

BufferPainterEdges::BufferPainterEdges(int start, int end)
    : m_i_StartLine(start), m_i_EndLine(end), m_p_Lines(nullptr)
{
    if (end >= start)
        m_p_Lines = new (std::nothrow) BufferPainterEdgesLine[(long long)end - start + 1];
}

BufferPainterEdges::~BufferPainterEdges()
{
    delete[] m_p_Lines;
}

void BufferPainterEdges::AddLinePoint(int x, int y)
{
    BufferPainterEdgesLine* line = GetLine(y);
    if (line)
        line->AddPoint(x);
}

BufferPainterEdgesLine* BufferPainterEdges::GetLine(int y)
{
    if (!m_p_Lines || y < m_i_StartLine || y > m_i_EndLine)
        return nullptr;
    return &m_p_Lines[(long long)y - m_i_StartLine];
}
