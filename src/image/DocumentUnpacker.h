#ifndef TESSEL_DOCUMENTUNPACKER_H
#define TESSEL_DOCUMENTUNPACKER_H

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TarReader;

// Takes from a document, in one pass over its archive, only what a reader
// needs: the control file (kept in memory) and the entries it names, or the
// thumbnail alone. A document is outside input: a member that is not
// wanted is never written, nor one larger than its control file declares
// it, and reading stops as soon as what is wanted is out or a cap is
// passed.
class DocumentUnpacker
{
public:
    enum Goal { Entries, Thumbnail };
    enum Result {
        Unpacked, // read as far as needed
        Damaged,  // the archive broke off or is damaged: whole entries are kept
        Refused   // a cap was passed: nothing is kept
    };

    // Entries are written into directory, a fresh private one.
    explicit DocumentUnpacker(const QString& directory);

    Result Unpack(const QString& archive, Goal goal);
    // The control file, empty when the document has none or was refused.
    const QByteArray& GetControlData() const { return m_qba_Control; }
    // Decompressed bytes read by the last Unpack, over every pass.
    qint64 GetBytesRead() const { return m_i_BytesRead; }

    // Bytes of members the control file does not name (links, other names,
    // second copies, the thumbnail while entries are wanted): a document of
    // this program holds none but its thumbnail.
    static constexpr qint64 MaxUnnamedBytes = 64 << 20;
    // Headers read, pax and long-name headers included.
    static constexpr qint64 MaxMembers = 65536;

    // The most a picture's entry may hold for the width, height and depth
    // its control file declares: the picture uncompressed at that depth,
    // room for deflate's worst case and one strip per row (offset, count and
    // a stream's framing), and the header and tags. Uncompressed entries of
    // earlier versions fit as well as compressed ones; a declaration that
    // gives no size, or more than any entry, gets the largest entry's size.
    static qint64 PictureEntryBound(qint64 width, qint64 height, qint64 depth);
    static constexpr qint64 PictureEntryRowBytes = 32;
    static constexpr qint64 PictureEntryFixedBytes = 4096;

private:
    Result Pass(const QString& archive, Goal goal, bool& again);
    Result Walk(TarReader& reader, const QString& archive, Goal goal, bool& again);
    Result Refuse(const QString& archive, const QString& reason);
    static QString TooLarge(const QString& name, qint64 size);
    bool IsDone(Goal goal) const;
    // Copies the current member into the directory: Damaged when it could
    // not be read whole, Refused when it could not be written or held more
    // than bound bytes (nothing is left of it either way).
    Result Extract(TarReader& reader, const QString& archive, const QString& name, qint64 bound);
    bool ReadControl(TarReader& reader);
    void RemoveExtracted();

    QString m_qs_Directory;
    QByteArray m_qba_Control;
    bool m_b_HaveControl = false;
    // Entries the control file names, each with the most bytes it may hold.
    QHash<QString, qint64> m_Named;
    // Of those, the ones no reader takes (no size, another key): they are
    // written only within the allowance of what nothing names.
    QSet<QString> m_Untied;
    QStringList m_qsl_Written; // entries written so far
    qint64 m_i_BytesRead = 0;
};

#endif
