#include "TarReader.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <zlib.h>

namespace {

constexpr int BlockSize = 512;
// A pax header or GNU long name larger than these names nothing a document
// holds: the member it describes is taken as unreadable and passed over.
constexpr qint64 MaxPaxBytes = 1 << 20;
constexpr qint64 MaxLongNameBytes = 64 << 10;
// No member is an exbibyte: a size beyond it is damage, refused where the
// header is read (a pax size has too few digits to pass it), so that a
// size, its padding and any sum of sizes a caller makes stay far from
// overflowing.
constexpr qint64 MaxMemberSize = 1LL << 60;

bool IsZeroBlock(const char* block)
{
    return std::all_of(block, block + BlockSize, [](char c) { return c == 0; });
}

// tar accepts a checksum summed over unsigned or over signed bytes (old
// writers differ), the checksum field itself counted as blanks.
bool ChecksumFits(const char* block)
{
    qint64 stored = TarReader::ParseNumber(block + 148, 8);
    if (stored < 0)
        return false;
    qint64 unsignedSum = 0, signedSum = 0;
    for (int i = 0; i < BlockSize; i++) {
        bool inField = i >= 148 && i < 156;
        unsignedSum += inField ? ' ' : (unsigned char)block[i];
        signedSum += inField ? ' ' : (signed char)block[i];
    }
    return stored == unsignedSum || stored == signedSum;
}

QByteArray Field(const char* field, int length)
{
    return QByteArray(field, qsizetype(strnlen(field, size_t(length))));
}

qint64 Padding(qint64 size)
{
    return (BlockSize - size % BlockSize) % BlockSize;
}

// Far more segments than a document entry has holes, few enough that a
// map costs no more than some megabytes.
constexpr qint64 MaxSparseSegments = 1 << 20;
// Holes of a sparse member are handed out from here.
const char SparseHoleBytes[64 << 10] = {};

// Segments in order, apart, within the file, holding the stored data
// exactly: anything else is no map the system tar writes.
bool SparseMapFits(const std::vector<TarReader::SparseSegment>& map, qint64 realSize, qint64 stored)
{
    if (realSize < 0 || realSize > MaxMemberSize)
        return false;
    qint64 end = 0, total = 0;
    for (const TarReader::SparseSegment& segment : map) {
        if (segment.offset < end || segment.length < 0 || segment.offset > realSize
            || segment.length > realSize - segment.offset || segment.length > stored - total)
            return false;
        end = segment.offset + segment.length;
        total += segment.length;
    }
    return total == stored;
}

// The name the system tar extracts a member under when it lands in the
// unpack directory itself: "./" repeated before a plain name goes. Any other
// form stays as it is, and so names no entry.
QByteArray PlainTarName(const QByteArray& name)
{
    qsizetype start = 0;
    while (name.mid(start, 2) == "./")
        start += 2;
    if (start == 0)
        return name;
    QByteArray plain = name.mid(start);
    if (plain.isEmpty() || plain == "." || plain == ".." || plain.contains('/'))
        return name;
    return plain;
}

// A pax decimal: digits only, few enough not to overflow. number is left
// alone when the value is none.
bool ParsePaxDecimal(const QByteArray& value, qint64& number)
{
    if (value.isEmpty() || value.size() > 18)
        return false;
    qint64 parsed = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
        parsed = parsed * 10 + (c - '0');
    }
    number = parsed;
    return true;
}

} // namespace

struct TarReader::Stream
{
    struct Buffers
    {
        std::vector<unsigned char> input = std::vector<unsigned char>(128 << 10);
        std::vector<char> output = std::vector<char>(256 << 10);
    };

    // Readers follow one another (a browser reads thumbnail after thumbnail):
    // each takes the buffers of the one before instead of touching fresh memory.
    static thread_local std::unique_ptr<Buffers> t_p_SpareBuffers;

    z_stream z;
    bool inflating = false;
    bool inputEnd = false;
    bool memberEnd = false; // one gzip member ended; another may follow
    std::unique_ptr<Buffers> buffers;
    std::vector<unsigned char>& input;
    std::vector<char>& output;
    size_t outputPos = 0;
    size_t outputLength = 0;

    Stream()
        : buffers(t_p_SpareBuffers ? std::move(t_p_SpareBuffers) : std::make_unique<Buffers>()),
          input(buffers->input), output(buffers->output)
    {
        std::memset(&z, 0, sizeof(z));
    }
    ~Stream()
    {
        if (inflating)
            inflateEnd(&z);
        t_p_SpareBuffers = std::move(buffers);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

thread_local std::unique_ptr<TarReader::Stream::Buffers> TarReader::Stream::t_p_SpareBuffers;

TarReader::TarReader() = default;

TarReader::~TarReader()
{
    if (m_i_File >= 0)
        close(m_i_File);
}

bool TarReader::Open(const QString& path)
{
    QByteArray name = QFile::encodeName(path);
    int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Fail(QString::fromLocal8Bit(strerror(errno)));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(QStringLiteral("not a regular file"));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_i_File = fd;
    m_p_Stream = std::make_unique<Stream>();
    // 16 above the window size: gzip framing only, as tar's --gzip takes it.
    if (inflateInit2(&m_p_Stream->z, 15 + 16) != Z_OK)
        return Fail(QStringLiteral("no memory to decompress"));
    m_p_Stream->inflating = true;
    return true;
}

void TarReader::SetLimits(qint64 bytes, qint64 headers)
{
    m_i_MaxBytes = bytes;
    m_i_MaxHeaders = headers;
}

bool TarReader::Fail(const QString& reason)
{
    if (!m_b_Failed)
        m_qs_Error = reason;
    m_b_Failed = true;
    return false;
}

bool TarReader::Fill()
{
    if (m_b_Failed || m_b_StreamEnd || !m_p_Stream)
        return false;
    Stream& s = *m_p_Stream;
    s.outputPos = s.outputLength = 0;
    while (s.outputLength == 0) {
        // Keep two bytes at hand after a gzip member: gzip reads members
        // that follow one another as one stream, and stops at anything else.
        size_t wanted = s.memberEnd ? 2 : 1;
        if (s.z.avail_in < wanted && !s.inputEnd) {
            if (s.z.avail_in > 0)
                std::memmove(s.input.data(), s.z.next_in, s.z.avail_in);
            ssize_t n;
            do
                n = read(m_i_File, s.input.data() + s.z.avail_in, s.input.size() - s.z.avail_in);
            while (n < 0 && errno == EINTR);
            if (n < 0)
                return Fail(QString::fromLocal8Bit(strerror(errno)));
            if (n == 0)
                s.inputEnd = true;
            s.z.next_in = s.input.data();
            s.z.avail_in += uInt(n);
            continue;
        }
        if (s.memberEnd) {
            if (s.z.avail_in < 2 || s.z.next_in[0] != 0x1f || s.z.next_in[1] != 0x8b) {
                m_b_StreamEnd = true;
                return false;
            }
            inflateReset(&s.z);
            s.memberEnd = false;
        }
        if (s.z.avail_in == 0)
            return Fail(QStringLiteral("the archive ends early"));
        s.z.next_out = reinterpret_cast<Bytef*>(s.output.data());
        s.z.avail_out = uInt(s.output.size());
        int r = inflate(&s.z, Z_NO_FLUSH);
        s.outputLength = s.output.size() - s.z.avail_out;
        if (r == Z_STREAM_END)
            s.memberEnd = true;
        else if (r != Z_OK && r != Z_BUF_ERROR)
            return Fail(QStringLiteral("the compressed data are damaged"));
    }
    m_i_BytesRead += qint64(s.outputLength);
    if (m_i_MaxBytes >= 0 && m_i_BytesRead > m_i_MaxBytes)
        return Fail(QStringLiteral("more than %1 bytes unpacked").arg(m_i_MaxBytes));
    return true;
}

qint64 TarReader::Take(char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        Stream& s = *m_p_Stream;
        if (s.outputPos == s.outputLength && !Fill())
            break;
        size_t n = size_t(std::min<qint64>(size - done, qint64(s.outputLength - s.outputPos)));
        if (data)
            std::memcpy(data + done, s.output.data() + s.outputPos, n);
        s.outputPos += n;
        done += qint64(n);
    }
    return done;
}

bool TarReader::TakeAll(char* data, qint64 size)
{
    if (Take(data, size) == size)
        return true;
    return Fail(QStringLiteral("the archive ends within a member"));
}

bool TarReader::ReadSpecialData(qint64 size, qint64 cap, QByteArray& data)
{
    if (size > cap) {
        data.clear();
        return TakeAll(nullptr, size + Padding(size));
    }
    data.resize(size);
    return TakeAll(data.data(), size) && TakeAll(nullptr, Padding(size));
}

TarReader::Status TarReader::Next(Member& member)
{
    if (!m_p_Stream || m_b_Failed)
        return ArchiveFailed;
    if (!TakeAll(nullptr, m_i_Remaining + m_i_Padding))
        return ArchiveFailed;
    m_i_Remaining = m_i_Padding = 0;
    m_b_Sparse = false;
    m_Sparse.clear();
    m_i_Segment = 0;
    m_i_SparsePosition = m_i_SparseSize = 0;

    Overrides pending;
    bool overridden = false;
    char block[BlockSize];
    for (;;) {
        qint64 got = Take(block, BlockSize);
        if (m_b_Failed)
            return ArchiveFailed;
        // tar ends an archive that stops between members without its end
        // blocks too.
        if (got == 0 && !overridden)
            return ArchiveEnd;
        if (got < BlockSize) {
            Fail(QStringLiteral("the archive ends within a header"));
            return ArchiveFailed;
        }
        if (IsZeroBlock(block)) {
            if (!overridden)
                return ArchiveEnd;
            Fail(QStringLiteral("the archive ends within a header"));
            return ArchiveFailed;
        }
        if (m_i_MaxHeaders >= 0 && ++m_i_Headers > m_i_MaxHeaders) {
            Fail(QStringLiteral("more than %1 members").arg(m_i_MaxHeaders));
            return ArchiveFailed;
        }
        if (!ChecksumFits(block)) {
            Fail(QStringLiteral("a member header is damaged"));
            return ArchiveFailed;
        }
        char type = block[156];
        qint64 size = ParseNumber(block + 124, 12);
        if (size < 0 || size > MaxMemberSize) {
            Fail(QStringLiteral("a member size is damaged"));
            return ArchiveFailed;
        }
        QByteArray data;
        if (type == 'x' || type == 'L') {
            overridden = true;
            if (!ReadSpecialData(size, type == 'x' ? MaxPaxBytes : MaxLongNameBytes, data))
                return ArchiveFailed;
            if (type == 'L' && !data.isEmpty())
                pending.name = Field(data.constData(), int(data.size()));
            else if (data.isEmpty() || (type == 'x' && !ParsePax(data, pending)))
                pending.unreadable = true;
            continue;
        }
        if (type == 'g' || type == 'K') {
            if (!TakeAll(nullptr, size + Padding(size)))
                return ArchiveFailed;
            continue;
        }

        member = Member();
        member.type = type;
        member.name = Field(block, 100);
        // POSIX ustar keeps the leading directories apart; GNU's own magic
        // ("ustar  ") uses that place for other fields.
        if (std::memcmp(block + 257, "ustar\0" "00", 8) == 0 && block[345] != 0)
            member.name = Field(block + 345, 155) + "/" + member.name;
        if (!pending.name.isEmpty())
            member.name = pending.name;
        if (pending.size >= 0)
            size = pending.size;
        if (pending.unreadable)
            member.name.clear();
        member.name = PlainTarName(member.name);
        const bool plainType = type == '0' || type == '\0';
        member.size = type == '5' ? 0 : size;
        member.regular = plainType && !pending.sparse && !pending.unreadable;
        m_i_Remaining = member.size;
        m_i_Padding = Padding(member.size);
        if (pending.sparseDamaged) {
            Fail(QStringLiteral("a sparse map is damaged"));
            return ArchiveFailed;
        }
        // A sparse file of a form not known here stays what it was: no plain
        // file. Its data are passed over as they lie.
        const bool knownPax = pending.sparseMajor < 0 ? pending.sparseMapped
                                                      : pending.sparseMajor == 1 && pending.sparseMinor == 0;
        if ((type == 'S' || (plainType && pending.sparse && knownPax && !pending.unreadable))
            && !StartSparse(block, type, pending, size, member))
            return ArchiveFailed;
        return MemberRead;
    }
}

qint64 TarReader::ReadChunk(const char*& data)
{
    if (!m_p_Stream || m_b_Failed)
        return -1;
    if (m_b_Sparse)
        return ReadSparseChunk(data);
    return m_i_Remaining == 0 ? 0 : TakeChunk(data, m_i_Remaining);
}

qint64 TarReader::TakeChunk(const char*& data, qint64 wanted)
{
    Stream& s = *m_p_Stream;
    if (s.outputPos == s.outputLength && !Fill()) {
        Fail(QStringLiteral("the archive ends within a member"));
        return -1;
    }
    qint64 n = std::min<qint64>(wanted, qint64(s.outputLength - s.outputPos));
    data = s.output.data() + s.outputPos;
    s.outputPos += size_t(n);
    m_i_Remaining -= n;
    return n;
}

qint64 TarReader::ReadSparseChunk(const char*& data)
{
    while (m_i_Segment < m_Sparse.size()
           && m_i_SparsePosition >= m_Sparse[m_i_Segment].offset + m_Sparse[m_i_Segment].length)
        m_i_Segment++;
    const qint64 dataStart = m_i_Segment < m_Sparse.size() ? m_Sparse[m_i_Segment].offset : m_i_SparseSize;
    qint64 n;
    if (m_i_SparsePosition < dataStart) {
        n = std::min<qint64>(dataStart - m_i_SparsePosition, qint64(sizeof(SparseHoleBytes)));
        data = SparseHoleBytes;
    } else if (m_i_Segment < m_Sparse.size()) {
        const SparseSegment& segment = m_Sparse[m_i_Segment];
        n = TakeChunk(data, segment.offset + segment.length - m_i_SparsePosition);
        if (n < 0)
            return -1;
    } else {
        return 0;
    }
    m_i_SparsePosition += n;
    return n;
}

bool TarReader::StartSparse(const char* block, char type, const Overrides& pending, qint64 stored, Member& member)
{
    std::vector<SparseSegment> map;
    qint64 realSize = pending.sparseRealSize;
    bool read;
    if (type == 'S') {
        // A pax header's map would be a second one.
        realSize = ParseNumber(block + 483, 12);
        char header[BlockSize];
        std::memcpy(header, block, BlockSize);
        read = !pending.sparse && ReadGnuSparseMap(header, map);
    } else if (pending.sparseMajor == 1) {
        read = !pending.sparseMapped && ReadDataSparseMap(stored, map);
    } else {
        map = pending.sparseMap;
        read = pending.sparseCount < 0 || pending.sparseCount == qint64(map.size());
    }
    if (read && !SparseMapFits(map, realSize, stored))
        read = false;
    if (!read)
        return Fail(QStringLiteral("a sparse map is damaged"));
    // GNU's map had to be passed all the same; a member whose pax header
    // could not be read stays no plain file.
    if (pending.unreadable)
        return true;
    m_b_Sparse = true;
    m_Sparse = std::move(map);
    m_i_SparseSize = realSize;
    member.size = realSize;
    member.regular = member.sparse = true;
    // What the 1.0 map took is whole blocks: the padding stays as it was.
    m_i_Remaining = stored;
    return true;
}

bool TarReader::ReadGnuSparseMap(char* block, std::vector<SparseSegment>& map)
{
    // Four entries in the header, 21 in each extension block; an entry whose
    // size field is empty ends the map, and nothing may follow it.
    const char* entries = block + 386;
    int count = 4;
    bool extended = block[482] != 0;
    bool ended = false;
    for (;;) {
        for (int i = 0; i < count; i++) {
            const char* entry = entries + i * 24;
            if (entry[12] == 0) {
                ended = true;
                continue;
            }
            SparseSegment segment{ParseNumber(entry, 12), ParseNumber(entry + 12, 12)};
            if (ended || segment.offset < 0 || segment.length < 0 || qint64(map.size()) >= MaxSparseSegments)
                return false;
            map.push_back(segment);
        }
        if (!extended)
            return true;
        if (ended)
            return false;
        if (m_i_MaxHeaders >= 0 && ++m_i_Headers > m_i_MaxHeaders)
            return Fail(QStringLiteral("more than %1 members").arg(m_i_MaxHeaders));
        if (!TakeAll(block, BlockSize))
            return false;
        entries = block;
        count = 21;
        extended = block[504] != 0;
    }
}

bool TarReader::ReadDataSparseMap(qint64& stored, std::vector<SparseSegment>& map)
{
    // Decimal numbers, each ended by a newline: the count, then offset and
    // size of each segment; the map fills whole blocks.
    char block[BlockSize];
    int pos = BlockSize;
    auto number = [&](qint64& value) {
        value = 0;
        for (int digits = 0;; digits++) {
            if (pos == BlockSize) {
                if (stored < BlockSize || !TakeAll(block, BlockSize))
                    return false;
                stored -= BlockSize;
                pos = 0;
            }
            char c = block[pos++];
            if (c == '\n')
                return digits > 0;
            if (c < '0' || c > '9' || digits == 18)
                return false;
            value = value * 10 + (c - '0');
        }
    };
    qint64 count = 0;
    if (!number(count) || count > MaxSparseSegments)
        return false;
    for (qint64 i = 0; i < count; i++) {
        SparseSegment segment;
        if (!number(segment.offset) || !number(segment.length))
            return false;
        map.push_back(segment);
    }
    return true;
}

qint64 TarReader::ParseNumber(const char* field, int length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(field);
    if (p[0] & 0x80) {
        // Base 256, big-endian; a set second bit would make it negative.
        if (p[0] & 0x40)
            return -1;
        quint64 value = p[0] & 0x3f;
        for (int i = 1; i < length; i++) {
            if (value >> 55)
                return -1;
            value = value << 8 | p[i];
        }
        return qint64(value);
    }
    int i = 0;
    while (i < length && p[i] == ' ')
        i++;
    qint64 value = 0;
    for (; i < length && p[i] != ' ' && p[i] != 0; i++) {
        if (p[i] < '0' || p[i] > '7' || value >> 59)
            return -1;
        value = value * 8 + (p[i] - '0');
    }
    return value;
}

void TarReader::ParsePaxSparse(const QByteArray& key, const QByteArray& value, Overrides& overrides)
{
    std::vector<SparseSegment>& map = overrides.sparseMap;
    qint64 number = 0;
    bool good = true;
    if (key == "name") {
        // The name the file is extracted under, whatever path says.
        overrides.name = value;
        overrides.sparseNamed = true;
    } else if (key == "major" || key == "minor") {
        good = ParsePaxDecimal(value, number) && number < 100;
        (key == "major" ? overrides.sparseMajor : overrides.sparseMinor) = int(number);
    } else if (key == "size" || key == "realsize") {
        good = ParsePaxDecimal(value, overrides.sparseRealSize);
    } else if (key == "numblocks") {
        good = ParsePaxDecimal(value, overrides.sparseCount) && overrides.sparseCount <= MaxSparseSegments;
    } else if (key == "offset") {
        // 0.0: an offset, then the size of its segment, and again.
        overrides.sparseMapped = true;
        good = (map.empty() || map.back().length >= 0) && ParsePaxDecimal(value, number);
        map.push_back({number, -1});
    } else if (key == "numbytes") {
        overrides.sparseMapped = true;
        good = !map.empty() && map.back().length < 0 && ParsePaxDecimal(value, map.back().length);
    } else if (key == "map") {
        // 0.1: offset and size pairs in one list.
        overrides.sparseMapped = true;
        const QList<QByteArray> numbers = value.split(',');
        good = numbers.size() % 2 == 0;
        for (qsizetype i = 0; good && i < numbers.size(); i += 2) {
            SparseSegment segment;
            good = ParsePaxDecimal(numbers[i], segment.offset) && ParsePaxDecimal(numbers[i + 1], segment.length);
            map.push_back(segment);
        }
    }
    if (!good || qint64(map.size()) > MaxSparseSegments)
        overrides.sparseDamaged = true;
}

bool TarReader::ParsePax(const QByteArray& records, Overrides& overrides)
{
    qsizetype pos = 0;
    while (pos < records.size()) {
        qsizetype blank = records.indexOf(' ', pos);
        if (blank <= pos || blank - pos > 18)
            return false;
        qint64 length = 0;
        for (qsizetype i = pos; i < blank; i++) {
            if (records[i] < '0' || records[i] > '9')
                return false;
            length = length * 10 + (records[i] - '0');
        }
        if (length <= blank - pos + 1 || length > records.size() - pos || records[pos + length - 1] != '\n')
            return false;
        QByteArray record = records.mid(blank + 1, pos + length - blank - 2);
        qsizetype eq = record.indexOf('=');
        if (eq <= 0)
            return false;
        QByteArray key = record.left(eq), value = record.mid(eq + 1);
        if (key == "path") {
            if (!overrides.sparseNamed)
                overrides.name = value;
        } else if (key == "size") {
            if (!ParsePaxDecimal(value, overrides.size))
                return false;
        } else if (key.startsWith("GNU.sparse.")) {
            overrides.sparse = true;
            ParsePaxSparse(key.mid(11), value, overrides);
        }
        pos += length;
    }
    return true;
}
