#include "RunLock.h"

#include "FileIdentity.h"
#include "PlaceLock.h"
#include "StagingName.h"
#include "WholeWrite.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a run's own directory's lock file says, from its making: a folder
// that merely has a lock file (an earlier version made one wherever it
// looked) is not taken for a run's.
constexpr char k_RunMark[] = "Tessel run directory\n";

int OpenLockFile(int dir, int flags)
{
    return openat(dir, StagingName::RunLockName(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags,
                  0600);
}

// A run of the version before held a lock of another kind (an OFD lock);
// one that still runs keeps its directory.
bool HeldTheOldWay(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

} // namespace

RunLock::Taken RunLock::Take(const QString& directory)
{
    const QByteArray path = QFile::encodeName(directory);
    // Made by MakeRunDirectory, and held since.
    if (!m_qba_Key.isEmpty() && m_qba_Key == path + "/" + StagingName::RunLockName()
        && FileIdentity::Names(AT_FDCWD, m_qba_Key.constData(), m_Held))
        return Taken::Held;
    Release();
    // Each round ends with the lock, or with a file or a directory some
    // clean-up removed meanwhile, which the next round makes afresh.
    for (int round = 0; round < 20; ++round) {
        int dir = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 && errno == ENOENT && mkdir(path.constData(), 0700) == 0)
            dir = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return Taken::Failed;
        const int fd = OpenLockFile(dir, O_CREAT);
        if (fd < 0) {
            const int error = errno;
            close(dir);
            errno = error;
            if (error == ENOENT)
                continue;
            return Taken::Failed;
        }
        const QByteArray key = path + "/" + StagingName::RunLockName();
        const bool held = PlaceLock::Hold(fd, key);
        const int error = errno;
        const bool linked = FileIdentity::Names(dir, StagingName::RunLockName(), fd) && fstat(fd, &m_Held) == 0;
        close(fd);
        close(dir);
        if (held && linked) {
            m_qba_Key = key;
            return Taken::Held;
        }
        PlaceLock::Release(key);
        // Held alone by a start, or no lock to be had (no descriptor left).
        if (!held && PlaceLock::TakenByCleanUp(error))
            return Taken::Busy;
        if (!held) {
            errno = error;
            return Taken::Failed;
        }
    }
    errno = EAGAIN;
    return Taken::Failed;
}

void RunLock::Release()
{
    if (!m_qba_Key.isEmpty())
        PlaceLock::Release(m_qba_Key);
    m_qba_Key.clear();
}

int RunLock::TakeAlone(int dir, bool ended)
{
    PlaceLock::Probe probe(dir, StagingName::RunLockName());
    const struct stat& st = probe.Stat();
    if (!probe.IsFree(ended) || probe.Descriptor() < 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()
        || HeldTheOldWay(probe.Descriptor()))
        return -1;
    return fcntl(probe.Descriptor(), F_DUPFD_CLOEXEC, 0);
}

void RunLock::Remove(int dir, int fd)
{
    if (fd >= 0 && FileIdentity::Names(dir, StagingName::RunLockName(), fd))
        unlinkat(dir, StagingName::RunLockName(), 0);
}

bool RunLock::MakeRunDirectory(QByteArray& pattern)
{
    Release();
    QByteArray name = pattern;
    if (!mkdtemp(name.data()))
        return false;
    const QByteArray key = name + "/" + StagingName::RunLockName();
    const int dir = open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int fd = dir >= 0 ? OpenLockFile(dir, O_CREAT | O_EXCL) : -1;
    // Held before it is marked: no start meanwhile takes it for an ended
    // run's.
    const bool marked = fd >= 0 && PlaceLock::Hold(fd, key) && fstat(fd, &m_Held) == 0
                        && WriteAll(fd, k_RunMark, sizeof k_RunMark - 1);
    const int error = errno;
    if (fd >= 0)
        close(fd);
    if (dir >= 0)
        close(dir);
    if (!marked) {
        PlaceLock::Release(key);
        // Only a lock file this made: a name it could not make is not its own.
        if (fd >= 0)
            unlink(key.constData());
        rmdir(name.constData());
        errno = error;
        return false;
    }
    m_qba_Key = key;
    pattern = name;
    return true;
}

bool RunLock::IsRunDirectory(int dir)
{
    const int fd = openat(dir, StagingName::RunLockName(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    char mark[sizeof k_RunMark] = {};
    struct stat st;
    const bool run = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
                     && pread(fd, mark, sizeof k_RunMark - 1, 0) == ssize_t(sizeof k_RunMark - 1)
                     && std::memcmp(mark, k_RunMark, sizeof k_RunMark - 1) == 0;
    close(fd);
    return run;
}
