#ifndef TESSEL_FREENAMESTEP_H
#define TESSEL_FREENAMESTEP_H

#include <QByteArray>

// The step that puts a finished file (the user's work: a snapshot, a moved
// autosave) under the first free name of a folder, never replacing a file
// there, on every file system the folder may lie on.
class FreeNameStep
{
public:
    // How the file got its new name.
    enum class Kept {
        Both,   // a link: the file keeps its name in from too
        NewOnly // a rename: the name in from is gone
    };

    // Gives the file name in the folder open at from the first of first's
    // names (first itself, then StagingName::FreeName's "_2", "_3" and on)
    // that no file in the folder open at to has: a link where the file
    // system has links, else a rename that never replaces a file. The name
    // given, with how in kept; empty with errno set when it got none (EXDEV
    // for another file system: nothing was made then). Where the rename
    // goes over an empty placeholder, a kill between the two leaves that
    // empty file and the whole one where it was: a start removes the one
    // (StagingCleaner) once no step holds it, and names the other.
    static QByteArray Give(int from, const QByteArray& name, int to, const QByteArray& first, Kept& kept);

    // Far more than anyone makes of one name; a bound all the same, on the
    // names tried here and on those looked at for a copy already there.
    static constexpr int k_i_MostFreeNames = 10000;

private:
    enum class Outcome { Given, Taken, Failed };
    static Outcome Link(int from, const QByteArray& name, int to, const QByteArray& candidate);
    static Outcome Rename(int from, const QByteArray& name, int to, const QByteArray& candidate, bool& plain);
    static Outcome RenameOverPlaceholder(int from, const QByteArray& name, int to, const QByteArray& candidate);
};

#endif
