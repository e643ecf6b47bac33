#include "StagingCleaner.h"

#include "FileIdentity.h"
#include "FileSystemIdentity.h"
#include "KernelPath.h"
#include "PlaceLock.h"
#include "RunLock.h"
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

// The folders of a run's directory that hold the user's work, and the names
// the program gives that work there: only these are taken over.
struct WorkFolder
{
    const char* name;
    const QRegularExpression& (*names)();
};

namespace {

const WorkFolder k_WorkFolders[] = {
    {StagingName::AutosaveFolder(), StagingName::AutosaveName},
    {StagingName::SnapshotFolder(), StagingName::SnapshotName},
};

// The longest record the version before read: a path the system accepts,
// its end, and the device and inode of its folder (two numbers of up to 20
// digits) and theirs.
constexpr qsizetype k_OlderRecordBytes = 4096 + 1 + 20 + 1 + 20 + 1;
// The longest record read: besides, the folder's depth (4 digits) and its
// file system's identity, each with its end.
constexpr qsizetype k_StagingRecordBytes = k_OlderRecordBytes + 4 + 1 + 66 + 1;

} // namespace

QList<QPair<QByteArray, struct stat>> StagingCleaner::Listing(int dir)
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

namespace {

// Empties a place and removes it. Its files and links go, never what a
// link points at; directories in it only depth levels down, and only this
// user's. False when anything stays.
bool RemoveStagingTree(int parent, const char* name, int depth)
{
    const int dir = FileIdentity::OpenOwnDirectory(parent, name);
    if (dir < 0)
        return false;
    for (const auto& entry : StagingCleaner::Listing(dir)) {
        if (!S_ISDIR(entry.second.st_mode))
            unlinkat(dir, entry.first.constData(), 0);
        else if (depth > 0)
            RemoveStagingTree(dir, entry.first.constData(), depth - 1);
    }
    close(dir);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool RemoveFile(int dir, const char* name)
{
    return unlinkat(dir, name, 0) == 0;
}

// An empty file of this user under a name of the folder's work is never
// work: the placeholder of a step that was cut short before it renamed the
// whole file over it (FreeNameStep). It goes once no step holds it, and
// only while it is still that empty file; never one under another
// machine's mark, whose lock need not reach here.
void RemovePlaceholders(int dir, const WorkFolder& folder)
{
    for (const auto& entry : StagingCleaner::Listing(dir)) {
        const struct stat& st = entry.second;
        if (!S_ISREG(st.st_mode) || st.st_size != 0 || st.st_uid != geteuid())
            continue;
        const QRegularExpressionMatch match = folder.names().match(QString::fromLocal8Bit(entry.first));
        if (!match.hasMatch()
            || StagingName::MakerOf(match.captured(u"machine")) != StagingName::Maker::ThisMachine)
            continue;
        const PlaceLock::Probe probe(dir, entry.first.constData());
        if (probe.IsFree(false) && probe.Stat().st_size == 0 && FileIdentity::Same(probe.Stat(), st))
            unlinkat(dir, entry.first.constData(), 0);
    }
}

// What became of a record's passing file.
enum class Passing {
    Removed, // removed now
    Gone,    // not there, or not the program's to remove: the record goes
    Shown,   // there but not this user's file (a share showing the server's
             // ids): left, the record goes, and the start tells where it lies
    Unknown  // not reached (a share not mounted, a disk away): the record stays
};

// path, which cannot be found, named a place of the program's in dir.
bool IsGonePlace(int dir, const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || !StagingName::PlaceName().match(QFile::decodeName(path.mid(slash + 1))).hasMatch())
        return false;
    struct stat in, own;
    return stat(path.left(slash).constData(), &in) == 0 && fstat(dir, &own) == 0 && FileIdentity::Same(in, own);
}

// Whether the directory open at dir, found at a recorded folder's path in
// place of the folder the record names, may be the bare mount point of a
// stick or share that is away: a folder of the file system above it (no
// root of one of its own) with nothing in it. Anything else is the folder
// back as another directory (mounted again, or made anew), reached.
bool MayBeBareMountPoint(int dir)
{
    struct stat st, up;
    if (fstat(dir, &st) != 0 || fstatat(dir, "..", &up, 0) != 0)
        return true;
    // Its own file system, or the root of all.
    if (st.st_dev != up.st_dev || FileIdentity::Same(st, up))
        return false;
    return StagingCleaner::Listing(dir).isEmpty();
}

// Whether the directory open at dir, found at a record's path, is known to
// lie on another file system than the recorded one, at the same depth below
// its root: another stick of the same label mounted in the same place (as
// udisks mounts by label), while the recorded one may come back. A folder
// at another depth is one of the file system above, judged by what it
// holds; where either file system tells no identity (FUSE, NFS, a record
// of an older version), nothing is known.
bool AnotherFileSystemInItsPlace(int dir, const StagingCleaner::Record& record)
{
    if (record.fileSystem.isEmpty())
        return false;
    const QByteArray now = FileSystemIdentity::Of(dir);
    return !now.isEmpty() && now != record.fileSystem && FileSystemIdentity::Depth(dir) == record.depth;
}

// The passing file a record of the ended process hexId of host names:
// removed only while it is this user's regular file under a passing name of
// that process. Where something else stands under that name, its path is
// left in shown.
Passing RemoveRecordedPassing(int dir, const char* record, const QString& host, const QString& hexId,
                              QByteArray& shown)
{
    const int fd = openat(dir, record, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Passing::Gone : Passing::Unknown;
    StagingCleaner::Record read;
    const StagingCleaner::RecordRead got = StagingCleaner::ReadRecord(fd, read);
    close(fd);
    if (got == StagingCleaner::RecordRead::Failed)
        return Passing::Unknown;
    // The file a record cut short was to name was never made.
    if (got == StagingCleaner::RecordRead::Cut)
        return Passing::Gone;
    const QByteArray& content = read.path;
    const bool known = read.identified;
    const struct stat& recorded = read.folder;
    const qsizetype slash = content.lastIndexOf('/');
    const QByteArray parent = slash == 0 ? QByteArray("/") : content.left(slash);
    const QByteArray name = content.mid(slash + 1);
    const QRegularExpressionMatch passing = StagingName::PassingFileName().match(QString::fromLatin1(name));
    if (!passing.hasMatch() || passing.captured(u"host") != host || passing.captured(u"pid") != hexId)
        return Passing::Gone;
    // A directory that cannot be opened now may be back at a later start,
    // with the file in it; not a place of the program's in the directory
    // being cleaned, which went with what was in it.
    const int where = open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (where < 0)
        return errno == ENOENT && IsGonePlace(dir, parent) ? Passing::Gone : Passing::Unknown;
    // Another stick of its label in its place is not it, even where it holds
    // a file of that name (a copy of the stick): nothing of it is the
    // program's, and the record waits for the right one.
    if (AnotherFileSystemInItsPlace(where, read)) {
        close(where);
        return Passing::Unknown;
    }
    struct stat st, now;
    Passing result = Passing::Gone;
    if (fstatat(where, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Not in another directory found at the path: the one it lay in may
        // be away (a mount point without its stick or share). Once that
        // folder is back as another directory (mounted anew, the copy gone
        // from it meanwhile), nothing is left to wait for.
        result = errno == ENOENT
                         && (!known || (fstat(where, &now) == 0 && FileIdentity::Same(now, recorded))
                             || !MayBeBareMountPoint(where))
                     ? Passing::Gone
                     : Passing::Unknown;
    } else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        shown = content;
        result = Passing::Shown;
    } else {
        // The record is free, so its writer has ended; the file's own lock
        // is kept through the removal all the same.
        errno = 0;
        result = PlaceLock::RemoveIfUnused(where, name.constData(), true, RemoveFile) ? Passing::Removed
                 : errno == ENOENT                                                     ? Passing::Gone
                                                                                       : Passing::Unknown;
    }
    close(where);
    return result;
}

// Whose work counts.
enum class OfMachine { This, Any };

// The user's work in a run's folder: a plain file of this user under a
// name the program gives such work there. An autosave under another
// machine's mark is that machine's to judge: its lock need not reach here.
bool IsWork(const WorkFolder& folder, const QByteArray& name, const struct stat& st, OfMachine of)
{
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return false;
    const QRegularExpressionMatch match = folder.names().match(QString::fromLocal8Bit(name));
    return match.hasMatch()
           && (of == OfMachine::Any
               || StagingName::MakerOf(match.captured(u"machine")) == StagingName::Maker::ThisMachine);
}

} // namespace

StagingCleaner::RecordRead StagingCleaner::ReadRecord(int fd, Record& record)
{
    QByteArray content(k_StagingRecordBytes, '\0');
    qsizetype length = 0;
    while (length < content.size()) {
        const ssize_t n = read(fd, content.data() + length, size_t(content.size() - length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return RecordRead::Failed;
        if (n == 0)
            break;
        length += n;
    }
    content.truncate(length);
    // A record cut short by the kill that ended its writer lacks its end.
    if (!content.endsWith('\0') || !content.startsWith('/'))
        return RecordRead::Cut;
    content.chop(1);
    // After the path, the directory the file lay in, by device and inode,
    // then its file system and depth (neither in the records of older
    // versions).
    const QList<QByteArray> fields = content.split('\0');
    record = Record{fields[0], false, {}, QByteArray(), -1};
    if (fields.size() == 1)
        return RecordRead::Whole;
    const QList<QByteArray> numbers = fields[1].split(' ');
    bool known = fields.size() <= 4 && numbers.size() == 2;
    const quint64 device = known ? numbers[0].toULongLong(&known) : 0;
    const quint64 inode = known ? numbers[1].toULongLong(&known) : 0;
    if (!known)
        return RecordRead::Cut;
    record.identified = true;
    record.folder.st_dev = dev_t(device);
    record.folder.st_ino = ino_t(inode);
    if (fields.size() == 2)
        return RecordRead::Whole;
    const int depth = fields.size() == 4 ? fields[2].toInt(&known) : -1;
    if (!known || depth < 0 || fields[3].isEmpty())
        return RecordRead::Cut;
    record.fileSystem = fields[3];
    record.depth = depth;
    return RecordRead::Whole;
}

QByteArray StagingCleaner::RecordOf(const QByteArray& path)
{
    QByteArray content = path + '\0';
    const int dir = open(KernelPath::FolderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat in;
    if (dir < 0 || fstat(dir, &in) != 0) {
        if (dir >= 0)
            close(dir);
        return content;
    }
    content += QByteArray::number(quint64(in.st_dev)) + ' ' + QByteArray::number(quint64(in.st_ino)) + '\0';
    const QByteArray fileSystem = FileSystemIdentity::Of(dir);
    const int depth = FileSystemIdentity::Depth(dir);
    close(dir);
    // Each after an end of its own: the version before reads the inode up
    // to the end after it, and no blank may follow. It reads a record no
    // longer than its bound: past that it would take the record for one cut
    // short, and drop it with the file still there.
    const QByteArray place = QByteArray::number(depth) + '\0' + fileSystem + '\0';
    if (!fileSystem.isEmpty() && depth >= 0 && content.size() + place.size() <= k_OlderRecordBytes)
        content += place;
    return content;
}

bool StagingCleaner::HoldsWork(int dir)
{
    for (const WorkFolder& folder : k_WorkFolders) {
        const int work = openat(dir, folder.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Not to be read: it may hold work.
        if (work < 0 && errno != ENOENT && errno != ENOTDIR)
            return true;
        if (work < 0)
            continue;
        bool found = false;
        // Work of any machine: one whose work lies here looks here again.
        for (const auto& entry : StagingCleaner::Listing(work))
            found = found || IsWork(folder, entry.first, entry.second, OfMachine::Any);
        close(work);
        if (found)
            return true;
    }
    return false;
}

StagingCleaner::StagingCleaner(const OwnPath& own, int into, const QString& intoPath)
    : m_Own(own), m_i_Into(into), m_qs_Into(intoPath)
{
}

void StagingCleaner::Keep(const QString& where, const QString& why)
{
    for (const Kept& kept : m_Kept)
        if (kept.where == where && kept.why == why)
            return;
    m_Kept.append({where, why, false});
}

int StagingCleaner::Clean(int dir, const QString& path, const QRegularExpression& files, bool runs)
{
    struct stat self;
    if (fstat(dir, &self) != 0 || (self.st_uid != geteuid() && !(self.st_mode & S_ISVTX)))
        return 0;
    // What a process of this machine left that has ended: where the lock
    // of a place cannot tell, this decides. host is the maker's mark.
    enum class Kind { File, Record, Run, Place };
    struct Found
    {
        QByteArray name;
        Kind kind;
        StagingName::Place place;
        QString host;
        QString hexId;
        bool ended;
    };
    QList<Found> found;
    for (const auto& entry : StagingCleaner::Listing(dir)) {
        const QByteArray& bytes = entry.first;
        const struct stat& st = entry.second;
        if (st.st_uid != geteuid())
            continue;
        const QString name = QString::fromLatin1(bytes);
        const QRegularExpressionMatch file = files.pattern().isEmpty() ? QRegularExpressionMatch() : files.match(name);
        const QRegularExpressionMatch folder = StagingName::PlaceName().match(name);
        const QRegularExpressionMatch record = StagingName::RecordName().match(name);
        if (file.hasMatch() && S_ISREG(st.st_mode)) {
            found.append({bytes, Kind::File, StagingName::Staging, file.captured(u"host"), file.captured(u"pid"), false});
        } else if (record.hasMatch() && S_ISREG(st.st_mode)) {
            found.append({bytes, Kind::Record, StagingName::PassingRecord, record.captured(1), record.captured(2), false});
        } else if (folder.hasMatch() && S_ISDIR(st.st_mode)) {
            const StagingName::Place place = StagingName::PlaceOf(folder.captured(1));
            found.append({bytes, place == StagingName::RunDirectory ? Kind::Run : Kind::Place, place, folder.captured(2),
                          folder.captured(3), false});
        } else {
            continue;
        }
        // Another machine's: its lock may not reach here, and its process
        // ids say nothing here. Its own start judges it.
        const StagingName::Maker maker = StagingName::MakerOf(found.last().host);
        if (maker != StagingName::Maker::ThisMachine) {
            found.removeLast();
            continue;
        }
        found.last().ended = StagingName::WriterEnded(maker, found.last().hexId);
    }
    int removed = 0;
    for (const Found& entry : found) {
        const char* name = entry.name.constData();
        if (entry.kind == Kind::File) {
            // A half-written file of a writer.
            if (PlaceLock::RemoveIfUnused(dir, name, entry.ended, RemoveFile))
                ++removed;
        } else if (entry.kind == Kind::Record) {
            const PlaceLock::Probe probe(dir, name);
            if (!probe.IsFree(entry.ended))
                continue;
            QByteArray shown;
            const Passing passing = RemoveRecordedPassing(dir, name, entry.host, entry.hexId, shown);
            if (passing == Passing::Removed)
                ++removed;
            // Told once: the record that names it goes.
            if (passing == Passing::Shown)
                Keep(QFile::decodeName(shown), QStringLiteral("the unfinished copy of a save that was cut short shows "
                                                              "another owner there (as a share with the server's user "
                                                              "ids shows it), so Tessel does not remove it"));
            if (passing != Passing::Unknown)
                unlinkat(dir, name, 0);
        } else if (entry.kind == Kind::Run) {
            if (runs
                && ClearRun(dir, path + "/" + QFile::decodeName(entry.name), entry.name,
                            entry.ended ? RunEnded::Yes : RunEnded::Unknown))
                ++removed;
        } else {
            const int fd = FileIdentity::OpenOwnDirectory(dir, name);
            const bool mine = fd >= 0 && m_Own.Holds(fd);
            if (fd >= 0)
                close(fd);
            const int depth = StagingName::Depth(entry.place);
            const QString placePath = path + "/" + QFile::decodeName(entry.name);
            if (fd >= 0 && !mine
                && PlaceLock::RemoveIfUnused(dir, name, entry.ended, [&](int in, const char* place) {
                       return (entry.place != StagingName::Staging || GiveStagedWork(in, place, placePath))
                              && RemoveStagingTree(in, place, depth);
                   }))
                ++removed;
        }
    }
    return removed;
}

bool StagingCleaner::GiveStagedWork(int parent, const char* place, const QString& placePath)
{
    const int dir = FileIdentity::OpenOwnDirectory(parent, place);
    if (dir < 0)
        return true;
    bool given = true;
    for (const auto& entry : StagingCleaner::Listing(dir)) {
        const struct stat& st = entry.second;
        if (!S_ISREG(st.st_mode) || st.st_size == 0 || st.st_uid != geteuid())
            continue;
        // The first kind whose names it bears: an autosave's also fits a
        // snapshot's.
        for (const WorkFolder& folder : k_WorkFolders) {
            if (!folder.names().match(QString::fromLocal8Bit(entry.first)).hasMatch())
                continue;
            QString why;
            if (mkdirat(parent, folder.name, 0700) != 0 && errno != EEXIST)
                why = QString::fromLocal8Bit(std::strerror(errno));
            const int target = FileIdentity::OpenOwnDirectory(parent, folder.name);
            if (target >= 0) {
                RemovePlaceholders(target, folder);
                if (WorkMover::Move(dir, entry.first, target, parent, why))
                    why.clear();
                close(target);
            } else if (why.isEmpty()) {
                why = QStringLiteral("%1 is not a folder of this user").arg(QLatin1String(folder.name));
            }
            if (!why.isEmpty()) {
                Keep(placePath, why);
                given = false;
            }
            break;
        }
    }
    close(dir);
    return given;
}

void StagingCleaner::ClearWorkFolder(int run, const QString& runPath, const WorkFolder& folder, Emptied emptied)
{
    const int dir = FileIdentity::OpenOwnDirectory(run, folder.name);
    if (dir < 0)
        return;
    const QString path = runPath + "/" + QLatin1String(folder.name);
    // Its half-written files and the places they were gathered in.
    Clean(dir, path, StagingName::PassingFileName(), false);
    int target = -1;
    QString why;
    if (m_i_Into >= 0) {
        if (mkdirat(m_i_Into, folder.name, 0700) != 0 && errno != EEXIST)
            why = QString::fromLocal8Bit(std::strerror(errno));
        target = FileIdentity::OpenOwnDirectory(m_i_Into, folder.name);
        if (target < 0 && why.isEmpty())
            why = QStringLiteral("%1/%2 is not a folder of this user").arg(m_qs_Into, QLatin1String(folder.name));
    }
    // Already this start's own folder: nothing to move.
    const bool own = target >= 0 && FileIdentity::SameOpen(dir, target);
    // Empty names left by a step cut short, here and where the work goes.
    RemovePlaceholders(dir, folder);
    if (target >= 0 && !own)
        RemovePlaceholders(target, folder);
    for (const auto& entry : StagingCleaner::Listing(dir)) {
        // Half written by a version that named no writer: no run holds the
        // directory, so none writes it any more.
        if (S_ISREG(entry.second.st_mode) && entry.second.st_uid == geteuid()
            && StagingName::OldPassingFileName().match(QString::fromLatin1(entry.first)).hasMatch()) {
            unlinkat(dir, entry.first.constData(), 0);
            continue;
        }
        if (own || !IsWork(folder, entry.first, entry.second, OfMachine::This))
            continue;
        // No place that lasts to take it: it stays as it lies.
        if (m_i_Into < 0) {
            Keep(path, QString());
            continue;
        }
        if (target < 0 || !WorkMover::Move(dir, entry.first, target, m_i_Into, why))
            Keep(path, why);
        else if (!why.isEmpty())
            Keep(path, why + QStringLiteral("; a copy of it is offered"));
    }
    if (target >= 0)
        close(target);
    // Only an empty one goes, and never one that stays with its directory.
    if (emptied == Emptied::Goes && !m_Own.Holds(dir))
        unlinkat(run, folder.name, AT_REMOVEDIR);
    close(dir);
}

bool StagingCleaner::ClearRun(int parent, const QString& path, const QByteArray& name, RunEnded ended,
                              Emptied emptied)
{
    const int run = FileIdentity::OpenOwnDirectory(parent, name.constData());
    if (run < 0)
        return false;
    // Only a run's directory, and only once no run holds it (this one
    // neither): a folder whose name merely looks like one is the user's.
    const int lock = emptied == Emptied::Stays || RunLock::IsRunDirectory(run)
                         ? RunLock::TakeAlone(run, ended == RunEnded::Yes)
                         : -1;
    if (lock < 0) {
        close(run);
        return false;
    }
    // This start's own directory, one above it or one in it: its work is
    // taken over, and it stays.
    if (m_Own.Touches(run))
        emptied = Emptied::Stays;
    // What its records name, and places of its own processes.
    Clean(run, path, QRegularExpression(), false);
    for (const WorkFolder& folder : k_WorkFolders)
        ClearWorkFolder(run, path, folder, emptied);
    bool removed = false;
    if (emptied == Emptied::Goes) {
        RemoveStagingTree(run, StagingName::KernelLibraryName(), StagingName::Depth(StagingName::RunDirectory) - 1);
        // The lock file goes only with the directory: by it a later start
        // knows a directory whose work could not move as a run's.
        const auto left = StagingCleaner::Listing(run);
        if (left.size() == 1 && left[0].first == StagingName::RunLockName()) {
            RunLock::Remove(run, lock);
            removed = unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
        }
    }
    close(lock);
    close(run);
    return removed;
}
