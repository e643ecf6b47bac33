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

const QRegularExpression k_StagingDirectoryName(
    QStringLiteral("\\A(\\.staging|\\.unpack|\\.KERNELS-unpack|tessel)-([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));
const QRegularExpression k_StagingRecordName(QStringLiteral("\\A\\.passing-([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));

// The longest record read: a path the system accepts, and its end.
constexpr qsizetype k_StagingRecordBytes = 4096 + 1;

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

// The passing file a record of the ended process hexId names: removed only
// while it is this user's regular file under a passing name of that process.
bool RemoveRecordedPassing(int dir, const char* record, const QString& hexId)
{
    const int fd = openat(dir, record, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray content(k_StagingRecordBytes, '\0');
    qsizetype length = 0;
    while (length < content.size()) {
        const ssize_t n = read(fd, content.data() + length, size_t(content.size() - length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += n;
    }
    close(fd);
    content.truncate(length);
    // A record cut short by the kill that ended its writer lacks its end.
    if (!content.endsWith('\0') || !content.startsWith('/'))
        return false;
    content.chop(1);
    if (content.contains('\0'))
        return false;
    const qsizetype slash = content.lastIndexOf('/');
    const QByteArray parent = slash == 0 ? QByteArray("/") : content.left(slash);
    const QByteArray name = content.mid(slash + 1);
    const QRegularExpression passing(QStringLiteral("\\A\\..{1,200}\\.") + hexId + QStringLiteral("-[A-Za-z0-9]{6}\\z"),
                                     QRegularExpression::DotMatchesEverythingOption);
    if (!passing.match(QString::fromLatin1(name)).hasMatch())
        return false;
    const int where = open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (where < 0)
        return false;
    struct stat st;
    const bool removed = fstatat(where, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                         && st.st_uid == getuid() && unlinkat(where, name.constData(), 0) == 0;
    close(where);
    return removed;
}

int RemoveStaleAt(int dir, const QRegularExpression& files);

// A run's directory: what its own records name goes with it.
bool RemoveStaleRun(int parent, const char* name, int depth)
{
    const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    RemoveStaleAt(dir, QRegularExpression());
    return RemoveStagingTree(parent, name, depth);
}

// RemoveStale on an open directory, which it closes.
int RemoveStaleAt(int dir, const QRegularExpression& files)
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
    QList<QByteArray> stale;
    QList<QPair<QByteArray, QString>> records;
    QList<QPair<QByteArray, QString>> places;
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
        // A process still running may be using it right now.
        if (file.hasMatch() && S_ISREG(st.st_mode) && StagingDirectory::ProcessEnded(file.captured(1)))
            stale.append(bytes);
        else if (record.hasMatch() && S_ISREG(st.st_mode) && StagingDirectory::ProcessEnded(record.captured(1)))
            records.append({bytes, record.captured(1)});
        else if (folder.hasMatch() && S_ISDIR(st.st_mode) && StagingDirectory::ProcessEnded(folder.captured(2)))
            places.append({bytes, folder.captured(1)});
    }
    int removed = 0;
    for (const QByteArray& name : stale)
        if (unlinkat(dir, name.constData(), 0) == 0)
            ++removed;
    for (const auto& record : records) {
        if (RemoveRecordedPassing(dir, record.first.constData(), record.second))
            ++removed;
        unlinkat(dir, record.first.constData(), 0);
    }
    for (const auto& place : places) {
        const int depth = StagingDepth(place.second);
        if (place.second == QLatin1String("tessel") ? RemoveStaleRun(dir, place.first.constData(), depth)
                                                     : RemoveStagingTree(dir, place.first.constData(), depth))
            ++removed;
    }
    closedir(listing);
    return removed;
}

} // namespace

QString StagingDirectory::Prefix(Place place)
{
    return QString::asprintf("%s%08x-", k_StagingPlaces[place].prefix, (unsigned)getpid());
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
    const int dir = open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return 0;
    return RemoveStaleAt(dir, files);
}

int StagingDirectory::RemoveLeftovers(const QString& tempDirectory)
{
    int removed = tempDirectory.isEmpty() ? 0 : RemoveStale(tempDirectory);
    // Reached as the writers reach it, through a link if the user's
    // environment names one.
    const QString system = QDir(QDir::tempPath()).canonicalPath();
    if (!system.isEmpty() && (tempDirectory.isEmpty() || system != QDir(tempDirectory).canonicalPath()))
        removed += RemoveStale(system);
    return removed;
}

QByteArray StagingDirectory::PassingName(const QByteArray& name)
{
    return "." + name.left(200) + "." + QByteArray::number(quint32(getpid()), 16).rightJustified(8, '0') + "-"
           + StagingRandomSuffix();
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
