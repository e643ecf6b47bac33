#ifndef TESSEL_BASEDATA_H
#define TESSEL_BASEDATA_H

#include <QString>
#include <QStringList>

#include <functional>

// The user's settings file: key=value lines, kept in memory in file order.
// Saving writes the values this store changed on top of the file as it is
// then, so that two running copies keep each other's changes. A save holds a
// lock on the file name + ".lock" from reading to renaming, so that a second
// copy saving at the same moment merges onto the first one's result.
class BaseData
{
public:
    BaseData();
    explicit BaseData(QString fileName);

    // "." + name + ".rc" in the home directory (TempDirectory::Home: $HOME,
    // else the password file's); relative only without either.
    static QString CalculateFilename(QString name);

    // 1 when the file was read. A missing file gives an empty store; a file
    // that is no regular file or is larger than MaxFileSize is not read
    // either, GetLoadError says why, and SaveFile leaves it alone.
    int LoadFile(QString fileName);
    // 1 when the file holds the values (also when none changed), else 0 and
    // GetSaveError says why; the old file is then left as it was (written
    // as an image is saved: whole before it replaces the old one, keeping
    // the old one's owner, mode and access list). A file in place whose
    // sync the disk did not confirm gives 1, and GetSaveError says so. Settings
    // of another user (GetOwnerError) are never written. The file is
    // read again first: its lines stay, with the keys set here since the last
    // save replaced, and the store then holds what the file holds. A lock
    // file that others could open is first replaced by one of mode 0600. A
    // lock not had within the lock wait (another copy holding it, or a lock
    // file that is no regular file of this user or cannot be replaced) is
    // told on the standard error stream and the file is saved without it.
    int SaveFile();
    QString GetLoadError() const { return m_qs_LoadError; }
    QString GetSaveError() const { return m_qs_SaveError; }
    // Empty while a save may write the file. Else why the settings are
    // another user's: this process runs as root, and the file, or the
    // folder it is (or would be) written in, belongs to another user, or it
    // lies in a home that is not root's own (TempDirectory::OtherUsersHome),
    // as when root starts with a user's HOME. Changes then stay in memory: the
    // file, its lock file and their leftovers are never made, replaced or
    // removed, for a file owned by root in a user's folder is lost to that
    // user. Found by LoadFile and again by every save that writes.
    QString GetOwnerError() const { return m_qs_OwnerError; }

    static constexpr qint64 MaxFileSize = 1 << 20;
    static constexpr int DefaultLockWait = 5000; // milliseconds

    // For tests of two copies saving at once: where a save has got to. The
    // observer is called when the lock is found taken or being replaced (once
    // a save), when a lock file others could open is about to be replaced by
    // a fresh one (already locked, not yet named), and once the file was
    // read, before it is written.
    enum SaveStage
    {
        SaveWaitsForLock,
        SaveHasReadFile,
        SaveReplacesLock
    };
    static std::function<void(SaveStage)> SetSaveObserver(std::function<void(SaveStage)> observer);
    // For tests: how long a save waits for the lock; returns the wait it replaces.
    static int SetLockWait(int milliseconds);

    bool GetValue(QString key, QString& value) const;
    bool GetValue(QString key, int& value) const;
    bool GetValue(QString key, double& value) const;
    bool GetValue(QString key, bool& value) const;
    // The number held to minimum .. maximum, the range of the control that
    // sets it: a hand-edited file must not reach the code unchecked.
    bool GetValue(QString key, int& value, int minimum, int maximum) const;

    // The values of the keys that start with prefix, in the file's order;
    // empty ones left out.
    QStringList GetValuesOf(const QString& prefix) const;

    int SetValue(QString key, QString value);
    int SetValue(QString key, int value);
    int SetValue(QString key, double value);
    int SetValue(QString key, bool value);
    // Takes every line of key out of the store, and out of the file at the
    // next save; the number of lines taken.
    int RemoveValue(const QString& key);

private:
    // The first line of key at or after from, or -1.
    int FindKey(const QString& key, int from = 0) const;
    static int FindKey(const QStringList& lines, const QString& key, int from = 0);
    // Makes line the one line of key, at the end; false when it already was.
    static bool PutLine(QStringList& lines, const QString& key, const QString& line);
    // The file's non-empty lines; an error text when it cannot be read (a
    // missing file is no error).
    static QString ReadLines(const QString& fileName, QStringList& lines, bool& missing);

    QStringList m_qsl_Lines;
    // The keys set since the last save, in the order they were first set.
    QStringList m_qsl_ChangedKeys;
    QString m_qs_Filename;
    int m_i_Modified = 0;
    QString m_qs_LoadError;
    QString m_qs_SaveError;
    QString m_qs_OwnerError;
};

#endif
