#ifndef TESSEL_PVECTOR_H
#define TESSEL_PVECTOR_H

#include "PArray.h"

// A PArray with a count: elements 0..count-1 are valid and lie one after the
// other, so a point list can be walked by address.
class PVector : public PArray
{
public:
    PVector(unsigned int elementSize, unsigned int capacity);
    ~PVector() override;

    unsigned int GetCount() const { return m_ui_Count; }
    // Copies one element's bytes from the pointer to the end; doubles the
    // storage first when it is full.
    void AddTail(const void* element);
    void Clear() { m_ui_Count = 0; }
    void RemoveTail();
    // As PArray::Resize; elements cut off by a smaller size leave the count.
    void Resize(unsigned int n);

protected:
    unsigned int m_ui_Count;
};

#endif
