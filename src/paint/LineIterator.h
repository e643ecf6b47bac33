#ifndef TESSEL_LINEITERATOR_H
#define TESSEL_LINEITERATOR_H

// Walks the integer points between two successive mouse positions, so that
// a fast stroke leaves no gaps between its stamps.
class LineIterator
{
public:
    LineIterator();
    LineIterator(int x1, int y1, int x2, int y2);

    void Set(int x1, int y1, int x2, int y2);
    void Start(int& x, int& y) const
    {
        x = m_i_X1;
        y = m_i_Y1;
    }
    bool Running() const { return m_b_XMajor ? m_i_StepX < m_i_AbsDiffX : m_i_StepY < m_i_AbsDiffY; }
    bool Ready() const { return !Running(); }
    // Advances one step; false (outputs untouched) past the end.
    bool Next(int& x, int& y);

private:
    int m_i_X1, m_i_Y1, m_i_X2, m_i_Y2;
    bool m_b_XMajor;
    bool m_b_Backwards;
    long long m_i_DiffX, m_i_DiffY;
    long long m_i_AbsDiffX, m_i_AbsDiffY;
    long long m_i_StepX, m_i_StepY;
};

#endif
