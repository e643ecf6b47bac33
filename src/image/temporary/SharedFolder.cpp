#include "SharedFolder.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// The kinds of file system machines share, as statfs names them.
constexpr unsigned long k_NetworkTypes[] = {
    0x6969,     // NFS
    0x517B,     // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x01021997, // 9p
    0x5346414F, // AFS
    0x6B414653, // kernel AFS
    0x73757245, // Coda
    0x00C36400, // Ceph
    0x01161970, // GFS2
    0x7461636F, // OCFS2
    0x564C,     // NCP
    0x0BD00BD0, // Lustre
    0x47504653, // GPFS
    0x6A656A63, // virtiofs: a folder of the host a virtual machine runs on
};
constexpr unsigned long k_FuseType = 0x65735546;

} // namespace

QByteArray SharedFolder::MountType(const QByteArray& table, dev_t device)
{
    const QByteArray wanted = QByteArray::number(major(device)) + ":" + QByteArray::number(minor(device));
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() < 3 || fields[2] != wanted)
            continue;
        // The optional fields end at "-"; the type follows.
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash >= 0 && dash + 1 < fields.size())
            return fields[dash + 1];
    }
    return QByteArray();
}

bool SharedFolder::IsShared(int dir)
{
    struct statfs fs;
    if (fstatfs(dir, &fs) != 0)
        return true;
    const unsigned long type = (unsigned long)(unsigned int)fs.f_type;
    for (const unsigned long network : k_NetworkTypes)
        if (type == network)
            return true;
    if (type != k_FuseType)
        return false;
    // FUSE over a block device is a disk of this machine; any other FUSE
    // mount (sshfs and its kind) may reach another machine's files.
    struct stat st;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return fstat(dir, &st) != 0 || !table.open(QIODevice::ReadOnly)
           || MountType(table.readAll(), st.st_dev) != "fuseblk";
}
