#include "TesselFileWriter.h"

#include "ApplicationStorage.h"
#include "DocumentUnpacker.h"
#include "NumberText.h"
#include "SafeFileSave.h"
#include "PlaceLock.h"
#include "SaveProgress.h"
#include "StagingDirectory.h"
#include "StagingName.h"
#include "TarWriter.h"
#include "TesselControlFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes a directory tree without ever following a symbolic link: a link
// planted in an unpacked document is unlinked, not entered.
void RemoveTree(const QByteArray& path)
{
    struct stat st;
    if (lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlink(path.constData());
        return;
    }
    if (DIR* dir = opendir(path.constData())) {
        QList<QByteArray> children;
        while (struct dirent* e = readdir(dir)) {
            QByteArray name(e->d_name);
            if (name != "." && name != "..")
                children.append(path + "/" + name);
        }
        closedir(dir);
        for (const QByteArray& child : children)
            RemoveTree(child);
    }
    rmdir(path.constData());
}

bool IsRegularFile(const QString& path, bool followLinks)
{
    struct stat st;
    QByteArray name = QFile::encodeName(path);
    int r = followLinks ? stat(name.constData(), &st) : lstat(name.constData(), &st);
    return r == 0 && S_ISREG(st.st_mode);
}

} // namespace

TesselFileWriter::TesselFileWriter()
    : Tracer("TesselFileWriter")
{
}

// Nothing is packed here, but a document that was never closed must not leave
// the user's image behind in a temporary directory.
TesselFileWriter::~TesselFileWriter()
{
    delete m_p_ControlFile;
    RemoveTempDirectory();
}

bool TesselFileWriter::IsEntryName(const QString& name)
{
    static const QRegularExpression entry(QStringLiteral("\\AFILE[0-9]{8}\\z"));
    return name == QLatin1String("ControlFile") || name == QLatin1String("Icon.tif")
           || entry.match(name).hasMatch();
}

bool TesselFileWriter::atob(QString text)
{
    return !text.startsWith(QLatin1Char('0'));
}

void TesselFileWriter::SetStagingDirectory(QString parent, QString prefix)
{
    m_qs_StagingParent = parent;
    m_qs_StagingPrefix = prefix;
}

QString TesselFileWriter::MakeTempDirectory(bool staging)
{
    // The program's own temporary directory is private to the user; the
    // system's is the fallback for a missing one and for use without the
    // application. A staging place chosen by the owner has no fallback: the
    // owner cleans only there.
    QStringList parents;
    QString prefix;
    if (staging && !m_qs_StagingParent.isEmpty()) {
        parents.append(m_qs_StagingParent);
        prefix = m_qs_StagingPrefix;
    } else {
        // Named after this process, so that the next start removes what a
        // killed save or read left, in either parent.
        prefix = StagingName::Prefix(staging ? StagingName::Staging : StagingName::Unpack);
        if (g_Application && !g_Application->GetTempDir().isEmpty())
            parents.append(g_Application->GetTempDir());
        // Empty where TMPDIR names no folder: never the root directory.
        if (!QDir::tempPath().isEmpty())
            parents.append(QDir::tempPath());
    }
    QString dir;
    for (const QString& parent : parents) {
        QByteArray name = QFile::encodeName(parent + "/" + prefix + "XXXXXX");
        // In use until it is removed, whatever a process number says.
        if (PlaceLock::MakeDirectory(name)) {
            dir = QFile::decodeName(name);
            break;
        }
    }
    if (dir.isEmpty())
        return QString();
    *this << "mkdtemp = " << dir << "\n";
    return dir;
}

void TesselFileWriter::RemoveTempDirectory()
{
    if (m_qs_TempDirectory.isEmpty())
        return;
    *this << "qs_Command =" << "remove " << m_qs_TempDirectory << "\n";
    const QByteArray place = QFile::encodeName(m_qs_TempDirectory);
    RemoveTree(place);
    PlaceLock::Release(place);
    m_qs_TempDirectory.clear();
}

int TesselFileWriter::OpenForWrite(QString path)
{
    QString dir = MakeTempDirectory(true);
    if (dir.isEmpty())
        return -1;
    delete m_p_ControlFile;
    RemoveTempDirectory();
    m_qs_Filename = QFileInfo(path).absoluteFilePath();
    m_qs_TempDirectory = dir;
    m_Entries.clear();
    m_i_Mode = 1;
    SaveProgress::Pass("staged");
    m_p_ControlFile = new TesselControlFile;
    return 0;
}

int TesselFileWriter::OpenForRead(QString path)
{
    QString dir = MakeTempDirectory();
    if (dir.isEmpty())
        return -1;
    delete m_p_ControlFile;
    m_p_ControlFile = nullptr;
    RemoveTempDirectory();
    m_qs_TempDirectory = dir;
    QString archive = QFileInfo(path).absoluteFilePath();
    // The control file stays in memory; only the entries it names are
    // written, and a document that passes a cap reads as empty.
    DocumentUnpacker unpacker(dir);
    unpacker.Unpack(archive, DocumentUnpacker::Entries);
    m_i_UnpackedBytes = unpacker.GetBytesRead();
    m_p_ControlFile = new TesselControlFile;
    m_p_ControlFile->LoadData(unpacker.GetControlData());
    m_qs_Filename = archive;
    m_i_Mode = 2;
    return 0;
}

int TesselFileWriter::OpenForReadControlData(const QByteArray& data)
{
    delete m_p_ControlFile;
    RemoveTempDirectory();
    m_p_ControlFile = new TesselControlFile;
    m_qs_Filename.clear();
    m_i_Mode = 2;
    return m_p_ControlFile->LoadData(data);
}

int TesselFileWriter::Pack(const QByteArray& control)
{
    // The members in the order of their names: the entries handed over in
    // memory, and those written as files into the directory.
    QMap<QString, Entry> members = m_Entries;
    members[QStringLiteral("ControlFile")] = Entry{control, false};
    QByteArray dirName = QFile::encodeName(m_qs_TempDirectory);
    if (DIR* d = opendir(dirName.constData())) {
        QStringList files;
        while (struct dirent* e = readdir(d)) {
            QString name = QFile::decodeName(e->d_name);
            if (IsEntryName(name) && !members.contains(name) && IsRegularFile(m_qs_TempDirectory + "/" + name, false))
                files.append(name);
        }
        closedir(d);
        for (const QString& name : files) {
            QFile file(m_qs_TempDirectory + "/" + name);
            if (!file.open(QIODevice::ReadOnly)) {
                NoteFailure(file.errorString());
                return -1;
            }
            members[name] = Entry{file.readAll(), false};
        }
    }

    // The document is written without a name and named only when it is
    // whole and on the disk: a save killed at any moment leaves the old
    // document as it was and nothing beside it. Where it has to pass
    // under a name of its own first, that name is in the staging directory,
    // which the next start removes.
    SafeFileSave save(m_qs_Filename, true);
    save.SetPassingDirectory(m_qs_TempDirectory);
    if (!save.Open()) {
        NoteFailure(save.GetErrorText());
        fprintf(stderr, "cannot write %s\n", QFile::encodeName(m_qs_Filename).constData());
        return -1;
    }
    *this << "qs_Command =" << "pack " << m_qs_Filename << "\n";
    int fd = save.TakeDescriptor();
    const QByteArray key = QFile::encodeName(m_qs_Filename);
    if (m_b_HoldWritten) {
        if (!PlaceLock::Hold(fd, key)) {
            NoteFailure(QString::fromLocal8Bit(strerror(errno)));
            close(fd);
            fprintf(stderr, "cannot write %s\n", QFile::encodeName(m_qs_Filename).constData());
            return -1;
        }
        m_b_WrittenHeld = true;
    }
    TarWriter tar(fd, ContainerLevel);
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        tar.AddMember(QFile::encodeName(it.key()), it.value().data, it.value().compressed);
    int result = tar.Finish();
    if (result != 0)
        NoteFailure(tar.GetError() ? QString::fromLocal8Bit(strerror(tar.GetError()))
                                   : QStringLiteral("not enough memory"));
    if (close(fd) != 0 && result == 0) {
        NoteFailure(QString::fromLocal8Bit(strerror(errno)));
        result = -1;
    }
    if (result == 0 && save.Commit() != 0) {
        // Only the sync may have failed once the document took the name:
        // the text says so, and IsInPlace tells it.
        NoteFailure(save.GetErrorText());
        m_b_InPlace = save.IsInPlace();
        result = -1;
    }
    // A document in place was written; only the disk did not confirm it.
    if (m_b_InPlace)
        fprintf(stderr, "%s: %s\n", QFile::encodeName(m_qs_Filename).constData(),
                save.GetErrorText().toLocal8Bit().constData());
    else if (result != 0)
        fprintf(stderr, "cannot write %s\n", QFile::encodeName(m_qs_Filename).constData());
    // A document that never took the name holds nothing.
    if (result != 0 && m_b_WrittenHeld && !m_b_InPlace) {
        PlaceLock::Release(key);
        m_b_WrittenHeld = false;
    }
    return result;
}

int TesselFileWriter::Close()
{
    int result = 0;
    m_b_InPlace = false;
    m_b_WrittenHeld = false;
    if (m_i_Mode == 1 && !m_qs_TempDirectory.isEmpty()) {
        if (m_p_ControlFile) {
            result = Pack(TextLines::Join(m_p_ControlFile->GetLines()));
            delete m_p_ControlFile;
            m_p_ControlFile = nullptr;
        }
        m_Entries.clear();
        RemoveTempDirectory();
    } else if (m_i_Mode == 2) {
        RemoveTempDirectory();
    }
    delete m_p_ControlFile;
    m_p_ControlFile = nullptr;
    if (m_i_Mode != 3)
        m_i_Mode = 0;
    return result;
}

void TesselFileWriter::NoteFailure(QString reason)
{
    if (m_qs_Failure.isEmpty())
        m_qs_Failure = reason;
}

QString TesselFileWriter::GetNextEntryName()
{
    if (m_i_Mode != 1)
        return QString();
    return QString::asprintf("FILE%08d", m_i_NextFileNumber++);
}

QString TesselFileWriter::GetNextFilename(QString& name)
{
    if (m_i_Mode != 1)
        return QString();
    name = GetNextEntryName();
    return m_qs_TempDirectory + "/" + name;
}

int TesselFileWriter::PutEntry(const QString& name, const QByteArray& data, bool compressed)
{
    if (m_i_Mode != 1 || !IsEntryName(name) || name == QLatin1String("ControlFile"))
        return -1;
    m_Entries[name] = Entry{data, compressed};
    return 0;
}

QString TesselFileWriter::GetPathFilename(QString name) const
{
    if (m_qs_TempDirectory.isEmpty() || !IsEntryName(name))
        return QString();
    return m_qs_TempDirectory + "/" + name;
}

int TesselFileWriter::AddValue(QString key, QString value)
{
    if (!m_p_ControlFile)
        return -1;
    return m_p_ControlFile->AddValue(key, value);
}

int TesselFileWriter::AddValue(QString key, const char* value)
{
    return AddValue(key, QString::fromUtf8(value));
}

int TesselFileWriter::AddValue(QString key, int value)
{
    return AddValue(key, QString::number(value));
}

int TesselFileWriter::AddValue(QString key, unsigned int value)
{
    return AddValue(key, QString::number(value));
}

int TesselFileWriter::AddValue(QString key, double value)
{
    return AddValue(key, NumberText::FromDouble(value));
}

int TesselFileWriter::AddValue(QString key, bool value)
{
    return AddValue(key, QString::number(value ? 1 : 0));
}

int TesselFileWriter::StartStructure(QString name, QString type)
{
    if (!m_p_ControlFile)
        return -1;
    m_p_ControlFile->AddValue(name, type + "{");
    m_p_ControlFile->LevelIncrement();
    return 0;
}

int TesselFileWriter::FinishStructure()
{
    if (!m_p_ControlFile)
        return -1;
    m_p_ControlFile->AddValue(QStringLiteral("}"));
    m_p_ControlFile->LevelDecrement();
    return 0;
}

int TesselFileWriter::GetValue(QString& key, QString& value, bool& isStart, bool& isEnd)
{
    if (!m_p_ControlFile)
        return -1;
    return m_p_ControlFile->GetValue(key, value, isStart, isEnd);
}

void TesselFileWriter::SkipStructure()
{
    if (m_p_ControlFile)
        m_p_ControlFile->SkipStructure();
}

int TesselFileWriter::ReadStructure(const ValueReader& values, const StructureReader& structures)
{
    // A reader may throw (out of memory on a hostile document): the count
    // must still come down.
    struct Open
    {
        int& nesting;
        explicit Open(int& n) : nesting(n) { ++nesting; }
        ~Open() { --nesting; }
    } open(m_i_ReadNesting);
    if (m_i_ReadNesting > MaxReadNesting) {
        SkipStructure();
        return -1;
    }
    QString key, value;
    bool isStart = false, isEnd = false;
    while (GetValue(key, value, isStart, isEnd) == 0) {
        if (isEnd)
            return 0;
        if (isStart) {
            if (!structures || !structures(key, value))
                SkipStructure();
        } else if (values) {
            values(key, value);
        }
    }
    return -1;
}

QString TesselFileWriter::GetIconFileForFile(QString path)
{
    // One writer serves one document: whatever it still holds is dropped.
    delete m_p_ControlFile;
    m_p_ControlFile = nullptr;
    RemoveTempDirectory();
    m_i_Mode = 3;
    QString dir = MakeTempDirectory();
    if (dir.isEmpty())
        return QString();
    m_qs_TempDirectory = dir;
    DocumentUnpacker unpacker(dir);
    unpacker.Unpack(QFileInfo(path).absoluteFilePath(), DocumentUnpacker::Thumbnail);
    m_i_UnpackedBytes = unpacker.GetBytesRead();
    QString icon = GetPathFilename(QStringLiteral("Icon.tif"));
    return IsRegularFile(icon, false) ? icon : QString();
}

void TesselFileWriter::DeleteTempIconFile()
{
    if (m_i_Mode == 3 && !m_qs_TempDirectory.isEmpty()) {
        RemoveTempDirectory();
        m_i_Mode = 0;
    }
}

QByteArray TesselFileWriter::StringListData(const QStringList& list)
{
    QStringList lines;
    for (const QString& line : list)
        lines.append(TextLines::Sanitize(line));
    return TextLines::Join(lines);
}

int TesselFileWriter::WriteStringList(QString file, QStringList& list, QString* error)
{
    QFile out(file);
    QByteArray data = StringListData(list);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size() && out.flush()) {
        out.close();
        if (out.error() == QFileDevice::NoError)
            return 0;
    }
    if (error)
        *error = out.errorString();
    return -1;
}

int TesselFileWriter::ReadStringList(QString file, QStringList* list)
{
    list->clear();
    QByteArray data;
    if (TextLines::ReadRegularFile(file, MaxStringListBytes, data) != TextLines::ReadOk
        || data.count('\n') > MaxStringListLines)
        return -1;
    *list = TextLines::Split(data);
    return 0;
}
