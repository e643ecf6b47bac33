#include "StagingDirectory.h"

#include "ApplicationStorage.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each place's name and how deep a tree it may hold: the documents' places
// are flat, the kernel library and a run's directory are trees.
struct StagingPlace
{
    const char* prefix;
    int depth;
};
const StagingPlace k_StagingPlaces[] = {
    {".staging-", 0}, {".unpack-", 0}, {".KERNELS-unpack-", 8}, {"tessel-", 16}, {".passing-", 0},
};

// The folders of a run's directory that hold the user's work.
const char* const k_WorkFolders[] = {"Autosave", "Snapshot"};

// A host never holds "/" or ".", so no name made with one is a path; the
// process id and the random end have fixed widths, so a name is read from
// its end whatever the host holds.
constexpr int k_StagingHostLength = 32;

const QRegularExpression k_StagingDirectoryName(
    QStringLiteral("\\A(\\.staging|\\.unpack|\\.KERNELS-unpack|tessel)-(?:(") + StagingDirectory::HostPattern()
    + QStringLiteral(")-)?([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));
const QRegularExpression k_StagingRecordName(QStringLiteral("\\A\\.passing-(?:(") + StagingDirectory::HostPattern()
                                             + QStringLiteral(")-)?([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));

// The longest record read: a path the system accepts, and its end.
constexpr qsizetype k_StagingRecordBytes = 4096 + 1;

std::mutex g_HostLock;
bool g_b_HostKnown = false;
QString g_qs_Host;

QString ReducedHost(const QByteArray& raw)
{
    QByteArray host;
    for (const char c : raw) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        host += plain ? c : '_';
    }
    if (host.size() > k_StagingHostLength) {
        // Machines whose long names share their start stay apart.
        quint32 sum = 2166136261u;
        for (const char c : raw)
            sum = (sum ^ quint8(c)) * 16777619u;
        host = host.left(k_StagingHostLength - 9) + "_" + QByteArray::number(sum, 16).rightJustified(8, '0');
    }
    return QString::fromLatin1(host);
}

// The name's host and process id, "-" between them, and "-" after: what
// follows the prefix.
QString Owner()
{
    const QString host = StagingDirectory::HostName();
    return (host.isEmpty() ? QString() : host + "-") + QString::asprintf("%08x-", unsigned(getpid()));
}

// A process of this machine (a name without a host counts as one) that
// has ended.
bool EndedHere(const QString& host, const QString& hexId)
{
    return (host.isEmpty() || host == StagingDirectory::HostName()) && StagingDirectory::ProcessEnded(hexId);
}

int StagingDepth(const QString& prefix)
{
    for (const StagingPlace& place : k_StagingPlaces)
        if (prefix + "-" == QLatin1String(place.prefix))
            return place.depth;
    return 0;
}

QByteArray StagingRandomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, 'X');
    for (char& c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return suffix;
}

// A directory of this user in dir, opened without following a link; -1
// for anything else.
int OpenOwnDirectory(int dir, const char* name)
{
    const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != getuid())) {
        close(fd);
        return -1;
    }
    return fd;
}

// Empties a directory and removes it. Its files and links go, never what a
// link points at; directories in it only depth levels down, and only this
// user's. False when anything stays.
bool RemoveStagingTree(int parent, const char* name, int depth)
{
    const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return false;
    }
    QList<QByteArray> files;
    QList<QByteArray> directories;
    while (struct dirent* entry = readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        struct stat st;
        if (bytes == "." || bytes == ".." || fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode))
            files.append(bytes);
        else if (depth > 0 && st.st_uid == getuid())
            directories.append(bytes);
    }
    for (const QByteArray& entry : files)
        unlinkat(dir, entry.constData(), 0);
    for (const QByteArray& entry : directories)
        RemoveStagingTree(dir, entry.constData(), depth - 1);
    closedir(listing);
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
    const QString owner = (host.isEmpty() ? QString() : QRegularExpression::escape(host) + "-") + hexId;
    const QRegularExpression passing(QStringLiteral("\\A\\..{1,200}\\.") + owner + QStringLiteral("-[A-Za-z0-9]{6}\\z"),
                                     QRegularExpression::DotMatchesEverythingOption);
    if (!passing.match(QString::fromLatin1(name)).hasMatch())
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

// The name a moved file takes when the one it had is taken: "_2", "_3" and
// on before its extension, in place of such a number after a time stamp.
QByteArray FreeName(const QByteArray& name, int n)
{
    if (n == 1)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    QByteArray stem = dot > 0 ? name.left(dot) : name;
    const QByteArray extension = dot > 0 ? name.mid(dot) : QByteArray();
    static const QRegularExpression numbered(QStringLiteral("-[0-9]{8}_[0-9]{6}(_[0-9]+)\\z"));
    const QRegularExpressionMatch match = numbered.match(QString::fromLatin1(stem));
    if (match.hasMatch())
        stem.chop(match.capturedLength(1));
    return stem + "_" + QByteArray::number(n) + extension;
}

// Links the file name of from into to under the first free name like it,
// never over another file. The name given, or empty with errno set.
QByteArray LinkUnderFreeName(int from, const QByteArray& name, int to)
{
    for (int n = 1; n <= 10000; ++n) {
        const QByteArray candidate = FreeName(name, n);
        if (linkat(from, name.constData(), to, candidate.constData(), 0) == 0)
            return candidate;
        if (errno != EEXIST)
            return QByteArray();
    }
    errno = EEXIST;
    return QByteArray();
}

bool CopyWhole(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

// A copy of the file name of from, whole and on the disk, linked into to
// under a free name; it is written in a staging place of this process in
// top, which the next start removes should this one be killed meanwhile.
QByteArray CopyUnderFreeName(int from, const QByteArray& name, int to, int top)
{
    // Never held up by something other than a file put in its place.
    const int source = openat(from, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        return QByteArray();
    struct stat st;
    QByteArray place;
    if (fstat(source, &st) == 0 && S_ISREG(st.st_mode)) {
        for (int attempt = 0; attempt < 100 && place.isEmpty(); ++attempt) {
            const QByteArray candidate = QFile::encodeName(StagingDirectory::Prefix()) + StagingRandomSuffix();
            if (mkdirat(top, candidate.constData(), 0700) == 0)
                place = candidate;
            else if (errno != EEXIST)
                break;
        }
    }
    QByteArray given;
    const int staging = place.isEmpty() ? -1 : OpenOwnDirectory(top, place.constData());
    if (staging >= 0) {
        const int copy = openat(staging, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (copy >= 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            const bool whole = CopyWhole(source, copy) && fchmod(copy, st.st_mode & 07777) == 0
                               && futimens(copy, times) == 0 && fsync(copy) == 0;
            if (close(copy) == 0 && whole)
                given = LinkUnderFreeName(staging, name, to);
            unlinkat(staging, name.constData(), 0);
        }
        close(staging);
    }
    if (!place.isEmpty())
        unlinkat(top, place.constData(), AT_REMOVEDIR);
    close(source);
    return given;
}

// Moves the file name of from into to under a free name: a link where both
// are on one file system, else a whole copy made in top. The old name goes
// only once the new one is on the disk; a file that cannot lose its old
// name keeps it, and no new one. False when the file stays where it was.
bool MoveUnderFreeName(int from, const QByteArray& name, int to, int top)
{
    QByteArray given = LinkUnderFreeName(from, name, to);
    // Another file system, or one without links.
    if (given.isEmpty() && (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP))
        given = CopyUnderFreeName(from, name, to, top);
    if (given.isEmpty())
        return false;
    fsync(to);
    if (unlinkat(from, name.constData(), 0) == 0)
        return true;
    unlinkat(to, given.constData(), 0);
    return false;
}

// The user's work in a run's folder: a plain file of this user under a
// name that is not hidden (hidden ones are files being written).
bool IsWork(const QByteArray& name, const struct stat& st)
{
    return !name.startsWith('.') && S_ISREG(st.st_mode) && st.st_uid == getuid();
}

// Empties a folder of a run's directory but for the user's work, which
// moves into the folder of the same name in into when into is open (>= 0).
// True when work stays in it.
bool ClearWorkFolder(int run, const char* folder, int into)
{
    const int dir = OpenOwnDirectory(run, folder);
    if (dir < 0)
        return false;
    int target = -1;
    if (into >= 0) {
        mkdirat(into, folder, 0700);
        target = OpenOwnDirectory(into, folder);
    }
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        if (target >= 0)
            close(target);
        return true;
    }
    QList<QByteArray> work;
    QList<QPair<QByteArray, bool>> other; // name, a directory
    while (struct dirent* entry = readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        struct stat st;
        if (bytes == "." || bytes == ".." || fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (IsWork(bytes, st))
            work.append(bytes);
        else
            other.append({bytes, S_ISDIR(st.st_mode)});
    }
    bool stays = false;
    for (const QByteArray& name : work)
        if (target < 0 || !MoveUnderFreeName(dir, name, target, into))
            stays = true;
    for (const auto& entry : other) {
        if (entry.second)
            RemoveStagingTree(dir, entry.first.constData(), 0);
        else
            unlinkat(dir, entry.first.constData(), 0);
    }
    closedir(listing);
    if (target >= 0)
        close(target);
    if (!stays)
        unlinkat(run, folder, AT_REMOVEDIR);
    return stays;
}

int RemoveStaleAt(int dir, const QRegularExpression& files, bool runs, int into);

// Empties a run's directory but for the user's work, which moves to into
// when that is open (>= 0), and for the records whose passing files could
// not be reached; removes it once nothing stays. True when it went.
bool ClearRun(int parent, const char* name, int into)
{
    const int run = OpenOwnDirectory(parent, name);
    if (run < 0)
        return false;
    // What its records name, and places of its own processes (a run's
    // directory holds no other run's), through a descriptor of its own: a
    // copied one would share the listing's position.
    const int stale = openat(run, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stale >= 0)
        RemoveStaleAt(stale, QRegularExpression(), false, -1);
    QList<QByteArray> kept;
    for (const char* folder : k_WorkFolders)
        if (ClearWorkFolder(run, folder, into))
            kept.append(folder);
    DIR* listing = fdopendir(run);
    if (!listing) {
        close(run);
        return false;
    }
    QList<QPair<QByteArray, bool>> other;
    while (struct dirent* entry = readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        struct stat st;
        if (bytes == "." || bytes == ".." || kept.contains(bytes)
            || fstatat(run, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && k_StagingRecordName.match(QString::fromLatin1(bytes)).hasMatch())
            continue;
        other.append({bytes, S_ISDIR(st.st_mode)});
    }
    for (const auto& entry : other) {
        if (entry.second)
            RemoveStagingTree(run, entry.first.constData(), StagingDepth("tessel") - 1);
        else
            unlinkat(run, entry.first.constData(), 0);
    }
    closedir(listing);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// RemoveStale on an open directory, which it closes; with runs, the runs'
// directories too, whose work moves to into when that is open (>= 0).
int RemoveStaleAt(int dir, const QRegularExpression& files, bool runs, int into)
{
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return 0;
    }
    struct stat self;
    if (fstat(dir, &self) != 0 || (self.st_uid != getuid() && !(self.st_mode & S_ISVTX))) {
        closedir(listing);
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
    while (struct dirent* entry = readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        const QString name = QString::fromLatin1(bytes);
        const QRegularExpressionMatch file = files.pattern().isEmpty() ? QRegularExpressionMatch() : files.match(name);
        const QRegularExpressionMatch folder = k_StagingDirectoryName.match(name);
        const QRegularExpressionMatch record = k_StagingRecordName.match(name);
        if (!file.hasMatch() && !folder.hasMatch() && !record.hasMatch())
            continue;
        struct stat st;
        if (fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != getuid())
            continue;
        // A process still running may be using it right now; one of another
        // machine may, whatever its number.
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
        if (unlinkat(dir, name.constData(), 0) == 0)
            ++removed;
    for (const Found& record : records) {
        const Passing passing = RemoveRecordedPassing(dir, record.name.constData(), record.prefix, record.hexId);
        if (passing == Passing::Removed)
            ++removed;
        if (passing != Passing::Unknown)
            unlinkat(dir, record.name.constData(), 0);
    }
    for (const Found& place : places) {
        if (place.prefix == QLatin1String("tessel") ? ClearRun(dir, place.name.constData(), into)
                                                     : RemoveStagingTree(dir, place.name.constData(),
                                                                         StagingDepth(place.prefix)))
            ++removed;
    }
    closedir(listing);
    return removed;
}

int OpenDirectory(const QString& directory)
{
    return open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

QString StagingDirectory::Prefix(Place place)
{
    return QLatin1String(k_StagingPlaces[place].prefix) + Owner();
}

QString StagingDirectory::HostName()
{
    const std::lock_guard<std::mutex> lock(g_HostLock);
    if (!g_b_HostKnown) {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) == 0)
            g_qs_Host = ReducedHost(QByteArray(name));
        g_b_HostKnown = true;
    }
    return g_qs_Host;
}

QString StagingDirectory::SetHostName(QString host)
{
    const QString old = HostName();
    const std::lock_guard<std::mutex> lock(g_HostLock);
    g_qs_Host = ReducedHost(host.toLatin1());
    return old;
}

QString StagingDirectory::HostPattern()
{
    // Built on each call: other files' patterns are made before this file's
    // values may be.
    return QStringLiteral("[A-Za-z0-9_-]{1,%1}").arg(k_StagingHostLength);
}

bool StagingDirectory::ProcessEnded(const QString& hexId)
{
    const pid_t pid = (pid_t)hexId.toUInt(nullptr, 16);
    if (pid <= 0 || pid == getpid())
        return false;
    if (kill(pid, 0) != 0)
        return errno == ESRCH;
    // A killed process not yet reaped by its parent uses nothing any more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(1024);
    const qsizetype end = line.lastIndexOf(") ");
    return end > 0 && end + 2 < line.size() && (line[end + 2] == 'Z' || line[end + 2] == 'X');
}

int StagingDirectory::RemoveStale(const QString& directory, const QRegularExpression& files)
{
    const int dir = OpenDirectory(directory);
    if (dir < 0)
        return 0;
    return RemoveStaleAt(dir, files, true, -1);
}

int StagingDirectory::RemoveLeftovers(const QString& tempDirectory)
{
    // Where an ended run's work goes: only a real directory of this user.
    const QByteArray temp = QFile::encodeName(tempDirectory);
    const int into = temp.isEmpty() ? -1 : OpenOwnDirectory(AT_FDCWD, temp.constData());
    int removed = 0;
    const int own = tempDirectory.isEmpty() ? -1 : OpenDirectory(tempDirectory);
    if (own >= 0)
        removed += RemoveStaleAt(own, QRegularExpression(), true, into);
    // Reached as the writers reach it, through a link if the user's
    // environment names one.
    const QString system = QDir(QDir::tempPath()).canonicalPath();
    if (!system.isEmpty() && (tempDirectory.isEmpty() || system != QDir(tempDirectory).canonicalPath())) {
        const int dir = OpenDirectory(system);
        if (dir >= 0)
            removed += RemoveStaleAt(dir, QRegularExpression(), true, into);
    }
    if (into >= 0)
        close(into);
    return removed;
}

void StagingDirectory::RemoveRunDirectory(const QString& path)
{
    QString plain = path;
    while (plain.length() > 1 && plain.endsWith('/'))
        plain.chop(1);
    const qsizetype slash = plain.lastIndexOf('/');
    if (path.isEmpty() || slash < 0)
        return;
    const int parent = OpenDirectory(slash == 0 ? QStringLiteral("/") : plain.left(slash));
    if (parent < 0)
        return;
    ClearRun(parent, QFile::encodeName(plain.mid(slash + 1)).constData(), -1);
    close(parent);
}

QByteArray StagingDirectory::PassingName(const QByteArray& name)
{
    return "." + name.left(200) + "." + QFile::encodeName(Owner()) + StagingRandomSuffix();
}

QByteArray StagingDirectory::RecordPassing(const QByteArray& path)
{
    const QString temp = g_Application ? g_Application->GetTempDir() : QString();
    if (temp.isEmpty() || path.isEmpty())
        return QByteArray();
    // The next start runs elsewhere.
    const QByteArray absolute = path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + "/" + path;
    QByteArray record = QFile::encodeName(temp + "/" + Prefix(PassingRecord)) + "XXXXXX";
    const int fd = mkostemp(record.data(), O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    const QByteArray content = absolute + '\0';
    const bool written = write(fd, content.constData(), size_t(content.size())) == content.size();
    if (close(fd) != 0 || !written) {
        unlink(record.constData());
        return QByteArray();
    }
    return record;
}

void StagingDirectory::DropRecord(QByteArray& record)
{
    if (record.isEmpty())
        return;
    const int error = errno;
    unlink(record.constData());
    record.clear();
    errno = error;
}
