#ifndef TESSEL_TESSELFILEWRITER_H
#define TESSEL_TESSELFILEWRITER_H

#include "Tracer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class TesselControlFile;

// Writes and reads documents: gzip-compressed tar archives of one flat
// directory holding "ControlFile", the entries "FILE%08d" and "Icon.tif".
// Every open document gets its own fresh directory below the program's
// temporary directory.
class TesselFileWriter : public Tracer
{
public:
    TesselFileWriter();
    ~TesselFileWriter();
    TesselFileWriter(const TesselFileWriter&) = delete;
    TesselFileWriter& operator=(const TesselFileWriter&) = delete;

    int OpenForWrite(QString path);
    // Where the next OpenForWrite gathers the entries: a fresh directory in
    // parent named prefix and six random characters, so that an owner can
    // find what a killed writer left. Empty parent: the temporary directory.
    void SetStagingDirectory(QString parent, QString prefix);
    int OpenForRead(QString path);
    // Reads control text held in memory, as if it were the control file of
    // a document without entries: the structure readers work on it alone.
    int OpenForReadControlData(const QByteArray& data);
    // Writing: packs the document (0, or -1 when it could not be written; the
    // old document then stays as it was, unless IsInPlace). Reading: 0.
    int Close();
    // The last Close failed after the new document took its name: only its
    // sync to the disk did not succeed.
    bool IsInPlace() const { return m_b_InPlace; }
    // With on, Close holds the document's lock (PlaceLock's, under its path)
    // from before its name appears and keeps it when the document took the
    // name (IsWrittenHeld): no start sharing the folder takes it meanwhile
    // for a leftover. A lock that cannot be held fails the write.
    void SetHoldWritten(bool on) { m_b_HoldWritten = on; }
    bool IsWrittenHeld() const { return m_b_WrittenHeld; }

    // Why writing the document failed, for the user; the first reason noted
    // is kept (an entry that could not be written, the packing).
    void NoteFailure(QString reason);
    QString GetFailure() const { return m_qs_Failure; }

    QString GetNextFilename(QString& name);
    // While writing: the next entry name ("FILE%08d"), for an entry handed
    // over with PutEntry; otherwise empty text.
    QString GetNextEntryName();
    // While writing: keeps the bytes of an entry, packed at Close (stored as
    // they are when compressed already). 0, or -1 when not writing or the
    // name is no entry name.
    int PutEntry(const QString& name, const QByteArray& data, bool compressed = false);
    // Only the entry names a document may hold ("ControlFile", "Icon.tif",
    // "FILE" and eight digits) give a path; anything else gives empty text.
    QString GetPathFilename(QString name) const;

    int AddValue(QString key, QString value);
    int AddValue(QString key, const char* value);
    int AddValue(QString key, int value);
    int AddValue(QString key, unsigned int value);
    int AddValue(QString key, double value);
    int AddValue(QString key, bool value);
    int StartStructure(QString name, QString type);
    int FinishStructure();

    int GetValue(QString& key, QString& value, bool& isStart, bool& isEnd);
    void SkipStructure();

    // Hands a plain entry of a structure being read to its reader.
    using ValueReader = std::function<void(const QString& key, const QString& value)>;
    // Hands the start of a nested structure to its reader, which returns true
    // when it read that structure whole, up to its end, and false to have it
    // skipped.
    using StructureReader = std::function<bool(const QString& key, const QString& type)>;
    // Reads the entries of the structure whose start line was just read (or
    // of the document's top level), up to and including its end. Either
    // reader may be empty: plain entries are then ignored, nested structures
    // skipped. 0 when the end was read; -1 when a line could not be read
    // (the walk stops there) or the structure lies too deep to be read (it is
    // skipped whole).
    int ReadStructure(const ValueReader& values, const StructureReader& structures = nullptr);
    // Walks open at once: a document is outside input, and every walk a
    // structure reader starts costs stack.
    static constexpr int MaxReadNesting = 64;

    static bool atob(QString text);
    static bool IsEntryName(const QString& name);

    QString GetIconFileForFile(QString path);
    void DeleteTempIconFile();
    // Decompressed bytes the last OpenForRead or GetIconFileForFile read
    // from its document.
    qint64 GetUnpackedBytes() const { return m_i_UnpackedBytes; }

    // Text entries (the EXIF lines) are written from at most one 64 KiB EXIF
    // block, which never gives more lines or bytes than these; a larger entry
    // is refused whole.
    static constexpr qint64 MaxStringListBytes = 16 << 20;
    static constexpr qsizetype MaxStringListLines = 16384;
    // Sizes of members of a document, checked before anything is
    // extracted: the thumbnail, any one raster entry (an uncompressed 32-bit
    // TIFF of the largest image plus its tables), and all named entries
    // together.
    static constexpr qint64 MaxIconBytes = 16 << 20;
    static constexpr qint64 MaxEntryBytes = (3LL << 28) + (16 << 20);
    static constexpr qint64 MaxDocumentBytes = 4LL << 30;
    // zlib's level for the archive: its entries are mostly raw pictures,
    // which the higher levels make hardly smaller, only slower.
    static constexpr int ContainerLevel = 1;

    // 0, or -1 with the system's reason in error when given.
    static int WriteStringList(QString file, QStringList& list, QString* error = nullptr);
    // The bytes of a text entry holding the list.
    static QByteArray StringListData(const QStringList& list);
    // 0, or -1 (and an empty list) when the file is missing or too large.
    static int ReadStringList(QString file, QStringList* list);

private:
    QString MakeTempDirectory(bool staging = false);
    void RemoveTempDirectory();
    int Pack(const QByteArray& control);

    int m_i_Mode = 0; // 0 closed, 1 writing, 2 reading, 3 thumbnail extraction
    QString m_qs_Filename;
    QString m_qs_TempDirectory;
    QString m_qs_StagingParent;
    QString m_qs_StagingPrefix;
    TesselControlFile* m_p_ControlFile = nullptr;
    int m_i_NextFileNumber = 0;
    int m_i_ReadNesting = 0; // walks of ReadStructure open at once
    qint64 m_i_UnpackedBytes = 0;
    struct Entry
    {
        QByteArray data;
        bool compressed = false;
    };
    QMap<QString, Entry> m_Entries; // entries handed over in memory
    QString m_qs_Failure;
    bool m_b_InPlace = false;
    bool m_b_HoldWritten = false;
    bool m_b_WrittenHeld = false;
};

#endif
