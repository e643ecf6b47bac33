/*
 * Records a directory and every directory above it by device and inode, found by opening ".." and
 * calling fstat step by step. The constructor fills the chain once; Holds then compares a
 * descriptor's directory against every entry, and Touches also walks up from that directory
 * looking for the first entry. An empty chain makes both answer false.
 */
#include "OwnPath.h"

#include "FileIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper than any path the system resolves.
constexpr int k_MostDepth = 4096;

} // namespace

OwnPath::OwnPath(const QString& directory)
{
    if (directory.isEmpty())
        return;
    int dir = open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; dir >= 0 && depth < k_MostDepth; ++depth) {
        struct stat st;
        // The root's ".." is the root itself, so a repeated entry ends the walk there.
        if (fstat(dir, &st) != 0 || Contains(st))
            break;
        m_Chain.append(st);
        const int parent = openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = parent;
    }
    if (dir >= 0)
        close(dir);
}

bool OwnPath::Contains(const struct stat& st) const
{
    for (const struct stat& entry : m_Chain)
        if (FileIdentity::Same(entry, st))
            return true;
    return false;
}

bool OwnPath::Holds(int dir) const
{
    struct stat st;
    // A directory that fstat cannot read counts as holding it.
    return !m_Chain.isEmpty() && (fstat(dir, &st) != 0 || Contains(st));
}

bool OwnPath::Touches(int dir) const
{
    if (m_Chain.isEmpty())
        return false;
    struct stat st;
    if (Holds(dir) || fstat(dir, &st) != 0)
        return true;
    // Inside it: it is above.
    int up = openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool inside = false;
    for (int depth = 0; up >= 0 && depth < k_MostDepth && !inside; ++depth) {
        struct stat parent;
        // The root is reached when ".." names the directory it was opened from.
        if (fstat(up, &parent) != 0 || FileIdentity::Same(parent, st))
            break;
        // The first entry is the recorded directory itself, so meeting it above means dir lies
        // inside it.
        inside = FileIdentity::Same(parent, m_Chain[0]);
        st = parent;
        const int next = openat(up, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(up);
        up = next;
    }
    if (up >= 0)
        close(up);
    return inside;
}
