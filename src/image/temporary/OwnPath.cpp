#include "OwnPath.h"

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
        if (fstat(dir, &st) != 0 || Contains(st.st_dev, st.st_ino))
            break;
        m_Chain.append({st.st_dev, st.st_ino});
        const int parent = openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = parent;
    }
    if (dir >= 0)
        close(dir);
}

bool OwnPath::Contains(dev_t device, ino_t inode) const
{
    for (const auto& entry : m_Chain)
        if (entry.first == device && entry.second == inode)
            return true;
    return false;
}

bool OwnPath::Holds(int dir) const
{
    struct stat st;
    return !m_Chain.isEmpty() && (fstat(dir, &st) != 0 || Contains(st.st_dev, st.st_ino));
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
        if (fstat(up, &parent) != 0 || (parent.st_dev == st.st_dev && parent.st_ino == st.st_ino))
            break;
        inside = parent.st_dev == m_Chain[0].first && parent.st_ino == m_Chain[0].second;
        st = parent;
        const int next = openat(up, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(up);
        up = next;
    }
    if (up >= 0)
        close(up);
    return inside;
}
