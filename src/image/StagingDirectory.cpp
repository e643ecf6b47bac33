#include "StagingDirectory.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QRegularExpression k_StagingName(QStringLiteral("\\A\\.staging-([0-9a-f]{8})-[A-Za-z0-9]{6}\\z"));

// Empties a flat staging directory (entries are files; a link goes, never
// what it points at) and removes it. False when anything stays.
bool RemoveFlat(int parent, const char* name)
{
    const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return false;
    }
    QList<QByteArray> entries;
    while (struct dirent* entry = readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        struct stat st;
        if (bytes != "." && bytes != ".." && fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISDIR(st.st_mode))
            entries.append(bytes);
    }
    for (const QByteArray& entry : entries)
        unlinkat(dir, entry.constData(), 0);
    closedir(listing);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

QString StagingDirectory::Prefix()
{
    return QString::asprintf(".staging-%08x-", (unsigned)getpid());
}

bool StagingDirectory::ProcessEnded(const QString& hexId)
{
    const pid_t pid = (pid_t)hexId.toUInt(nullptr, 16);
    if (pid <= 0 || pid == getpid())
        return false;
    return kill(pid, 0) != 0 && errno == ESRCH;
}

int StagingDirectory::RemoveStale(const QString& directory, const QRegularExpression& files)
{
    const int dir = open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return 0;
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return 0;
    }
    struct stat self;
    if (fstat(dir, &self) != 0 || self.st_uid != getuid()) {
        closedir(listing);
        return 0;
    }
    QList<QByteArray> stale;
    QList<QByteArray> staging;
    while (struct dirent* entry = readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        const QString name = QString::fromLatin1(bytes);
        const QRegularExpressionMatch file = files.pattern().isEmpty() ? QRegularExpressionMatch() : files.match(name);
        const QRegularExpressionMatch folder = k_StagingName.match(name);
        if (!file.hasMatch() && !folder.hasMatch())
            continue;
        struct stat st;
        if (fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != getuid())
            continue;
        // A save of a program still running may be writing it right now.
        if (file.hasMatch() && S_ISREG(st.st_mode) && ProcessEnded(file.captured(1)))
            stale.append(bytes);
        else if (folder.hasMatch() && S_ISDIR(st.st_mode) && ProcessEnded(folder.captured(1)))
            staging.append(bytes);
    }
    int removed = 0;
    for (const QByteArray& name : stale)
        if (unlinkat(dir, name.constData(), 0) == 0)
            ++removed;
    for (const QByteArray& name : staging)
        if (RemoveFlat(dir, name.constData()))
            ++removed;
    closedir(listing);
    return removed;
}
