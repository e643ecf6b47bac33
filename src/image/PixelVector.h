#ifndef TESSEL_PIXELVECTOR_H
#define TESSEL_PIXELVECTOR_H

// A vector of counters 8, 16, 24 or 32 bits wide, packed at their width; the
// histograms count into it. 16- and 32-bit entries are native words, a 24-bit
// entry is three bytes, least significant first.
class PixelVector
{
public:
    PixelVector(int entryBits, int length);
    ~PixelVector();

    void Set(int index, unsigned int value);
    unsigned int Get(int index) const;
    void Inc(int index);
    void Clean(unsigned int value);

    int GetDepth() const { return m_i_EntryWidth; }
    int GetLength() const { return m_i_Length; }
    int GetSize() const { return m_i_Size; }
    const unsigned char* GetData() const { return m_p_Data; }

    PixelVector(const PixelVector&) = delete;
    PixelVector& operator=(const PixelVector&) = delete;

private:
    unsigned char* m_p_Data;
    int m_i_Size;
    int m_i_EntryWidth;
    int m_i_Length;
};

#endif
