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
};
constexpr unsigned long k_FuseType = 0x65735546;

// The type a FUSE mount gives itself, as the mount table of this process
// tells it for the device st_dev ("fuseblk", "fuse.sshfs"); empty when no
// line names it.
QByteArray FuseTypeOf(dev_t device)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray wanted = QByteArray::number(major(device)) + ":" + QByteArray::number(minor(device));
    while (!table.atEnd()) {
        const QByteArray line = table.readLine().trimmed();
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields[2] != wanted)
            continue;
        // The optional fields end at "-"; the type follows.
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash >= 0 && dash + 1 < fields.size())
            return fields[dash + 1];
    }
    return QByteArray();
}

} // namespace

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
    return fstat(dir, &st) != 0 || FuseTypeOf(st.st_dev) != "fuseblk";
}
