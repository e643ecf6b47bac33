#ifndef TESSEL_BUFFERPAINTEREDGES_H
#define TESSEL_BUFFERPAINTEREDGES_H

#include "BufferPainterEdgesLine.h"

// The edge table of one figure fill: one line of crossings per scan line
// from the start line to the end line (both included).
class BufferPainterEdges
{
public:
    BufferPainterEdges(int start, int end);
    ~BufferPainterEdges();
    BufferPainterEdges(const BufferPainterEdges&) = delete;
    BufferPainterEdges& operator=(const BufferPainterEdges&) = delete;

    // A y outside start..end is ignored.
    void AddLinePoint(int x, int y);
    int GetStartLine() const { return m_i_StartLine; }
    int GetEndLine() const { return m_i_EndLine; }
    BufferPainterEdgesLine* GetLine(int y);

private:
    int m_i_StartLine;
    int m_i_EndLine;
    BufferPainterEdgesLine* m_p_Lines;
};

#endif
