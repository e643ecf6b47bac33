#ifndef TESSEL_WHOLEWRITE_H
#define TESSEL_WHOLEWRITE_H

#include <QtGlobal>

#include <sys/uio.h>
#include <vector>

// Writes every byte of parts to fd, past interrupted and short writes; the
// parts are used up as they go. Adds the bytes written to *written when
// given. False with errno set (EIO for a write that took nothing) when it
// stops short.
bool WriteParts(int fd, std::vector<iovec>& parts, qint64* written = nullptr);

// The same for one block of size bytes.
bool WriteAll(int fd, const void* data, size_t size);

// Syncs the directory open at dir, so that the names made in it reach the
// disk. Some file systems have no sync for a directory and say so
// (EINVAL, EBADF, ENOTSUP): that is no failure, as for a directory that
// cannot be opened for it. False with errno set on any other answer, EROFS
// included: the names may not be on the disk.
bool SyncDirectory(int dir);

#endif
