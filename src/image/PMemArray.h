#ifndef TESSEL_PMEMARRAY_H
#define TESSEL_PMEMARRAY_H

#include "PArray.h"

// A PArray of T (plain data only: elements are copied as bytes and never
// constructed or destroyed).
template <class T>
class PMemArray : public PArray
{
public:
    explicit PMemArray(unsigned int capacity) : PArray(sizeof(T), capacity) {}
    ~PMemArray() override = default;

    T* Element(unsigned int index) const { return static_cast<T*>(ElementAddress(index)); }
};

#endif
