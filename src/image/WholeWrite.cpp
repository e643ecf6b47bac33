#include "WholeWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

bool WriteParts(int fd, std::vector<iovec>& parts, qint64* written)
{
    for (size_t i = 0; i < parts.size();) {
        ssize_t n = writev(fd, parts.data() + i, int(std::min<size_t>(parts.size() - i, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        if (written)
            *written += n;
        // Past the parts written whole, into the one written in part.
        for (; i < parts.size() && size_t(n) >= parts[i].iov_len; ++i)
            n -= ssize_t(parts[i].iov_len);
        if (n > 0) {
            parts[i].iov_base = static_cast<char*>(parts[i].iov_base) + n;
            parts[i].iov_len -= size_t(n);
        }
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    std::vector<iovec> parts{iovec{const_cast<void*>(data), size}};
    return WriteParts(fd, parts);
}

bool SyncDirectory(int dir)
{
    if (fsync(dir) == 0)
        return true;
    // EROFS is no such answer: ext4 gives it once it has just aborted, and
    // the names made may be lost.
    return errno == EINVAL || errno == EBADF || errno == ENOTSUP;
}
