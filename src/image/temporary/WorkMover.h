#ifndef TESSEL_WORKMOVER_H
#define TESSEL_WORKMOVER_H

#include <QByteArray>
#include <QString>

// Moves the user's work (an ended run's autosaves and snapshots) from one
// folder into another under a free name: a link where both are on one file
// system, else a whole copy. The old name goes only once the new one is on
// the disk, and the move may be cut at any point and run again: a file
// already in the destination under its name or one made free from it (the
// same file, or one of the same size and content) only loses its old name.
class WorkMover
{
public:
    // Moves the file name of the folder open at from into the one open at
    // to; a copy is written in a staging place of this process in the
    // directory open at top. False, with the reason in why, when it stays
    // where it was.
    static bool Move(int from, const QByteArray& name, int to, int top, QString& why);

    // A directory of this user in dir, opened without following a link; -1
    // for anything else.
    static int OpenOwnDirectory(int dir, const char* name);

private:
    static QByteArray AlreadyThere(int from, const QByteArray& name, int to);
    static QByteArray LinkUnderFreeName(int from, const QByteArray& name, int to);
    static QByteArray CopyUnderFreeName(int from, const QByteArray& name, int to, int top);
};

#endif
