#include "FileSystemIdentity.h"

#include "FileIdentity.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Deeper than any path the system accepts.
constexpr int k_MaxDepth = 4096;
constexpr qsizetype k_MaxUuid = 64;

// The name udev gives the block device numbered device under
// /dev/disk/by-uuid: the file system's own UUID (a FAT volume's serial).
QByteArray UuidOf(dev_t device)
{
    DIR* links = opendir("/dev/disk/by-uuid");
    if (!links)
        return QByteArray();
    QByteArray found;
    while (struct dirent* entry = readdir(links)) {
        const QByteArray name(entry->d_name);
        struct stat st;
        if (name.startsWith('.') || name.size() > k_MaxUuid
            || fstatat(dirfd(links), entry->d_name, &st, 0) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != device)
            continue;
        bool plain = true;
        for (const char c : name)
            plain = plain && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'
                              || c == '_' || c == '.');
        if (plain) {
            found = name;
            break;
        }
    }
    closedir(links);
    return found;
}

} // namespace

namespace FileSystemIdentity {

QByteArray Of(int dir)
{
    struct statfs fs;
    struct stat st;
    if (fstatfs(dir, &fs) != 0 || fstat(dir, &st) != 0)
        return QByteArray();
    quint32 halves[2];
    static_assert(sizeof halves == sizeof fs.f_fsid);
    std::memcpy(halves, &fs.f_fsid, sizeof halves);
    const quint64 fsid = quint64(halves[0]) | (quint64(halves[1]) << 32);
    // FUSE and NFS tell none: nothing beyond the device number is known.
    // A tmpfs of a recent kernel tells one drawn anew at each mount: the
    // same folder mounted again after a restart would pass for another.
    if (fsid == 0 || fs.f_type == TMPFS_MAGIC)
        return QByteArray();
    // ext4, btrfs and NTFS derive it from the file system's UUID; FAT, exFAT
    // and XFS merely give the device number, the same for the next stick in
    // that slot, so the UUID udev knows that device by stands for it.
    if (fsid != quint64(st.st_dev))
        return "f:" + QByteArray::number(fsid, 16).rightJustified(16, '0');
    const QByteArray uuid = UuidOf(st.st_dev);
    return uuid.isEmpty() ? QByteArray() : "u:" + uuid;
}

int Depth(int dir)
{
    struct stat here, up;
    if (fstat(dir, &here) != 0)
        return -1;
    int at = dir;
    int depth = 0;
    for (; depth < k_MaxDepth; ++depth) {
        if (fstatat(at, "..", &up, 0) != 0) {
            depth = -1;
            break;
        }
        if (up.st_dev != here.st_dev || FileIdentity::Same(up, here))
            break;
        const int next = openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (at != dir)
            close(at);
        at = next;
        if (at < 0)
            return -1;
        here = up;
    }
    if (at != dir)
        close(at);
    return depth < k_MaxDepth ? depth : -1;
}

} // namespace FileSystemIdentity
