#ifndef TESSEL_KERNELPATH_H
#define TESSEL_KERNELPATH_H

#include <QByteArray>
#include <QString>

// A path resolved as the kernel resolves it: its symbolic links followed one
// step at a time, a link only where the kernel would follow it. A path
// resolved by hand escapes the kernel's own check of links in shared
// directories (which may be switched off besides): it is applied here.
namespace KernelPath {

// The name with its links resolved; the name itself when it holds none. As
// the kernel does, a link is judged only where it is the last part of what
// remains (the last part of a link followed there included): one along the
// way is followed. On a link not followed (error EACCES, refused names it)
// or too many links (ELOOP) an empty name. A missing part is kept as it is.
QByteArray Follow(const QByteArray& name, int& error, QByteArray& refused);
// The same for text: empty where a link is not followed, or there are too
// many; error and refused, when given, then say which as Follow does. The
// words for a user are their callers'.
QString Resolved(const QString& name, int* error = nullptr, QString* refused = nullptr);

// path without its trailing "/"s ("/" stays): with one, the kernel follows
// a link in the last part, where lstat or O_NOFOLLOW would not.
QString WithoutTrailingSlash(const QString& path);

// The folder the kernel looks the last part of path up in, as spelled: what
// stands before the last "/", "/" for a part at the root, "." for a name
// alone. A path that ends in "/" has an empty last part ("a/b/" gives
// "a/b"): a caller that means the folder "b" lies in cleans the path first.
QByteArray FolderOf(const QByteArray& path);

} // namespace KernelPath

#endif
