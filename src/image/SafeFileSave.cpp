#include "SafeFileSave.h"

#include "KernelPath.h"
#include "PlaceLock.h"
#include "SaveProgress.h"
#include "StagingDirectory.h"
#include "WholeWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::atomic<bool> s_b_UnnamedFiles{true};

// Whether this process may make files in folder, and so put a new file in
// place of one there, as the kernel judges its rights; errno says why not.
bool MayMakeFilesIn(const QByteArray& folder)
{
    return faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

SafeFileSave::SafeFileSave(QString target, bool sync)
    : m_b_Sync(sync), m_b_SyncWhenReplacing(false), m_b_Open(false), m_b_Unnamed(false), m_b_InPlace(false),
      m_i_Descriptor(-1), m_i_Kept(-1), m_i_Error(0)
{
    // A save through a symbolic link updates the file it leads to and keeps
    // the link, where the link may be followed.
    const QByteArray name = QFile::encodeName(target);
    m_qba_Target = name.endsWith('/') ? name : KernelPath::Follow(name, m_i_Error, m_qba_RefusedLink);
}

QString SafeFileSave::WhyNotReplaced(const QString& name)
{
    SafeFileSave probe(name);
    if (!probe.m_i_Error && !probe.m_qba_Target.endsWith('/'))
        probe.MayReplace();
    return probe.GetErrorText();
}

QString SafeFileSave::GetErrorText() const
{
    if (!m_qba_RefusedLink.isEmpty())
        return QCoreApplication::translate("SafeFileSave",
                                           "%1 is a link of another user in a folder that everyone can write to; "
                                           "Tessel does not write through it")
            .arg(QFile::decodeName(m_qba_RefusedLink));
    if (!m_i_Error)
        return QString();
    const QString reason = QString::fromLocal8Bit(std::strerror(m_i_Error));
    const QString target = QFile::decodeName(m_qba_Target);
    const QString folder = QFileInfo(QFile::decodeName(KernelPath::FolderOf(m_qba_Target))).absoluteFilePath();
    switch (m_e_Refusal) {
    case Refusal::WriteProtected:
        return QCoreApplication::translate("SafeFileSave", "%1 is write-protected").arg(target);
    case Refusal::NotWritable:
        if (m_i_Error == EACCES || m_i_Error == EPERM)
            return QCoreApplication::translate("SafeFileSave", "%1 is write-protected against this user (%2)")
                .arg(target, reason);
        return QCoreApplication::translate("SafeFileSave", "%1 cannot be written (%2)").arg(target, reason);
    case Refusal::NotAFile:
        return QCoreApplication::translate("SafeFileSave", "%1 is not a file; a save replaces only files").arg(target);
    case Refusal::FolderNotWritable:
        if (!m_b_TargetExisted)
            return QCoreApplication::translate("SafeFileSave", "this user may not make files in the folder %1 (%2)")
                .arg(folder, reason);
        return QCoreApplication::translate("SafeFileSave",
                                           "%1 cannot be replaced: this user may not make files in its folder %2 (%3)")
            .arg(target, folder, reason);
    case Refusal::FolderSticky:
        return QCoreApplication::translate("SafeFileSave",
                                           "%1 cannot be replaced: its folder %2 is shared (sticky), and only the "
                                           "file's owner or the folder's may replace it there")
            .arg(target, folder);
    case Refusal::AccessListNotKept:
        return QCoreApplication::translate("SafeFileSave",
                                           "the access list of %1 could not be given to the new file (%2)")
            .arg(target, reason);
    case Refusal::None:
        break;
    }
    if (m_b_InPlace)
        return QCoreApplication::translate("SafeFileSave", "the file is in place, but the system could not confirm "
                                                           "that it is on the disk (%1)")
            .arg(reason);
    return reason;
}

// Why this process may not replace the file st describes at path (None
// when it may): as the kernel would judge an open of it for writing, and
// one more. A file that nobody may write (chmod a-w) is write-protected for
// root too, whom the kernel lets write it: its owner asked that it not be
// overwritten, and an editor's save heeds that. A device or a pipe is never
// replaced by a file.
SafeFileSave::Refusal SafeFileSave::Judge(const QByteArray& path, const struct stat& st, int& error)
{
    error = 0;
    if (S_ISDIR(st.st_mode))
        return Refusal::None; // the rename says it
    if (!S_ISREG(st.st_mode)) {
        error = EPERM;
        return Refusal::NotAFile;
    }
    if ((st.st_mode & 0222) == 0) {
        error = EACCES;
        return Refusal::WriteProtected;
    }
    if (faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        return Refusal::NotWritable;
    }
    // The new file is made in the folder and renamed over the old one: a
    // file this process may write is still not replaced where its folder
    // does not allow that.
    const QByteArray folder = KernelPath::FolderOf(path);
    if (!MayMakeFilesIn(folder)) {
        error = errno;
        return Refusal::FolderNotWritable;
    }
    // In a sticky folder only the file's owner, the folder's, or one who may
    // act for any owner (root) replaces a file, as the kernel rules.
    struct stat in;
    const uid_t self = uid_t(setfsuid(uid_t(-1))); // reads the fsuid, changes nothing
    if (stat(folder.constData(), &in) == 0 && (in.st_mode & S_ISVTX) && self != 0 && st.st_uid != self
        && in.st_uid != self) {
        error = EPERM;
        return Refusal::FolderSticky;
    }
    return Refusal::None;
}

bool SafeFileSave::MayReplace()
{
    struct stat st;
    m_b_TargetExisted = stat(m_qba_Target.constData(), &st) == 0;
    if (!m_b_TargetExisted) {
        // A new file: only a folder this process may not make files in is
        // said here; a missing one, or anything else, the save itself says.
        if (errno != ENOENT)
            return true;
        const QByteArray folder = KernelPath::FolderOf(m_qba_Target);
        if (MayMakeFilesIn(folder) || errno == ENOENT || errno == ENOTDIR)
            return true;
        m_i_Error = errno;
        m_e_Refusal = Refusal::FolderNotWritable;
        return false;
    }
    m_e_Refusal = Judge(m_qba_Target, st, m_i_Error);
    return m_e_Refusal == Refusal::None;
}

SafeFileSave::~SafeFileSave()
{
    if (m_i_Descriptor >= 0)
        close(m_i_Descriptor);
    if (m_i_Kept >= 0)
        close(m_i_Kept);
    if (m_b_Open && !m_b_Unnamed)
        RemovePassing(m_qba_TempPath, m_qba_Record);
    StagingDirectory::DropRecord(m_qba_Record);
}

void SafeFileSave::RemovePassing(const QByteArray& passing, QByteArray& record)
{
    // Not found is not gone where a share unmounted itself when it dropped:
    // its bare mount point is another directory than the file's.
    const bool gone = unlink(passing.constData()) == 0
                      || (errno == ENOENT && StagingDirectory::InRecordedDirectory(record));
    PlaceLock::Release(passing);
    if (gone) {
        StagingDirectory::DropRecord(record);
    } else {
        // A share that went away: the record stays, no longer held, and
        // the next start removes the file once the folder is back.
        PlaceLock::Release(record);
        record.clear();
    }
}

void SafeFileSave::SetUnnamedFiles(bool allowed)
{
    s_b_UnnamedFiles = allowed;
}

void SafeFileSave::SetPassingDirectory(const QString& directory)
{
    m_qba_PassingDirectory = directory.isEmpty() ? QByteArray() : QFile::encodeName(directory) + "/";
}

bool SafeFileSave::OpenUnnamed(const QByteArray& directory)
{
    // Naming the file later goes through its entry in /proc.
    if (!s_b_UnnamedFiles || access("/proc/self/fd", X_OK) != 0)
        return false;
    int fd = open(directory.isEmpty() ? "." : directory.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    m_i_Kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_i_Kept < 0) {
        close(fd);
        return false;
    }
    // Held only once it gets a passing name (LinkAndRename): nothing can
    // judge a file without one.
    m_i_Descriptor = fd;
    m_qba_TempPath = m_qba_Target;
    m_b_Unnamed = true;
    return true;
}

bool SafeFileSave::Open()
{
    if (m_i_Error)
        return false; // a link not followed
    if (m_b_Open || m_qba_Target.isEmpty() || m_qba_Target.endsWith('/')) {
        m_i_Error = m_b_Open ? EBUSY : EISDIR;
        return false;
    }
    // Refused before anything is made, as an open for writing would be.
    if (!MayReplace())
        return false;
    int slash = m_qba_Target.lastIndexOf('/');
    QByteArray directory = slash >= 0 ? m_qba_Target.left(slash + 1) : QByteArray();
    if (OpenUnnamed(directory)) {
        m_b_Open = true;
        SaveProgress::Pass("opened");
        return true;
    }
    // The name is recorded before it is made: should the program be killed
    // while it writes, the next start removes the file. It is in use while
    // this save lasts: a clean-up judges a hidden name by its lock as well
    // as by the number in it, and one that took the lock first is removing
    // the file (where no unnamed files are, just after it was made).
    QByteArray pattern;
    const int fd = MakePassing(directory, m_qba_Record, pattern, [](const QByteArray& passing) {
        return open(passing.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (fd < 0) {
        m_i_Error = errno;
        return false;
    }
    m_i_Kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_i_Kept < 0) {
        m_i_Error = errno;
        close(fd);
        RemovePassing(pattern, m_qba_Record);
        return false;
    }
    m_i_Error = 0;
    m_i_Descriptor = fd;
    m_qba_TempPath = pattern;
    m_b_Open = true;
    SaveProgress::Pass("opened");
    return true;
}

int SafeFileSave::TakeDescriptor()
{
    int fd = m_i_Descriptor;
    m_i_Descriptor = -1;
    return fd;
}

template <typename Create>
int SafeFileSave::MakePassing(const QByteArray& directory, QByteArray& record, QByteArray& made, Create&& create)
{
    // Part of the target's name is enough to recognise a stray passing
    // file, and a long name must still leave room for the suffix.
    const QByteArray name = m_qba_Target.mid(m_qba_Target.lastIndexOf('/') + 1);
    const PlaceLock::Made passing = PlaceLock::MakeFile(
        made,
        [&](QByteArray& fresh) {
            fresh = directory + StagingDirectory::PassingName(name);
            record = StagingDirectory::RecordPassing(fresh);
            const int fd = create(fresh);
            const int error = fd < 0 ? errno : 0;
            if (fd < 0)
                StagingDirectory::DropRecord(record);
            return PlaceLock::Made{fd, error};
        },
        [&record](const QByteArray&) { StagingDirectory::DropRecord(record); });
    // The callers read the reason where the calls they make leave it.
    errno = passing.error;
    return passing.fd;
}

// Under a fresh hidden name in directory, then over the target: a kill
// between the two leaves that name, which is why the owner's passing
// directory is tried first, and the name is recorded for the next start
// before it is made.
int SafeFileSave::LinkAndRename(const QByteArray& directory)
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(m_i_Kept);
    QByteArray passing, record, stays;
    const int linked = MakePassing(directory, record, passing, [&](const QByteArray& fresh) {
        if (linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, fresh.constData(), AT_SYMLINK_FOLLOW) != 0)
            return -1;
        // Held through the file's own opening, as before it had a name.
        const int fd = fcntl(m_i_Kept, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            const int error = errno;
            // Its record is kept from the giving up while the name stays.
            if (unlink(fresh.constData()) != 0 && errno != ENOENT)
                stays = std::exchange(record, QByteArray());
            errno = error;
        }
        return fd;
    });
    if (linked < 0) {
        m_i_Error = errno;
        PlaceLock::Release(stays);
        return -1;
    }
    close(linked);
    SaveProgress::Pass("passing");
    m_i_Error = rename(passing.constData(), m_qba_Target.constData()) == 0 ? 0 : errno;
    if (m_i_Error) {
        RemovePassing(passing, record);
    } else {
        PlaceLock::Release(passing);
        StagingDirectory::DropRecord(record);
    }
    return m_i_Error ? -1 : 0;
}

int SafeFileSave::LinkInPlace()
{
    // No target yet: the file gets its name in one step.
    struct stat st;
    if (lstat(m_qba_Target.constData(), &st) != 0 && errno == ENOENT) {
        QByteArray proc = "/proc/self/fd/" + QByteArray::number(m_i_Kept);
        if (linkat(AT_FDCWD, proc.constData(), AT_FDCWD, m_qba_Target.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST) {
            m_i_Error = errno;
            return -1;
        }
    }
    if (!m_qba_PassingDirectory.isEmpty() && LinkAndRename(m_qba_PassingDirectory) == 0)
        return 0;
    int slash = m_qba_Target.lastIndexOf('/');
    return LinkAndRename(slash >= 0 ? m_qba_Target.left(slash + 1) : QByteArray());
}

namespace {

// Gives a new file that replaces old the owner and group old had, where
// this process may: both for root, the group for a user who belongs to it;
// false when neither.
bool KeepOwner(int fd, const struct stat& old)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid)
        return true;
    if (fchown(fd, old.st_uid, old.st_gid) == 0)
        return true;
    return fchown(fd, uid_t(-1), old.st_gid) == 0;
}

// The mode of old for the new file that replaces it, as it is owned now:
// a set-id bit only where its owner (set-uid) or group (set-gid) is kept,
// and a group that changed gets no more than others have. Nothing is handed
// to anyone the old file did not give it to.
mode_t KeptMode(int fd, const struct stat& old)
{
    struct stat now;
    const bool known = fstat(fd, &now) == 0;
    mode_t mode = old.st_mode & 07777;
    if (!known || now.st_uid != old.st_uid)
        mode &= ~S_ISUID;
    if (!known || now.st_gid != old.st_gid) {
        mode &= ~S_ISGID;
        mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
    }
    return mode;
}

// The access list (POSIX ACL) of a file, as the file system keeps it in an
// extended attribute: a version, then entries of tag, rights and id.
constexpr const char* AccessListName = "system.posix_acl_access";
constexpr quint32 AccessListVersion = 2;
constexpr quint32 AccessNoId = 0xffffffffu;
// The entries' tags, as the kernel numbers them.
enum : quint16 { AccessOwner = 0x01, AccessUser = 0x02, AccessGroup = 0x04, AccessNamedGroup = 0x08, AccessMask = 0x10,
                 AccessOther = 0x20 };

struct AccessEntry
{
    quint16 tag;
    quint16 rights;
    quint32 id;
};

// An answer that says a file has no list, or its file system none at all
// (user-space ones may not know the call).
bool NoAccessList(int error)
{
    return error == ENODATA || error == ENOTSUP || error == ENOSYS;
}

// 1 with the entries of the list of the file at path, 0 when it has none
// (or its file system none at all), -1 with errno when it cannot be read.
int ReadAccessList(const QByteArray& path, std::vector<AccessEntry>& list)
{
    QByteArray raw;
    ssize_t size = 0;
    do {
        size = getxattr(path.constData(), AccessListName, nullptr, 0);
        if (size < 0)
            return NoAccessList(errno) ? 0 : -1;
        raw.resize(size);
        size = getxattr(path.constData(), AccessListName, raw.data(), size_t(raw.size()));
    } while (size < 0 && errno == ERANGE); // it grew meanwhile
    if (size < 0)
        return NoAccessList(errno) ? 0 : -1;
    const uchar* at = reinterpret_cast<const uchar*>(raw.constData());
    if (size < 4 || (size - 4) % 8 != 0 || qFromLittleEndian<quint32>(at) != AccessListVersion) {
        errno = EINVAL;
        return -1;
    }
    list.clear();
    for (at += 4; at < reinterpret_cast<const uchar*>(raw.constData()) + size; at += 8)
        list.push_back({qFromLittleEndian<quint16>(at), qFromLittleEndian<quint16>(at + 2),
                        qFromLittleEndian<quint32>(at + 4)});
    return list.empty() ? 0 : 1;
}

QByteArray AccessListBytes(const std::vector<AccessEntry>& list)
{
    QByteArray raw(qsizetype(4 + 8 * list.size()), '\0');
    uchar* at = reinterpret_cast<uchar*>(raw.data());
    qToLittleEndian<quint32>(AccessListVersion, at);
    at += 4;
    for (const AccessEntry& entry : list) {
        qToLittleEndian<quint16>(entry.tag, at);
        qToLittleEndian<quint16>(entry.rights, at + 2);
        qToLittleEndian<quint32>(entry.id, at + 4);
        at += 8;
    }
    return raw;
}

quint16 AccessRightsOf(const std::vector<AccessEntry>& list, quint16 tag, quint32 id = AccessNoId)
{
    for (const AccessEntry& entry : list)
        if (entry.tag == tag && (id == AccessNoId || entry.id == id))
            return entry.rights;
    return 0;
}

bool HasAccessEntry(const std::vector<AccessEntry>& list, quint16 tag, quint32 id)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const AccessEntry& entry) { return entry.tag == tag && entry.id == id; });
}

// What the list gave this process, the user uid, through the file owned as
// old: as the owner, by name, through its groups, or as anyone.
quint16 RightsOfThisProcess(const std::vector<AccessEntry>& list, const struct stat& old, uid_t uid)
{
    if (uid == old.st_uid)
        return AccessRightsOf(list, AccessOwner);
    const quint16 mask = HasAccessEntry(list, AccessMask, AccessNoId) ? AccessRightsOf(list, AccessMask) : 7;
    if (HasAccessEntry(list, AccessUser, uid))
        return AccessRightsOf(list, AccessUser, uid) & mask;
    std::vector<gid_t> groups(size_t(std::max(0, getgroups(0, nullptr))) + 1);
    const int count = getgroups(int(groups.size()) - 1, groups.data());
    groups.resize(size_t(std::max(0, count)));
    groups.push_back(gid_t(setfsgid(gid_t(-1)))); // reads the fsgid, changes nothing
    bool member = false;
    quint16 rights = 0;
    for (const gid_t group : groups) {
        if (group == old.st_gid) {
            member = true;
            rights |= AccessRightsOf(list, AccessGroup);
        }
        if (HasAccessEntry(list, AccessNamedGroup, group)) {
            member = true;
            rights |= AccessRightsOf(list, AccessNamedGroup, group);
        }
    }
    return member ? rights & mask : AccessRightsOf(list, AccessOther);
}

// The list of old for the new file as it is owned now. An owner not kept is
// named in it with the rights it had, and the new owner (this process) gets
// what the list gave it; a group not kept is named with what it had, and the
// new group gets what others have. The mask widens for those named, and
// every other entry it narrowed is narrowed by itself instead: nobody gains.
std::vector<AccessEntry> KeptAccessList(std::vector<AccessEntry> list, const struct stat& old, const struct stat& now)
{
    const bool owner = now.st_uid != old.st_uid, group = now.st_gid != old.st_gid;
    if (!owner && !group)
        return list;
    const quint16 mask = HasAccessEntry(list, AccessMask, AccessNoId) ? AccessRightsOf(list, AccessMask) : 7;
    const quint16 others = AccessRightsOf(list, AccessOther);
    const quint16 ownersRights = AccessRightsOf(list, AccessOwner);
    quint16 groupsRights = AccessRightsOf(list, AccessGroup) & mask;
    const quint16 newOwnersRights = RightsOfThisProcess(list, old, now.st_uid);
    std::vector<AccessEntry> kept;
    for (AccessEntry entry : list) {
        if (entry.tag == AccessMask || (owner && entry.tag == AccessUser && entry.id == old.st_uid))
            continue;
        if (group && entry.tag == AccessNamedGroup && entry.id == old.st_gid) {
            groupsRights |= entry.rights & mask;
            continue;
        }
        if (entry.tag == AccessOwner && owner)
            entry.rights = newOwnersRights;
        else if (entry.tag == AccessGroup && group)
            entry.rights = others;
        else if (entry.tag != AccessOwner && entry.tag != AccessOther)
            entry.rights &= mask;
        kept.push_back(entry);
    }
    quint16 widened = mask;
    if (owner) {
        kept.push_back({AccessUser, ownersRights, quint32(old.st_uid)});
        widened |= ownersRights;
    }
    if (group) {
        kept.push_back({AccessNamedGroup, groupsRights, quint32(old.st_gid)});
        widened |= groupsRights;
    }
    kept.push_back({AccessMask, widened, AccessNoId});
    // The order the file system takes: by tag, then by id.
    std::sort(kept.begin(), kept.end(), [](const AccessEntry& a, const AccessEntry& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
    return kept;
}

// Gives the new file at fd that replaces old (at path) old's access list, as
// it is owned now; one that had none gets none, not the one a folder's
// default list gave it. False with errno where the list cannot be given.
bool KeepAccessList(int fd, const QByteArray& path, const struct stat& old)
{
    std::vector<AccessEntry> list;
    const int found = ReadAccessList(path, list);
    if (found < 0)
        return false;
    if (found == 0) {
        // Nothing to carry: the new file's list is touched only where a
        // folder's default list gave it one. Where lists cannot be changed
        // (a user-space file system mounted for all users says EPERM) such
        // a file saves as it did before lists were kept.
        if (fgetxattr(fd, AccessListName, nullptr, 0) < 0 && NoAccessList(errno))
            return true;
        return fremovexattr(fd, AccessListName) == 0 || NoAccessList(errno);
    }
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    const QByteArray raw = AccessListBytes(KeptAccessList(list, old, now));
    return fsetxattr(fd, AccessListName, raw.constData(), size_t(raw.size()), 0) == 0;
}

} // namespace

int SafeFileSave::Commit()
{
    if (!m_b_Open) {
        m_i_Error = EBADF;
        return -1;
    }
    if (m_i_Descriptor >= 0) {
        close(m_i_Descriptor);
        m_i_Descriptor = -1;
    }
    // The file is made private; give it the owner and mode the old file had
    // (the owner first: a new owner clears set-id bits), or the mode a plain
    // fopen would have given.
    struct stat old;
    mode_t mode;
    const bool exists = stat(m_qba_Target.constData(), &old) == 0;
    // Judged again at the last moment: the file may have changed since.
    if (exists && (m_e_Refusal = Judge(m_qba_Target, old, m_i_Error)) != Refusal::None)
        return -1;
    const bool replacing = exists && S_ISREG(old.st_mode);
    if (replacing) {
        KeepOwner(m_i_Kept, old);
        mode = KeptMode(m_i_Kept, old);
    } else {
        mode = 0666 & ~CurrentUmask();
    }
    fchmod(m_i_Kept, mode);
    // After the mode, which would change the list's owner, mask and others.
    if (replacing && !KeepAccessList(m_i_Kept, m_qba_Target, old)) {
        m_i_Error = errno;
        m_e_Refusal = Refusal::AccessListNotKept;
        return -1;
    }
    const bool sync = m_b_Sync || (m_b_SyncWhenReplacing && replacing);
    if (sync) {
        if (fsync(m_i_Kept) != 0) {
            m_i_Error = errno;
            return -1;
        }
        SaveProgress::Pass("synced");
    }
    if (m_b_Unnamed) {
        if (LinkInPlace() != 0)
            return -1;
    } else if (rename(m_qba_TempPath.constData(), m_qba_Target.constData()) != 0) {
        m_i_Error = errno;
        return -1;
    } else {
        PlaceLock::Release(m_qba_TempPath);
        StagingDirectory::DropRecord(m_qba_Record);
    }
    m_b_Open = false;
    m_b_InPlace = true;
    if (sync) {
        // The new name itself reaches the disk with its directory. The file
        // is in place whatever the sync says; its failure means the disk may
        // not have it yet, which the promise of a sync makes an error. A
        // directory this user cannot read cannot be asked, as before, nor
        // one on a file system without a sync for directories.
        int dir = open(KernelPath::FolderOf(m_qba_Target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            const bool synced = SyncDirectory(dir);
            m_i_Error = synced ? 0 : errno;
            close(dir);
            if (!synced)
                return -1;
        }
    }
    close(m_i_Kept);
    m_i_Kept = -1;
    return 0;
}

mode_t SafeFileSave::CurrentUmask()
{
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, status))
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(status);
        if (found)
            return mode_t(mask & 0777);
    }
    // Without /proc the mask is taken as restrictive as a private file.
    return 077;
}
