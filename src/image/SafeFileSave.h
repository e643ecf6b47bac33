#ifndef TESSEL_SAFEFILESAVE_H
#define TESSEL_SAFEFILESAVE_H

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// Writes a file that replaces the target only once it was written whole, so
// a failed save never leaves a truncated file behind. Where the system can,
// the file is made without a name in the target's directory and is named
// only by Commit: a save killed before that leaves nothing. Elsewhere it is a
// fresh hidden file beside the target, renamed over it. Without Commit the
// file is dropped. A hidden name beside the target is recorded in the
// program's temporary directory while it exists (StagingDirectory), so that
// the next start removes what a killed save left.
class SafeFileSave
{
public:
    // sync: Commit writes the file out to the disk before naming it, and
    // the directory after. A target that is a symbolic link is followed
    // only where the kernel's rule for links in shared sticky directories
    // would: Open fails on another user's link there, and GetErrorText says
    // so. As for the kernel, the rule judges the link the name ends in, not
    // one along the way.
    explicit SafeFileSave(QString target, bool sync = false);
    ~SafeFileSave();
    SafeFileSave(const SafeFileSave&) = delete;
    SafeFileSave& operator=(const SafeFileSave&) = delete;

    // Commit writes the file out to the disk (and the directory after it)
    // when it replaces an existing file, and not otherwise: a first save
    // under a new name puts no old file at risk.
    void SetSyncWhenReplacing() { m_b_SyncWhenReplacing = true; }

    // Where a finished file that must replace an existing target gets its
    // passing name when that directory lies on the target's file system:
    // a directory whose leftovers its owner removes. Otherwise (and by
    // default) the passing name is a hidden one beside the target.
    void SetPassingDirectory(const QString& directory);

    // Creates the file; false when the directory is not writable, or when
    // the target is a file this process may not write, a file that nobody
    // may write included, or one its folder does not let this process
    // replace (GetErrorText names it and says why; it is left as it was).
    bool Open();
    // A name for the file in messages, in the encoding the C libraries take:
    // the temporary file's path, or the target's for a file without a name.
    const char* GetTempPath() const { return m_qba_TempPath.constData(); }
    // The open file, handed over: whoever takes it closes it. It is written
    // as created: reopening it truncated would make some file systems write
    // it out at once on closing.
    int TakeDescriptor();
    // Puts the file in place of the target; 0, or -1 on failure. A file
    // that replaces another keeps its owner and group where this process
    // may give them, and its mode, but for rights it would hand to someone
    // new: a set-id bit whose owner or group is not kept, and more for a
    // new group than others have. Its access list goes with it; an owner
    // or group not kept is named in it with the rights they had, and no
    // one else gains. Over a file without a list only a list the folder's
    // default gave the new file is taken away: such a file saves where
    // lists cannot be changed. The target is judged as by Open again.
    // A sync of the directory that fails after the file took the target's
    // name is a failure too (a file system without a sync for directories
    // is not): IsInPlace then tells it apart from the others, which leave
    // the old file as it was.
    int Commit();
    bool IsInPlace() const { return m_b_InPlace; }
    // The system's error number of a failed Open or Commit, else 0.
    int GetError() const { return m_i_Error; }
    // The same as a sentence for the user, naming the file where it is
    // refused; empty after a save that succeeded.
    QString GetErrorText() const;
    // True when the file has no name until Commit.
    bool IsUnnamed() const { return m_b_Unnamed; }

    // The process's file mode mask, read without setting it: documents are
    // packed on worker threads, and setting the mask to read it would let a
    // file made meanwhile on another thread get every permission, or two
    // readers leave the mask at 0 for good.
    static mode_t CurrentUmask();
    // Why a save to name would be refused as things are now, as Open says
    // it: a link not followed, a file this process may not write or
    // replace, a folder it may not make files in. Empty where the save may
    // go ahead: asked before the user is asked about replacing a file.
    static QString WhyNotReplaced(const QString& name);
    // For tests of the fallback: files get a hidden name from the start.
    static void SetUnnamedFiles(bool allowed);

private:
    // Why an existing target is not replaced.
    enum class Refusal {
        None,
        WriteProtected, // nobody may write it
        NotWritable,    // this process may not write it
        NotAFile,       // a device, a pipe
        FolderNotWritable, // this process may not make files in its folder
        FolderSticky,   // its shared folder lets only the owners replace it
        AccessListNotKept // the new file could not be given the old one's
    };
    static Refusal Judge(const QByteArray& path, const struct stat& st, int& error);
    bool MayReplace();
    bool OpenUnnamed(const QByteArray& directory);
    int LinkInPlace();
    int LinkAndRename(const QByteArray& directory);
    // Removes a passing file of this save; its record goes only once the
    // file is gone, so that the next start still finds one that stays.
    static void RemovePassing(const QByteArray& passing, QByteArray& record);
    // A fresh hidden name beside the target in directory, recorded in
    // record, that create(name) makes exclusively: its descriptor, held,
    // or -1 with errno set.
    template <typename Create>
    int MakePassing(const QByteArray& directory, QByteArray& record, QByteArray& made, Create&& create);

    QByteArray m_qba_Target;
    QByteArray m_qba_TempPath;
    QByteArray m_qba_PassingDirectory;
    QByteArray m_qba_Record; // names the hidden file for the next start while it exists
    QByteArray m_qba_RefusedLink; // the link the target ends in, not followed
    bool m_b_Sync;
    bool m_b_SyncWhenReplacing;
    bool m_b_Open;
    bool m_b_Unnamed;
    bool m_b_InPlace;
    int m_i_Descriptor;
    int m_i_Kept; // the file's own descriptor, kept to name, sync, own and mode it, and held by its lock
    int m_i_Error;
    Refusal m_e_Refusal = Refusal::None;
    bool m_b_TargetExisted = false; // when the refusal was judged
};

#endif
