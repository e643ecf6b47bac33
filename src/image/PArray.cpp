/*
 * Manages one heap block of capacity times element size bytes, replaced whole on each Resize.
 */
#include "PArray.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

static unsigned char* AllocElements(unsigned int elementSize, unsigned int capacity)
{
    size_t bytes = (size_t)elementSize * capacity;
    // A zero-byte block stays null, which ElementAddress reports as no element.
    return bytes ? new unsigned char[bytes] : nullptr;
}

PArray::PArray(unsigned int elementSize, unsigned int capacity)
    : m_p_Data(AllocElements(elementSize, capacity)), m_ui_Capacity(capacity), m_ui_ElementSize(elementSize)
{
}

PArray::~PArray()
{
    delete[] m_p_Data;
}

void PArray::Resize(unsigned int n)
{
    unsigned char* data = AllocElements(m_ui_ElementSize, n);
    // Growing keeps every old byte and leaves the new tail uninitialised; shrinking keeps the
    // first n elements.
    size_t keep = (size_t)m_ui_ElementSize * std::min(m_ui_Capacity, n);
    if (keep)
        std::memcpy(data, m_p_Data, keep);
    delete[] m_p_Data;
    m_p_Data = data;
    m_ui_Capacity = n;
}

void* PArray::ElementAddress(unsigned int index) const
{
    if (index >= m_ui_Capacity || !m_p_Data)
        return nullptr;
    return m_p_Data + (size_t)index * m_ui_ElementSize;
}
