#ifndef TESSEL_D3MATRIX_H
#define TESSEL_D3MATRIX_H

#include <memory>

#include "D3Coordinate.h"

// An owned width x height array of coordinates in rows, all zero at first,
// that forgives reads and writes outside it: reads give a zero coordinate,
// writes are dropped.
class D3Matrix
{
public:
    // A negative side, or a size that cannot be allocated (a whole image of
    // five doubles a pixel can be large), gives a 0 x 0 matrix the caller can
    // test for.
    D3Matrix(int width, int height);
    ~D3Matrix();
    D3Matrix(const D3Matrix&) = delete;
    D3Matrix& operator=(const D3Matrix&) = delete;

    D3Coordinate Get(int x, int y) const;
    void Set(int x, int y, D3Coordinate value);
    int GetWidth() const { return m_i_Width; }
    int GetHeight() const { return m_i_Height; }

private:
    std::unique_ptr<D3Coordinate[]> m_p_Data;
    int m_i_Width;
    int m_i_Height;
};

#endif
