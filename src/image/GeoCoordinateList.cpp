/*
 * Keeps GeoCoordinate values in a PMemArray with a separate count and capacity, copying and
 * shifting them with memcpy and memmove, so points are handled as plain bytes. AddElement and
 * InsertElement both call GrowForInsert before writing. Set and RemoveElement ignore an index out
 * of range, and Get returns a default GeoCoordinate for one.
 */
#include "GeoCoordinateList.h"

#include <algorithm>
#include <cstring>

GeoCoordinateList::GeoCoordinateList() : m_ma_Storage(10), m_i_Count(0), m_i_Capacity(10)
{
}

GeoCoordinateList::GeoCoordinateList(int n)
    : m_ma_Storage((unsigned int)std::max(n, 0)), m_i_Count(std::max(n, 0)), m_i_Capacity(std::max(n, 0))
{
    for (int i = 0; i < m_i_Count; i++)
        *m_ma_Storage.Element(i) = GeoCoordinate();
}

GeoCoordinateList::GeoCoordinateList(const GeoCoordinateList& other)
    : m_ma_Storage((unsigned int)other.m_i_Capacity), m_i_Count(other.m_i_Count), m_i_Capacity(other.m_i_Capacity)
{
    if (m_i_Count > 0)
        std::memcpy(m_ma_Storage.Element(0), other.m_ma_Storage.Element(0), m_i_Count * sizeof(GeoCoordinate));
}

GeoCoordinateList& GeoCoordinateList::operator=(const GeoCoordinateList& other)
{
    if (this == &other)
        return *this;
    // Storage only grows here. A smaller source leaves the larger capacity in place, and only the
    // counted points are copied.
    if (m_i_Capacity < other.m_i_Capacity) {
        m_ma_Storage.Resize(other.m_i_Capacity);
        m_i_Capacity = other.m_i_Capacity;
    }
    m_i_Count = other.m_i_Count;
    if (m_i_Count > 0)
        std::memcpy(m_ma_Storage.Element(0), other.m_ma_Storage.Element(0), m_i_Count * sizeof(GeoCoordinate));
    return *this;
}

void GeoCoordinateList::GrowForInsert()
{
    // A list made with n points starts full (or with no storage at all), so the
    // doubling may have to run more than once to leave a free place.
    if (m_i_Count + 1 < m_i_Capacity)
        return;
    int capacity = m_i_Capacity;
    // Example: n = 0 gives capacity 0, which the loop takes to 1 and then to 2. A full list of 10
    // goes to 20.
    while (m_i_Count + 1 >= capacity)
        capacity = std::max(1, capacity * 2);
    m_ma_Storage.Resize(capacity);
    m_i_Capacity = capacity;
}

int GeoCoordinateList::AddElement(GeoCoordinate point)
{
    GrowForInsert();
    *m_ma_Storage.Element(m_i_Count) = point;
    return ++m_i_Count;
}

void GeoCoordinateList::Set(int index, GeoCoordinate point)
{
    if (index >= 0 && index < m_i_Count)
        *m_ma_Storage.Element(index) = point;
}

GeoCoordinate GeoCoordinateList::Get(int index) const
{
    if (index < 0 || index >= m_i_Count)
        return GeoCoordinate();
    return *m_ma_Storage.Element(index);
}

int GeoCoordinateList::InsertElement(GeoCoordinate point, int index)
{
    // A negative index would move memory before the storage; it inserts at the head.
    index = std::max(index, 0);
    // An index past the end appends, and then the new count is returned, not the index.
    if (index > m_i_Count)
        return AddElement(point);
    GrowForInsert();
    // The pointer is read after GrowForInsert, so it refers to the storage as resized. The memmove
    // shifts the count − index points from index on up by one place.
    GeoCoordinate* data = m_ma_Storage.Element(0);
    std::memmove(data + index + 1, data + index, (m_i_Count - index) * sizeof(GeoCoordinate));
    data[index] = point;
    m_i_Count++;
    return index;
}

void GeoCoordinateList::RemoveElement(int index)
{
    if (index < 0 || index >= m_i_Count)
        return;
    GeoCoordinate* data = m_ma_Storage.Element(0);
    // Example: removing index 1 of 5 points moves the 3 points after it down by one.
    std::memmove(data + index, data + index + 1, (m_i_Count - index - 1) * sizeof(GeoCoordinate));
    m_i_Count--;
}
