// Preloaded into a child of the tests: makes calls answer for the files of
// one folder the way other file systems answer them. TESSEL_FAILING_IN names
// the folder (as the system resolves it); TESSEL_FAILING_CALL the calls, a
// list separated by commas:
// - "close": close and fclose of a file directly in the folder close it and
//   say they failed (late, as network and user-space file systems fail);
// - "fsync-folder": fsync of the folder itself fails;
// - "nfs": as an NFS mount, under the folder: flock taken alone through a
//   descriptor not open for writing says EBADF, and O_TMPFILE is not there;
// - "readonly": the folder and what is under it are on a file system
//   mounted read-only, as access asking for writing says (EROFS).
// - "nolock": as a share mounted by another machine (sshfs, NFS without
//   locks), under the folder: flock always says it got the lock.
// TESSEL_FAILING_ERRNO names the error of "close" and "fsync-folder": EIO
// (the default), EINVAL, EBADF, EROFS or ENOTSUP.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool Failing(const char* call)
{
    const char* failing = getenv("TESSEL_FAILING_CALL");
    if (!failing)
        return false;
    const size_t n = strlen(call);
    for (const char* at = failing; (at = strstr(at, call)); at += n)
        if ((at == failing || at[-1] == ',') && (at[n] == '\0' || at[n] == ','))
            return true;
    return false;
}

int FailingErrno()
{
    const char* name = getenv("TESSEL_FAILING_ERRNO");
    if (!name)
        return EIO;
    const struct
    {
        const char* name;
        int value;
    } known[] = {{"EIO", EIO}, {"EINVAL", EINVAL}, {"EBADF", EBADF}, {"EROFS", EROFS}, {"ENOTSUP", ENOTSUP}};
    for (const auto& k : known)
        if (strcmp(k.name, name) == 0)
            return k.value;
    return EIO;
}

// Where path lies: the folder itself, directly in it, or anywhere below.
enum class Where { Elsewhere, Itself, Directly, Below };

Where InFolder(const char* path)
{
    const char* folder = getenv("TESSEL_FAILING_IN");
    if (!folder || !*folder)
        return Where::Elsewhere;
    const size_t n = strlen(folder);
    if (strncmp(path, folder, n) != 0)
        return Where::Elsewhere;
    if (path[n] == '\0')
        return Where::Itself;
    if (path[n] != '/')
        return Where::Elsewhere;
    return strchr(path + n + 1, '/') ? Where::Below : Where::Directly;
}

Where DescriptorIn(int fd)
{
    if (fd < 0)
        return Where::Elsewhere;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(proc, path, sizeof path - 1);
    if (length <= 0)
        return Where::Elsewhere;
    path[length] = '\0';
    return InFolder(path);
}

// A path as the process names it, absolute, for the folder test; not
// resolved (O_TMPFILE names a directory that exists).
Where PathIn(int dir, const char* path)
{
    if (path[0] == '/')
        return InFolder(path);
    char base[4096];
    if (dir == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return Where::Elsewhere;
    } else {
        char proc[64];
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", dir);
        const ssize_t length = readlink(proc, base, sizeof base - 1);
        if (length <= 0)
            return Where::Elsewhere;
        base[length] = '\0';
    }
    char whole[8192];
    snprintf(whole, sizeof whole, "%s/%s", base, path);
    return InFolder(whole);
}

template <typename Function>
Function Next(const char* name)
{
    void* next = dlsym(RTLD_NEXT, name);
    Function function;
    memcpy(&function, &next, sizeof function);
    return function;
}

bool NfsHere(Where where)
{
    return Failing("nfs") && where != Where::Elsewhere;
}

} // namespace

extern "C" int close(int fd)
{
    static const auto next = Next<int (*)(int)>("close");
    const bool fails = Failing("close") && DescriptorIn(fd) == Where::Directly;
    const int result = next(fd);
    if (fails && result == 0) {
        errno = FailingErrno();
        return -1;
    }
    return result;
}

extern "C" int fclose(FILE* file)
{
    static const auto next = Next<int (*)(FILE*)>("fclose");
    const bool fails = Failing("close") && DescriptorIn(fileno(file)) == Where::Directly;
    const int result = next(file);
    if (fails && result == 0) {
        errno = FailingErrno();
        return -1;
    }
    return result;
}

extern "C" int fsync(int fd)
{
    static const auto next = Next<int (*)(int)>("fsync");
    if (Failing("fsync-folder") && DescriptorIn(fd) == Where::Itself) {
        errno = FailingErrno();
        return -1;
    }
    return next(fd);
}

namespace {

// As another machine's mount, under the folder: no lock held elsewhere is
// seen, and none taken here is seen there.
bool NoLockHere(int fd)
{
    return Failing("nolock") && DescriptorIn(fd) != Where::Elsewhere;
}

} // namespace

extern "C" int flock(int fd, int operation)
{
    static const auto next = Next<int (*)(int, int)>("flock");
    if (NoLockHere(fd))
        return 0;
    if ((operation & LOCK_EX) && NfsHere(DescriptorIn(fd))) {
        const int mode = fcntl(fd, F_GETFL);
        if (mode >= 0 && (mode & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    return next(fd, operation);
}

namespace {

// O_TMPFILE holds O_DIRECTORY: a plain O_DIRECTORY open is not one.
bool TemporaryFile(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

// The mode argument of an open call, where its flags say there is one.
mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || TemporaryFile(flags) ? mode_t(va_arg(arguments, int)) : 0;
}

// As NFS, no file without a name under the folder.
bool Refused(int dir, const char* path, int flags)
{
    if (!TemporaryFile(flags) || !NfsHere(PathIn(dir, path)))
        return false;
    errno = EOPNOTSUPP;
    return true;
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Refused(AT_FDCWD, path, flags) ? -1 : next(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Refused(AT_FDCWD, path, flags) ? -1 : next(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Refused(dir, path, flags) ? -1 : next(dir, path, flags, mode);
}

extern "C" int access(const char* path, int mode)
{
    static const auto next = Next<int (*)(const char*, int)>("access");
    if ((mode & W_OK) && Failing("readonly") && PathIn(AT_FDCWD, path) != Where::Elsewhere) {
        errno = EROFS;
        return -1;
    }
    return next(path, mode);
}
