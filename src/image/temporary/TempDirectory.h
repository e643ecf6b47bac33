#ifndef TESSEL_TEMPDIRECTORY_H
#define TESSEL_TEMPDIRECTORY_H

#include <QString>

#include <functional>

class RunLock;

// The choice of the directory a run keeps its temporary files in (snapshots,
// autosaves, the unpacked kernels), and its rules, shared by the start and
// the settings dialog: the setting "TempDirectory" counts from the home
// directory; only ~/.tessel is made, and a missing folder in a place the
// system empties by design (a sticky folder everyone may write to, as /tmp);
// a missing folder elsewhere may be on a disk or share not connected now,
// and one made on the disk underneath would hide what it holds. What cannot
// be used is replaced by a run's own directory in the system's temporary one.
class TempDirectory
{
public:
    // The one home directory of the program: $HOME when set and not empty,
    // else the user's entry in the password file; empty without either.
    static QString Home();
    // The home directory of this user's entry in the password file; empty
    // without one.
    static QString PasswordHome();
    // For tests, which run as root in homes of their own making: what
    // PasswordHome gives instead of the password file (none: the file
    // again). Gives the one before.
    static std::function<QString()> SetPasswordHome(std::function<QString()> lookup);

    // The directory the setting names, as a path: empty text is ~/.tessel,
    // a relative one counts from home.
    static QString FromSetting(const QString& setting, const QString& home);

    struct Choice
    {
        QString named;     // the directory the setting names, as a path
        QString directory; // as the kernel reaches it, when it can be used
        QString why;       // else why not
        QString usual;     // ~/.tessel, as the kernel reaches it where it can
    };
    // Works out the directory of a run from the setting, making ~/.tessel or
    // a missing folder in a place the system empties when needed. As root
    // with another user's home nothing is made, and nothing there is used.
    static Choice Choose(const QString& setting, const QString& home);

    // Not empty when this process runs as root with a home directory that
    // is not root's own (sudo -E, su -m): then it says so. Root's own is
    // the home of its entry in the password file, the same folder as the
    // kernel finds it, and not owned by another user; a home that cannot be
    // looked at is root's only when it is spelled as that entry. Whoever
    // owns it, nothing may be made, replaced or removed there: root's files
    // in a user's home (or in a shared folder root owns) would be lost to
    // the user.
    static QString OtherUsersHome(const QString& home);

    // Ownership is judged against the effective user id throughout: it owns
    // what this process makes, and the kernel judges its rights by it.
    // True when path is a real directory (no link) owned by this user.
    static bool IsSafe(const QString& path);
    // The directory at path as the kernel reaches it, following a link only
    // where the kernel would, when it is a directory of this user that it
    // can write (and, reached through a link, that nobody else can write);
    // else empty text, and why says why.
    static QString Usable(const QString& path, QString* why = nullptr);
    // Whether the last folder of path may be made: never one above it, and
    // root makes nothing in a folder of another user, nor anywhere while it
    // runs with another user's home. Else why says why.
    static bool MayMake(const QString& path, QString& why);
    // Whether a folder made at path now would be used, judged before it is
    // made (and before the user is asked to have it made): MayMake, and a
    // probe folder of the program's own made beside it, checked as Usable
    // checks and removed again. A home that shows the files of this user as
    // another's (a share), one that cannot be written, or one where the
    // probe cannot be removed (an append-only folder) fails here; the probe
    // then stays, and why names it. Else why says why.
    static bool WouldBeUsable(const QString& path, QString& why);
    // Makes the last folder of path where it may, private to the user (0700
    // whatever the umask); true when it is there now. Else why says why.
    static bool MakeFolder(const QString& path, QString& why);
    // True when path would lie directly in a folder that everyone may write
    // to and whose entries only their owners may remove (as /tmp): such a
    // place is emptied by the system, and nothing can be mounted there
    // unseen, so a folder missing there is made again.
    static bool InEmptiedPlace(const QString& path);

    // A fresh directory of this run's own in the system's temporary one,
    // named after this machine and process and known as a run's by the lock
    // file made with it (holder, when given, holds it). Empty when it cannot
    // be made.
    static QString MakeSystemRunDirectory(RunLock* holder = nullptr);
    // The system's temporary directory for messages: as TMPDIR names it
    // where that is no folder.
    static QString SystemTemporaryName();
    // True when path is a run's own directory in the system's temporary one.
    static bool IsSystemRunDirectory(const QString& path);
};

#endif
