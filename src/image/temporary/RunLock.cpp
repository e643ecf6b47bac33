#include "RunLock.h"

#include "StagingName.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Lock(int fd, short type, bool wait)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The lock file is still the one linked in dir: a clean-up removes it
// before it lets its lock go.
bool StillLinked(int dir, int fd)
{
    struct stat held, linked;
    return fstat(fd, &held) == 0 && fstatat(dir, StagingName::RunLockName(), &linked, AT_SYMLINK_NOFOLLOW) == 0
           && held.st_dev == linked.st_dev && held.st_ino == linked.st_ino;
}

int OpenLockFile(int dir)
{
    return openat(dir, StagingName::RunLockName(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
}

} // namespace

bool RunLock::Take(const QString& directory)
{
    Release();
    const QByteArray path = QFile::encodeName(directory);
    // Each round ends with the lock, or with a file or a directory some
    // clean-up removed meanwhile, which the next round makes afresh.
    for (int round = 0; round < 20; ++round) {
        int dir = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 && errno == ENOENT && mkdir(path.constData(), 0700) == 0)
            dir = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return false;
        const int fd = OpenLockFile(dir);
        if (fd < 0) {
            const bool gone = errno == ENOENT;
            close(dir);
            if (gone)
                continue;
            return false;
        }
        // Alone when nobody else is here; else beside the others, once a
        // start cleaning here or a clean-up of the directory is done.
        const bool sole = Lock(fd, F_WRLCK, false);
        if (!sole && !Lock(fd, F_RDLCK, true)) {
            close(fd);
            close(dir);
            return false;
        }
        const bool linked = StillLinked(dir, fd);
        close(dir);
        if (linked) {
            m_i_Fd = fd;
            m_b_Sole = sole;
            return true;
        }
        close(fd);
    }
    return false;
}

void RunLock::Share()
{
    if (m_i_Fd >= 0 && m_b_Sole && Lock(m_i_Fd, F_RDLCK, false))
        m_b_Sole = false;
}

void RunLock::Release()
{
    if (m_i_Fd >= 0)
        close(m_i_Fd);
    m_i_Fd = -1;
    m_b_Sole = false;
}

int RunLock::TakeAlone(int dir)
{
    const int fd = OpenLockFile(dir);
    if (fd < 0)
        return -1;
    struct stat st;
    if (!Lock(fd, F_WRLCK, false) || !StillLinked(dir, fd) || fstat(fd, &st) != 0 || st.st_uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

void RunLock::Remove(int dir, int fd)
{
    if (fd >= 0 && StillLinked(dir, fd))
        unlinkat(dir, StagingName::RunLockName(), 0);
}
