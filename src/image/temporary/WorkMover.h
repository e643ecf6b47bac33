#ifndef TESSEL_WORKMOVER_H
#define TESSEL_WORKMOVER_H

#include <QByteArray>
#include <QString>

// Moves the user's work (an ended run's autosaves and snapshots) from one
// folder into another under a free name, never replacing a file there
// (FreeNameStep): on one file system a link, then the old name goes, or
// where there are no links a rename; across file systems a whole copy made
// in a staging place, given its name the same way, then the old name goes.
// The old name goes only once the new one is on the disk, and the move may
// be cut at any point and run again: a file already in the destination
// under its name or one made free from it (the same file, or one of the
// same size and content) only loses its old name; a copy has the work's
// name in its staging place only once whole, and a start gives it its free
// name from there should the move be cut short. A copy is begun only
// where it can end (see Move). Where the old name cannot go (a file system
// mounted read-only), the new one stays all the same: the work is offered
// from there, and a later start, finding it there, makes no other.
class WorkMover
{
public:
    // Moves the file name of the folder open at from into the one open at
    // to; a copy is written in a staging place of this process in the
    // directory open at top, on to's file system. Modes and times are copied
    // where that file system keeps them. A copy is not begun where to takes
    // no new names, has no room for the file, or (FAT) takes no file that
    // large: it would be thrown away at every start. False, with the reason
    // in why, when it stays where it was; true when it is in to, with the
    // reason in why when this call left its old name there as well.
    static bool Move(int from, const QByteArray& name, int to, int top, QString& why);

private:
    static QByteArray AlreadyThere(int from, const QByteArray& name, int to);
    static QByteArray CopyUnderFreeName(int from, const QByteArray& name, int to, int top);
};

#endif
