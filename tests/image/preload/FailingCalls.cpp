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
// - "fat", "exfat": the folder is a stick of its own file system (links
//   and renames across its edge say EXDEV, and O_TMPFILE is not there):
//   "fat" as through FUSE, where fchmod, fchmodat, chmod, futimens,
//   utimensat, link and linkat say ENOSYS; "exfat" where link, linkat,
//   fchmod, fchmodat and chmod say EPERM;
// - "no-rename2": renameat2 with RENAME_NOREPLACE under the folder says
//   EINVAL, as FUSE file systems without it do;
// - "full": the folder is a stick of its own file system, as above, with
//   TESSEL_FAILING_ROOM bytes of room (1 MiB by default) for this process,
//   its links and modes as usual: statvfs and fstatvfs tell what is
//   left, and a write past it says ENOSPC (and appends "ENOSPC" and a line
//   end to the file TESSEL_FAILING_LOG names, when one is).
// - "nochown": under the folder, no owner or group can be given (EPERM), as
//   NFS answers root squashed to nobody;
// - "removed-once": the first file directly in the folder that is locked
//   shared is removed just before, as another start's clean-up removes what
//   it takes for a leftover before its maker holds it.
// - "nolock": as a share mounted by another machine (sshfs, NFS without
//   locks), under the folder: flock always says it got the lock.
// - "no-remove": what is under the folder cannot be removed: unlink,
//   unlinkat and rmdir say EROFS, as a stick locked or mounted read-only
//   after an error says it (reading as usual); or the error
//   TESSEL_FAILING_ERRNO names, when it names one (EPERM: an append-only
//   folder, chattr +a).
// - "unlink": unlink and unlinkat of a file directly in the folder fail, as
//   on a share that went away (ENOTCONN, the error sshfs gives then);
// - "noacl": under the folder, a file system without access lists: the
//   calls on their extended attributes say ENOTSUP.
// - "acl-refused": under the folder, access lists are read as usual, but
//   setting or removing one says the error TESSEL_FAILING_ERRNO names, as
//   a user-space file system mounted for all users answers (EPERM), or one
//   that lets nobody change them (EACCES).
// - "foreign": folders under the folder (not the folder itself) show
//   another user's id (this process's plus one) to stat, lstat and
//   fstatat, as a share mounted with the server's ids (sshfs) shows the
//   folders this user makes there.
// - "mounted": the folder itself is the root of a file system of its own:
//   stat, lstat, fstatat and fstat show it on another device than the
//   folder above it (its own number plus one), as a stick or share mounted
//   there shows it. "mounted:ID" (ID in hex, not 0) the same, of a file
//   system of that identity: statfs and fstatfs of the folder and of what
//   is under it tell ID as its f_fsid, and ext4's type, as two ext4 sticks
//   mounted in turn in one slot differ by it alone.
// - "tmpfs": statfs and fstatfs of the folder and of what is under it tell
//   tmpfs's type; with "mounted:ID", a tmpfs mounted there, whose identity
//   the kernel draws anew at each mount.
// - "pagemap-zeros": /proc/self/pagemap opens /dev/zero, as a sandbox that
//   fakes /proc gives a page table of zeros (every page absent).
// TESSEL_FAILING_ERRNO names the error of "close", "fsync-folder",
// "acl-refused" and "no-remove": EIO (the default but for "no-remove"),
// EINVAL, EBADF, EROFS, ENOTSUP, EPERM or EACCES.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/xattr.h>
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
    } known[] = {{"EIO", EIO}, {"EINVAL", EINVAL}, {"EBADF", EBADF}, {"EROFS", EROFS}, {"ENOTSUP", ENOTSUP},
                 {"EPERM", EPERM}, {"EACCES", EACCES}};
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

void RemoveBeforeFirstLock(int fd, int operation);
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
    RemoveBeforeFirstLock(fd, operation);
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

bool StickHere(Where where);

// As NFS and sticks, no file without a name under the folder.
bool Refused(int dir, const char* path, int flags)
{
    if (!TemporaryFile(flags) || !(NfsHere(PathIn(dir, path)) || StickHere(PathIn(dir, path))))
        return false;
    errno = EOPNOTSUPP;
    return true;
}

// The file a path opens: the page table as a faked one reads.
const char* Opened(const char* path)
{
    return path && strcmp(path, "/proc/self/pagemap") == 0 && Failing("pagemap-zeros") ? "/dev/zero" : path;
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Refused(AT_FDCWD, path, flags) ? -1 : next(Opened(path), flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Refused(AT_FDCWD, path, flags) ? -1 : next(Opened(path), flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Refused(dir, path, flags) ? -1 : next(dir, Opened(path), flags, mode);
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

extern "C" int faccessat(int dir, const char* path, int mode, int flags)
{
    static const auto next = Next<int (*)(int, const char*, int, int)>("faccessat");
    if ((mode & W_OK) && Failing("readonly") && PathIn(dir, path) != Where::Elsewhere) {
        errno = EROFS;
        return -1;
    }
    return next(dir, path, mode, flags);
}

// A share that shows the server's user ids, and a folder something is
// mounted on.
namespace {

// Whether "mounted" is in the list, with or without an identity; fsid is
// the identity, 0 without one.
bool Mounted(unsigned long long* fsid = nullptr)
{
    const char* failing = getenv("TESSEL_FAILING_CALL");
    const size_t n = strlen("mounted");
    for (const char* at = failing; at && *at; at = strchr(at, ',') ? strchr(at, ',') + 1 : nullptr) {
        if (strncmp(at, "mounted", n) != 0 || (at[n] != '\0' && at[n] != ',' && at[n] != ':'))
            continue;
        if (fsid)
            *fsid = at[n] == ':' ? strtoull(at + n + 1, nullptr, 16) : 0;
        return true;
    }
    return false;
}

template <typename Stat>
int ShownAt(int result, Where where, Stat* st)
{
    if (result != 0 || !S_ISDIR(st->st_mode))
        return result;
    if (Failing("foreign") && (where == Where::Directly || where == Where::Below))
        st->st_uid = geteuid() + 1;
    if (Mounted() && where == Where::Itself)
        st->st_dev += 1;
    return result;
}

template <typename Stat>
int ShownOwner(int result, int dir, const char* path, Stat* st)
{
    if (result != 0 || !S_ISDIR(st->st_mode) || !(Failing("foreign") || Mounted()))
        return result;
    // fstatat with AT_EMPTY_PATH: the descriptor's own.
    return ShownAt(result, *path ? PathIn(dir, path) : DescriptorIn(dir), st);
}

} // namespace

extern "C" int fstat(int fd, struct stat* st)
{
    static const auto next = Next<int (*)(int, struct stat*)>("fstat");
    const int result = next(fd, st);
    return Mounted() ? ShownAt(result, DescriptorIn(fd), st) : result;
}

extern "C" int fstat64(int fd, struct stat64* st)
{
    static const auto next = Next<int (*)(int, struct stat64*)>("fstat64");
    const int result = next(fd, st);
    return Mounted() ? ShownAt(result, DescriptorIn(fd), st) : result;
}

// The identity of a file system mounted on the folder.
namespace {

template <typename Fs>
int ShownFileSystem(int result, Where where, Fs* st)
{
    if (result != 0 || where == Where::Elsewhere)
        return result;
    unsigned long long fsid = 0;
    const bool identified = Mounted(&fsid) && fsid != 0;
    // Not that of the tests' own folder, which may lie on a tmpfs itself.
    if (Failing("tmpfs"))
        st->f_type = TMPFS_MAGIC;
    else if (identified)
        st->f_type = EXT4_SUPER_MAGIC;
    if (!identified)
        return result;
    const unsigned int halves[2] = {static_cast<unsigned int>(fsid), static_cast<unsigned int>(fsid >> 32)};
    static_assert(sizeof halves == sizeof st->f_fsid);
    memcpy(&st->f_fsid, halves, sizeof halves);
    return result;
}

} // namespace

extern "C" int statfs(const char* path, struct statfs* st)
{
    static const auto next = Next<int (*)(const char*, struct statfs*)>("statfs");
    return ShownFileSystem(next(path, st), PathIn(AT_FDCWD, path), st);
}

extern "C" int statfs64(const char* path, struct statfs64* st)
{
    static const auto next = Next<int (*)(const char*, struct statfs64*)>("statfs64");
    return ShownFileSystem(next(path, st), PathIn(AT_FDCWD, path), st);
}

extern "C" int fstatfs(int fd, struct statfs* st)
{
    static const auto next = Next<int (*)(int, struct statfs*)>("fstatfs");
    return ShownFileSystem(next(fd, st), DescriptorIn(fd), st);
}

extern "C" int fstatfs64(int fd, struct statfs64* st)
{
    static const auto next = Next<int (*)(int, struct statfs64*)>("fstatfs64");
    return ShownFileSystem(next(fd, st), DescriptorIn(fd), st);
}

extern "C" int stat(const char* path, struct stat* st)
{
    static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
    return ShownOwner(next(path, st), AT_FDCWD, path, st);
}

extern "C" int lstat(const char* path, struct stat* st)
{
    static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
    return ShownOwner(next(path, st), AT_FDCWD, path, st);
}

extern "C" int fstatat(int dir, const char* path, struct stat* st, int flags)
{
    static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return ShownOwner(next(dir, path, st, flags), dir, path, st);
}

extern "C" int stat64(const char* path, struct stat64* st)
{
    static const auto next = Next<int (*)(const char*, struct stat64*)>("stat64");
    return ShownOwner(next(path, st), AT_FDCWD, path, st);
}

extern "C" int lstat64(const char* path, struct stat64* st)
{
    static const auto next = Next<int (*)(const char*, struct stat64*)>("lstat64");
    return ShownOwner(next(path, st), AT_FDCWD, path, st);
}

extern "C" int fstatat64(int dir, const char* path, struct stat64* st, int flags)
{
    static const auto next = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return ShownOwner(next(dir, path, st, flags), dir, path, st);
}

// Sticks: FAT through FUSE and exFAT, a file system of their own.
namespace {

bool StickHere(Where where)
{
    return (Failing("fat") || Failing("exfat")) && where != Where::Elsewhere;
}

// The answer of a stick to a call on its modes or times (error 0: none).
int StickModeError(Where where, bool times)
{
    if (where == Where::Elsewhere)
        return 0;
    if (Failing("fat"))
        return ENOSYS;
    return Failing("exfat") && !times ? EPERM : 0;
}

// A link or rename from one path to another: EXDEV across the stick's edge,
// else what the stick says of links (for a link) or 0.
int StickStep(Where from, Where to, bool link)
{
    const bool fat = Failing("fat"), exfat = Failing("exfat");
    if (!fat && !exfat && !Failing("full"))
        return 0;
    if ((from == Where::Elsewhere) != (to == Where::Elsewhere))
        return EXDEV;
    if (!link || to == Where::Elsewhere)
        return 0;
    return fat ? ENOSYS : exfat ? EPERM : 0;
}

int Refuse(int error)
{
    errno = error;
    return -1;
}

} // namespace

extern "C" int fchmod(int fd, mode_t mode)
{
    static const auto next = Next<int (*)(int, mode_t)>("fchmod");
    const int error = StickModeError(DescriptorIn(fd), false);
    return error ? Refuse(error) : next(fd, mode);
}

extern "C" int fchmodat(int dir, const char* path, mode_t mode, int flags)
{
    static const auto next = Next<int (*)(int, const char*, mode_t, int)>("fchmodat");
    const int error = StickModeError(PathIn(dir, path), false);
    return error ? Refuse(error) : next(dir, path, mode, flags);
}

extern "C" int chmod(const char* path, mode_t mode)
{
    static const auto next = Next<int (*)(const char*, mode_t)>("chmod");
    const int error = StickModeError(PathIn(AT_FDCWD, path), false);
    return error ? Refuse(error) : next(path, mode);
}

extern "C" int futimens(int fd, const struct timespec times[2])
{
    static const auto next = Next<int (*)(int, const struct timespec*)>("futimens");
    const int error = StickModeError(DescriptorIn(fd), true);
    return error ? Refuse(error) : next(fd, times);
}

extern "C" int utimensat(int dir, const char* path, const struct timespec times[2], int flags)
{
    static const auto next = Next<int (*)(int, const char*, const struct timespec*, int)>("utimensat");
    const int error = StickModeError(PathIn(dir, path), true);
    return error ? Refuse(error) : next(dir, path, times, flags);
}

extern "C" int link(const char* from, const char* to)
{
    static const auto next = Next<int (*)(const char*, const char*)>("link");
    const int error = StickStep(PathIn(AT_FDCWD, from), PathIn(AT_FDCWD, to), true);
    return error ? Refuse(error) : next(from, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int error = StickStep(PathIn(fromDir, from), PathIn(toDir, to), true);
    return error ? Refuse(error) : next(fromDir, from, toDir, to, flags);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    const int error = StickStep(PathIn(AT_FDCWD, from), PathIn(AT_FDCWD, to), false);
    return error ? Refuse(error) : next(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    const int error = StickStep(PathIn(fromDir, from), PathIn(toDir, to), false);
    return error ? Refuse(error) : next(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    int error = StickStep(PathIn(fromDir, from), PathIn(toDir, to), false);
    if (!error && (flags & RENAME_NOREPLACE) && Failing("no-rename2") && PathIn(toDir, to) != Where::Elsewhere)
        error = EINVAL;
    return error ? Refuse(error) : next(fromDir, from, toDir, to, flags);
}

// A stick that is nearly full.
namespace {

unsigned long long s_Written = 0;

unsigned long long Room()
{
    const char* room = getenv("TESSEL_FAILING_ROOM");
    return room && *room ? strtoull(room, nullptr, 10) : 1024ull * 1024;
}

bool Full(int fd)
{
    return Failing("full") && DescriptorIn(fd) != Where::Elsewhere;
}

void TellFull(struct statvfs* st)
{
    const unsigned long long left = s_Written < Room() ? Room() - s_Written : 0;
    st->f_frsize = 4096;
    st->f_bsize = 4096;
    st->f_blocks = (Room() + 4095) / 4096;
    st->f_bfree = left / 4096;
    st->f_bavail = left / 4096;
}

// Takes size bytes of the room; false, with ENOSPC noted, past it.
bool TakeRoom(size_t size)
{
    if (s_Written + size > Room()) {
        if (const char* log = getenv("TESSEL_FAILING_LOG"); log && *log) {
            static const auto next = Next<int (*)(const char*, int, ...)>("open");
            const int fd = next(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) {
                static const auto plainWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
                static const auto plainClose = Next<int (*)(int)>("close");
                const ssize_t written = plainWrite(fd, "ENOSPC\n", 7);
                (void)written;
                plainClose(fd);
            }
        }
        errno = ENOSPC;
        return false;
    }
    s_Written += size;
    return true;
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (size > 0 && Full(fd) && !TakeRoom(size))
        return -1;
    return next(fd, data, size);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (size > 0 && Full(fd) && !TakeRoom(size))
        return -1;
    return next(fd, data, size, offset);
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count)
{
    static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    size_t size = 0;
    for (int i = 0; i < count; ++i)
        size += parts[i].iov_len;
    if (size > 0 && Full(fd) && !TakeRoom(size))
        return -1;
    return next(fd, parts, count);
}

extern "C" int statvfs(const char* path, struct statvfs* st)
{
    static const auto next = Next<int (*)(const char*, struct statvfs*)>("statvfs");
    const int result = next(path, st);
    if (result == 0 && Failing("full") && PathIn(AT_FDCWD, path) != Where::Elsewhere)
        TellFull(st);
    return result;
}

extern "C" int fstatvfs(int fd, struct statvfs* st)
{
    static const auto next = Next<int (*)(int, struct statvfs*)>("fstatvfs");
    const int result = next(fd, st);
    if (result == 0 && Full(fd))
        TellFull(st);
    return result;
}
extern "C" int fchown(int fd, uid_t owner, gid_t group)
{
    static const auto next = Next<int (*)(int, uid_t, gid_t)>("fchown");
    if (Failing("nochown") && DescriptorIn(fd) != Where::Elsewhere) {
        errno = EPERM;
        return -1;
    }
    return next(fd, owner, group);
}

extern "C" int fchownat(int dir, const char* path, uid_t owner, gid_t group, int flags)
{
    static const auto next = Next<int (*)(int, const char*, uid_t, gid_t, int)>("fchownat");
    if (Failing("nochown") && PathIn(dir, path) != Where::Elsewhere) {
        errno = EPERM;
        return -1;
    }
    return next(dir, path, owner, group, flags);
}

extern "C" int chown(const char* path, uid_t owner, gid_t group)
{
    return fchownat(AT_FDCWD, path, owner, group, 0);
}

extern "C" int lchown(const char* path, uid_t owner, gid_t group)
{
    return fchownat(AT_FDCWD, path, owner, group, AT_SYMLINK_NOFOLLOW);
}

namespace {

void RemoveBeforeFirstLock(int fd, int operation)
{
    static std::atomic<bool> removed{false};
    if (!(operation & LOCK_SH) || !Failing("removed-once") || DescriptorIn(fd) != Where::Directly)
        return;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(proc, path, sizeof path - 1);
    if (length <= 0 || removed.exchange(true))
        return;
    path[length] = '\0';
    const int error = errno;
    unlink(path);
    errno = error;
}

} // namespace

// A stick whose files can no longer be removed, and a share that went away.
namespace {

int RemoveRefused(int dir, const char* path, bool folder)
{
    if (Failing("no-remove") && PathIn(dir, path) != Where::Elsewhere)
        return getenv("TESSEL_FAILING_ERRNO") ? FailingErrno() : EROFS;
    if (Failing("unlink") && !folder && PathIn(dir, path) == Where::Directly)
        return ENOTCONN;
    return 0;
}

} // namespace

extern "C" int unlink(const char* path)
{
    static const auto next = Next<int (*)(const char*)>("unlink");
    const int error = RemoveRefused(AT_FDCWD, path, false);
    return error ? Refuse(error) : next(path);
}

extern "C" int unlinkat(int dir, const char* path, int flags)
{
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    const int error = RemoveRefused(dir, path, flags & AT_REMOVEDIR);
    return error ? Refuse(error) : next(dir, path, flags);
}

extern "C" int rmdir(const char* path)
{
    static const auto next = Next<int (*)(const char*)>("rmdir");
    const int error = RemoveRefused(AT_FDCWD, path, true);
    return error ? Refuse(error) : next(path);
}

// File systems without access lists, and ones that refuse changing them.
namespace {

bool NoAccessList(Where where, const char* name)
{
    return Failing("noacl") && where != Where::Elsewhere && strncmp(name, "system.posix_acl", 16) == 0;
}

// The error of a change of an access list under the folder, else 0.
int AccessListChange(Where where, const char* name)
{
    if (NoAccessList(where, name))
        return ENOTSUP;
    if (Failing("acl-refused") && where != Where::Elsewhere && strncmp(name, "system.posix_acl", 16) == 0)
        return FailingErrno();
    return 0;
}

} // namespace

extern "C" ssize_t getxattr(const char* path, const char* name, void* value, size_t size)
{
    static const auto next = Next<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr");
    return NoAccessList(PathIn(AT_FDCWD, path), name) ? Refuse(ENOTSUP) : next(path, name, value, size);
}

extern "C" ssize_t fgetxattr(int fd, const char* name, void* value, size_t size)
{
    static const auto next = Next<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr");
    return NoAccessList(DescriptorIn(fd), name) ? Refuse(ENOTSUP) : next(fd, name, value, size);
}

extern "C" int setxattr(const char* path, const char* name, const void* value, size_t size, int flags)
{
    static const auto next = Next<int (*)(const char*, const char*, const void*, size_t, int)>("setxattr");
    const int error = AccessListChange(PathIn(AT_FDCWD, path), name);
    return error ? Refuse(error) : next(path, name, value, size, flags);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    static const auto next = Next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    const int error = AccessListChange(DescriptorIn(fd), name);
    return error ? Refuse(error) : next(fd, name, value, size, flags);
}

extern "C" int fremovexattr(int fd, const char* name)
{
    static const auto next = Next<int (*)(int, const char*)>("fremovexattr");
    const int error = AccessListChange(DescriptorIn(fd), name);
    return error ? Refuse(error) : next(fd, name);
}

