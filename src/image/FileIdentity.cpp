/*
 * Tells files apart by device and inode rather than by name: open descriptors are compared, a name
 * is looked up without following its last link, and a directory opens only when this user owns it.
 */
#include "FileIdentity.h"

#include <fcntl.h>
#include <unistd.h>

namespace FileIdentity {

bool Same(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameOpen(int a, int b)
{
    struct stat first, second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && Same(first, second);
}

bool Names(int dir, const char* name, int fd)
{
    struct stat held;
    return fstat(fd, &held) == 0 && Names(dir, name, held);
}

bool Names(int dir, const char* name, const struct stat& st)
{
    struct stat named;
    return fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && Same(named, st);
}

int OpenOwnDirectory(int dir, const char* name)
{
    const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // A directory that opened but cannot be examined, or belongs to another uid, is closed again.
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace FileIdentity
