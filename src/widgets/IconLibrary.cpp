#include "IconLibrary.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <cstring>
#include <memory>

#include "FileLoader.h"
#include "PixelBuffer.h"

namespace {

const int NameSize = 64;
const int MaxNameLength = 62;
const int DirectoryRecordSize = NameSize + 4;
const int FirstCapacity = 64;

} // namespace

IconEntry::IconEntry()
    : m_p_Image(nullptr)
{
    // The whole name is cleared so that the table's padding is always zero.
    std::memset(m_c_Name, 0, sizeof(m_c_Name));
}

IconLibrary::IconLibrary(void* table, unsigned int length)
    : m_puc_Table(static_cast<const unsigned char*>(table)),
      m_i_TableMode(table ? 1 : 0),
      m_i_Count(0),
      m_i_Capacity(0),
      m_p_Directory(nullptr),
      m_i_Column(0),
      m_i_FirstByte(1),
      m_p_Output(nullptr),
      m_u_TableLength(length)
{
    if (m_i_TableMode) {
        unsigned int count = (length == 0 || length >= 4) ? ReadInt(m_puc_Table) : 0;
        // A directory that runs past the known end of the table is not used.
        if (length != 0 && 4 + (unsigned long long)DirectoryRecordSize * count > length)
            count = 0;
        m_i_Count = count > 0x7fffffffu ? 0 : (int)count;
        m_p_Directory = (void*)(m_puc_Table + 4);
    } else {
        m_i_Capacity = FirstCapacity;
        m_p_Directory = new IconEntry[m_i_Capacity];
    }
}

IconLibrary::~IconLibrary()
{
    if (m_i_TableMode)
        return;
    IconEntry* entries = Entries();
    for (int i = 0; i < m_i_Count; i++)
        delete entries[i].m_p_Image;
    delete[] entries;
}

unsigned int IconLibrary::ReadInt(const void* position)
{
    const unsigned char* b = static_cast<const unsigned char*>(position);
    return (unsigned int)b[0] + 256u * b[1] + 65536u * b[2] + 16777216u * b[3];
}

bool IconLibrary::NameMatches(const char* stored, const QByteArray& wanted)
{
    // Names are compared as zero-terminated text; a stored name that fills all
    // 64 bytes without a terminator never matches.
    return wanted.size() < NameSize && std::memcmp(stored, wanted.constData(), wanted.size() + 1) == 0;
}

const unsigned char* IconLibrary::FindRecord(const QString& name) const
{
    QByteArray wanted = name.toLatin1();
    const unsigned char* directory = static_cast<const unsigned char*>(m_p_Directory);
    for (int i = 0; i < m_i_Count; i++) {
        const unsigned char* record = directory + (size_t)i * DirectoryRecordSize;
        if (!NameMatches(reinterpret_cast<const char*>(record), wanted))
            continue;
        unsigned int offset = ReadInt(record + NameSize);
        if (m_u_TableLength != 0 && (unsigned long long)offset + 8 > m_u_TableLength)
            return nullptr;
        return m_puc_Table + offset;
    }
    return nullptr;
}

IconEntry* IconLibrary::FindEntry(const QString& name) const
{
    QByteArray wanted = name.toLatin1();
    IconEntry* entries = Entries();
    for (int i = 0; i < m_i_Count; i++)
        if (NameMatches(entries[i].m_c_Name, wanted))
            return &entries[i];
    return nullptr;
}

PixelBuffer* IconLibrary::GetIcon(QString name)
{
    if (!m_i_TableMode) {
        IconEntry* entry = FindEntry(name);
        return (entry && entry->m_p_Image) ? new PixelBuffer(entry->m_p_Image) : nullptr;
    }
    const unsigned char* record = FindRecord(name);
    if (!record)
        return nullptr;
    unsigned int width = ReadInt(record);
    unsigned int height = ReadInt(record + 4);
    if (width > MaxSide || height > MaxSide)
        return nullptr;
    if (m_u_TableLength != 0 &&
        (unsigned long long)(record - m_puc_Table) + 8 + 4ull * width * height > m_u_TableLength)
        return nullptr;
    auto icon = std::make_unique<PixelBuffer>((int)width, (int)height, 32, false, false, true);
    if (!icon->IsValid())
        return nullptr;
    const unsigned char* pixel = record + 8;
    for (int y = 0; y < (int)height; y++)
        for (int x = 0; x < (int)width; x++, pixel += 4)
            icon->SetRaw(x, y, ReadInt(pixel));
    return icon.release();
}

QPixmap* IconLibrary::GetPixmap(QString name, unsigned int background)
{
    const std::unique_ptr<PixelBuffer> icon(GetIcon(name));
    return icon ? GetPixmapForPixelBuffer(icon.get(), background) : nullptr;
}

QPixmap* IconLibrary::GetPixmapForPixelBuffer(PixelBuffer* image, unsigned int background)
{
    if (!image)
        return nullptr;
    int width = image->GetWidth(), height = image->GetHeight();
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; y++) {
        QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; x++) {
            unsigned int pixel = image->Get(x, y);
            row[x] = 0xff000000u | (pixel == KeyColor ? background : pixel);
        }
    }
    return new QPixmap(QPixmap::fromImage(picture, Qt::ColorOnly));
}

QImage* IconLibrary::GetImage(QString name)
{
    const std::unique_ptr<PixelBuffer> icon(GetIcon(name));
    if (!icon)
        return nullptr;
    int width = icon->GetWidth(), height = icon->GetHeight();
    QImage* image = new QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; y++) {
        QRgb* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < width; x++)
            row[x] = 0xff000000u | icon->Get(x, y);
    }
    return image;
}

bool IconLibrary::AddIconFromFile(QString name, QString fileName)
{
    if (m_i_TableMode)
        return false;
    FileLoader loader(nullptr);
    PixelBuffer* image = loader.LoadFile(fileName, nullptr);
    if (!image)
        return false;
    if (m_i_Count + 1 >= m_i_Capacity) {
        IconEntry* grown = new IconEntry[m_i_Capacity * 2];
        IconEntry* old = Entries();
        for (int i = 0; i < m_i_Count; i++)
            grown[i] = old[i];
        delete[] old;
        m_p_Directory = grown;
        m_i_Capacity *= 2;
    }
    IconEntry& entry = Entries()[m_i_Count];
    QByteArray text = name.toLatin1().left(MaxNameLength);
    std::memset(entry.m_c_Name, 0, sizeof(entry.m_c_Name));
    std::memcpy(entry.m_c_Name, text.constData(), text.size());
    entry.m_p_Image = image;
    m_i_Count++;
    return true;
}

int IconLibrary::SaveToCFile(QString fileName)
{
    if (m_i_TableMode)
        return -1;
    IconEntry* entries = Entries();
    // Every offset must fit its 32-bit word; check before writing anything.
    unsigned long long end = 4 + (unsigned long long)DirectoryRecordSize * m_i_Count;
    for (int i = 0; i < m_i_Count; i++)
        end += 8 + 4ull * entries[i].m_p_Image->GetWidth() * entries[i].m_p_Image->GetHeight();
    if (end > 0xffffffffull)
        return -1;

    m_p_Output = std::fopen(QFile::encodeName(fileName).constData(), "wb");
    if (!m_p_Output)
        return -1;
    WriteHeader();
    WriteInt((unsigned int)m_i_Count);
    unsigned int offset = 4 + DirectoryRecordSize * m_i_Count;
    for (int i = 0; i < m_i_Count; i++) {
        PixelBuffer* image = entries[i].m_p_Image;
        WriteChar(reinterpret_cast<const unsigned char*>(entries[i].m_c_Name), NameSize);
        WriteInt(offset);
        offset += 8 + 4u * image->GetWidth() * image->GetHeight();
    }
    for (int i = 0; i < m_i_Count; i++) {
        PixelBuffer* image = entries[i].m_p_Image;
        int width = image->GetWidth(), height = image->GetHeight();
        WriteInt((unsigned int)width);
        WriteInt((unsigned int)height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                WriteInt(image->Get(x, y));
    }
    WriteFooter();
    bool failed = std::ferror(m_p_Output) != 0;
    if (std::fclose(m_p_Output) != 0)
        failed = true;
    m_p_Output = nullptr;
    return failed ? -1 : 0;
}

void IconLibrary::WriteHeader()
{
    m_i_Column = 0;
    m_i_FirstByte = 1;
    std::fputs("// this is an automatic generated file\n", m_p_Output);
    std::fputs("// Do not edit by hand\n", m_p_Output);
    std::fputs("\n", m_p_Output);
    std::fputs("unsigned char IconLibraryMemoryData[] = { \n", m_p_Output);
}

void IconLibrary::WriteFooter()
{
    std::fputs("\n", m_p_Output);
    std::fputs("};\n", m_p_Output);
}

void IconLibrary::WriteInt(unsigned int value)
{
    for (int i = 0; i < 4; i++)
        WriteOne((unsigned char)(value >> (8 * i)));
}

void IconLibrary::WriteChar(const unsigned char* bytes, int n)
{
    for (int i = 0; i < n; i++)
        WriteOne(bytes[i]);
}

void IconLibrary::WriteOne(unsigned char byte)
{
    if (!m_i_FirstByte) {
        if (m_i_Column < 32) {
            std::fputc(',', m_p_Output);
        } else {
            std::fputs(",\n", m_p_Output);
            m_i_Column = 0;
        }
    }
    m_i_FirstByte = 0;
    std::fprintf(m_p_Output, "0x%02x", byte);
    m_i_Column++;
}
