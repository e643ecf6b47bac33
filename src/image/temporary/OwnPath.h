#ifndef TESSEL_OWNPATH_H
#define TESSEL_OWNPATH_H

#include <QList>
#include <QString>

#include <sys/stat.h>

// This start's temporary directory as the kernel reaches it, and each
// directory above it, by device and inode: whatever spelling named it (a
// link, "..", a trailing "/"), a directory that is it, holds it or lies in
// it is known as such.
class OwnPath
{
public:
    OwnPath() = default;
    explicit OwnPath(const QString& directory);

    // True when the directory open at dir is this start's temporary
    // directory, holds it, or lies inside it.
    bool Touches(int dir) const;
    // True when the directory open at dir is this start's temporary
    // directory or holds it.
    bool Holds(int dir) const;

private:
    bool Contains(const struct stat& st) const;
    QList<struct stat> m_Chain; // the directory first, then each one above
};

#endif
