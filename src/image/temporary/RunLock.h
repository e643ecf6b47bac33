#ifndef TESSEL_RUNLOCK_H
#define TESSEL_RUNLOCK_H

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// A run holds, for its whole life, a shared lock (PlaceLock's) on a file in
// the temporary directory it uses. A start or an exit clears or takes over
// another run's directory only while it holds that directory's lock alone.
// A run's own directory made in the system's temporary directory is known
// as one by its lock file, made with it; a folder whose name only looks
// like one is not a run's.
class RunLock
{
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { Release(); }

    enum class Taken {
        Held,   // shared with the other runs in the directory
        Busy,   // held alone by a start that takes over or clears it: try again
        Failed  // no lock to be had there (errno says why)
    };
    // Takes the lock of the directory at path, made when missing. Only a
    // probe's moment is waited for (PlaceLock::Hold, about 100 ms at most):
    // a start that holds it alone for longer makes the answer Busy.
    Taken Take(const QString& directory);
    void Release();

    // The lock of the directory open at dir taken alone without waiting,
    // when its lock file is a file of this user and no run holds it (where
    // the lock cannot tell, ended decides): the descriptor, whose closing
    // frees it, or -1.
    static int TakeAlone(int dir, bool ended);
    // Removes the lock file of dir, held alone through fd, before the
    // directory goes: a run that opened it meanwhile finds it gone once it
    // gets its lock, and makes another.
    static void Remove(int dir, int fd);

    // Makes a run's own directory from pattern (ending in "XXXXXX", filled
    // in) with its lock file, and holds that like Take. False when it cannot
    // be made.
    bool MakeRunDirectory(QByteArray& pattern);
    // True when the directory open at dir was made as a run's own.
    static bool IsRunDirectory(int dir);

private:
    QByteArray m_qba_Key; // the lock file's path, while held
    struct stat m_Held = {};
};

#endif
