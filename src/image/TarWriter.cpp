#include "TarWriter.h"

#include "WholeWrite.h"

#include "Deflate.h"
#include "KeptState.h"
#include "SaveProgress.h"
#include "WorkerPool.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include <zlib.h>

namespace {

const qint64 Block = 512;
// GNU tar reads and writes whole records of twenty blocks.
const qint64 Record = 20 * Block;
const qint64 Window = 32768;
const char s_Zeros[Record] = {};

// A number in an octal field of width bytes (digits and a NUL), or base-256
// with the high bit set when it does not fit, as GNU tar does for sizes.
void PutNumber(char* field, int width, qint64 value)
{
    const int digits = width - 1;
    if (digits >= 21 || value < (qint64(1) << (3 * digits))) {
        snprintf(field, width, "%0*llo", digits, (unsigned long long)value);
        return;
    }
    std::memset(field, 0, width);
    for (int i = width - 1; i > 0 && value > 0; --i, value >>= 8)
        field[i] = char(value & 0xFF);
    field[0] = char(0x80);
}

QByteArray Header(const QByteArray& name, qint64 size, qint64 time)
{
    QByteArray header(Block, '\0');
    char* h = header.data();
    std::memcpy(h, name.constData(), name.size());
    PutNumber(h + 100, 8, 0644);
    PutNumber(h + 108, 8, getuid() & 07777777);
    PutNumber(h + 116, 8, getgid() & 07777777);
    PutNumber(h + 124, 12, size);
    PutNumber(h + 136, 12, time);
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    // The checksum counts its own field as blanks.
    std::memset(h + 148, ' ', 8);
    unsigned int sum = 0;
    for (int i = 0; i < Block; ++i)
        sum += (unsigned char)h[i];
    snprintf(h + 148, 8, "%06o", sum);
    h[155] = ' ';
    return header;
}

void PutLittle32(unsigned char* at, uLong value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

// What one thread needs to compress pieces: a deflate stream, kept over the
// pieces it compresses, and room for the window that primes each.
struct Slot
{
    Deflate::Stream stream;
    std::vector<unsigned char> dictionary;
};

// One compressed piece of the archive and the checksum of its input. A
// piece of members compressed already is not held here: it goes out as it
// is, in stored blocks written straight from the members.
struct Chunk
{
    std::vector<unsigned char> out;
    uLong size = 0;
    uLong crc = 0;
    qint64 input = 0;
    bool stored = false;
};

// The compressors and the room for the pieces of one round, kept from one
// archive to the next: their memory is touched already.
struct Rounds
{
    std::vector<std::unique_ptr<Slot>> streams;
    std::vector<Chunk> done;
};

} // namespace

TarWriter::TarWriter(int fd, int level) : m_i_Fd(fd), m_i_Level(std::clamp(level, 0, 9)), m_i_Time(qint64(time(nullptr)))
{
}

TarWriter::~TarWriter() = default;

void TarWriter::AddPiece(const char* data, qint64 size, bool stored)
{
    if (size <= 0)
        return;
    m_Pieces.append(Piece{data, size, stored});
    m_Starts.append(m_i_Size);
    m_i_Size += size;
}

void TarWriter::AddZeros(qint64 size)
{
    AddPiece(nullptr, size);
}

bool TarWriter::AddMember(const QByteArray& name, const QByteArray& data, bool compressed)
{
    if (name.isEmpty() || name.size() > 100 || name.contains('/') || name.contains('\0'))
        return false;
    m_Keep.append(Header(name, data.size(), m_i_Time));
    AddPiece(m_Keep.last().constData(), Block);
    m_Keep.append(data);
    AddPiece(m_Keep.last().constData(), data.size(), compressed);
    AddZeros((Block - data.size() % Block) % Block);
    return true;
}

bool TarWriter::IsStored(qint64 from, qint64 size) const
{
    qsizetype i = std::upper_bound(m_Starts.begin(), m_Starts.end(), from) - m_Starts.begin() - 1;
    for (; size > 0 && i < m_Pieces.size(); ++i) {
        if (!m_Pieces[i].stored)
            return false;
        qint64 n = std::min(size, m_Pieces[i].size - (from - m_Starts[i]));
        from += n;
        size -= n;
    }
    return true;
}

void TarWriter::Walk(qint64 from, qint64 size, const std::function<void(const char*, qint64)>& take) const
{
    qsizetype i = std::upper_bound(m_Starts.begin(), m_Starts.end(), from) - m_Starts.begin() - 1;
    for (; size > 0 && i < m_Pieces.size(); ++i) {
        const Piece& piece = m_Pieces[i];
        qint64 offset = from - m_Starts[i];
        qint64 n = std::min(size, piece.size - offset);
        if (piece.data) {
            take(piece.data + offset, n);
        } else {
            for (qint64 left = n; left > 0; left -= Record)
                take(s_Zeros, std::min(left, Record));
        }
        from += n;
        size -= n;
    }
}

bool TarWriter::WriteStored(qint64 from, qint64 size, bool final)
{
    // Deflate's stored blocks, each a header on a byte boundary (the pieces
    // before end on one) and at most 65535 bytes as they are.
    const qint64 most = 65535;
    const qint64 blocks = (size + most - 1) / most;
    std::vector<std::array<unsigned char, 5>> headers((size_t)blocks);
    std::vector<iovec> parts;
    for (qint64 b = 0; b < blocks; ++b) {
        const qint64 n = std::min(most, size - b * most);
        std::array<unsigned char, 5>& h = headers[(size_t)b];
        h = {(unsigned char)(final && b == blocks - 1 ? 1 : 0), (unsigned char)(n & 0xFF), (unsigned char)(n >> 8),
             (unsigned char)(~n & 0xFF), (unsigned char)((~n >> 8) & 0xFF)};
        parts.push_back(iovec{h.data(), h.size()});
        Walk(from + b * most, n, [&](const char* p, qint64 k) {
            parts.push_back(iovec{const_cast<char*>(p), (size_t)k});
        });
    }
    return WriteParts(parts);
}

bool TarWriter::WriteParts(std::vector<iovec>& parts)
{
    if (::WriteParts(m_i_Fd, parts, &m_i_Written))
        return true;
    m_i_Error = errno;
    return false;
}

bool TarWriter::WriteAll(const char* data, qint64 size)
{
    std::vector<iovec> parts{iovec{const_cast<char*>(data), (size_t)size}};
    return WriteParts(parts);
}

int TarWriter::Finish()
{
    AddZeros(2 * Block);
    AddZeros((Record - m_i_Size % Record) % Record);

    // No name and no time in the gzip header: the members carry them.
    const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, (unsigned char)(m_i_Level == 9 ? 2 : m_i_Level == 1 ? 4 : 0),
                                      3};
    if (!WriteAll(reinterpret_cast<const char*>(header), sizeof header))
        return -1;

    WorkerPool& pool = WorkerPool::Instance();
    const int workers = std::max(1, pool.Size());
    const qint64 chunks = (m_i_Size + ChunkSize - 1) / ChunkSize;
    // A few pieces per thread at a time: the compressed pieces wait in memory
    // only until they are written, and that memory serves every round.
    const qint64 batch = 2 * workers;
    KeptState<Rounds> kept;
    std::vector<std::unique_ptr<Slot>>& streams = kept.Get().streams;
    while (streams.size() < (size_t)workers)
        streams.push_back(std::make_unique<Slot>());
    std::vector<Chunk>& done = kept.Get().done;
    if (done.size() < (size_t)std::min(batch, chunks))
        done.resize((size_t)std::min(batch, chunks));
    uLong crc = crc32(0, nullptr, 0);

    for (qint64 first = 0; first < chunks; first += batch) {
        const qint64 count = std::min(batch, chunks - first);
        bool ok = pool.Run(count, workers, [&](long long task, int slot) {
            Chunk& c = done[(size_t)task];
            const qint64 start = (first + task) * ChunkSize;
            const qint64 size = std::min(ChunkSize, m_i_Size - start);
            const bool last = start + size == m_i_Size;
            c.crc = crc32(0, nullptr, 0);
            c.input = size;
            c.size = 0;
            // Data compressed already is only stored: deflate would spend
            // its time there for nothing.
            c.stored = IsStored(start, size);
            if (c.stored) {
                Walk(start, size, [&](const char* p, qint64 n) {
                    c.crc = crc32(c.crc, reinterpret_cast<const Bytef*>(p), (uInt)n);
                });
                return;
            }
            Slot& s = *streams[slot];
            z_stream& z = s.stream.z;
            if (!s.stream.SetUp(m_i_Level, -15, Z_DEFAULT_STRATEGY))
                throw std::bad_alloc();
            if (start > 0 && m_i_Level > 0) {
                const qint64 d = std::min(Window, start);
                s.dictionary.resize((size_t)d);
                unsigned char* at = s.dictionary.data();
                Walk(start - d, d, [&](const char* p, qint64 n) {
                    std::memcpy(at, p, (size_t)n);
                    at += n;
                });
                deflateSetDictionary(&z, s.dictionary.data(), (uInt)d);
            }
            bool pumped = true;
            Walk(start, size, [&](const char* p, qint64 n) {
                c.crc = crc32(c.crc, reinterpret_cast<const Bytef*>(p), (uInt)n);
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
                z.avail_in = (uInt)n;
                pumped = pumped && Deflate::Pump(z, Z_NO_FLUSH, c.out);
            });
            if (!pumped || !Deflate::Pump(z, last ? Z_FINISH : Z_SYNC_FLUSH, c.out))
                throw std::bad_alloc();
            c.size = z.total_out;
        });
        if (!ok) {
            m_i_Error = 0;
            return -1;
        }
        for (qint64 i = 0; i < count; ++i) {
            const Chunk& c = done[(size_t)i];
            const qint64 start = (first + i) * ChunkSize;
            if (c.stored ? !WriteStored(start, c.input, start + c.input == m_i_Size)
                         : !WriteAll(reinterpret_cast<const char*>(c.out.data()), (qint64)c.size))
                return -1;
            crc = crc32_combine(crc, c.crc, (z_off_t)c.input);
            SaveProgress::Pass("written");
        }
    }

    unsigned char trailer[8];
    PutLittle32(trailer, crc);
    PutLittle32(trailer + 4, uLong(m_i_Size & 0xFFFFFFFF));
    if (!WriteAll(reinterpret_cast<const char*>(trailer), sizeof trailer))
        return -1;
    return 0;
}
