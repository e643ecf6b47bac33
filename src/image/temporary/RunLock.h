#ifndef TESSEL_RUNLOCK_H
#define TESSEL_RUNLOCK_H

#include <QString>

// A run holds, for its whole life, a shared lock on a file in the
// temporary directory it uses. A start or an exit clears or takes over
// another run's directory only once it has that directory's lock alone: a
// run in it, of whatever version of this scheme or system, keeps it. The
// locks belong to an opening of the file (not to a process), so one is
// turned from alone into shared at once, and a lock taken through another
// opening, in this process too, counts as another run's.
class RunLock
{
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { Release(); }

    // Takes the lock of the directory at path: alone when no other run
    // holds it, else shared. A directory being cleared at the moment is
    // waited for, then used, or made, afresh. False when no lock can be had.
    bool Take(const QString& directory);
    bool IsHeld() const { return m_i_Fd >= 0; }
    // True while this run holds it alone.
    bool IsSole() const { return m_b_Sole; }
    // From alone to shared, with no moment without a lock between.
    void Share();
    void Release();

    // The lock of the directory open at dir taken alone without waiting,
    // through a fresh opening of its file (made when missing): the
    // descriptor, whose closing frees the lock, or -1 when a run holds it
    // or it cannot be had.
    static int TakeAlone(int dir);
    // Removes the lock file of dir, held alone through fd, before the
    // directory goes: a run that opened it meanwhile finds it gone once it
    // gets its lock, and makes another.
    static void Remove(int dir, int fd);

private:
    int m_i_Fd = -1;
    bool m_b_Sole = false;
};

#endif
