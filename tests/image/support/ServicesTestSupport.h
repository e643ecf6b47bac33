#ifndef TESSEL_SERVICESTESTSUPPORT_H
#define TESSEL_SERVICESTESTSUPPORT_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "ScopedSetting.h"

#include <string>
#include <utility>
#include <vector>

// Switches LC_NUMERIC to a locale with a decimal comma for its lifetime; the
// locale is generated into a private directory when the system lacks one.
class CommaLocale
{
public:
    CommaLocale();
    ~CommaLocale();
    bool IsActive() const { return m_b_Active; }

private:
    QTemporaryDir m_Dir;
    bool m_b_Active = false;
};

// Builds tar archives member by member, hostile ones included (names with
// "..", absolute names, links, FIFOs), and writes them gzip-compressed.
class TarBuilder
{
public:
    // A declared size other than the data's makes a member that claims more
    // (or less) than follows it.
    void AddFile(const std::string& name, const QByteArray& data, qint64 declaredSize = -1);
    void AddSymlink(const std::string& name, const std::string& target);
    void AddHardlink(const std::string& name, const std::string& target);
    void AddFifo(const std::string& name);
    void AddDirectory(const std::string& name);
    // A pax extended header for the member that follows: records made with
    // PaxRecord, or any bytes.
    void AddPax(const QByteArray& records);
    static QByteArray PaxRecord(const QByteArray& key, const QByteArray& value);
    // A sparse member in GNU's header form: the map of (offset, size) pairs
    // in the header and in extension blocks as needed, then data as stored.
    void AddGnuSparse(const std::string& name, qint64 realSize, const std::vector<std::pair<qint64, qint64>>& map,
                      const QByteArray& data);
    bool WriteGzip(const QString& path) const;
    // The uncompressed archive, end blocks included.
    QByteArray Bytes() const { return m_qba_Data + QByteArray(1024, '\0'); }

private:
    void AddHeader(const std::string& name, char type, qsizetype size, const std::string& link);
    void AddData(const QByteArray& data);
    QByteArray m_qba_Data;
};

// Bytes compressed as one gzip member.
QByteArray Gzip(const QByteArray& data);

// Position of a trace module in the registry, -1 when it is not registered.
int TraceModuleIndex(const QString& name);

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& data);
// Runs a program with arguments (no shell); its standard output, or a null
// array when it did not finish with status 0.
QByteArray RunProgram(const QString& program, const QStringList& arguments);

#endif
