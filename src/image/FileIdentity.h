#ifndef TESSEL_FILEIDENTITY_H
#define TESSEL_FILEIDENTITY_H

#include <sys/stat.h>

// A file is known by its device and inode: a name may lead elsewhere by the
// time it is used again, and two spellings may lead to one file.
namespace FileIdentity {

bool Same(const struct stat& a, const struct stat& b);
// The files open at a and b are one.
bool SameOpen(int a, int b);
// name in dir (AT_FDCWD for a path), not followed, leads to the file open at
// fd.
bool Names(int dir, const char* name, int fd);
// name in dir, not followed, leads to the file st describes.
bool Names(int dir, const char* name, const struct stat& st);
// The directory name in dir, opened without following a link, when it is a
// directory of this user: its descriptor, else -1.
int OpenOwnDirectory(int dir, const char* name);

} // namespace FileIdentity

#endif
