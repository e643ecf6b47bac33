#ifndef TESSEL_BASEDATA_H
#define TESSEL_BASEDATA_H

#include <QString>
#include <QStringList>

// The user's settings file: key=value lines, kept in memory in file order and
// written back whole when a value changed.
class BaseData
{
public:
    BaseData();
    explicit BaseData(QString fileName);

    // "." + name + ".rc", in $HOME when it is set, else relative.
    static QString CalculateFilename(QString name);

    // 1 when the file was read. A missing file gives an empty store; a file
    // that is no regular file or is larger than MaxFileSize is not read
    // either, GetLoadError says why, and SaveFile leaves it alone.
    int LoadFile(QString fileName);
    // 1 when the file holds the values (also when none changed), else 0 and
    // GetSaveError says why; the old file is then left as it was.
    int SaveFile();
    QString GetLoadError() const { return m_qs_LoadError; }
    QString GetSaveError() const { return m_qs_SaveError; }

    static constexpr qint64 MaxFileSize = 1 << 20;

    bool GetValue(QString key, QString& value) const;
    bool GetValue(QString key, int& value) const;
    bool GetValue(QString key, double& value) const;
    bool GetValue(QString key, bool& value) const;
    // The number held to minimum .. maximum, the range of the control that
    // sets it: a hand-edited file must not reach the code unchecked.
    bool GetValue(QString key, int& value, int minimum, int maximum) const;

    int SetValue(QString key, QString value);
    int SetValue(QString key, int value);
    int SetValue(QString key, double value);
    int SetValue(QString key, bool value);

private:
    // The first line of key at or after from, or -1.
    int FindKey(const QString& key, int from = 0) const;

    QStringList m_qsl_Lines;
    QString m_qs_Filename;
    int m_i_Modified = 0;
    QString m_qs_LoadError;
    QString m_qs_SaveError;
};

#endif
