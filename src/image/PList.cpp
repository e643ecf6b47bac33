#include "PList.h"

#include <algorithm>
#include <cstring>

PList::PList() : m_p_Data(new void*[10]), m_ui_Capacity(10), m_ui_Count(0), m_b_Autodelete(false)
{
}

PList::~PList()
{
    delete[] m_p_Data;
}

void PList::DeleteElement(void*)
{
}

// Keeps one free entry behind the last element: grows as soon as count + 1
// reaches the capacity. A capacity of 0 (after Resize) still grows to 1.
void PList::GrowForInsert()
{
    if (m_ui_Count + 1 >= m_ui_Capacity)
        Resize(std::max(1u, m_ui_Capacity * 2));
}

void PList::AddTail(void* element)
{
    GrowForInsert();
    m_p_Data[m_ui_Count++] = element;
}

void PList::AddHead(void* element)
{
    GrowForInsert();
    std::memmove(m_p_Data + 1, m_p_Data, m_ui_Count * sizeof(void*));
    m_p_Data[0] = element;
    m_ui_Count++;
}

void PList::Resize(unsigned int n)
{
    if (n == 0)
        return;
    unsigned int keep = std::min(m_ui_Count, n);
    void** data = new void*[n];
    std::memcpy(data, m_p_Data, keep * sizeof(void*));
    delete[] m_p_Data;
    m_p_Data = data;
    m_ui_Capacity = n;
    m_ui_Count = keep;
}

void* PList::GetIndex(unsigned int index) const
{
    return index < m_ui_Count ? m_p_Data[index] : nullptr;
}

void PList::Remove()
{
    if (m_b_Autodelete) {
        for (unsigned int i = 0; i < m_ui_Count; i++) {
            void* element = m_p_Data[i];
            // Cleared before deleting so an element that looks itself up while
            // it dies does not find itself again.
            m_p_Data[i] = nullptr;
            if (element)
                DeleteElement(element);
        }
    }
    m_ui_Count = 0;
}

void PList::Remove(void* element)
{
    if (!element || m_ui_Count == 0)
        return;
    for (unsigned int i = 0; i < m_ui_Count; i++) {
        if (m_p_Data[i] == element) {
            Remove(i);
            return;
        }
    }
}

void PList::Remove(unsigned int index)
{
    if (index >= m_ui_Count)
        return;
    void* element = m_p_Data[index];
    // Taken out of the list before it is deleted, for the same reason as above.
    std::memmove(m_p_Data + index, m_p_Data + index + 1, (m_ui_Count - index - 1) * sizeof(void*));
    m_ui_Count--;
    if (m_b_Autodelete && element)
        DeleteElement(element);
}
