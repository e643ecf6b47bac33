#ifndef TESSEL_BUFFERPAINTEREDGESLINE_H
#define TESSEL_BUFFERPAINTEREDGESLINE_H

// The crossings of one scan line of a figure fill, kept in descending order.
// Adding an x that is already present removes it, so two crossings at the
// same place cancel.
class BufferPainterEdgesLine
{
public:
    BufferPainterEdgesLine();
    ~BufferPainterEdgesLine();
    BufferPainterEdgesLine(const BufferPainterEdgesLine&) = delete;
    BufferPainterEdgesLine& operator=(const BufferPainterEdgesLine&) = delete;

    void AddPoint(int x);
    int GetNumber() const { return m_i_Number; }
    int GetPoint(int i) const { return i >= 0 && i < m_i_Number ? m_pi_Points[i] : 0; }
    int GetCapacity() const { return m_i_Capacity; }

private:
    int m_i_Capacity;
    int m_i_Number;
    int* m_pi_Points;
};

#endif
