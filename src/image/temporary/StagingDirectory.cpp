#include "StagingDirectory.h"

#include "ApplicationStorage.h"
#include "FileIdentity.h"
#include "KernelPath.h"
#include "OwnPath.h"
#include "PlaceLock.h"
#include "RunLock.h"
#include "StagingCleaner.h"
#include "StagingName.h"
#include "WholeWrite.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The run's directory this process made, by device and inode.
std::mutex g_RunLock;
struct stat g_RunDirectory = {};

int OpenDirectory(const QString& directory, bool follow)
{
    return open(QFile::encodeName(directory).constData(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

// A name this machine gives its runs' own directories.
bool IsOwnRunName(const QByteArray& name)
{
    const QRegularExpressionMatch match = StagingName::PlaceName().match(QFile::decodeName(name));
    return match.hasMatch() && StagingName::PlaceOf(match.captured(1)) == StagingName::RunDirectory
           && StagingName::MakerOf(match.captured(2)) == StagingName::Maker::ThisMachine;
}

} // namespace

int StagingDirectory::RemoveStale(const QString& directory, const QRegularExpression& files)
{
    const int dir = OpenDirectory(directory, false);
    if (dir < 0)
        return 0;
    // Whatever this run uses stays, wherever it is.
    const OwnPath own(g_Application ? g_Application->GetTempDir() : QString());
    const int removed = StagingCleaner(own, -1, QString()).Clean(dir, directory, files, true);
    close(dir);
    return removed;
}

int StagingDirectory::RemoveLeftovers(const QString& tempDirectory, const QStringList& earlier, QList<Kept>* kept,
                                      bool lasting)
{
    // Where an ended run's work goes: only a directory of this user, and
    // only one that lasts.
    const OwnPath own(tempDirectory);
    int into = tempDirectory.isEmpty() ? -1 : OpenDirectory(tempDirectory, true);
    struct stat intoStat = {};
    if (into >= 0 && (fstat(into, &intoStat) != 0 || intoStat.st_uid != geteuid())) {
        close(into);
        into = -1;
    }
    StagingCleaner cleaner(own, into, tempDirectory);
    // A run's directory in the system's temporary one lasts as long as
    // another: its work comes here all the same. That of a place that
    // lasts longer (the usual directory, one the user named) stays there
    // for a start whose directory lasts too.
    StagingCleaner staying(own, -1, tempDirectory);
    // A run's own directory in another system temporary directory (a run
    // with another TMPDIR) may last longer than this one, or less: its
    // work stays too, told apart.
    StagingCleaner stayingRuns(own, -1, tempDirectory);
    int removed = 0;
    if (into >= 0)
        removed += cleaner.Clean(into, tempDirectory, QRegularExpression(), true);
    // The directories earlier runs used: their work comes here once no run
    // holds them (or is told where it stays), and they stay.
    if (into >= 0 || !lasting) {
        for (const QString& other : earlier) {
            const QString plain = KernelPath::WithoutTrailingSlash(other);
            const int slash = plain.lastIndexOf('/');
            if (slash < 0 || slash + 1 == plain.length())
                continue;
            const int parent = OpenDirectory(slash == 0 ? QStringLiteral("/") : plain.left(slash), true);
            if (parent < 0)
                continue;
            const QByteArray name = QFile::encodeName(plain.mid(slash + 1));
            const int candidate = FileIdentity::OpenOwnDirectory(parent, name.constData());
            const bool same = candidate >= 0 && into >= 0 && FileIdentity::SameOpen(candidate, into);
            // A run's own directory in another system temporary directory
            // (a start with another TMPDIR) goes once emptied, as it would
            // there; a directory the user named stays.
            const bool run = candidate >= 0 && IsOwnRunName(name) && RunLock::IsRunDirectory(candidate);
            if (candidate >= 0)
                close(candidate);
            StagingCleaner& from = lasting ? cleaner : run ? stayingRuns : staying;
            if (candidate >= 0 && !same)
                from.ClearRun(parent, plain, name, StagingCleaner::RunEnded::Unknown,
                              run ? StagingCleaner::Emptied::Goes : StagingCleaner::Emptied::Stays);
            close(parent);
        }
    }
    // Reached as the writers reach it, through a link if the user's
    // environment names one; once only when it is the same directory.
    const QString system = QDir::tempPath();
    const int dir = OpenDirectory(system, true);
    struct stat systemStat;
    if (dir >= 0 && fstat(dir, &systemStat) == 0 && !(into >= 0 && FileIdentity::Same(systemStat, intoStat)))
        removed += cleaner.Clean(dir, system, QRegularExpression(), true);
    if (dir >= 0)
        close(dir);
    if (into >= 0)
        close(into);
    if (kept) {
        QList<Kept> runs = stayingRuns.GetKept();
        for (Kept& work : runs)
            work.otherTemporary = work.why.isEmpty();
        *kept = staying.GetKept() + runs + cleaner.GetKept();
    }
    return removed;
}

StagingDirectory::Found StagingDirectory::WorkIn(const QString& directory)
{
    const int dir = OpenDirectory(directory, true);
    if (dir < 0) {
        // Something else in its place can be reached; a missing one may be
        // back at a later start, but not a run's own directory missing from
        // a folder that is there: it went with its work, or with a restart.
        const int error = errno;
        const QByteArray plain = QFile::encodeName(KernelPath::WithoutTrailingSlash(directory));
        const int parent = error == ENOENT && IsOwnRunName(plain.mid(plain.lastIndexOf('/') + 1))
                               ? open(KernelPath::FolderOf(plain).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : -1;
        if (parent >= 0)
            close(parent);
        return error == ENOTDIR || parent >= 0 ? Found::NoWork : Found::Away;
    }
    struct stat st, lock;
    Found found = Found::Away;
    if (fstat(dir, &st) == 0)
        found = st.st_uid != geteuid() ? Found::NoWork : StagingCleaner::HoldsWork(dir) ? Found::Work : Found::NoWork;
    // A run still working there may leave work yet.
    if (found == Found::NoWork && st.st_uid == geteuid()
        && fstatat(dir, StagingName::RunLockName(), &lock, AT_SYMLINK_NOFOLLOW) == 0) {
        const int alone = RunLock::TakeAlone(dir, false);
        if (alone >= 0)
            close(alone);
        else
            found = Found::Work;
    }
    close(dir);
    return found;
}

namespace {

void AddOtherWork(QList<StagingDirectory::OtherWork>& found, const QString& mark, const QString& where)
{
    for (StagingDirectory::OtherWork& work : found)
        if (work.mark == mark) {
            if (!work.where.contains(where))
                work.where << where;
            return;
        }
    found.append({mark, {where}});
}

// The autosaves under another machine's mark in the autosave folder of the
// directory at path.
void OtherAutosaves(QList<StagingDirectory::OtherWork>& found, const QString& path)
{
    const QString folder = path + "/" + QLatin1String(StagingName::AutosaveFolder());
    const int dir = OpenDirectory(folder, false);
    if (dir < 0)
        return;
    for (const auto& [name, st] : StagingCleaner::Listing(dir)) {
        const QRegularExpressionMatch match = StagingName::AutosaveName().match(QFile::decodeName(name));
        if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && match.hasMatch()
            && StagingName::MakerOf(match.captured(u"machine")) != StagingName::Maker::ThisMachine)
            AddOtherWork(found, match.captured(u"machine"), folder);
    }
    close(dir);
}

// Calls each(directory, name, path, mark) for every directory of this user
// in the system's temporary directory (open at directory) named as a run's.
void EachSystemRun(const std::function<void(int, const QByteArray&, const QString&, const QString&)>& each)
{
    const QString system = QDir::tempPath();
    const int dir = OpenDirectory(system, true);
    if (dir < 0)
        return;
    for (const auto& [name, st] : StagingCleaner::Listing(dir)) {
        const QRegularExpressionMatch match = StagingName::PlaceName().match(QFile::decodeName(name));
        if (S_ISDIR(st.st_mode) && st.st_uid == geteuid() && match.hasMatch()
            && StagingName::PlaceOf(match.captured(1)) == StagingName::RunDirectory)
            each(dir, name, system + "/" + QFile::decodeName(name), match.captured(2));
    }
    close(dir);
}

} // namespace

QList<StagingDirectory::OtherWork> StagingDirectory::OtherMachinesWork(const QStringList& directories)
{
    QList<OtherWork> found;
    for (const QString& directory : directories)
        OtherAutosaves(found, KernelPath::WithoutTrailingSlash(directory));
    EachSystemRun([&found](int dir, const QByteArray& name, const QString& path, const QString& mark) {
        if (StagingName::MakerOf(mark) == StagingName::Maker::ThisMachine) {
            OtherAutosaves(found, path);
            return;
        }
        const int run = FileIdentity::OpenOwnDirectory(dir, name.constData());
        if (run >= 0 && StagingCleaner::HoldsWork(run))
            AddOtherWork(found, mark, path);
        if (run >= 0)
            close(run);
    });
    return found;
}

QStringList StagingDirectory::OtherMachinesRuns()
{
    QStringList runs;
    EachSystemRun([&runs](int dir, const QByteArray& name, const QString& path, const QString& mark) {
        if (StagingName::MakerOf(mark) == StagingName::Maker::ThisMachine)
            return;
        const int run = FileIdentity::OpenOwnDirectory(dir, name.constData());
        if (run >= 0 && RunLock::IsRunDirectory(run))
            runs << path;
        if (run >= 0)
            close(run);
    });
    return runs;
}

QString StagingDirectory::MakeRunDirectory(const QString& parent, RunLock* holder)
{
    QByteArray pattern = QFile::encodeName(parent + "/" + StagingName::Prefix(StagingName::RunDirectory)) + "XXXXXX";
    RunLock own;
    struct stat st;
    if (!(holder ? holder : &own)->MakeRunDirectory(pattern) || lstat(pattern.constData(), &st) != 0)
        return QString();
    const std::lock_guard<std::mutex> lock(g_RunLock);
    g_RunDirectory = st;
    return QFile::decodeName(pattern);
}

void StagingDirectory::RemoveRunDirectory(const QString& path)
{
    const QString plain = KernelPath::WithoutTrailingSlash(path);
    const QString name = plain.mid(plain.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return;
    // Reached as the kernel reaches it (the system's temporary directory may
    // be a link), and only the directory this process made.
    const int run = OpenDirectory(plain, true);
    if (run < 0)
        return;
    struct stat st, linked;
    bool made = false;
    {
        const std::lock_guard<std::mutex> lock(g_RunLock);
        made = fstat(run, &st) == 0 && FileIdentity::Same(st, g_RunDirectory);
    }
    const int parent = made ? openat(run, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    close(run);
    if (parent < 0)
        return;
    const QByteArray entry = QFile::encodeName(name);
    if (fstatat(parent, entry.constData(), &linked, AT_SYMLINK_NOFOLLOW) == 0 && FileIdentity::Same(st, linked)) {
        const OwnPath nothing;
        StagingCleaner(nothing, -1, QString()).ClearRun(parent, plain, entry, StagingCleaner::RunEnded::Yes);
    }
    close(parent);
}

QByteArray StagingDirectory::PassingName(const QByteArray& name)
{
    return "." + name.left(200) + "." + QFile::encodeName(StagingName::Owner()) + StagingName::RandomSuffix();
}

QByteArray StagingDirectory::RecordPassing(const QByteArray& path)
{
    const QString temp = g_Application ? g_Application->GetTempDir() : QString();
    if (temp.isEmpty() || path.isEmpty())
        return QByteArray();
    // The next start runs elsewhere.
    const QByteArray absolute = path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + "/" + path;
    QByteArray record = QFile::encodeName(temp + "/" + StagingName::Prefix(StagingName::PassingRecord)) + "XXXXXX";
    const int fd = PlaceLock::MakeFile(record);
    if (fd < 0)
        return QByteArray();
    // Which directory the file lies in, by device and inode, and on which
    // file system: a start that finds another one at that path (a stick's
    // mount point without the stick, or with another stick of its label)
    // keeps the record. A record without them is read as before.
    const QByteArray content = StagingCleaner::RecordOf(absolute);
    const bool written = WriteAll(fd, content.constData(), size_t(content.size()));
    if (close(fd) != 0 || !written) {
        unlink(record.constData());
        PlaceLock::Release(record);
        return QByteArray();
    }
    return record;
}

bool StagingDirectory::InRecordedDirectory(const QByteArray& record)
{
    if (record.isEmpty())
        return true;
    const int fd = open(record.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    StagingCleaner::Record read;
    const bool whole = StagingCleaner::ReadRecord(fd, read) == StagingCleaner::RecordRead::Whole;
    close(fd);
    if (!whole || !read.identified)
        return whole;
    struct stat in;
    return stat(KernelPath::FolderOf(read.path).constData(), &in) == 0 && FileIdentity::Same(in, read.folder);
}

void StagingDirectory::DropRecord(QByteArray& record)
{
    if (record.isEmpty())
        return;
    const int error = errno;
    unlink(record.constData());
    PlaceLock::Release(record);
    record.clear();
    errno = error;
}
