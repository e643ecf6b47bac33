#ifndef TESSEL_TESSELFILEWRITER_H
#define TESSEL_TESSELFILEWRITER_H

#include "Tracer.h"

#include <QString>
#include <QStringList>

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
    int OpenForRead(QString path);
    // Writing: packs the document (0, or -1 when it could not be written; the
    // old document then stays as it was). Reading: 0.
    int Close();

    // Why writing the document failed, for the user; the first reason noted
    // is kept (an entry that could not be written, the packing).
    void NoteFailure(QString reason);
    QString GetFailure() const { return m_qs_Failure; }

    QString GetNextFilename(QString& name);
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

    static bool atob(QString text);
    static bool IsEntryName(const QString& name);

    QString GetIconFileForFile(QString path);
    void DeleteTempIconFile();

    // 0, or -1 with the system's reason in error when given.
    static int WriteStringList(QString file, QStringList& list, QString* error = nullptr);
    static int ReadStringList(QString file, QStringList* list);

private:
    QString MakeTempDirectory();
    void RemoveTempDirectory();
    int Pack();
    void Unpack(const QString& archive, const QStringList& wanted);
    bool RunTar(const QStringList& arguments, QByteArray* output);

    int m_i_Mode = 0; // 0 closed, 1 writing, 2 reading, 3 thumbnail extraction
    QString m_qs_Filename;
    QString m_qs_TempDirectory;
    TesselControlFile* m_p_ControlFile = nullptr;
    int m_i_NextFileNumber = 0;
    QString m_qs_Failure;
    QByteArray m_qba_TarMessage; // what tar said when it last failed
};

#endif
