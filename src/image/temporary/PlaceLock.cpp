#include "PlaceLock.h"

#include "FileIdentity.h"

#include <QHash>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct HeldPlace
{
    int fd;
    struct stat st;
};

std::mutex g_HeldLock;
QHash<QByteArray, HeldPlace>& Held()
{
    static QHash<QByteArray, HeldPlace> held;
    return held;
}

int Flock(int fd, int operation)
{
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

} // namespace

bool PlaceLock::Hold(int fd, const QByteArray& key)
{
    // Without a descriptor of its own (the process is out of them) no lock
    // is held: the place is not in use for anyone else.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct stat st;
    if (own < 0 || fstat(own, &st) != 0) {
        const int error = errno;
        if (own >= 0)
            close(own);
        errno = error;
        return false;
    }
    // A probe holds a lock alone for a moment only: waited for, briefly.
    // One that holds on is removing the place.
    int error = Flock(own, LOCK_SH);
    for (int turn = 0; turn < 50 && error == EWOULDBLOCK; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        error = Flock(own, LOCK_SH);
    }
    if (error == EWOULDBLOCK) {
        close(own);
        errno = EWOULDBLOCK;
        return false;
    }
    const std::lock_guard<std::mutex> lock(g_HeldLock);
    const auto old = Held().find(key);
    if (old != Held().end())
        close(old->fd);
    Held().insert(key, {own, st});
    return true;
}

int PlaceLock::HoldNamed(int fd, const QByteArray& name)
{
    if (!Hold(fd, name)) {
        const int error = errno;
        Release(name);
        return error;
    }
    // Removed, or being removed, before the lock was had.
    if (!FileIdentity::Names(AT_FDCWD, name.constData(), fd)) {
        Release(name);
        return ENOENT;
    }
    return 0;
}

bool PlaceLock::Hold(const QByteArray& path)
{
    const int fd = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const int error = HoldNamed(fd, path);
    close(fd);
    errno = error;
    return error == 0;
}

void PlaceLock::Release(const QByteArray& key)
{
    const int error = errno;
    const std::lock_guard<std::mutex> lock(g_HeldLock);
    const auto held = Held().find(key);
    if (held != Held().end()) {
        close(held->fd);
        Held().erase(held);
    }
    errno = error;
}

bool PlaceLock::TakenByCleanUp(int error)
{
    return error == EWOULDBLOCK || error == ENOENT;
}

bool PlaceLock::MakeDirectory(QByteArray& pattern)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = pattern;
        if (!mkdtemp(name.data()))
            return false;
        if (Hold(name)) {
            pattern = name;
            return true;
        }
        // Not held for another reason (no descriptor left): the empty
        // directory made goes, and the caller is told.
        if (!TakenByCleanUp(errno)) {
            const int error = errno;
            rmdir(name.constData());
            errno = error;
            return false;
        }
    }
    errno = EAGAIN;
    return false;
}

int PlaceLock::MakeFile(QByteArray& pattern)
{
    const QByteArray fresh = pattern;
    const Made made = MakeFile(
        pattern,
        [&fresh](QByteArray& name) {
            name = fresh;
            const int fd = mkostemp(name.data(), O_CLOEXEC);
            return Made{fd, fd < 0 ? errno : 0};
        },
        [](const QByteArray&) {});
    errno = made.error;
    return made.fd;
}

int PlaceLock::HoldMade(int fd, const QByteArray& name)
{
    const int error = HoldNamed(fd, name);
    if (error == 0)
        return 0;
    // Given up: the file made goes, while the name still leads to it.
    if (FileIdentity::Names(AT_FDCWD, name.constData(), fd))
        unlink(name.constData());
    close(fd);
    return error;
}

bool PlaceLock::HeldHere(const struct stat& st)
{
    const std::lock_guard<std::mutex> lock(g_HeldLock);
    for (const HeldPlace& held : std::as_const(Held()))
        if (FileIdentity::Same(held.st, st))
            return true;
    return false;
}

PlaceLock::Probe::Probe(int dir, const char* name)
{
    // A lock alone wants a descriptor open for writing on some file
    // systems; a directory, or a file this user may not write, is opened
    // for reading, and there the lock may not tell.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    m_i_Fd = openat(dir, name, O_RDWR | flags);
    if (m_i_Fd < 0 && (errno == EISDIR || errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
        m_i_Fd = openat(dir, name, O_RDONLY | flags);
    if (m_i_Fd < 0) {
        m_Use = errno == ENOENT || errno == ELOOP ? Use::Gone : Use::Unknown;
        return;
    }
    if (fstat(m_i_Fd, &m_Stat) != 0) {
        m_Use = Use::Unknown;
        return;
    }
    // flock's locks of one process over NFS are one lock: what this process
    // holds is known here.
    if (HeldHere(m_Stat)) {
        m_Use = Use::HeldHere;
        return;
    }
    const int error = Flock(m_i_Fd, LOCK_EX);
    if (error == EWOULDBLOCK)
        m_Use = Use::InUse;
    else if (error != 0)
        m_Use = Use::Unknown;
    else
        m_Use = FileIdentity::Names(dir, name, m_i_Fd) ? Use::Unused : Use::Gone;
}

PlaceLock::Probe::~Probe()
{
    if (m_i_Fd >= 0)
        close(m_i_Fd);
}
