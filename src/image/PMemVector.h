#ifndef TESSEL_PMEMVECTOR_H
#define TESSEL_PMEMVECTOR_H

#include "PVector.h"

// A PVector of T (plain data only: elements are copied as bytes).
template <class T>
class PMemVector : public PVector
{
public:
    explicit PMemVector(unsigned int capacity = 10) : PVector(sizeof(T), capacity) {}
    ~PMemVector() override = default;

    // Typed access; like ElementAddress it is checked against the capacity
    // only, so callers keep below the count.
    T* Element(unsigned int index) const { return static_cast<T*>(ElementAddress(index)); }
};

#endif
