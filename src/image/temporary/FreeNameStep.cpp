#include "FreeNameStep.h"

#include "FileIdentity.h"
#include "StagingName.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than anyone makes of one name; a bound all the same.
constexpr int k_MostFreeNames = 10000;

// A file system without hard links: exFAT says EPERM, FAT through FUSE
// ENOSYS, others EOPNOTSUPP; EMLINK is a file with too many.
bool NoLinks(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EMLINK;
}

} // namespace

FreeNameStep::Outcome FreeNameStep::Link(int from, const QByteArray& name, int to, const QByteArray& candidate)
{
    if (linkat(from, name.constData(), to, candidate.constData(), 0) == 0)
        return Outcome::Given;
    return errno == EEXIST ? Outcome::Taken : Outcome::Failed;
}

FreeNameStep::Outcome FreeNameStep::Rename(int from, const QByteArray& name, int to, const QByteArray& candidate,
                                           bool& plain)
{
    if (!plain) {
        if (renameat2(from, name.constData(), to, candidate.constData(), RENAME_NOREPLACE) == 0)
            return Outcome::Given;
        // Some FUSE file systems and old kernels cannot promise it.
        if (errno != EINVAL && errno != ENOSYS)
            return errno == EEXIST ? Outcome::Taken : Outcome::Failed;
        plain = true;
    }
    return RenameOverPlaceholder(from, name, to, candidate);
}

// Without a rename that refuses to replace, the name is first made this
// process's by an empty file created exclusively, then the rename replaces
// that one. In these folders the program takes a name only where none is,
// or (an autosave) one that carries its own run and window, so no other
// file is put in the placeholder's place meanwhile; it is checked all the
// same just before. A kill between the two leaves the empty file.
// It is closed before: some FUSE file systems keep a replaced file that is
// still open under a hidden name.
FreeNameStep::Outcome FreeNameStep::RenameOverPlaceholder(int from, const QByteArray& name, int to,
                                                          const QByteArray& candidate)
{
    const int fd = openat(to, candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Outcome::Taken : Outcome::Failed;
    struct stat placeholder;
    if (fstat(fd, &placeholder) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return Outcome::Failed;
    }
    close(fd);
    // Something replaced it: the name is no longer free.
    if (!FileIdentity::Names(to, candidate.constData(), placeholder))
        return Outcome::Taken;
    if (renameat(from, name.constData(), to, candidate.constData()) == 0)
        return Outcome::Given;
    const int error = errno;
    if (FileIdentity::Names(to, candidate.constData(), placeholder))
        unlinkat(to, candidate.constData(), 0);
    errno = error;
    return Outcome::Failed;
}

QByteArray FreeNameStep::Give(int from, const QByteArray& name, int to, const QByteArray& first, Kept& kept)
{
    bool links = true;
    bool plainRename = false;
    for (int n = 1; n <= k_MostFreeNames; ++n) {
        const QByteArray candidate = StagingName::FreeName(first, n);
        Outcome outcome = Outcome::Failed;
        if (links) {
            outcome = Link(from, name, to, candidate);
            if (outcome == Outcome::Failed && NoLinks(errno))
                links = false;
        }
        if (!links)
            outcome = Rename(from, name, to, candidate, plainRename);
        if (outcome == Outcome::Given) {
            kept = links ? Kept::Both : Kept::NewOnly;
            return candidate;
        }
        if (outcome == Outcome::Failed)
            return QByteArray();
    }
    errno = EEXIST;
    return QByteArray();
}
