#include "WorkMover.h"

#include "FileIdentity.h"
#include "FreeNameStep.h"
#include "PlaceLock.h"
#include "SaveProgress.h"
#include "StagingName.h"
#include "WholeWrite.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Up to length bytes of fd at offset; the count read, or -1.
ssize_t ReadAt(int fd, char* buffer, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, buffer + done, length - done, off_t(offset + off_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// Compared a piece at a time: an autosave may be as large as a picture.
bool SameContent(int a, int b, off_t size)
{
    static constexpr size_t k_Piece = 65536;
    char first[k_Piece];
    char second[k_Piece];
    for (off_t at = 0; at < size;) {
        const size_t length = size_t(std::min<off_t>(off_t(k_Piece), size - at));
        if (ReadAt(a, first, length, at) != ssize_t(length) || ReadAt(b, second, length, at) != ssize_t(length)
            || std::memcmp(first, second, length) != 0)
            return false;
        at += off_t(length);
    }
    return true;
}

// name in dir, a regular file not reached through a link, open for reading
// and never held up by something else put in its place; st says what it
// is. -1 for anything else.
int OpenRegular(int dir, const char* name, struct stat& st)
{
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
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
        if (!WriteAll(to, buffer, size_t(n)))
            return false;
    }
}

// Modes and times go only where the file system keeps them: FAT through
// FUSE says ENOSYS, exFAT EPERM, others EOPNOTSUPP. None is a failure of
// the copy, which then has the file system's own.
bool SetOrNotKeptHere(int result)
{
    return result == 0 || errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP;
}

// Whether a whole copy of size bytes can end in the folder open at to: it
// takes new names, there is room for it (where the file system tells), and
// FAT takes a file that large. A copy that cannot end is not begun: it
// would be thrown away, and begun again at every start. False with errno
// set when it cannot.
bool CopyCanEnd(int to, off_t size)
{
    if (faccessat(to, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    // A file system that tells no blocks or no block size tells nothing;
    // root may use the blocks kept back for it.
    struct statvfs room;
    if (fstatvfs(to, &room) == 0 && room.f_blocks > 0) {
        const unsigned long long block = room.f_frsize ? room.f_frsize : room.f_bsize;
        const unsigned long long free = geteuid() == 0 ? room.f_bfree : room.f_bavail;
        if (block > 0 && free * block < static_cast<unsigned long long>(size)) {
            errno = ENOSPC;
            return false;
        }
    }
    static constexpr long k_Fat = 0x4d44; // MSDOS_SUPER_MAGIC
    struct statfs kind;
    if (fstatfs(to, &kind) == 0 && kind.f_type == k_Fat && size > off_t(0xffffffffLL)) {
        errno = EFBIG;
        return false;
    }
    return true;
}

} // namespace

QByteArray WorkMover::AlreadyThere(int from, const QByteArray& name, int to)
{
    struct stat st;
    const int source = OpenRegular(from, name.constData(), st);
    if (source < 0)
        return QByteArray();
    QByteArray found;
    // The names are taken in turn: the first free one ends the search.
    for (int n = 1; n <= FreeNameStep::k_i_MostFreeNames && found.isEmpty(); ++n) {
        const QByteArray candidate = StagingName::FreeName(name, n);
        struct stat there;
        if (fstatat(to, candidate.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
            break;
        if (FileIdentity::Same(there, st)) {
            found = candidate;
        } else if (S_ISREG(there.st_mode) && there.st_size == st.st_size) {
            const int other = openat(to, candidate.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (other >= 0 && SameContent(source, other, st.st_size))
                found = candidate;
            if (other >= 0)
                close(other);
        }
    }
    close(source);
    return found;
}

QByteArray WorkMover::CopyUnderFreeName(int from, const QByteArray& name, int to, int top)
{
    struct stat st;
    const int source = OpenRegular(from, name.constData(), st);
    if (source < 0)
        return QByteArray();
    if (!CopyCanEnd(to, st.st_size)) {
        const int error = errno;
        close(source);
        errno = error;
        return QByteArray();
    }
    // In use until it is gone.
    QByteArray place =
        QFile::encodeName(QStringLiteral("/proc/self/fd/%1/").arg(top) + StagingName::Prefix()) + "XXXXXX";
    if (!PlaceLock::MakeDirectory(place))
        place.clear();
    QByteArray given;
    int error = errno;
    const int staging = place.isEmpty() ? -1 : open(place.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (staging >= 0) {
        // Written under another name (the place holds this copy only), it
        // has the work's only once whole: a start that finds the place of a
        // killed copy gives what bears that name its free name beside it.
        const QByteArray part = "copy.part";
        const int copy = openat(staging, part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (copy >= 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            bool whole = CopyWhole(source, copy) && SetOrNotKeptHere(fchmod(copy, st.st_mode & 07777))
                         && SetOrNotKeptHere(futimens(copy, times)) && fsync(copy) == 0;
            error = errno;
            if (close(copy) != 0 && whole) {
                error = errno;
                whole = false;
            }
            if (whole && renameat(staging, part.constData(), staging, name.constData()) != 0) {
                error = errno;
                whole = false;
            }
            if (whole) {
                SaveProgress::Pass("copied");
                FreeNameStep::Kept kept;
                given = FreeNameStep::Give(staging, name, to, name, kept);
                error = given.isEmpty() ? errno : 0;
            }
            unlinkat(staging, part.constData(), 0);
            unlinkat(staging, name.constData(), 0);
        } else {
            error = errno;
        }
        close(staging);
    }
    if (!place.isEmpty()) {
        rmdir(place.constData());
        PlaceLock::Release(place);
    }
    close(source);
    errno = error;
    return given;
}

bool WorkMover::Move(int from, const QByteArray& name, int to, int top, QString& why)
{
    why.clear();
    // Cut short before: its new name is already on the disk, or is about to be.
    QByteArray given = AlreadyThere(from, name, to);
    const bool there = !given.isEmpty();
    FreeNameStep::Kept kept = FreeNameStep::Kept::Both;
    if (!there) {
        given = FreeNameStep::Give(from, name, to, name, kept);
        if (given.isEmpty() && errno == EXDEV)
            given = CopyUnderFreeName(from, name, to, top);
    }
    if (given.isEmpty()) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Renamed: the file has had one name at every moment, now the new one;
    // there is no old one left to keep, whatever the sync says.
    if (kept == FreeNameStep::Kept::NewOnly) {
        SyncDirectory(to);
        return true;
    }
    // Only a new name on the disk lets the old one go.
    if (!SyncDirectory(to)) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        if (!there)
            unlinkat(to, given.constData(), 0);
        return false;
    }
    SaveProgress::Pass("moved");
    if (unlinkat(from, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    // The old name cannot go (a stick locked or mounted read-only, no right
    // to remove it): the new one, on the disk, stays and is offered. A later
    // start finds it there and makes no other; only the one that made it
    // tells why the old one stays too.
    if (!there)
        why = QString::fromLocal8Bit(std::strerror(errno));
    return true;
}
