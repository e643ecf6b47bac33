#ifndef TESSEL_TESSELCONTROLFILE_H
#define TESSEL_TESSELCONTROLFILE_H

#include <QString>
#include <QStringList>

// The "ControlFile" of a document: nested key=value structures, one line each,
// built while writing and handed back pair by pair while reading.
class TesselControlFile
{
public:
    TesselControlFile();
    ~TesselControlFile();

    // A document's control file larger than this is refused whole: what the
    // program writes stays far below, and a larger one could only make the
    // reader hold millions of lines.
    static constexpr qint64 MaxFileSize = 4 << 20;

    // 0, or -1 when the file cannot be read or is too large (nothing is read).
    int LoadFile(QString fileName);
    // The same from control text held in memory.
    int LoadData(const QByteArray& data);
    int SaveFile(QString fileName);

    int AddValue(QString key, QString value);
    int AddValue(QString text);
    void LevelIncrement();
    void LevelDecrement();

    int GetValue(QString& key, QString& value, bool& isStart, bool& isEnd);
    void SkipStructure();

    const QStringList& GetLines() const { return m_qsl_Lines; }

private:
    QString Indentation() const;

    QStringList m_qsl_Lines;
    int m_i_Level = 0;
    int m_i_ReadPosition = 0;
};

#endif
