#include "StagingCleaner.h"

#include "PlaceLock.h"
#include "RunLock.h"
#include "StagingDirectory.h"
#include "StagingName.h"
#include "WorkMover.h"

#include <QFile>
#include <QPair>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders of a run's directory that hold the user's work.
const char* const k_WorkFolders[] = {"Autosave", "Snapshot"};

// The longest record read: a path the system accepts, and its end.
constexpr qsizetype k_StagingRecordBytes = 4096 + 1;

// A process of this machine (a name without a host counts as one) that
// has ended.
bool EndedHere(const QString& host, const QString& hexId)
{
    return (host.isEmpty() || host == StagingName::HostName()) && StagingDirectory::ProcessEnded(hexId);
}

// The entries of the directory open at dir (which stays open), but "." and
// "..", each with what lstat says of it.
QList<QPair<QByteArray, struct stat>> Listing(int dir)
{
    QList<QPair<QByteArray, struct stat>> entries;
    const int own = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = own >= 0 ? fdopendir(own) : nullptr;
    if (!listing) {
        if (own >= 0)
            close(own);
        return entries;
    }
    while (struct dirent* entry = readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        struct stat st;
        if (bytes != "." && bytes != ".." && fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entries.append({bytes, st});
    }
    closedir(listing);
    return entries;
}

// Empties a place and removes it. Its files and links go, never what a
// link points at; directories in it only depth levels down, and only this
// user's. False when anything stays.
bool RemoveStagingTree(int parent, const char* name, int depth)
{
    const int dir = WorkMover::OpenOwnDirectory(parent, name);
    if (dir < 0)
        return false;
    for (const auto& entry : Listing(dir)) {
        if (!S_ISDIR(entry.second.st_mode))
            unlinkat(dir, entry.first.constData(), 0);
        else if (depth > 0)
            RemoveStagingTree(dir, entry.first.constData(), depth - 1);
    }
    close(dir);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// What became of a record's passing file.
enum class Passing {
    Removed, // removed now
    Gone,    // not there, or not the program's to remove: the record goes
    Unknown  // not reached (a share not mounted, a disk away): the record stays
};

// The passing file a record of the ended process hexId of host names:
// removed only while it is this user's regular file under a passing name of
// that process.
Passing RemoveRecordedPassing(int dir, const char* record, const QString& host, const QString& hexId)
{
    const int fd = openat(dir, record, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Passing::Gone : Passing::Unknown;
    QByteArray content(k_StagingRecordBytes, '\0');
    qsizetype length = 0;
    bool failed = false;
    while (length < content.size()) {
        const ssize_t n = read(fd, content.data() + length, size_t(content.size() - length));
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        length += n;
    }
    close(fd);
    if (failed)
        return Passing::Unknown;
    content.truncate(length);
    // A record cut short by the kill that ended its writer lacks its end:
    // the file it was to name was never made.
    if (!content.endsWith('\0') || !content.startsWith('/'))
        return Passing::Gone;
    content.chop(1);
    if (content.contains('\0'))
        return Passing::Gone;
    const qsizetype slash = content.lastIndexOf('/');
    const QByteArray parent = slash == 0 ? QByteArray("/") : content.left(slash);
    const QByteArray name = content.mid(slash + 1);
    const QRegularExpressionMatch passing = StagingName::PassingFileName().match(QString::fromLatin1(name));
    if (!passing.hasMatch() || passing.captured(u"host") != host || passing.captured(u"pid") != hexId)
        return Passing::Gone;
    // A directory that cannot be opened now may be back at a later start,
    // with the file in it.
    const int where = open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (where < 0)
        return Passing::Unknown;
    struct stat st;
    Passing result = Passing::Gone;
    if (fstatat(where, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        result = errno == ENOENT ? Passing::Gone : Passing::Unknown;
    else if (S_ISREG(st.st_mode) && st.st_uid == getuid())
        result = unlinkat(where, name.constData(), 0) == 0 ? Passing::Removed
                 : errno == ENOENT                         ? Passing::Gone
                                                           : Passing::Unknown;
    close(where);
    return result;
}

// The user's work in a run's folder: a plain file of this user under a
// name that is not hidden (hidden ones are files being written).
bool IsWork(const QByteArray& name, const struct stat& st)
{
    return !name.startsWith('.') && S_ISREG(st.st_mode) && st.st_uid == getuid();
}

bool SameDirectory(int a, int b)
{
    struct stat first, second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

} // namespace

StagingCleaner::StagingCleaner(const OwnPath& own, int into, const QString& intoPath)
    : m_Own(own), m_i_Into(into), m_qs_Into(intoPath)
{
}

void StagingCleaner::Keep(const QString& where, const QString& why)
{
    for (const Kept& kept : m_Kept)
        if (kept.where == where && kept.why == why)
            return;
    m_Kept.append({where, why});
}

int StagingCleaner::Clean(int dir, const QString& path, const QRegularExpression& files, bool runs)
{
    struct stat self;
    if (fstat(dir, &self) != 0 || (self.st_uid != getuid() && !(self.st_mode & S_ISVTX))) {
        close(dir);
        return 0;
    }
    struct Found
    {
        QByteArray name;
        QString prefix; // a place's, or a record's host
        QString hexId;
    };
    QList<QByteArray> stale;
    QList<Found> records;
    QList<Found> places;
    for (const auto& entry : Listing(dir)) {
        const QByteArray& bytes = entry.first;
        const struct stat& st = entry.second;
        const QString name = QString::fromLatin1(bytes);
        const QRegularExpressionMatch file = files.pattern().isEmpty() ? QRegularExpressionMatch() : files.match(name);
        const QRegularExpressionMatch folder = StagingName::PlaceName().match(name);
        const QRegularExpressionMatch record = StagingName::RecordName().match(name);
        if (st.st_uid != getuid())
            continue;
        // A process still running may be using it right now; one of another
        // machine may, whatever its number; and so may one whose lock on it
        // says so.
        if (file.hasMatch() && S_ISREG(st.st_mode) && EndedHere(file.captured(u"host"), file.captured(u"pid")))
            stale.append(bytes);
        else if (record.hasMatch() && S_ISREG(st.st_mode) && EndedHere(record.captured(1), record.captured(2)))
            records.append({bytes, record.captured(1), record.captured(2)});
        else if (folder.hasMatch() && S_ISDIR(st.st_mode) && (runs || folder.captured(1) != QLatin1String("tessel"))
                 && EndedHere(folder.captured(2), folder.captured(3)))
            places.append({bytes, folder.captured(1), folder.captured(3)});
    }
    int removed = 0;
    for (const QByteArray& name : stale)
        if (PlaceLock::Probe(dir, name.constData()).IsFree(false) && unlinkat(dir, name.constData(), 0) == 0)
            ++removed;
    for (const Found& record : records) {
        if (!PlaceLock::Probe(dir, record.name.constData()).IsFree(false))
            continue;
        const Passing passing = RemoveRecordedPassing(dir, record.name.constData(), record.prefix, record.hexId);
        if (passing == Passing::Removed)
            ++removed;
        if (passing != Passing::Unknown)
            unlinkat(dir, record.name.constData(), 0);
    }
    for (const Found& place : places) {
        if (place.prefix == QLatin1String("tessel")) {
            if (ClearRun(dir, path + "/" + QFile::decodeName(place.name), place.name))
                ++removed;
            continue;
        }
        const int fd = WorkMover::OpenOwnDirectory(dir, place.name.constData());
        const bool mine = fd >= 0 && m_Own.Holds(fd);
        if (fd >= 0)
            close(fd);
        if (fd >= 0 && !mine && PlaceLock::Probe(dir, place.name.constData()).IsFree(false)
            && RemoveStagingTree(dir, place.name.constData(), StagingName::Depth(StagingName::PlaceOf(place.prefix))))
            ++removed;
    }
    close(dir);
    return removed;
}

void StagingCleaner::ClearWorkFolder(int run, const QString& runPath, const char* folder, bool onPath)
{
    const int dir = WorkMover::OpenOwnDirectory(run, folder);
    if (dir < 0)
        return;
    const QString path = runPath + "/" + QLatin1String(folder);
    // Its half-written files and the places they were gathered in.
    const int stale = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stale >= 0)
        Clean(stale, path, StagingName::PassingFileName(), false);
    int target = -1;
    QString why;
    if (m_i_Into >= 0) {
        if (mkdirat(m_i_Into, folder, 0700) != 0 && errno != EEXIST)
            why = QString::fromLocal8Bit(std::strerror(errno));
        target = WorkMover::OpenOwnDirectory(m_i_Into, folder);
        if (target < 0 && why.isEmpty())
            why = QStringLiteral("%1/%2 is not a folder of this user").arg(m_qs_Into, QLatin1String(folder));
    }
    // Already this start's own folder: nothing to move.
    const bool own = target >= 0 && SameDirectory(dir, target);
    for (const auto& entry : Listing(dir)) {
        // Half written by a version that named no writer: no run holds the
        // directory, so none writes it any more.
        if (S_ISREG(entry.second.st_mode) && entry.second.st_uid == getuid()
            && StagingName::OldPassingFileName().match(QString::fromLatin1(entry.first)).hasMatch()) {
            unlinkat(dir, entry.first.constData(), 0);
            continue;
        }
        if (own || m_i_Into < 0 || !IsWork(entry.first, entry.second))
            continue;
        if (target < 0 || !WorkMover::Move(dir, entry.first, target, m_i_Into, why))
            Keep(path, why);
    }
    if (target >= 0)
        close(target);
    // Only an empty one goes, and never one on this start's own path.
    if (!onPath && !m_Own.Holds(dir))
        unlinkat(run, folder, AT_REMOVEDIR);
    close(dir);
}

bool StagingCleaner::ClearRun(int parent, const QString& path, const QByteArray& name)
{
    const int run = WorkMover::OpenOwnDirectory(parent, name.constData());
    if (run < 0)
        return false;
    // A run in it, this one too, holds its lock.
    const int lock = RunLock::TakeAlone(run);
    if (lock < 0) {
        close(run);
        return false;
    }
    // This start's own directory, one above it or one in it: its work is
    // taken over, and it stays.
    const bool onPath = m_Own.Touches(run);
    // What its records name, and places of its own processes.
    const int stale = openat(run, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stale >= 0)
        Clean(stale, path, QRegularExpression(), false);
    for (const char* folder : k_WorkFolders)
        ClearWorkFolder(run, path, folder, onPath);
    bool removed = false;
    if (!onPath) {
        RemoveStagingTree(run, StagingName::KernelLibraryName(), StagingName::Depth(StagingName::RunDirectory) - 1);
        RunLock::Remove(run, lock);
        removed = unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
    }
    close(lock);
    close(run);
    return removed;
}
