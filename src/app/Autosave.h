#ifndef TESSEL_AUTOSAVE_H
#define TESSEL_AUTOSAVE_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <ctime>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

class MainFrame;
class AutosaveJob;

// A window's automatic saving. The window ticks it once a second; every
// interval it writes the window's image as a document into the temporary
// directory's "Autosave" folder and keeps the newest few. A killed program
// leaves them there for the next start; a closed window takes them along.
//
// The document's entries are written on the GUI thread, but compressing
// and packing them, the slow part of a large image, runs on a worker
// thread that touches no Qt object of the window. The new document is
// written whole under a temporary name and renamed into place; only then
// is the oldest one of this window deleted. Another copy of the program may
// save a document of the user's under a name this window wrote: a name is
// deleted only while it still leads to the file written there.
//
// A save that fails is said in the window once for each cause, not at every
// interval; a save that succeeds makes every cause worth saying again.
class Autosave
{
public:
    explicit Autosave(MainFrame* window);
    ~Autosave();
    Autosave(const Autosave&) = delete;
    Autosave& operator=(const Autosave&) = delete;

    void TimerEvent();
    // Starts one save now; it completes later on the event loop (or at once
    // when WaitForSave is called). Does nothing while one is running.
    void DoSave();
    void SetPath(QString directory);
    void SetEnabled(bool on);
    // The settings' enabled flag, interval and number of documents, read
    // when the window is made and again when the settings dialog applies
    // them. The clock runs on from the last save: a shorter interval that
    // has passed since then saves at the next tick. A smaller number deletes
    // this window's oldest documents beyond it at once.
    void TakeSettings();

    // The autosave this window opened from the browser (a crash's work) is
    // held like its own, until its own first save stands for it or the
    // window goes: another copy sharing the folder neither offers nor
    // deletes it while the window may be the only place its picture is.
    void HoldOpened(const QString& path);
    QString GetOpened() const { return QFile::decodeName(m_qba_Opened.left(m_qba_Opened.indexOf('\0'))); }

    // Blocks until a running save has finished and been recorded.
    void WaitForSave();
    bool IsSaving() const;

    QString GetPath() const { return m_qs_Directory; }
    QString GetNamePrefix() const { return m_qs_Prefix; }
    // Full paths of this window's documents, newest first.
    QStringList GetNames() const;
    int GetNumberOfImages() const { return m_i_NumberOfImages; }
    int GetInterval() const { return m_i_Interval; }
    bool IsEnabled() const { return m_b_Enabled; }

    // Where the clock comes from; tests move time on. Null: time(). Returns
    // the clock it replaces, for a ScopedSetting.
    static std::function<time_t()> SetClock(std::function<time_t()> clock);

    // Told of each save on the GUI thread: started, entries written and
    // packing begun, finished (ok false when it failed).
    enum class Stage { Started, Packing, Finished };
    using Observer = std::function<void(Autosave*, Stage, const QString& path, bool ok)>;
    static Observer SetObserver(Observer observer); // returns the one it replaces

    // Removes what a save of a process of this machine no longer running
    // left in the directory: its temporary document files and its staging
    // directories.
    // Only names this class writes, only files and directories of this
    // user, never through a link.
    static int RemoveStaleTemporaries(const QString& directory);
    // True for a name this class gives its documents.
    static bool IsAutosaveName(const QString& fileName);

private:
    // A document this window wrote, known by the file the name then led to.
    struct Written
    {
        QString path;
        struct stat file = {}; // what the name led to right after the save
        bool known = false;
        // Its lock, kept until it is removed: a start sharing the folder
        // then neither offers it nor deletes it while this window lives.
        bool held = false;
    };

    static time_t Now();
    QString NextPath() const;
    void Finish(bool ok, const QString& failure);
    bool DirectoryUsable() const;
    // The document at its name, if the name still leads to it; never another
    // file. Its lock goes in any case.
    static void Remove(const Written& written);
    // A message in the window, unless this cause was said since the last save that succeeded.
    void TellFailure(const QString& cause, const QString& text);
    void ReleaseOpened();
    // Deletes the oldest documents beyond the number kept, never newest.
    void DropBeyondNumber(const QString& newest);

    MainFrame* m_p_MainFrame;
    time_t m_t_LastSave;
    int m_i_NumberOfImages;
    QList<Written> m_l_Written; // newest first
    QStringList m_qsl_ToldCauses;
    bool m_b_Ending = false;
    QString m_qs_Directory;
    QString m_qs_Prefix;
    QByteArray m_qba_Opened; // the opened autosave's lock key (its path first), while held
    int m_i_Interval;
    bool m_b_Enabled;

    std::unique_ptr<AutosaveJob> m_p_Job;
};

#endif
