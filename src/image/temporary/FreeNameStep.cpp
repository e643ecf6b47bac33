#include "FreeNameStep.h"

#include "FileIdentity.h"
#include "PlaceLock.h"
#include "SaveProgress.h"
#include "StagingName.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
// same just before. The placeholder is held (PlaceLock) until the rename is
// done: a kill between the two leaves it empty and free, and a start
// removes it (an empty file is never the user's work), while the whole
// file is still where the step took it from. Some FUSE file systems keep a
// replaced file that is still open under a hidden name until it is closed:
// the hold ends as soon as the rename is done.
FreeNameStep::Outcome FreeNameStep::RenameOverPlaceholder(int from, const QByteArray& name, int to,
                                                          const QByteArray& candidate)
{
    const int fd = openat(to, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Outcome::Taken : Outcome::Failed;
    struct stat placeholder;
    if (fstat(fd, &placeholder) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return Outcome::Failed;
    }
    // Open for reading too: over NFS a shared lock wants it. Without a
    // descriptor to hold it through, the step goes on unheld.
    const QByteArray key = "placeholder " + QByteArray::number(quint64(placeholder.st_dev)) + " "
                           + QByteArray::number(quint64(placeholder.st_ino));
    PlaceLock::Hold(fd, key);
    close(fd);
    // Something replaced it, or a start took it for a leftover: the name is
    // no longer free.
    if (!FileIdentity::Names(to, candidate.constData(), placeholder)) {
        PlaceLock::Release(key);
        return Outcome::Taken;
    }
    SaveProgress::Pass("placeholder");
    Outcome outcome = Outcome::Given;
    if (renameat(from, name.constData(), to, candidate.constData()) != 0) {
        const int error = errno;
        if (FileIdentity::Names(to, candidate.constData(), placeholder))
            unlinkat(to, candidate.constData(), 0);
        errno = error;
        outcome = Outcome::Failed;
    }
    PlaceLock::Release(key);
    return outcome;
}

QByteArray FreeNameStep::Give(int from, const QByteArray& name, int to, const QByteArray& first, Kept& kept)
{
    bool links = true;
    bool plainRename = false;
    for (int n = 1; n <= k_i_MostFreeNames; ++n) {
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
