#include "PVector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

PVector::PVector(unsigned int elementSize, unsigned int capacity) : PArray(elementSize, capacity), m_ui_Count(0)
{
}

PVector::~PVector() = default;

void PVector::AddTail(const void* element)
{
    if (m_ui_Count + 1 > m_ui_Capacity) {
        // An element of this vector itself (a figure closed with its first
        // point) would be freed by the growth before it is copied.
        uintptr_t from = reinterpret_cast<uintptr_t>(element), begin = reinterpret_cast<uintptr_t>(m_p_Data);
        size_t offset = from - begin;
        bool own = m_p_Data && from >= begin && offset < (size_t)m_ui_Capacity * m_ui_ElementSize;
        Resize(std::max(1u, m_ui_Capacity * 2));
        if (own)
            element = m_p_Data + offset;
    }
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
