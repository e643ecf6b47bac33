#ifndef TESSEL_PARRAY_H
#define TESSEL_PARRAY_H

// A raw block of fixed-size elements, reached only through ElementAddress.
// The storage is not initialised.
class PArray
{
public:
    PArray(unsigned int elementSize, unsigned int capacity);
    virtual ~PArray();

    void Resize(unsigned int n);
    // Null for an index not below the capacity.
    void* ElementAddress(unsigned int index) const;

    unsigned int GetCapacity() const { return m_ui_Capacity; }
    unsigned int GetElementSize() const { return m_ui_ElementSize; }

    PArray(const PArray&) = delete;
    PArray& operator=(const PArray&) = delete;

protected:
    unsigned char* m_p_Data;
    unsigned int m_ui_Capacity;
    unsigned int m_ui_ElementSize;
};

#endif
