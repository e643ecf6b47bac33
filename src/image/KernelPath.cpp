#include "KernelPath.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the kernel's rule for links in shared directories lets this
// process follow the link: one of its own, one in a directory that is not
// both sticky and writable by all, or one of that directory's owner.
bool MayFollow(const struct stat& link, const struct stat& directory)
{
    if (link.st_uid == uid_t(setfsuid(uid_t(-1)))) // reads the fsuid, changes nothing
        return true;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (directory.st_mode & shared) != shared || link.st_uid == directory.st_uid;
}

// The link limit of path resolution in the kernel.
constexpr int MaxLinks = 40;

// Whether nothing but slashes remains of a name: the part before is its last.
bool IsLast(const QList<QByteArray>& pending)
{
    return std::all_of(pending.cbegin(), pending.cend(), [](const QByteArray& part) { return part.isEmpty(); });
}

} // namespace

namespace KernelPath {

QByteArray Follow(const QByteArray& name, int& error, QByteArray& refused)
{
    QList<QByteArray> pending = name.split('/');
    QByteArray done = name.startsWith('/') ? QByteArray() : QFile::encodeName(QDir::currentPath());
    if (done == "/")
        done.clear();
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            done.truncate(std::max<qsizetype>(0, done.lastIndexOf('/')));
            continue;
        }
        const QByteArray next = done + "/" + part;
        struct stat link, directory;
        if (lstat(next.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            done = next;
            continue;
        }
        if (IsLast(pending)
            && (lstat(done.isEmpty() ? "/" : done.constData(), &directory) != 0 || !MayFollow(link, directory))) {
            error = EACCES;
            refused = next;
            return QByteArray();
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(next.constData(), target, sizeof target);
        error = ++links > MaxLinks ? ELOOP : length < 0 ? errno : length == 0 ? ENOENT : 0;
        if (!error && size_t(length) >= sizeof target)
            error = ENAMETOOLONG;
        if (error)
            return QByteArray();
        if (target[0] == '/')
            done.clear();
        pending = QByteArray(target, length).split('/') + pending;
    }
    return links == 0 ? name : done.isEmpty() ? QByteArray("/") : done;
}

QString Resolved(const QString& name, int* error, QString* refused)
{
    int failed = 0;
    QByteArray link;
    const QByteArray target = Follow(QFile::encodeName(name), failed, link);
    if (error)
        *error = failed;
    if (refused)
        *refused = QFile::decodeName(link);
    return failed ? QString() : QFile::decodeName(target);
}

QString WithoutTrailingSlash(const QString& path)
{
    QString plain = path;
    while (plain.length() > 1 && plain.endsWith('/'))
        plain.chop(1);
    return plain;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
}

} // namespace KernelPath
