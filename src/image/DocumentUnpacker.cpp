#include "DocumentUnpacker.h"

#include "TarReader.h"
#include "TesselControlFile.h"
#include "TesselFileWriter.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString ControlName = QStringLiteral("ControlFile");
const QString IconName = QStringLiteral("Icon.tif");

// Everything a pass may take before one of its own caps stops it: the
// control file, the named entries, the thumbnail, what is passed over, and
// the headers. The reader's own limit is only the last line of defence.
constexpr qint64 ReadLimit = TesselControlFile::MaxFileSize + TesselFileWriter::MaxDocumentBytes
                             + TesselFileWriter::MaxIconBytes + DocumentUnpacker::MaxUnnamedBytes
                             + DocumentUnpacker::MaxMembers * 2048;

// The entry names the control file gives as values: what its readers can
// ask for. A line its readers cannot read ends the walk for them too.
QSet<QString> NamedEntries(const QByteArray& control)
{
    QSet<QString> names;
    TesselControlFile file;
    if (file.LoadData(control) != 0)
        return names;
    QString key, value;
    bool isStart = false, isEnd = false;
    while (file.GetValue(key, value, isStart, isEnd) == 0)
        if (!isStart && !isEnd && value.startsWith(QLatin1String("FILE")) && TesselFileWriter::IsEntryName(value))
            names.insert(value);
    return names;
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

DocumentUnpacker::DocumentUnpacker(const QString& directory)
    : m_qs_Directory(directory)
{
}

DocumentUnpacker::Result DocumentUnpacker::Unpack(const QString& archive, Goal goal)
{
    m_qba_Control.clear();
    m_b_HaveControl = false;
    m_Named.clear();
    m_qsl_Written.clear();
    m_i_BytesRead = 0;
    // The program writes the control file first. Entries that came before
    // it cannot be known as wanted when they pass, and are never written
    // unknown: a second pass, with the same caps, takes them.
    bool again = false;
    Result result = Pass(archive, goal, again);
    if (result == Unpacked && again)
        result = Pass(archive, goal, again);
    return result;
}

bool DocumentUnpacker::IsDone(Goal goal) const
{
    if (goal == Thumbnail)
        return m_qsl_Written.contains(IconName);
    return m_b_HaveControl && m_qsl_Written.size() == m_Named.size();
}

QString DocumentUnpacker::TooLarge(const QString& name, qint64 size)
{
    return QStringLiteral("the document entry %1 is too large (%2 bytes)").arg(name).arg(size);
}

DocumentUnpacker::Result DocumentUnpacker::Refuse(const QString& archive, const QString& reason)
{
    fprintf(stderr, "%s: %s\n", QFile::encodeName(archive).constData(), reason.toLocal8Bit().constData());
    RemoveExtracted();
    m_qba_Control.clear();
    m_b_HaveControl = false;
    m_Named.clear();
    return Refused;
}

void DocumentUnpacker::RemoveExtracted()
{
    for (const QString& name : m_qsl_Written)
        unlink(QFile::encodeName(m_qs_Directory + "/" + name).constData());
    m_qsl_Written.clear();
}

DocumentUnpacker::Result DocumentUnpacker::Pass(const QString& archive, Goal goal, bool& again)
{
    again = false;
    TarReader reader;
    if (!reader.Open(archive))
        return Damaged;
    reader.SetLimits(ReadLimit, MaxMembers);
    Result result = Walk(reader, archive, goal, again);
    m_i_BytesRead += reader.GetBytesRead();
    if (result == Damaged)
        fprintf(stderr, "%s: %s\n", QFile::encodeName(archive).constData(), reader.GetError().toLocal8Bit().constData());
    return result;
}

DocumentUnpacker::Result DocumentUnpacker::Walk(TarReader& reader, const QString& archive, Goal goal, bool& again)
{
    qint64 unnamed = 0, named = 0;
    QSet<QString> beforeControl;
    Result result = Unpacked;
    TarReader::Member member;
    while (!IsDone(goal)) {
        TarReader::Status status = reader.Next(member);
        if (status == TarReader::ArchiveEnd)
            break;
        if (status == TarReader::ArchiveFailed) {
            result = Damaged;
            break;
        }
        const QString name = QString::fromLatin1(member.name);
        const bool entry = TesselFileWriter::IsEntryName(name);
        const bool raster = entry && name.startsWith(QLatin1String("FILE"));
        if (!member.regular) {
            if (entry)
                fprintf(stderr, "%s: the document entry %s is not a plain file\n",
                        QFile::encodeName(archive).constData(), member.name.constData());
            unnamed += member.size;
        } else if (name == ControlName && !m_b_HaveControl) {
            if (member.size > TesselControlFile::MaxFileSize)
                return Refuse(archive, TooLarge(name, member.size));
            if (!ReadControl(reader)) {
                result = Damaged;
                break;
            }
            m_Named = NamedEntries(m_qba_Control);
            for (const QString& early : beforeControl)
                again = again || (goal == Entries && m_Named.contains(early));
        } else if (name == IconName && goal == Thumbnail) {
            if (member.size > TesselFileWriter::MaxIconBytes)
                return Refuse(archive, TooLarge(name, member.size));
            result = Extract(reader, archive, name);
            if (result != Unpacked)
                break;
        } else if (raster && (!m_b_HaveControl || m_Named.contains(name))) {
            // Sizes are checked before anything is written, as the largest
            // entry the program writes: an uncompressed 32-bit TIFF of the
            // largest image.
            named += member.size;
            if (member.size > TesselFileWriter::MaxEntryBytes)
                return Refuse(archive, TooLarge(name, member.size));
            if (named > TesselFileWriter::MaxDocumentBytes)
                return Refuse(archive, QStringLiteral("the document is too large (%1 bytes)").arg(named));
            if (!m_b_HaveControl) {
                beforeControl.insert(name);
            } else if (goal == Entries && !m_qsl_Written.contains(name)) {
                result = Extract(reader, archive, name);
                if (result != Unpacked)
                    break;
            }
        } else {
            unnamed += member.size;
        }
        if (unnamed > MaxUnnamedBytes)
            return Refuse(archive, QStringLiteral("the document holds more than %1 bytes its control file does not name")
                                       .arg(MaxUnnamedBytes));
    }
    return result;
}

bool DocumentUnpacker::ReadControl(TarReader& reader)
{
    const char* data = nullptr;
    qint64 n;
    while ((n = reader.ReadChunk(data)) > 0)
        m_qba_Control.append(data, qsizetype(n));
    if (n < 0) {
        m_qba_Control.clear();
        return false;
    }
    m_b_HaveControl = true;
    return true;
}

DocumentUnpacker::Result DocumentUnpacker::Extract(TarReader& reader, const QString& archive, const QString& name)
{
    // Only names of the plain entry form reach here; the directory is fresh
    // and private, so the file is new, and nothing planted is followed.
    QByteArray path = QFile::encodeName(m_qs_Directory + "/" + name);
    int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool writeFailed = fd < 0;
    const char* data = nullptr;
    qint64 n = 0;
    while (!writeFailed && (n = reader.ReadChunk(data)) > 0)
        writeFailed = !WriteAll(fd, data, n);
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && !writeFailed) {
        writeFailed = true;
        error = errno;
    }
    if (writeFailed || n < 0) {
        unlink(path.constData());
        if (!writeFailed)
            return Damaged;
        return Refuse(archive, QStringLiteral("%1 cannot be written (%2)")
                                   .arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(error))));
    }
    m_qsl_Written.append(name);
    return Unpacked;
}
