#ifndef TESSEL_PLACELOCK_H
#define TESSEL_PLACELOCK_H

#include <QByteArray>

// A place or record of a process (a staging or unpack directory, a record
// of a passing file) is in use while its maker holds a shared lock on it;
// the maker takes it right after making the place and keeps it until the
// place is gone. A clean-up removes a place of an ended process only once it
// can take the lock alone: a process id says nothing about a process of
// another system sharing the directory, nor about one that took the number
// over.
class PlaceLock
{
public:
    // Takes the lock of the place or record at path and keeps it, until
    // Release(path). Nothing when it cannot be opened.
    static void Hold(const QByteArray& path);
    static void Release(const QByteArray& path);

    // True when nobody holds the lock of name in dir: tried through an
    // opening of its own, without waiting; also when name is gone. False
    // when it cannot be opened (another user's, unreadable).
    static bool Unused(int dir, const char* name);
};

#endif
