#include "PVector.h"

#include <algorithm>
#include <cstring>

PVector::PVector(unsigned int elementSize, unsigned int capacity) : PArray(elementSize, capacity), m_ui_Count(0)
{
}

PVector::~PVector() = default;

void PVector::AddTail(const void* element)
{
    if (m_ui_Count + 1 > m_ui_Capacity)
        Resize(std::max(1u, m_ui_Capacity * 2));
    void* target = ElementAddress(m_ui_Count);
    if (target && element)
        std::memcpy(target, element, m_ui_ElementSize);
    m_ui_Count++;
}

void PVector::RemoveTail()
{
    if (m_ui_Count > 0)
        m_ui_Count--;
}

void PVector::Resize(unsigned int n)
{
    PArray::Resize(n);
    m_ui_Count = std::min(m_ui_Count, n);
}
