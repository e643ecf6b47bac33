#ifndef TESSEL_D3VECTOR_H
#define TESSEL_D3VECTOR_H

#include <memory>

#include "D3Coordinate.h"

// An owned array of n coordinates, all zero at first, that forgives reads and
// writes outside it: reads give a zero coordinate, writes are dropped.
class D3Vector
{
public:
    // A negative size, or one that cannot be allocated, gives an empty vector.
    explicit D3Vector(int n);
    ~D3Vector();
    D3Vector(const D3Vector&) = delete;
    D3Vector& operator=(const D3Vector&) = delete;

    D3Coordinate Get(int i) const;
    void Set(int i, D3Coordinate value);
    int GetCount() const { return m_i_Count; }

private:
    std::unique_ptr<D3Coordinate[]> m_p_Data;
    int m_i_Count;
};

#endif
