#ifndef TESSEL_STAGINGCLEANER_H
#define TESSEL_STAGINGCLEANER_H

#include "OwnPath.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <QPair>

#include <sys/stat.h>

// Removes what ended processes left in a directory, and only names the
// program makes: their places, records and the passing files these name,
// hidden half-written files and, in a run's directory no run holds any
// more, the kernel library, its lock file, its empty work folders and the
// directory once nothing else is in it. Whether a process has ended is
// told by the lock on what it made where the lock can tell, else by the
// name: a process of this machine no longer running. The user's work in a
// run's directory (the autosaves and snapshots under the names the program
// gives them) moves into this start's own folders where those last, else
// stays and is told. Work a killed step left whole in its staging place
// takes its name in the folder beside the place before the place goes, and
// an empty file under a work's name (a step's placeholder) goes once free.
// A directory that is, holds or lies inside this start's own directory is
// never removed.
struct WorkFolder;

class StagingCleaner
{
public:
    // Work of an ended run that was not taken over: the folder it stays in,
    // and why; empty why where it was left as it lies, this start's
    // directory not lasting. otherTemporary: so left in a run's own
    // directory in another system temporary directory (a run with another
    // TMPDIR), which need not last as long as this start's, nor less.
    struct Kept
    {
        QString where;
        QString why;
        bool otherTemporary;
    };

    // own: this start's directory; into (>= 0): the directory open there
    // (it stays the caller's), whose folders take the work over; -1 leaves
    // the work where it is (and tells its folders in the kept list, with no
    // reason).
    StagingCleaner(const OwnPath& own, int into, const QString& intoPath);

    // Cleans the directory open at dir, named path; with runs, the runs'
    // directories in it too. files, when given, matches further files of
    // processes, by captures "pid" and "host". dir stays open: it is the
    // caller's. The number removed.
    int Clean(int dir, const QString& path, const QRegularExpression& files, bool runs);

    // Whether the run that used a directory is known to have ended, where
    // its lock cannot tell: its name says so, or this process made it and
    // is done with it.
    enum class RunEnded { Unknown, Yes };
    // What becomes of a run's directory once it is empty.
    enum class Emptied {
        Goes,
        Stays // a directory the user named, or this start's own
    };
    // Empties the run's directory name in parent (named path) once no run
    // holds it; removes it once nothing else is left, unless it stays.
    // True when it went.
    bool ClearRun(int parent, const QString& path, const QByteArray& name, RunEnded ended,
                  Emptied emptied = Emptied::Goes);

    const QList<Kept>& GetKept() const { return m_Kept; }

    // True when the directory open at dir has work of a run of any machine
    // in its folders.
    static bool HoldsWork(int dir);

    // The entries of the directory open at dir (which stays open), but "."
    // and "..", each with what lstat says of it.
    static QList<QPair<QByteArray, struct stat>> Listing(int dir);

    // What a record of a passing file says: the file's path and, where the
    // record has it (not in those of older versions), the device and inode
    // of the folder it lay in (its st_dev and st_ino alone), and where that
    // could be told, the identity of its file system (FileSystemIdentity)
    // and the folder's depth below that file system's root.
    struct Record
    {
        QByteArray path;
        bool identified;
        struct stat folder;
        QByteArray fileSystem;
        int depth;
    };
    // Reads the record open at fd: Cut for one its killed writer never
    // ended (or whose folder is garbled), Failed where it cannot be read.
    enum class RecordRead { Whole, Cut, Failed };
    static RecordRead ReadRecord(int fd, Record& record);
    // What a record of the passing file at the absolute path holds, as
    // ReadRecord reads it.
    static QByteArray RecordOf(const QByteArray& path);

private:
    // Gives the whole work a step cut short left in the staging place named
    // place in parent (named placePath) its free name in the folder of its
    // kind in parent. False when some of it stays (and is told).
    bool GiveStagedWork(int parent, const char* place, const QString& placePath);
    void ClearWorkFolder(int run, const QString& runPath, const WorkFolder& folder, Emptied emptied);
    void Keep(const QString& where, const QString& why);

    const OwnPath& m_Own;
    int m_i_Into;
    QString m_qs_Into;
    QList<Kept> m_Kept;
};

#endif
