/*
 * Keeps one open descriptor per held path, carrying a shared flock, in a mutex-guarded table.
 * Unused tries an exclusive flock through its own opening, which conflicts with any shared lock,
 * this process's included.
 */
#include "PlaceLock.h"

#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::mutex g_HeldLock;
QHash<QByteArray, int>& Held()
{
    static QHash<QByteArray, int> held;
    return held;
}

} // namespace

void PlaceLock::Hold(const QByteArray& path)
{
    const int fd = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    const std::lock_guard<std::mutex> lock(g_HeldLock);
    // A second Hold keeps the new, already locked descriptor and only then closes the old one.
    const int old = Held().value(path, -1);
    if (old >= 0)
        close(old);
    Held().insert(path, fd);
}

void PlaceLock::Release(const QByteArray& path)
{
    // errno is kept so Release can run on error paths without masking the error.
    const int error = errno;
    const std::lock_guard<std::mutex> lock(g_HeldLock);
    const int fd = Held().value(path, -1);
    Held().remove(path);
    if (fd >= 0)
        close(fd);
    errno = error;
}

bool PlaceLock::Unused(int dir, const char* name)
{
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}
