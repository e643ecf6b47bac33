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

#endif
