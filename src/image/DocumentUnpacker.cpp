#include "DocumentUnpacker.h"

#include "FileLoader.h"
#include "NumberText.h"
#include "TarReader.h"
#include "TesselControlFile.h"
#include "TesselFileWriter.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const QString ControlName = QStringLiteral("ControlFile");
const QString IconName = QStringLiteral("Icon.tif");

// Everything a pass may take before one of its own caps stops it: the
// control file, the named entries, the thumbnail, what is passed over, and
// the headers. The reader's own limit is only the last line of defence.
constexpr qint64 ReadLimit = TesselControlFile::MaxFileSize + TesselFileWriter::MaxDocumentBytes
                             + TesselFileWriter::MaxIconBytes + DocumentUnpacker::MaxUnnamedBytes
                             + DocumentUnpacker::MaxMembers * 2048;

// The entries the control file names, each with the most bytes it may
// hold, as its readers take the declarations: a pixel buffer's "Filename"
// with the last "Width", "Height" and "Depth" of its structure, the image
// information's "ExifInfo" as a text entry (the image information reads
// it inside a text that looks like a structure too). A name given anywhere
// else, or for a picture of no size the readers take, is read by nothing:
// it goes to untied, to be written within what is allowed for unnamed
// members. A line its readers cannot read ends the walk for them too; a
// structure left open is read as far as it goes.
QHash<QString, qint64> DeclaredEntryBounds(const QByteArray& control, QSet<QString>& untied)
{
    QHash<QString, qint64> bounds;
    TesselControlFile file;
    if (file.LoadData(control) != 0)
        return bounds;
    struct Declaration
    {
        bool picture = false;
        int width = -1, height = -1, depth = -1;
        QStringList entries;
    };
    // A name given twice may hold the larger of its sizes.
    auto name = [&bounds](const QString& entry, qint64 bound) {
        qint64& most = bounds[entry];
        most = std::max(most, bound);
    };
    auto tie = [&name, &untied](const QString& entry) {
        untied.insert(entry);
        name(entry, DocumentUnpacker::MaxUnnamedBytes);
    };
    auto closeDeclaration = [&name, &tie](const Declaration& d) {
        const bool sized =
            d.width > 0 && d.height > 0 && d.depth > 0 && FileLoader::IsImageSizeAllowed(d.width, d.height);
        for (const QString& entry : d.entries)
            if (sized)
                name(entry, DocumentUnpacker::PictureEntryBound(d.width, d.height, d.depth));
            else
                tie(entry);
    };
    std::vector<Declaration> declarations(1); // the top level, then each structure open
    QString key, value;
    bool isStart = false, isEnd = false;
    while (file.GetValue(key, value, isStart, isEnd) == 0) {
        Declaration& d = declarations.back();
        if (isStart) {
            Declaration inner;
            inner.picture = value == QLatin1String("PixelBuffer");
            declarations.push_back(inner);
        } else if (isEnd) {
            if (declarations.size() > 1) {
                closeDeclaration(d);
                declarations.pop_back();
            }
        } else if (d.picture && key == QLatin1String("Width")) {
            d.width = NumberText::ToInt(value);
        } else if (d.picture && key == QLatin1String("Height")) {
            d.height = NumberText::ToInt(value);
        } else if (d.picture && key == QLatin1String("Depth")) {
            d.depth = NumberText::ToInt(value);
        } else if (value.startsWith(QLatin1String("FILE")) && TesselFileWriter::IsEntryName(value)) {
            if (d.picture && key == QLatin1String("Filename"))
                d.entries.append(value);
            else if (key == QLatin1String("ExifInfo"))
                name(value, TesselFileWriter::MaxStringListBytes);
            else
                tie(value);
        }
    }
    for (const Declaration& d : declarations)
        closeDeclaration(d);
    return bounds;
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

qint64 DocumentUnpacker::PictureEntryBound(qint64 width, qint64 height, qint64 depth)
{
    // In 64 bits and held below the largest entry before it is multiplied
    // out: a declaration can name any int.
    const qint64 largest = TesselFileWriter::MaxEntryBytes;
    if (width <= 0 || height <= 0 || depth <= 0 || width > 8 * largest / depth)
        return largest;
    const qint64 row = (width * depth + 7) / 8;
    if (row > largest / height)
        return largest;
    const qint64 pixels = row * height;
    return std::min(largest, pixels + pixels / 1024 + height * PictureEntryRowBytes + PictureEntryFixedBytes);
}

DocumentUnpacker::Result DocumentUnpacker::Unpack(const QString& archive, Goal goal)
{
    m_qba_Control.clear();
    m_b_HaveControl = false;
    m_Named.clear();
    m_Untied.clear();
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
    m_Untied.clear();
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
    // A header can claim up to 2^63 - 1 bytes; the sums are checked against
    // their caps after each member, so a claim held just above the largest
    // cap keeps them from overflowing.
    auto count = [](qint64& total, qint64 size) {
        total += std::min(size, TesselFileWriter::MaxDocumentBytes + 1);
    };
    // Entries met before the control file, with the largest size each came
    // with: measured against their declarations once it is read.
    QHash<QString, qint64> beforeControl;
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
            count(unnamed, member.size);
        } else if (name == ControlName && !m_b_HaveControl) {
            if (member.size > TesselControlFile::MaxFileSize)
                return Refuse(archive, TooLarge(name, member.size));
            if (!ReadControl(reader)) {
                result = Damaged;
                break;
            }
            m_Named = DeclaredEntryBounds(m_qba_Control, m_Untied);
            // An entry that passed larger than its declaration allows
            // refuses the document now, before a second pass reads it again.
            for (auto early = beforeControl.cbegin(); early != beforeControl.cend(); ++early) {
                if (!m_Named.contains(early.key()))
                    continue;
                if (early.value() > m_Named.value(early.key()))
                    return Refuse(archive, TooLarge(early.key(), early.value()));
                if (m_Untied.contains(early.key()))
                    count(unnamed, early.value());
                again = again || goal == Entries;
            }
        } else if (name == IconName && goal == Thumbnail) {
            if (member.size > TesselFileWriter::MaxIconBytes)
                return Refuse(archive, TooLarge(name, member.size));
            result = Extract(reader, archive, name, TesselFileWriter::MaxIconBytes);
            if (result != Unpacked)
                break;
        } else if (raster && (!m_b_HaveControl || m_Named.contains(name))) {
            // Sizes are checked before anything is written or passed over:
            // against what the control file declares for the entry or,
            // while it is still to come, against the largest entry the
            // program writes, an uncompressed 32-bit TIFF of the largest
            // image. A name no reader takes shares the allowance of what
            // nothing names.
            const qint64 bound = m_b_HaveControl ? m_Named.value(name) : TesselFileWriter::MaxEntryBytes;
            if (m_b_HaveControl && m_Untied.contains(name))
                count(unnamed, member.size);
            count(named, member.size);
            if (member.size > bound)
                return Refuse(archive, TooLarge(name, member.size));
            if (named > TesselFileWriter::MaxDocumentBytes)
                return Refuse(archive, QStringLiteral("the document is too large (%1 bytes)").arg(named));
            if (!m_b_HaveControl) {
                qint64& largest = beforeControl[name];
                largest = std::max(largest, member.size);
            } else if (goal == Entries && !m_qsl_Written.contains(name)) {
                result = Extract(reader, archive, name, bound);
                if (result != Unpacked)
                    break;
            }
        } else {
            count(unnamed, member.size);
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

DocumentUnpacker::Result DocumentUnpacker::Extract(TarReader& reader, const QString& archive, const QString& name,
                                                   qint64 bound)
{
    // Only names of the plain entry form reach here; the directory is fresh
    // and private, so the file is new, and nothing planted is followed.
    QByteArray path = QFile::encodeName(m_qs_Directory + "/" + name);
    int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool writeFailed = fd < 0;
    const char* data = nullptr;
    qint64 n = 0, written = 0;
    // The header's size was checked, but what comes out of a member is
    // counted too, so that no member can write past its bound.
    while (!writeFailed && (n = reader.ReadChunk(data)) > 0) {
        written += n;
        if (written > bound)
            break;
        writeFailed = !WriteAll(fd, data, n);
    }
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && !writeFailed) {
        writeFailed = true;
        error = errno;
    }
    if (!writeFailed && written > bound) {
        unlink(path.constData());
        return Refuse(archive, TooLarge(name, written));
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
