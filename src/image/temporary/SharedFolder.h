#ifndef TESSEL_SHAREDFOLDER_H
#define TESSEL_SHAREDFOLDER_H

#include <QByteArray>

#include <sys/types.h>

// Whether other machines may reach a folder: one on a network file system
// (NFS, SMB, 9p and the like, or FUSE over a network, as sshfs) may be
// shared by machines whose runs and locks this one cannot see; one on a
// disk or a stick of this machine (FUSE over a block device, as NTFS and
// exFAT sticks often are, included) is reached by this machine alone.
class SharedFolder
{
public:
    // The folder open at dir. A folder whose kind cannot be told counts as
    // shared: another machine's work there is left to it, not taken.
    static bool IsShared(int dir);
    // The file system type the mount table (as /proc/self/mountinfo gives
    // it) names for the device; empty when no line names it.
    static QByteArray MountType(const QByteArray& table, dev_t device);
};

#endif
