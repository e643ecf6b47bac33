#ifndef TESSEL_PLACELOCK_H
#define TESSEL_PLACELOCK_H

#include <QByteArray>

#include <cerrno>
#include <sys/stat.h>

// Whether a place of the program (a staging or unpack directory, a record
// of a passing file, a file a save writes, a run's directory) is in use is
// told by a lock on it: its user holds it shared for as long as it uses
// the place, and a clean-up takes it alone, without waiting, and keeps it
// through the removal. The locks belong to an opening of the file, so one
// held through another opening, in this process too, counts as another
// user's. Where the lock cannot tell (over NFS a lock taken alone wants a
// descriptor open for writing, which a directory never has), the caller's
// reading of the name decides: the process number and machine in it. A
// lock need not reach from one machine to another at all (sshfs, NFS
// without locks): what another machine's name tells of is never judged by
// it (see StagingName::MakerOf).
class PlaceLock
{
public:
    // Takes the shared lock of the file open at fd and keeps it (through a
    // descriptor of its own) until Release(key). A probe's moment alone is
    // waited for (about 100 ms at most); false when a clean-up holds it
    // alone for longer: the
    // place is being removed (errno EWOULDBLOCK). A lock the system cannot
    // give (a file system without them) is no reason to fail; a process
    // out of descriptors holds nothing, and is told so (false, errno EMFILE
    // or ENFILE): the place is not in use for anyone else.
    static bool Hold(int fd, const QByteArray& key);
    // The same for the place at path, which must still be there once held
    // (false, errno ENOENT, when it is not).
    static bool Hold(const QByteArray& path);
    static void Release(const QByteArray& key);
    // A Hold's error that means a clean-up took the place first: the maker
    // takes another name. Any other means no lock can be held now.
    static bool TakenByCleanUp(int error);

    // A fresh directory (mkdtemp's pattern, filled in) or file (mkostemp's;
    // its descriptor, or -1), held from the moment the name can be seen as
    // held: a clean-up that took one before its lock makes another. One
    // whose lock cannot be held goes again, and the call fails (errno).
    static bool MakeDirectory(QByteArray& pattern);
    static int MakeFile(QByteArray& pattern);
    // What a maker answers: the descriptor of the file made, or -1 and
    // the reason.
    struct Made
    {
        int fd;
        int error;
    };
    // The same for a file that make(name) names and makes (answering a
    // Made): it gives name a fresh name and answers the descriptor of the
    // file it made there exclusively, or -1 and why (EEXIST from make:
    // taken, the next is tried). A name given up is removed where it still
    // names the file, and giveUp(name) is called; one a clean-up took first
    // makes the next be tried, one whose lock cannot be held fails the call.
    template <typename Make, typename GiveUp>
    static Made MakeFile(QByteArray& made, Make&& make, GiveUp&& giveUp)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name;
            const Made fresh = make(name);
            if (fresh.fd < 0 && fresh.error == EEXIST)
                continue;
            if (fresh.fd < 0)
                return fresh;
            const int error = HoldMade(fresh.fd, name);
            if (error == 0) {
                made = name;
                return fresh;
            }
            giveUp(name);
            // No lock to be had at all (no descriptor left): no other name
            // would fare better.
            if (!TakenByCleanUp(error))
                return {-1, error};
        }
        return {-1, EAGAIN};
    }

    enum class Use {
        Unused,   // held alone now, by the probe
        InUse,    // held by someone else (another process, or another opening)
        HeldHere, // held by this process, through Hold
        Unknown,  // the lock cannot tell
        Gone      // not there, or no longer under that name
    };

    // The lock of name in dir (never through a link) taken alone without
    // waiting, and kept for the probe's life.
    class Probe
    {
    public:
        Probe(int dir, const char* name);
        ~Probe();
        Probe(const Probe&) = delete;
        Probe& operator=(const Probe&) = delete;

        // Nobody uses it: the lock says so, or, where it cannot tell, ended
        // (the caller's reading of the name) does.
        bool IsFree(bool ended) const { return m_Use == Use::Unused || (m_Use == Use::Unknown && ended); }
        // What the lock said: why a place that is not free stays.
        Use GetUse() const { return m_Use; }
        // The opening the lock is held through, and what it is; -1 when gone.
        int Descriptor() const { return m_i_Fd; }
        const struct stat& Stat() const { return m_Stat; }

    private:
        int m_i_Fd = -1;
        struct stat m_Stat = {};
        Use m_Use = Use::Gone;
    };

    // Removes name from dir with remove(dir, name) when it is free (see
    // Probe::IsFree), keeping the lock until the removal is done. True when
    // remove said it was removed.
    template <typename Remove>
    static bool RemoveIfUnused(int dir, const char* name, bool ended, Remove&& remove)
    {
        const Probe probe(dir, name);
        return probe.IsFree(ended) && remove(dir, name);
    }

private:
    static bool HeldHere(const struct stat& st);
    // Holds the file open at fd under name, still there once held: 0, or
    // the reason it is not held (ENOENT: it was removed first).
    static int HoldNamed(int fd, const QByteArray& name);
    // The same for a file just made; one not held is given up: the file
    // goes while the name leads to it, and fd is closed.
    static int HoldMade(int fd, const QByteArray& name);
};

#endif
