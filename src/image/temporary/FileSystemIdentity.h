#ifndef TESSEL_FILESYSTEMIDENTITY_H
#define TESSEL_FILESYSTEMIDENTITY_H

#include <QByteArray>

// Which file system a folder lies on, beyond its device number: two sticks
// mounted in turn at one mount point (the same label, the same slot) show
// the same device number, and their roots the same inode.
namespace FileSystemIdentity {

// The identity of the file system the directory open at dir lies on, as
// printable text of at most 66 bytes; empty where it cannot be told or
// does not last across mounts (a tmpfs).
QByteArray Of(int dir);

// How many folders lie between the directory open at dir and the root of
// its file system (0: it is that root, the mount point); -1 where it cannot
// be told.
int Depth(int dir);

} // namespace FileSystemIdentity

#endif
