#include "ApplicationFrame.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <utility>

#include "ApplicationStorage.h"
#include "Autosave.h"
#include "AutosaveBox.h"
#include "StagingDirectory.h"
#include "StagingName.h"
#include "AutosaveInfoDialog.h"
#include "BaseData.h"
#include "Filter.h"
#include "GlobalStorage.h"
#include "IconLibrary.h"
#include "IconLibraryMemoryData.h"
#include "MainFrame.h"
#include "PictureEditor.h"
#include "PixelPlane.h"
#include "QtUtility.h"
#include "SettingsBox.h"
#include "TempDirectory.h"
#include "Undo.h"

namespace {
int s_i_RunLockWait = ApplicationFrame::DefaultRunLockWait;

// Each directory a run used is a key of its own: two starts that note
// theirs at once both keep theirs.
const QString k_UsedDirectoryKey = QStringLiteral("UsedTempDirectory-");
QString UsedDirectoryKey(const QString& directory)
{
    return k_UsedDirectoryKey + StagingName::Checksum(QFile::encodeName(directory));
}

// The marks of other machines whose work a start told of, each a key.
const QString k_ToldMarkKey = QStringLiteral("ToldMachineMark-");

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The state Qt kept for this run in its own directory (the file dialog's,
// and the lock Qt takes while writing it): this run's alone, gone with it.
void RemoveQtState(const QString& directory)
{
    const int dir = open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    for (const char* name : {"QtProject.conf", "QtProject.conf.lock"}) {
        struct stat st;
        if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlinkat(dir, name, 0);
    }
    close(dir);
}

// The neighbourhood filters read a view's unfiltered image from its undo
// history when that still holds the same pixels.
PixelBuffer* UndoPictureOf(GlobalStorage* storage)
{
    return storage && storage->m_p_Undo ? storage->m_p_Undo->GetActualPicture() : nullptr;
}
} // namespace

ApplicationFrame::ApplicationFrame(QApplication* application)
{
    m_p_Storage = new ApplicationStorage();
    m_p_Storage->m_p_IconLibrary = new IconLibrary(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    m_p_Storage->m_p_QtUtility = new QtUtility();
    // Every window and panel opens wholly on a screen.
    m_p_ScreenKeeper = application ? QtUtility::InstallScreenKeeper() : nullptr;
    // Freed picture blocks are kept for reuse; once they lie unused a
    // moment, the system gets them back (a large window closed, a large
    // thumbnail in the file dialog). A coarse tick costs an idle program
    // nothing worth noting.
    if (application) {
        m_p_IdleRelease = new QTimer;
        m_p_IdleRelease->setTimerType(Qt::VeryCoarseTimer);
        QObject::connect(m_p_IdleRelease, &QTimer::timeout, [] { PixelPlane::ReleaseIdlePixels(); });
        m_p_IdleRelease->start(1000);
    }
    m_p_Storage->m_p_ApplicationFrame = this;
    m_p_Storage->m_p_Application = application;
    g_Application = m_p_Storage;
    // The image swatches open their "Edit" windows as main windows.
    PictureEditor::Install();
    Filter::SetActualPictureSource(UndoPictureOf);

    // Root started with a user's home makes nothing there: settings,
    // temporary files and Qt's own state stay in this run.
    m_qs_OtherUsersHome = TempDirectory::OtherUsersHome(TempDirectory::Home());
    // Without HOME, Qt would keep the file dialog's state in "/.config": it
    // follows the program's one home, the password file's (nowhere without
    // one).
    if (m_qs_OtherUsersHome.isEmpty() && qEnvironmentVariableIsEmpty("HOME")
        && qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) {
        const QString home = TempDirectory::Home();
        ChangeQtStatePath(home.isEmpty() ? QString() : home + "/.config");
    }
    LoadBaseData();
    LoadTranslator();
    CalculateTempDirectory();
    // Held for the whole run: no start or exit clears a directory a run
    // uses. Every start cleans, beside the others.
    TakeRunLock();
    // What a killed run staged or unpacked, here and in the system's
    // temporary directory. The autosaves and snapshots of an ended run's
    // directory (of run directories in the system's temporary one, of the
    // usual directory and of those earlier runs used) come here, and the
    // box below offers them. Work moves only toward a place that lasts: a
    // fallback takes over only from other run directories in the system's
    // temporary one, which last as long as it does. A copy per file across
    // file systems can take a while: the waiting window says so.
    QStringList earlier;
    // Run directories in this run's system temporary directory are looked
    // at with all the others there; those noted in another are looked at
    // here. Root with a user's home clears nothing of the user's places, not
    // even what it left there itself.
    if (m_p_Storage->m_p_BaseData && m_qs_OtherUsersHome.isEmpty())
        for (const QString& used : m_p_Storage->m_p_BaseData->GetValuesOf(k_UsedDirectoryKey))
            if (!TempDirectory::IsSystemRunDirectory(used))
                earlier << used;
    // The usual directory is always looked at, and never noted.
    if (m_qs_OtherUsersHome.isEmpty())
        earlier << m_qs_DefaultTempDirectory;
    QList<StagingDirectory::Kept> kept;
    const QString temp = m_p_Storage->m_qs_TempDirectory;
    const bool lasting = m_b_Lasting;
    WaitInSight(QObject::tr("Tessel is taking the automatic saves and snapshots of ended runs over into "
                            "%1. It starts once they are there.")
                    .arg(temp),
                [&] { StagingDirectory::RemoveLeftovers(temp, earlier, &kept, lasting); });
    RecordUsedDirectory();
    TellKeptWork(kept);

    // The tale of other machines' work says where the browser lists it.
    m_p_AutosaveBox = new AutosaveBox(nullptr);
    TellOtherMachinesWork(QStringList{temp} + earlier);
    TellSettingsNotSaved();

    // Only the path through Terminate ends the program (after the settings).
    if (application)
        application->setQuitOnLastWindowClosed(false);

    m_p_SettingsBox = new SettingsBox(nullptr, nullptr);
    if (m_p_AutosaveBox->GetNumberOfOffered() > 0) {
        bool tell = true;
        m_p_Storage->m_p_BaseData->GetValue(QString("AutosaveTellAtStartup"), tell);
        if (tell) {
            m_p_AutosaveInfoDialog = new AutosaveInfoDialog(nullptr);
            m_p_AutosaveInfoDialog->show();
        }
    }
    // What the start found about its temporary directory and the work of
    // ended runs: one window.
    ShowTold();
}

ApplicationFrame::~ApplicationFrame()
{
    PictureEditor::Uninstall();
    Filter::SetActualPictureSource(nullptr);
    delete m_p_WaitBox;
    delete m_p_ToldBox;
    delete m_p_AutosaveInfoDialog;
    delete m_p_AutosaveBox;
    delete m_p_SettingsBox;
    m_l_MainFrames.clear();
    m_i_Count = 0;
    if (m_p_Storage->m_p_Application && m_p_Storage->m_p_Translator)
        m_p_Storage->m_p_Application->removeTranslator(m_p_Storage->m_p_Translator);
    delete m_p_Storage->m_p_Translator;
    delete m_p_Storage->m_p_BaseData;
    delete m_p_ScreenKeeper;
    delete m_p_IdleRelease;
    delete m_p_Storage->m_p_QtUtility;
    delete m_p_Storage->m_p_IconLibrary;
    // A fallback directory was made for this run: what the program made in
    // it goes once no other run holds it; its snapshots and autosaves, and
    // anything else put there, keep it for the next start.
    m_RunLock.Release();
    // Qt's state goes back where Qt keeps it, for a later frame of this
    // process (the tests make many).
    if (m_b_QtStateMoved) {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        if (!m_qs_OwnTempDirectory.isEmpty())
            RemoveQtState(m_qs_OwnTempDirectory);
    }
    if (!m_qs_OwnTempDirectory.isEmpty())
        StagingDirectory::RemoveRunDirectory(m_qs_OwnTempDirectory);
    if (g_Application == m_p_Storage)
        g_Application = nullptr;
    delete m_p_Storage;
}

void ApplicationFrame::LoadBaseData()
{
    m_p_Storage->m_p_BaseData = new BaseData(BaseData::CalculateFilename("Tessel"));
    const QString error = m_p_Storage->m_p_BaseData->GetLoadError();
    if (!error.isEmpty())
        std::fprintf(stderr, "Tessel: %s; starting with the default settings\n", error.toLocal8Bit().constData());
    // Root started with a user's HOME: the settings are read, never written.
    // Told with the temporary directory, in one text, when the home is
    // another user's.
    const QString owner = m_p_Storage->m_p_BaseData->GetOwnerError();
    if (error.isEmpty() && !owner.isEmpty() && m_qs_OtherUsersHome.isEmpty())
        TellOnce(QObject::tr("Tessel does not save its settings in this run: %1. Settings changed in this run hold "
                             "until it ends.")
                     .arg(owner));
}

void ApplicationFrame::LoadTranslator()
{
    QTranslator* translator = new QTranslator();
    m_p_Storage->m_p_Translator = translator;

    QString name;
    const QString locale = QLocale::system().name();
    if (locale.length() >= 2) {
        name = "Tessel_" + locale + ".qm";
    } else {
        const char* language = std::getenv("RC_LANG");
        if (language)
            name = "Tessel_" + QString::fromLocal8Bit(language).left(2) + ".qm";
    }
    bool loaded = !name.isEmpty() && translator->load(name, ".");
    if (loaded)
        m_qs_TranslationFile = name;
    if (!loaded && m_p_Storage->m_p_BaseData) {
        QString file;
        if (m_p_Storage->m_p_BaseData->GetValue(QString("LanguageFilename"), file) && !file.isEmpty()) {
            loaded = translator->load(file, "/");
            if (loaded)
                m_qs_TranslationFile = file;
        }
    }
    if (loaded && m_p_Storage->m_p_Application) {
        m_p_Storage->m_p_Application->installTranslator(translator);
        m_b_TranslatorInstalled = true;
    }
}

void ApplicationFrame::CalculateTempDirectory()
{
    QString setting;
    if (m_p_Storage->m_p_BaseData)
        m_p_Storage->m_p_BaseData->GetValue(QString("TempDirectory"), setting);
    const TempDirectory::Choice choice = TempDirectory::Choose(setting, TempDirectory::Home());
    m_qs_DefaultTempDirectory = choice.usual;
    if (choice.directory.isEmpty())
        FallBack(choice.named, choice.why);
    else
        m_p_Storage->m_qs_TempDirectory = choice.directory;
}

void ApplicationFrame::ChangeQtStatePath(const QString& directory)
{
    // Where none could be made, nowhere: "/dev/null" holds no folder.
    const QString path = directory.isEmpty() ? QStringLiteral("/dev/null") : directory;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, path);
    m_b_QtStateMoved = true;
}

void ApplicationFrame::FallBack(const QString& dir, const QString& why)
{
    // Work of lasting places is not taken into the fallback, and it is not
    // noted.
    m_b_Lasting = false;
    const QString fallback = TempDirectory::MakeSystemRunDirectory(&m_RunLock);
    if (fallback.isEmpty()) {
        const int error = errno;
        if (!m_qs_OtherUsersHome.isEmpty()) {
            ChangeQtStatePath(QString());
            TellOnce(QObject::tr("%1: it makes, changes and removes nothing there. Settings changed in this run "
                                 "hold until it ends.")
                         .arg(m_qs_OtherUsersHome));
        }
        TellOnce(QObject::tr("Tessel cannot use %1 for its temporary files (%2), nor a folder in %3 (%4): snapshots "
                             "and automatic saves cannot be kept in this run.")
                     .arg(dir, why, TempDirectory::SystemTemporaryName(), SystemError(error)));
        m_p_Storage->m_qs_TempDirectory = dir;
        m_b_NoDirectory = true;
        return;
    }
    // Gone after a restart only where the system empties it (a sticky
    // folder everyone may write to, as /tmp); a TMPDIR of the user's own,
    // as ~/tmp, keeps it.
    const bool emptied = TempDirectory::InEmptiedPlace(fallback);
    if (!m_qs_OtherUsersHome.isEmpty()) {
        // The file dialog's state too: Qt would keep it in the home.
        ChangeQtStatePath(fallback);
        TellOnce((emptied ? QObject::tr("%1: it makes, changes and removes nothing there. Settings changed in this "
                                        "run hold until it ends, and its temporary files go to %2, which does not "
                                        "survive a restart of the machine: save your pictures before that.")
                          : QObject::tr("%1: it makes, changes and removes nothing there. Settings changed in this "
                                        "run hold until it ends, and its temporary files go to %2."))
                     .arg(m_qs_OtherUsersHome, fallback));
    } else {
        TellOnce((emptied ? QObject::tr("Tessel cannot use %1 for its temporary files (%2). In this run they go to "
                                        "%3, which does not survive a restart of the machine: save your pictures "
                                        "before that.")
                          : QObject::tr("Tessel cannot use %1 for its temporary files (%2). In this run they go to "
                                        "%3."))
                     .arg(dir, why, fallback));
    }
    m_qs_OwnTempDirectory = fallback;
    m_p_Storage->m_qs_TempDirectory = fallback;
}

int ApplicationFrame::SetRunLockWait(int milliseconds)
{
    return std::exchange(s_i_RunLockWait, milliseconds);
}

void ApplicationFrame::TakeRunLock()
{
    // Nothing usable to lock (taking the lock would make a missing folder).
    if (m_b_NoDirectory)
        return;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QString dir = m_p_Storage->m_qs_TempDirectory;
        const RunLock::Taken taken = m_RunLock.Take(dir);
        if (taken == RunLock::Taken::Failed)
            // Another start takes a directory over only while it holds
            // this user's lock file there alone: where none could be made,
            // none takes this one's work.
            TellOnce(QObject::tr("Tessel cannot lock its temporary directory %1 (%2). This run goes on there; "
                                 "what it leaves there after a crash is found only by a start that uses this "
                                 "directory too.")
                         .arg(dir, SystemError(errno)));
        if (taken != RunLock::Taken::Busy)
            break;
        // Another start takes this directory over, or clears it: never for
        // long, but a copy across file systems can take a while.
        if (waited.elapsed() >= s_i_RunLockWait) {
            FallBack(dir, QObject::tr("another start of Tessel has been taking it over for %1 s")
                              .arg(double(waited.elapsed()) / 1000, 0, 'f', 1));
            if (m_p_Storage->m_qs_TempDirectory != dir)
                continue;
            break;
        }
        if (waited.elapsed() >= WaitToldAfter)
            ShowWaitBox(QObject::tr("Another start of Tessel is taking work out of the temporary directory %1, or "
                                    "clearing it. Tessel starts once it is done, or in %2 seconds at the latest in "
                                    "a directory of its own.")
                            .arg(dir)
                            .arg(s_i_RunLockWait / 1000));
        // The window is drawn, and answers, while the start waits.
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    delete m_p_WaitBox;
    m_p_WaitBox = nullptr;
}

void ApplicationFrame::ShowWaitBox(const QString& text)
{
    if (m_p_WaitBox || !m_p_Storage->m_p_Application)
        return;
    std::fprintf(stderr, "Tessel: %s\n", text.toLocal8Bit().constData());
    m_p_WaitBox = new QMessageBox(QMessageBox::Information, QObject::tr("Tessel: waiting"), text, QMessageBox::NoButton);
    m_p_WaitBox->setModal(false);
    m_p_WaitBox->show();
}

void ApplicationFrame::WaitInSight(const QString& text, const std::function<void()>& work)
{
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    // The work runs beside the event loop: the window is drawn and answers,
    // also while one large file is copied.
    QEventLoop loop;
    QTimer told;
    told.setSingleShot(true);
    QObject::connect(&told, &QTimer::timeout, [this, &text] { ShowWaitBox(text); });
    told.start(WaitToldAfter);
    std::thread worker([&work, &loop] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    delete m_p_WaitBox;
    m_p_WaitBox = nullptr;
}

void ApplicationFrame::RecordUsedDirectory()
{
    BaseData* settings = m_p_Storage->m_p_BaseData;
    if (!settings)
        return;
    // A directory is forgotten only once it can be reached, holds no work
    // and no run uses it: one that is away now (a stick not plugged in, a share not
    // mounted) may hold a killed run's autosaves when it is back. A run's
    // own directory in the system's temporary one is forgotten once it is
    // gone too.
    bool changed = false;
    const QString own = m_p_Storage->m_qs_TempDirectory;
    for (const QString& used : settings->GetValuesOf(k_UsedDirectoryKey))
        if (used != own && StagingDirectory::WorkIn(used) == StagingDirectory::Found::NoWork)
            changed = settings->RemoveValue(UsedDirectoryKey(used)) > 0 || changed;
    // A directory that lasts, but the usual one; and this run's own in the
    // system's temporary one, which a start with another TMPDIR (a desktop
    // launcher and a terminal often differ) would not look at otherwise.
    const bool fallback = !m_qs_OwnTempDirectory.isEmpty() && own == m_qs_OwnTempDirectory;
    QString known;
    bool noted = false;
    if (((m_b_Lasting && own != m_qs_DefaultTempDirectory && !TempDirectory::IsSystemRunDirectory(own)) || fallback)
        && (!settings->GetValue(UsedDirectoryKey(own), known) || known != own)) {
        settings->SetValue(UsedDirectoryKey(own), own);
        changed = noted = true;
    }
    // At once: the run may be killed before it ends. A directory not
    // forgotten now is looked at again by the next start.
    if (!changed)
        return;
    const QString lost = QObject::tr("a start with another temporary directory (another setting or TMPDIR) does not "
                                     "look for what this run leaves in %1")
                             .arg(own);
    SaveForTheStart(noted ? lost : QString());
}

void ApplicationFrame::TellKeptWork(const QList<StagingDirectory::Kept>& kept)
{
    // Left as it lies, each folder with the reason it stays: a place that
    // lasts longer than this run's fallback, a run directory under another
    // TMPDIR, which is not known to last as long as this run's (it may
    // survive a restart, or this one may), or no directory of this run's
    // own at all.
    QStringList lasting, otherTemporary;
    for (const StagingDirectory::Kept& work : kept) {
        if (!work.why.isEmpty())
            TellOnce(QObject::tr("The work of an ended run stays in %1: %2").arg(work.where, work.why));
        else if (work.otherTemporary && !m_b_NoDirectory)
            otherTemporary << work.where;
        else
            lasting << work.where;
    }
    if (m_b_NoDirectory && !lasting.isEmpty())
        TellOnce(QObject::tr("The automatic saves and snapshots of ended runs stay where they are, as this run has "
                             "no directory of its own to take them into; a start whose temporary directory can be "
                             "used takes them over:\n%1")
                     .arg(lasting.join("\n")));
    else if (!lasting.isEmpty())
        TellOnce(QObject::tr("The automatic saves and snapshots of ended runs stay where they are, as they last "
                             "longer there than in this run's directory; a start whose temporary directory can be "
                             "used takes them over:\n%1")
                     .arg(lasting.join("\n")));
    if (!otherTemporary.isEmpty())
        TellOnce(QObject::tr("The automatic saves and snapshots of ended runs under another temporary directory of "
                             "the system (another TMPDIR) stay where they are, as Tessel cannot tell whether this "
                             "run's directory lasts as long as theirs; a start whose temporary directory can be used "
                             "takes them over:\n%1")
                     .arg(otherTemporary.join("\n")));
}

void ApplicationFrame::TellOtherMachinesWork(const QStringList& directories)
{
    BaseData* settings = m_p_Storage->m_p_BaseData;
    const QStringList browsed = m_p_AutosaveBox ? m_p_AutosaveBox->GetListedFolders() : QStringList();
    const QString autosaves = "/" + QLatin1String(StagingName::AutosaveFolder());
    bool changed = false;
    for (const StagingDirectory::OtherWork& work : StagingDirectory::OtherMachinesWork(directories)) {
        // Told once for each mark, not at every start.
        QString told;
        const QString key = k_ToldMarkKey + StagingName::Checksum(work.mark.toLatin1());
        if (settings && settings->GetValue(key, told) && told == work.mark)
            continue;
        QString text = QObject::tr("Work made under another machine identity (%1) lies in:\n%2\nIt is the work of "
                                   "another machine sharing the folder, or this machine's from before its identity "
                                   "changed, as after a reinstall. Tessel neither removes it nor takes it over.")
                           .arg(work.mark, work.where.join("\n"));
        // Told as a folder of autosaves, or as a run's directory holding one.
        QStringList listed;
        for (const QString& where : work.where)
            for (const QString& folder : {where, where + autosaves})
                if (browsed.contains(folder))
                    listed << folder;
        if (!listed.isEmpty())
            text += QObject::tr(" File > \"Automatic saved Images\" lists its automatic saves in %1.")
                        .arg(listed.join(", "));
        TellOnce(text);
        if (settings) {
            settings->SetValue(key, work.mark);
            changed = true;
        }
    }
    if (changed)
        SaveForTheStart(QObject::tr("the notice of work under another machine identity comes again at every start"));
}

void ApplicationFrame::SaveForTheStart(const QString& lost)
{
    BaseData* settings = m_p_Storage->m_p_BaseData;
    if (!settings || settings->SaveFile())
        return;
    // Root's settings of another user are told as such when the start finds them.
    if (!lost.isEmpty() && settings->GetOwnerError().isEmpty()) {
        m_qs_StartSaveError = settings->GetSaveError();
        if (!m_qsl_StartSaveLost.contains(lost))
            m_qsl_StartSaveLost << lost;
    }
}

void ApplicationFrame::TellSettingsNotSaved()
{
    if (m_qsl_StartSaveLost.isEmpty())
        return;
    TellOnce(QObject::tr("Tessel cannot save its settings: %1. Until they can be saved, %2.")
                 .arg(m_qs_StartSaveError, m_qsl_StartSaveLost.join(QObject::tr("; and "))));
}

void ApplicationFrame::TellOnce(const QString& text)
{
    if (m_qsl_Told.contains(text))
        return;
    m_qsl_Told << text;
    std::fprintf(stderr, "Tessel: %s\n", text.toLocal8Bit().constData());
    ShowTold();
}

void ApplicationFrame::ShowTold()
{
    // Before the start is done, the texts wait for its end.
    if (m_qsl_Told.isEmpty() || !m_p_Storage->m_p_Application || !m_p_SettingsBox)
        return;
    if (!m_p_ToldBox) {
        m_p_ToldBox = new QMessageBox(QMessageBox::Warning, QObject::tr("Tessel: notices"), QString(),
                                      QMessageBox::Ok);
        m_p_ToldBox->setTextFormat(Qt::PlainText);
        m_p_ToldBox->setAttribute(Qt::WA_DeleteOnClose, false);
        m_p_ToldBox->setModal(false);
    }
    m_p_ToldBox->setText(m_qsl_Told.join("\n\n"));
    m_p_ToldBox->show();
}

void ApplicationFrame::AddMainFrame(MainFrame* window)
{
    m_l_MainFrames.append(window);
    ++m_i_Count;
}

void ApplicationFrame::RemoveMainFrame(MainFrame* window)
{
    const int index = m_l_MainFrames.indexOf(window);
    if (index >= 0) {
        m_l_MainFrames.removeAt(index);
        --m_i_Count;
    }
    if (m_i_Count == 0)
        Terminate();
}

void ApplicationFrame::CloseMainFrame(MainFrame* window)
{
    const int index = m_l_MainFrames.indexOf(window);
    if (index >= 0) {
        m_l_MainFrames.removeAt(index);
        --m_i_Count;
    }
    delete window;
    if (m_i_Count == 0)
        Terminate();
}

void ApplicationFrame::ExitCall(MainFrame*)
{
    if (m_b_Terminating)
        return;
    // The questions run event loops of their own, in which a window closed
    // just before leaves the list: the windows are taken as they stand,
    // newest first, and each is asked once. One already on its way out was
    // asked when it was closed.
    QList<QPointer<MainFrame>> windows;
    for (int i = m_l_MainFrames.count() - 1; i >= 0; --i)
        windows << QPointer<MainFrame>(m_l_MainFrames[i]);
    for (const QPointer<MainFrame>& window : windows)
        if (window && !window->IsClosing() && !window->ConfirmClose())
            return;
    m_b_Terminating = true;
    for (const QPointer<MainFrame>& window : windows)
        if (window)
            window->hide();
    // The windows are deleted from the event loop, never inside the menu
    // command of one of them; only those that were asked, or had nothing to
    // ask about, go.
    QTimer::singleShot(0, [this, windows]() {
        for (const QPointer<MainFrame>& window : windows) {
            if (!window)
                continue;
            MainFrame* going = window.data();
            if (m_l_MainFrames.removeOne(going))
                --m_i_Count;
            delete going;
        }
        m_b_Terminating = false;
        if (m_i_Count == 0)
            Terminate();
    });
}

void ApplicationFrame::Terminate()
{
    if (m_p_Storage && m_p_Storage->m_p_BaseData)
        m_p_Storage->m_p_BaseData->SaveFile();
    if (m_TerminateHandler)
        m_TerminateHandler();
    else
        QCoreApplication::exit(0);
}

void ApplicationFrame::OpenSettingsBox()
{
    if (m_p_SettingsBox)
        m_p_SettingsBox->show();
}

void ApplicationFrame::TakeUpSettings()
{
    for (MainFrame* window : std::as_const(m_l_MainFrames))
        if (window->GetAutosave())
            window->GetAutosave()->TakeSettings();
}
