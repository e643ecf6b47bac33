#ifndef TESSEL_STAGINGDIRECTORY_H
#define TESSEL_STAGINGDIRECTORY_H

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "StagingCleaner.h"
#include "StagingName.h"

class RunLock;

// The places the program stages or unpacks files in, each named after the
// machine and the process that made it (a prefix, the machine's mark, "-",
// the process id in eight hex digits, "-" and six random characters; see
// StagingName) and in use while its maker holds a lock on it, so that what
// a killed process left can be told from what a running one still uses,
// and removed at the next start. The lock decides where it can tell; where
// it cannot (a file system without such locks), the name does: a process
// of this machine that has ended. A home shared by several machines holds
// the names of each; a process id says nothing about another machine's
// processes, and its lock may not reach here (and whether a folder is
// reached from another machine cannot be known): only names of this
// machine's own mark, or of none, are judged here; another mark's are left
// to that machine's start, on every folder.
class StagingDirectory
{
public:
    // Removes from directory what ended processes left there, judged as
    // above: their places (the files and links in them go, nothing is
    // followed, a tree only as deep as its place has one), the passing files
    // their records name and, when given, the regular files whose names
    // match files, whose capture "pid" is the writer's process id in eight
    // hex digits and whose capture "host", when there is one, the writer's
    // host (for where the lock cannot tell). A run's directory that no run
    // holds any more loses the names the program made in it; the user's work
    // in it (its autosaved documents and snapshots) and anything else stays,
    // and so does the directory while they are there; an emptied one goes. Only
    // this user's entries of a real directory of this user (or of a shared
    // one whose entries only their owners may remove, as the system's
    // temporary directory), never through a link. Returns the number
    // removed.
    static int RemoveStale(const QString& directory, const QRegularExpression& files = QRegularExpression());

    // Work of an ended run that was not taken over (see StagingCleaner).
    using Kept = StagingCleaner::Kept;

    // What a start removes: the leftovers of ended processes in the
    // program's temporary directory and in the system's, where the program
    // stages when its own directory cannot be written. Where tempDirectory
    // lasts, the autosaved documents and snapshots of an ended run's
    // directory move into its folders of the same names, under a free name,
    // so that this run offers them: of a run's own directory in the
    // system's temporary one, and of each earlier directory (those earlier
    // runs used, which no run holds now; they stay). What cannot be moved
    // stays where it is, and is told in kept. Work moves only toward a place
    // that lasts as long: where tempDirectory does not last (a run's own
    // directory in the system's temporary one), only the work of other such
    // run directories moves, and that of the earlier directories is told in
    // kept (marked otherTemporary for run directories in another system
    // temporary directory, which are not known to last as long). A
    // directory that is, holds or lies inside tempDirectory (by device and
    // inode, however it is spelled) only has its work taken.
    static int RemoveLeftovers(const QString& tempDirectory, const QStringList& earlier = QStringList(),
                               QList<Kept>* kept = nullptr, bool lasting = true);

    // What a directory earlier runs used holds now: it cannot be reached
    // (missing: a stick not plugged in, a share not mounted; or not to be
    // opened), or it holds work of a run of any machine (an autosaved
    // document or a snapshot of this user's, under the names the program
    // gives them) or a run still uses it (and may leave work there), or
    // neither. A run's own directory of this machine that is missing from a
    // folder that can be reached holds nothing: it is never back.
    enum class Found { Away, Work, NoWork };
    static Found WorkIn(const QString& directory);

    // Work under another machine's mark (StagingName::MakerOf), which no
    // start removes or takes over: where it lies, by mark. Looked for in the
    // autosave folders of directories and of the run directories in the
    // system's temporary one, and as such run directories that hold work.
    struct OtherWork
    {
        QString mark;
        QStringList where;
    };
    static QList<OtherWork> OtherMachinesWork(const QStringList& directories);
    // The run directories under another machine's mark in the system's
    // temporary directory (directories of this user made as runs' own, by
    // their lock file): everything in them is that machine's.
    static QStringList OtherMachinesRuns();

    // Makes a run's own directory for this process in parent: the path, or
    // empty text. holder, when given, holds it from its making.
    static QString MakeRunDirectory(const QString& parent, RunLock* holder = nullptr);
    // Removes what the program made in the run's directory this process
    // made at path, reached as the kernel reaches it, at the run's end; its
    // lock must be let go first. The user's work in it and whatever else it
    // holds stays, and so does the directory then, for the next start to
    // take the work over.
    static void RemoveRunDirectory(const QString& path);

    // A fresh name of this process for a file that passes beside the target
    // named name (".", at most 200 bytes of name, ".", the mark and "-", the
    // process id in eight hex digits, "-" and six random characters).
    static QByteArray PassingName(const QByteArray& name);

    // Records, in the program's temporary directory, the path of a passing
    // file about to be made and which directory (device and inode) it lies
    // in, on which file system, so that the next start finds it should this
    // process be killed before it is gone, and knows a folder that is away
    // (a stick's mount point without the stick, or with another stick) from
    // one the file left; the record is in
    // use (locked) until DropRecord. The record's path, or empty text where nothing
    // could be recorded.
    static QByteArray RecordPassing(const QByteArray& path);
    // Removes a record once its passing file is gone or renamed.
    static void DropRecord(QByteArray& record);
    // Whether the directory now at the path of a record's passing file is
    // the one the record names (a record without it, or none at all: yes).
    // A share that unmounts itself once its connection drops (sshfs) leaves
    // its bare mount point there, where the file is not found but not gone.
    static bool InRecordedDirectory(const QByteArray& record);

};

#endif
