#ifndef TESSEL_APPLICATIONFRAME_H
#define TESSEL_APPLICATIONFRAME_H

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "RunLock.h"
#include "StagingDirectory.h"

class ApplicationStorage;
class AutosaveBox;
class AutosaveInfoDialog;
class MainFrame;
class QApplication;
class QMessageBox;
class QObject;
class QTimer;
class SettingsBox;

// The application object: fills the global services record, keeps the
// process's settings and autosave dialogs and the list of main windows, and
// ends the program when the last window is gone.
class ApplicationFrame
{
public:
    explicit ApplicationFrame(QApplication* application);
    // Deletes what the constructor made; reached after the event loop ended.
    ~ApplicationFrame();

    void AddMainFrame(MainFrame* window);
    // Takes the window off the list; with none left the program ends.
    void RemoveMainFrame(MainFrame* window);
    // Takes the window off the list, deletes it (its panels record their
    // positions then) and ends the program when it was the last one. Nobody
    // finds the window on the list while it is being deleted.
    void CloseMainFrame(MainFrame* window);
    // "Exit All": asks once for every changed window, then deletes the
    // windows, newest first, and ends the program. A window closed just
    // before is not asked again; one that came while the questions were up
    // stays.
    void ExitCall(MainFrame* window);
    // Writes the settings when a value changed, then ends the event loop
    // with status 0.
    void Terminate();
    void OpenSettingsBox();
    // Gives every open window what the settings dialog applied that a
    // running program takes up: its autosave's enabled flag, interval and
    // number of documents.
    void TakeUpSettings();

    void LoadBaseData();
    void LoadTranslator();
    void CalculateTempDirectory();

    // Tells once for each mark not told of before where work under another
    // machine's mark lies in directories (or the system's temporary one),
    // and in which of those folders the autosave browser lists it, and
    // remembers the marks told in the settings.
    void TellOtherMachinesWork(const QStringList& directories);
    // Says text once in this run where the user looks: a window that is
    // not modal (and the standard error stream). Repeats are left out.
    void TellOnce(const QString& text);
    // What was told so far, and the window it is shown in (null headless).
    QStringList GetToldTexts() const { return m_qsl_Told; }
    QMessageBox* GetToldBox() const { return m_p_ToldBox; }
    // The window a start shows while it waits: for its temporary directory,
    // which another start takes work out of or clears, or while it takes
    // the work of ended runs over itself; null once it stopped waiting.
    QMessageBox* GetWaitBox() const { return m_p_WaitBox; }

    // How long a start waits for its temporary directory before it goes on
    // in a fresh one: milliseconds; returns the wait it replaces.
    static int SetRunLockWait(int milliseconds);
    static constexpr int DefaultRunLockWait = 30000;
    // After how long a start that waits says so.
    static constexpr int WaitToldAfter = 1000;

    int GetNumberOfMainFrames() const { return m_i_Count; }
    MainFrame* GetMainFrame(int index) const { return m_l_MainFrames.value(index); }
    AutosaveBox* GetAutosaveBox() const { return m_p_AutosaveBox; }
    SettingsBox* GetSettingsBox() const { return m_p_SettingsBox; }
    AutosaveInfoDialog* GetAutosaveInfoDialog() const { return m_p_AutosaveInfoDialog; }
    ApplicationStorage* GetStorage() const { return m_p_Storage; }
    bool IsTranslatorInstalled() const { return m_b_TranslatorInstalled; }
    QString GetTranslationFile() const { return m_qs_TranslationFile; }

    // Tests replace the end of the program (the default ends the event loop).
    void SetTerminateHandler(std::function<void()> handler) { m_TerminateHandler = std::move(handler); }

private:
    ApplicationStorage* m_p_Storage = nullptr;
    SettingsBox* m_p_SettingsBox = nullptr;
    AutosaveBox* m_p_AutosaveBox = nullptr;
    int m_i_Count = 0;
    QList<MainFrame*> m_l_MainFrames;
    AutosaveInfoDialog* m_p_AutosaveInfoDialog = nullptr;
    bool m_b_TranslatorInstalled = false;
    QString m_qs_TranslationFile;
    // Takes the run's lock on its temporary directory, waiting where the
    // user sees it; a fresh directory when the wait is too long.
    void TakeRunLock();
    // A fresh directory of this run's own in the system's temporary one, in
    // place of dir, which cannot be used (why): told.
    void FallBack(const QString& dir, const QString& why);
    // Notes the directory this run uses, so that a later start takes over
    // what the run left there after a crash, whatever the setting says then;
    // unless every start looks there anyway (the usual one, a fallback in
    // the system's temporary directory). Forgets a noted directory once it
    // can be reached, holds no work and no run uses it.
    void RecordUsedDirectory();
    // Tells where the work of ended runs stays that the start did not take
    // over, and why.
    void TellKeptWork(const QList<StagingDirectory::Kept>& kept);
    // Saves what the start changed in the settings. Where they cannot be
    // saved, lost (when not empty) says what this costs, and the start's
    // end tells it once with the reason (TellSettingsNotSaved): what the
    // settings would remember is otherwise told again at every start with
    // nothing to say why.
    void SaveForTheStart(const QString& lost);
    void TellSettingsNotSaved();
    // Runs work while the window is drawn; one that lasts longer than
    // WaitToldAfter shows the waiting window with text until it is done.
    void WaitInSight(const QString& text, const std::function<void()>& work);
    void ShowWaitBox(const QString& text);
    void ShowTold();
    // Qt keeps its own state (the file dialog's) in directory for this run.
    void ChangeQtStatePath(const QString& directory);

    QString m_qs_OwnTempDirectory; // a fallback made for this run, removed at the end but for the user's work
    QString m_qs_DefaultTempDirectory; // the usual one, ~/.tessel
    RunLock m_RunLock;             // held on the temporary directory for the run's whole life
    QStringList m_qsl_Told;
    QMessageBox* m_p_ToldBox = nullptr;
    QMessageBox* m_p_WaitBox = nullptr;
    bool m_b_Lasting = true;     // the temporary directory is one that lasts, not a fallback
    bool m_b_NoDirectory = false; // not even a fallback could be made
    QString m_qs_OtherUsersHome;  // says so when root runs with a user's home
    QString m_qs_StartSaveError;     // why the start could not save the settings
    QStringList m_qsl_StartSaveLost; // and what that costs
    bool m_b_QtStateMoved = false;
    QObject* m_p_ScreenKeeper = nullptr; // keeps new windows on a screen
    QTimer* m_p_IdleRelease = nullptr;   // hands back picture memory kept unused
    bool m_b_Terminating = false;
    std::function<void()> m_TerminateHandler;
};

#endif
