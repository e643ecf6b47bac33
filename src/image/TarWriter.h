#ifndef TESSEL_TARWRITER_H
#define TESSEL_TARWRITER_H

#include <QByteArray>
#include <QList>

#include <functional>
#include <vector>

#include <sys/uio.h>

// Writes a gzip-compressed tar archive of plain files, as the system tar
// lists and unpacks it: one ustar header per member, the data padded to
// 512-byte blocks, two empty blocks and the padding of a tar record at the
// end.
//
// The archive is compressed in pieces of ChunkSize bytes, each primed with
// the 32 KiB before it and ended with a sync flush, so the pieces can be
// compressed side by side and still form one deflate stream. A piece that
// lies in members compressed already goes out in stored blocks, written
// straight from the members without a copy. The bytes written depend only
// on the members and the level, never on how many threads did the work.
class TarWriter
{
public:
    static constexpr qint64 ChunkSize = 1 << 20;

    // The archive goes to the open descriptor fd, from its current position;
    // it is neither synced nor closed here. Level: zlib's 0 to 9.
    explicit TarWriter(int fd, int level = 1);
    ~TarWriter();
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    // Queues a regular file (name: at most 100 bytes, no directory part) with
    // these bytes; false for a name that cannot be stored. Compressed: the
    // bytes are compressed already, and the archive stores them as they are.
    bool AddMember(const QByteArray& name, const QByteArray& data, bool compressed = false);
    // The members' time of change; by default when the writer was made.
    void SetTime(qint64 seconds) { m_i_Time = seconds; }
    // Writes the whole archive: 0, or -1 with the system's error number in
    // GetError() (0 when compressing failed for lack of memory).
    int Finish();
    int GetError() const { return m_i_Error; }

private:
    struct Piece
    {
        const char* data; // null: zeros
        qint64 size;
        bool stored;
    };
    void AddPiece(const char* data, qint64 size, bool stored = false);
    // True when the bytes [from, from + size) all lie in compressed members.
    bool IsStored(qint64 from, qint64 size) const;
    void AddZeros(qint64 size);
    // Hands the archive's bytes [from, from + size) to take, piece by piece.
    void Walk(qint64 from, qint64 size, const std::function<void(const char*, qint64)>& take) const;
    bool WriteAll(const char* data, qint64 size);
    // Writes the parts whole, in order, however the system splits them.
    bool WriteParts(std::vector<iovec>& parts);
    // Writes the archive's bytes [from, from + size) as stored deflate
    // blocks, the last one ending the stream when final.
    bool WriteStored(qint64 from, qint64 size, bool final);

    int m_i_Fd;
    int m_i_Level;
    int m_i_Error = 0;
    qint64 m_i_Time;
    qint64 m_i_Written = 0;
    QList<QByteArray> m_Keep; // headers and data the pieces point into
    QList<Piece> m_Pieces;
    QList<qint64> m_Starts; // offset of each piece in the archive
    qint64 m_i_Size = 0;
};

#endif
