#ifndef TESSEL_TARREADER_H
#define TESSEL_TARREADER_H

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Walks the members of a gzip-compressed tar archive in one pass, the way
// the system tar writes them (ustar, GNU and pax headers): each member's
// header, then its data read or passed over as the stream goes. Nothing is
// seekable, so what was passed is gone; a caller that wants little stops
// early and the rest of the archive is never decompressed.
class TarReader
{
public:
    struct Member
    {
        // As stored, but "./" (repeated) before a plain name goes: the
        // system tar extracts "./ControlFile" as "ControlFile".
        QByteArray name;
        char type = 0;
        // Bytes ReadChunk yields: the data that follow the header, or for a
        // sparse file the size of the file it stands for.
        qint64 size = 0;
        // A plain file, read as its whole contents: no link, no device, no
        // directory. A sparse file is one, its holes read as zeros.
        bool regular = false;
        bool sparse = false; // stored as a map of data and holes
    };
    // A stretch of a sparse file that holds data; the rest are holes.
    struct SparseSegment
    {
        qint64 offset = 0;
        qint64 length = -1;
    };
    enum Status { MemberRead, ArchiveEnd, ArchiveFailed };

    TarReader();
    ~TarReader();
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    // Opens a regular file for reading (a FIFO or device in its place would
    // block or never end); false when it cannot be read as one.
    bool Open(const QString& path);
    // Reading fails once more decompressed bytes or headers than these have
    // been passed: a few bytes of gzip can stand for gigabytes.
    void SetLimits(qint64 bytes, qint64 headers);

    // Passes what is left of the current member and reads the next header.
    Status Next(Member& member);
    // The next piece of the current member's data, straight from the
    // decompressed stream: its length (0 at the member's end, -1 when the
    // archive is damaged or a limit was passed); data points at it until the
    // next call.
    qint64 ReadChunk(const char*& data);

    // Decompressed bytes taken from the archive so far, passed ones included.
    qint64 GetBytesRead() const { return m_i_BytesRead; }
    // Why reading failed, in words for the standard error stream.
    QString GetError() const { return m_qs_Error; }

    // What a pax extended header or a GNU long name changes of the header
    // that follows it.
    struct Overrides
    {
        QByteArray name;
        qint64 size = -1;
        bool sparse = false; // any GNU.sparse key
        bool unreadable = false;
        // GNU's sparse files in pax form: 0.0 and 0.1 give the map here,
        // 1.0 gives its version and puts the map at the start of the data.
        bool sparseNamed = false; // the name is GNU.sparse.name, path gives way
        bool sparseMapped = false;
        bool sparseDamaged = false;
        int sparseMajor = -1, sparseMinor = -1;
        qint64 sparseRealSize = -1;
        qint64 sparseCount = -1;
        std::vector<SparseSegment> sparseMap;
    };
    // Parses the records of a pax extended header ("<length> <key>=<value>\n")
    // into overrides; false when the records are malformed.
    static bool ParsePax(const QByteArray& records, Overrides& overrides);
    // A numeric header field: octal digits (leading blanks, ended by a blank
    // or NUL) or GNU's base-256 form; -1 when it is neither or negative.
    static qint64 ParseNumber(const char* field, int length);

private:
    // One GNU.sparse record, its key without the prefix.
    static void ParsePaxSparse(const QByteArray& key, const QByteArray& value, Overrides& overrides);
    bool Fail(const QString& reason);
    // Decompresses more into the output buffer; false at the end of the
    // stream or on damage (m_b_Failed tells which).
    bool Fill();
    // Copies up to size decompressed bytes (null data: passes them).
    qint64 Take(char* data, qint64 size);
    bool TakeAll(char* data, qint64 size);
    bool ReadSpecialData(qint64 size, qint64 cap, QByteArray& data);
    // Up to wanted bytes of the current member's data as they lie in the
    // stream.
    qint64 TakeChunk(const char*& data, qint64 wanted);
    // The map of a GNU sparse header and its extension blocks.
    bool ReadGnuSparseMap(char* block, std::vector<SparseSegment>& map);
    // The map at the start of a pax 1.0 sparse member's data; stored is what
    // is left of the data after it.
    bool ReadDataSparseMap(qint64& stored, std::vector<SparseSegment>& map);
    // Prepares the current member for reading as the file a sparse map
    // describes; false (the archive failed) when the map is damaged.
    bool StartSparse(const char* block, char type, const Overrides& pending, qint64 stored, Member& member);
    qint64 ReadSparseChunk(const char*& data);

    struct Stream;
    std::unique_ptr<Stream> m_p_Stream;
    int m_i_File = -1;
    qint64 m_i_BytesRead = 0;
    qint64 m_i_Headers = 0;
    qint64 m_i_MaxBytes = -1;
    qint64 m_i_MaxHeaders = -1;
    qint64 m_i_Remaining = 0; // data of the current member not yet read
    qint64 m_i_Padding = 0;   // to the next 512-byte block after it
    bool m_b_Failed = false;
    bool m_b_StreamEnd = false;
    QString m_qs_Error;
    // The current member when it is sparse: its map, the segment reached
    // and the bytes of the whole file handed out.
    bool m_b_Sparse = false;
    std::vector<SparseSegment> m_Sparse;
    size_t m_i_Segment = 0;
    qint64 m_i_SparsePosition = 0;
    qint64 m_i_SparseSize = 0;
};

#endif
