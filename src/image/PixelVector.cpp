/*
 * Keeps a calloc'd block of counters of one width; Set and Get pack and unpack each value at that
 * width, and Inc and Clean are built on them. An index outside [0, length) is ignored, and Get
 * gives 0 for it.
 */
#include "PixelVector.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

PixelVector::PixelVector(int entryBits, int length) : m_p_Data(nullptr), m_i_Size(0), m_i_EntryWidth(0), m_i_Length(0)
{
    // At least one byte per entry, so odd widths cannot make zero-sized entries.
    int bytes = std::clamp((entryBits + 7) / 8, 1, 4);
    m_i_EntryWidth = 8 * bytes;
    // A bad length, a block over INT32_MAX bytes or a failed allocation leaves the vector empty
    // with length 0, so every index then fails the bounds checks.
    if (length <= 0)
        return;
    size_t size = (size_t)bytes * (size_t)length;
    if (size > (size_t)INT32_MAX)
        return;
    m_p_Data = static_cast<unsigned char*>(std::calloc(size, 1));
    if (!m_p_Data)
        return;
    m_i_Size = (int)size;
    m_i_Length = length;
}

PixelVector::~PixelVector()
{
    std::free(m_p_Data);
}

void PixelVector::Set(int index, unsigned int value)
{
    if (index < 0 || index >= m_i_Length)
        return;
    unsigned char* p = m_p_Data + (size_t)index * (m_i_EntryWidth / 8);
    switch (m_i_EntryWidth) {
    case 8:
        *p = (unsigned char)value;
        break;
    case 16: {
        uint16_t v = (uint16_t)value;
        std::memcpy(p, &v, 2);
        break;
    }
    case 24:
        p[0] = (unsigned char)value;
        p[1] = (unsigned char)(value >> 8);
        p[2] = (unsigned char)(value >> 16);
        break;
    default: {
        uint32_t v = value;
        std::memcpy(p, &v, 4);
        break;
    }
    }
}

unsigned int PixelVector::Get(int index) const
{
    if (index < 0 || index >= m_i_Length)
        return 0;
    const unsigned char* p = m_p_Data + (size_t)index * (m_i_EntryWidth / 8);
    switch (m_i_EntryWidth) {
    case 8:
        return *p;
    case 16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 24:
        return (unsigned int)p[0] | ((unsigned int)p[1] << 8) | ((unsigned int)p[2] << 16);
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void PixelVector::Inc(int index)
{
    if (index < 0 || index >= m_i_Length)
        return;
    if (m_i_EntryWidth == 32) {
        uint32_t* p = reinterpret_cast<uint32_t*>(m_p_Data) + index;
        (*p)++;
    } else {
        // Set truncates to the width, so a full counter wraps: an 8-bit 255 becomes 0.
        Set(index, Get(index) + 1);
    }
}

void PixelVector::Clean(unsigned int value)
{
    // Zero clears the whole block at once; any other value is truncated to the width by Set.
    if (value == 0) {
        if (m_p_Data)
            std::memset(m_p_Data, 0, m_i_Size);
        return;
    }
    for (int i = 0; i < m_i_Length; i++)
        Set(i, value);
}
