/*
 * Test helpers: a scope that switches LC_NUMERIC to a German locale with a decimal comma, a tar
 * archive builder that writes ustar, pax and GNU sparse headers into one byte array, zlib gzip
 * compression, whole-file reads and writes, a child-program runner and a trace registry lookup.
 * TarBuilder's public Add calls append headers, then data padded to 512-byte blocks; Bytes adds
 * the two zero end blocks, and WriteGzip compresses that.
 */
#include "ServicesTestSupport.h"

#include "Tracer.h"

#include <QFile>
#include <QProcess>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <zlib.h>

CommaLocale::CommaLocale()
{
    // decimal_point follows the current LC_NUMERIC, so a locale counts only if setlocale succeeds
    // and localeconv then reports a comma.
    auto hasComma = [] { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; };
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name) && hasComma()) {
            m_b_Active = true;
            return;
        }
    // Without the temporary directory no locale can be generated, and m_b_Active stays false.
    if (!m_Dir.isValid())
        return;
    QString target = m_Dir.path() + "/de_DE.UTF-8";
    QProcess localedef;
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", target});
    if (!localedef.waitForFinished(60000) || !QFile::exists(target))
        return;
    // LOCPATH makes the C library look up locale names in the private directory, so the next
    // setlocale finds the generated locale; the destructor unsets it.
    setenv("LOCPATH", QFile::encodeName(m_Dir.path()).constData(), 1);
    m_b_Active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && hasComma();
}

CommaLocale::~CommaLocale()
{
    // Restores "C", not whatever locale was current before construction.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

// The checksum over the header, its own field counted as blanks.
static void SealTarHeader(char* header)
{
    // The checksum field itself is summed as eight spaces.
    std::memset(header + 148, ' ', 8);
    unsigned int sum = 0;
    for (int i = 0; i < 512; i++)
        sum += (unsigned char)header[i];
    // Six octal digits, the NUL at offset 154, then a space at 155.
    std::snprintf(header + 148, 8, "%06o", sum);
    header[155] = ' ';
}

void TarBuilder::AddHeader(const std::string& name, char type, qsizetype size, const std::string& link)
{
    char header[512];
    std::memset(header, 0, sizeof(header));
    std::strncpy(header, name.c_str(), 100);
    // Directories get mode 0755 and all other types 0644; uid and gid are zero.
    std::snprintf(header + 100, 8, "%07o", type == '5' ? 0755 : 0644);
    std::snprintf(header + 108, 8, "%07o", 0);
    std::snprintf(header + 116, 8, "%07o", 0);
    std::snprintf(header + 124, 12, "%011llo", (unsigned long long)size);
    // A fixed mtime makes identical calls produce identical archive bytes.
    std::snprintf(header + 136, 12, "%011o", 1700000000);
    header[156] = type;
    std::strncpy(header + 157, link.c_str(), 100);
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    std::strcpy(header + 265, "root");
    std::strcpy(header + 297, "root");
    SealTarHeader(header);
    m_qba_Data.append(header, 512);
}

void TarBuilder::AddData(const QByteArray& data)
{
    m_qba_Data.append(data);
    // Pads to the next 512 boundary: 700 bytes get 324 zeros, and 1024 get none.
    m_qba_Data.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
}

void TarBuilder::AddFile(const std::string& name, const QByteArray& data, qint64 declaredSize)
{
    AddHeader(name, '0', declaredSize >= 0 ? declaredSize : data.size(), "");
    AddData(data);
}

QByteArray TarBuilder::PaxRecord(const QByteArray& key, const QByteArray& value)
{
    // The length counts its own digits.
    const qsizetype rest = key.size() + value.size() + 3;
    // Example: key "path", value "a" gives rest 8 (space, '=' and newline included); length 9 has
    // one digit, 1 + 8 = 9, so the record is "9 path=a\n", nine bytes.
    qsizetype length = rest + 1;
    while (QByteArray::number(length).size() + rest != length)
        length++;
    return QByteArray::number(length) + " " + key + "=" + value + "\n";
}

void TarBuilder::AddPax(const QByteArray& records)
{
    // A pax header describes whichever member is added next.
    AddHeader("./PaxHeaders/member", 'x', records.size(), "");
    AddData(records);
}

// A 12-byte number field: octal, or GNU's base 256 beyond eleven digits.
static void PutTarNumber(char* field, unsigned long long value)
{
    // 1 << 33 is 8^11, the first value that needs twelve octal digits.
    if (value < (1ULL << 33)) {
        std::snprintf(field, 12, "%011llo", value);
        return;
    }
    std::memset(field, 0, 12);
    // The 0x80 lead byte marks base 256; the value goes big-endian into the last eight bytes.
    field[0] = char(0x80);
    for (int i = 11; i > 3; i--, value >>= 8)
        field[i] = char(value & 0xff);
}

void TarBuilder::AddGnuSparse(const std::string& name, qint64 realSize,
                              const std::vector<std::pair<qint64, qint64>>& map, const QByteArray& data)
{
    char header[512];
    std::memset(header, 0, sizeof(header));
    std::strncpy(header, name.c_str(), 100);
    std::snprintf(header + 100, 8, "%07o", 0644);
    std::snprintf(header + 124, 12, "%011llo", (unsigned long long)data.size());
    std::snprintf(header + 136, 12, "%011o", 1700000000);
    header[156] = 'S';
    // "ustar  " with its NUL is the GNU magic and version, unlike the POSIX "ustar" and "00".
    std::memcpy(header + 257, "ustar  ", 8);
    PutTarNumber(header + 483, (unsigned long long)realSize);
    // Four entries in the header, 21 in each extension block after it.
    std::vector<QByteArray> blocks(1, QByteArray(header, 512));
    size_t i = 0;
    for (size_t block = 0; block < blocks.size(); block++) {
        // The header holds 4 map entries of 24 bytes from offset 386, with its extension flag at
        // 482; each extension block holds 21 entries from offset 0, with the flag at 504.
        const int first = block == 0 ? 386 : 0, count = block == 0 ? 4 : 21, extended = block == 0 ? 482 : 504;
        for (int k = 0; k < count && i < map.size(); k++, i++) {
            char* entry = blocks[block].data() + first + 24 * k;
            PutTarNumber(entry, (unsigned long long)map[i].first);
            PutTarNumber(entry + 12, (unsigned long long)map[i].second);
        }
        if (i < map.size()) {
            blocks[block][extended] = 1;
            // Pushing a block inside the loop makes the outer loop go on to fill it.
            blocks.push_back(QByteArray(512, '\0'));
        }
    }
    // Only the first block has a checksum, computed after its map entries are in place.
    SealTarHeader(blocks[0].data());
    for (const QByteArray& block : blocks)
        m_qba_Data.append(block);
    AddData(data);
}

void TarBuilder::AddSymlink(const std::string& name, const std::string& target)
{
    AddHeader(name, '2', 0, target);
}

void TarBuilder::AddHardlink(const std::string& name, const std::string& target)
{
    AddHeader(name, '1', 0, target);
}

void TarBuilder::AddFifo(const std::string& name)
{
    AddHeader(name, '6', 0, "");
}

void TarBuilder::AddDirectory(const std::string& name)
{
    AddHeader(name, '5', 0, "");
}

bool TarBuilder::WriteGzip(const QString& path) const
{
    QByteArray data = Gzip(Bytes());
    QFile file(path);
    // An empty Gzip result means compression failed, so nothing is written.
    return !data.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray Gzip(const QByteArray& data)
{
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    // windowBits 15 + 16 makes deflate write a gzip wrapper instead of zlib's.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // deflateBound sizes the output so that a single Z_FINISH call can finish the stream.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int r = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return r == Z_STREAM_END ? out : QByteArray();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    QByteArray out = process.readAllStandardOutput();
    // Success with no output returns an empty but non-null array, keeping it distinct from the
    // null array that means failure.
    return out.isNull() ? QByteArray("") : out;
}

int TraceModuleIndex(const QString& name)
{
    for (int i = 0; i < Tracer::GetNumberOfModules(); i++)
        if (Tracer::GetEntry(i).m_qs_Name == name)
            return i;
    return -1;
}
