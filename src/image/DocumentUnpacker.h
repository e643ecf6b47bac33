#ifndef TESSEL_DOCUMENTUNPACKER_H
#define TESSEL_DOCUMENTUNPACKER_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class TarReader;

// Takes from a document, in one pass over its archive, only what a reader
// needs: the control file (kept in memory) and the entries its readers
// load, or the thumbnail alone. A document is outside input: a member that
// no reader loads is never written, nor one larger than the declaration it
// is loaded with, and reading stops as soon as what is wanted is out or a
// cap is passed.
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
    // Bytes the last Unpack wrote into the directory, what it removed again
    // included.
    qint64 GetBytesWritten() const { return m_i_BytesWritten; }

    // Bytes of members no reader loads (links, other names, names no
    // reader takes, second copies, the thumbnail while entries are wanted),
    // all passed over and none written: a document of this program holds
    // none but its thumbnail.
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

    // The entries the program's readers load from a document with this
    // control file, each with the most bytes it may hold: a picture's entry
    // its declaration's bound, the image information's EXIF lines a text
    // entry. Only a structure a reader takes counts, read the way that
    // reader reads it (the last of a value given twice); a name given
    // anywhere else is loaded by nothing.
    static QHash<QString, qint64> LoadedEntries(const QByteArray& control);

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
    // The entries readers load, each with the most bytes it may hold.
    QHash<QString, qint64> m_Named;
    QStringList m_qsl_Written; // entries written so far
    qint64 m_i_BytesRead = 0;
    qint64 m_i_BytesWritten = 0;
};

#endif
