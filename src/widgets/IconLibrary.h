#ifndef TESSEL_ICONLIBRARY_H
#define TESSEL_ICONLIBRARY_H

#include <QString>
#include <cstdio>

class PixelBuffer;
class QImage;
class QPixmap;

// One icon collected in builder mode: the name as stored in the table
// directory (zero-padded, at most 62 characters) and its picture.
struct IconEntry
{
    IconEntry();

    char m_c_Name[64];
    PixelBuffer* m_p_Image; // owned by the library
};

// The program's named icons. In table mode it reads a built-in icon table
// (IconLibraryMemoryData) and hands out new copies of its pictures; in
// builder mode it collects pictures from image files and writes such a table
// out as source text, which is how the built-in table is made.
//
// Table layout, every number a little-endian 32-bit word: the count; count
// directory records of a 64-byte zero-padded name and the offset of the icon
// record from the table start; icon records of width, height and width x
// height pixels 0x00RRGGBB, rows from the top. 0x010101 is the key colour
// and stands for a transparent pixel.
class IconLibrary
{
public:
    static constexpr unsigned int KeyColor = 0x010101;
    // Icon records wider or taller than this are not used.
    static constexpr unsigned int MaxSide = 1000;

    // Non-null table: table mode. A non-zero length lets every record be
    // checked against the end of the table; 0 trusts the table as it stands.
    // Null table: builder mode.
    explicit IconLibrary(void* table, unsigned int length = 0);
    ~IconLibrary();

    IconLibrary(const IconLibrary&) = delete;
    IconLibrary& operator=(const IconLibrary&) = delete;

    // New objects that the caller owns; null for an unknown name.
    PixelBuffer* GetIcon(QString name);
    QPixmap* GetPixmap(QString name, unsigned int background);
    QImage* GetImage(QString name);
    // Pixels equal to the key colour are shown in the background colour.
    static QPixmap* GetPixmapForPixelBuffer(PixelBuffer* image, unsigned int background);

    int GetCount() const { return m_i_Count; }
    bool IsTableMode() const { return m_i_TableMode != 0; }

    // Builder mode only (table mode does nothing). AddIconFromFile returns
    // whether the file loaded and was added; SaveToCFile returns 0 when the
    // whole table was written, -1 otherwise.
    bool AddIconFromFile(QString name, QString fileName);
    int SaveToCFile(QString fileName);

    static unsigned int ReadInt(const void* position);

private:
    // The icon record of a name in table mode, or null.
    const unsigned char* FindRecord(const QString& name) const;
    IconEntry* FindEntry(const QString& name) const;
    static bool NameMatches(const char* stored, const QByteArray& wanted);
    IconEntry* Entries() const { return static_cast<IconEntry*>(m_p_Directory); }

    void WriteHeader();
    void WriteFooter();
    void WriteInt(unsigned int value);
    void WriteChar(const unsigned char* bytes, int n);
    void WriteOne(unsigned char byte);

    const unsigned char* m_puc_Table;
    int m_i_TableMode;
    int m_i_Count;
    int m_i_Capacity;
    void* m_p_Directory;
    int m_i_Column;
    int m_i_FirstByte;
    FILE* m_p_Output;
    unsigned int m_u_TableLength;
};

#endif
