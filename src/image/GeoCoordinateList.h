#ifndef TESSEL_GEOCOORDINATELIST_H
#define TESSEL_GEOCOORDINATELIST_H

#include "GeoCoordinate.h"
#include "PMemArray.h"

// A growable list of points held by value. The storage always keeps one free
// place: it doubles as soon as count + 1 reaches the capacity.
class GeoCoordinateList
{
public:
    GeoCoordinateList();
    // n points at (0, 0), to be filled with Set.
    explicit GeoCoordinateList(int n);
    GeoCoordinateList(const GeoCoordinateList& other);
    GeoCoordinateList& operator=(const GeoCoordinateList& other);

    int GetCount() const { return m_i_Count; }
    int GetCapacity() const { return m_i_Capacity; }
    void Clean() { m_i_Count = 0; }

    int AddElement(GeoCoordinate point);
    void Set(int index, GeoCoordinate point);
    GeoCoordinate Get(int index) const;
    int InsertElement(GeoCoordinate point, int index);
    void RemoveElement(int index);

private:
    void GrowForInsert();

    PMemArray<GeoCoordinate> m_ma_Storage;
    int m_i_Count;
    int m_i_Capacity;
};

#endif
