#include "ApplicationFrame.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "ApplicationStorage.h"
#include "AutosaveBox.h"
#include "StagingDirectory.h"
#include "AutosaveInfoDialog.h"
#include "BaseData.h"
#include "Filter.h"
#include "GlobalStorage.h"
#include "IconLibrary.h"
#include "IconLibraryMemoryData.h"
#include "MainFrame.h"
#include "PictureEditor.h"
#include "QtUtility.h"
#include "SettingsBox.h"
#include "Undo.h"

namespace {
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
    m_p_Storage->m_p_ApplicationFrame = this;
    m_p_Storage->m_p_Application = application;
    g_Application = m_p_Storage;
    // The image swatches open their "Edit" windows as main windows.
    PictureEditor::Install();
    Filter::SetActualPictureSource(UndoPictureOf);

    LoadBaseData();
    LoadTranslator();
    CalculateTempDirectory();
    // Held for the whole run: no start or exit clears a directory a run
    // uses. Alone here, this start cleans; then it shares.
    if (!m_RunLock.Take(m_p_Storage->m_qs_TempDirectory))
        std::fprintf(stderr, "Tessel: cannot lock the temporary directory %s: %s\n",
                     QFile::encodeName(m_p_Storage->m_qs_TempDirectory).constData(), std::strerror(errno));
    // What a killed run staged or unpacked, here and in the system's
    // temporary directory; the autosaves and snapshots of an ended run's own
    // directory come here, and the box below offers them.
    QList<StagingDirectory::Kept> kept;
    StagingDirectory::RemoveLeftovers(m_p_Storage->m_qs_TempDirectory, &kept);
    m_RunLock.Share();
    for (const StagingDirectory::Kept& work : kept)
        m_qs_KeptWork += QObject::tr("The work of an ended run stays in %1: %2\n").arg(work.where, work.why);

    // Only the path through Terminate ends the program (after the settings).
    if (application)
        application->setQuitOnLastWindowClosed(false);

    m_p_SettingsBox = new SettingsBox(nullptr, nullptr);
    m_p_AutosaveBox = new AutosaveBox(nullptr);
    if (m_p_AutosaveBox->GetNumberOfFiles() > 0) {
        bool tell = true;
        m_p_Storage->m_p_BaseData->GetValue(QString("AutosaveTellAtStartup"), tell);
        if (tell) {
            m_p_AutosaveInfoDialog = new AutosaveInfoDialog(nullptr);
            m_p_AutosaveInfoDialog->show();
        }
    }
    // Where the user looks, once: the standard error stream is seldom seen.
    if (!m_qs_KeptWork.isEmpty()) {
        std::fprintf(stderr, "Tessel: %s", m_qs_KeptWork.toLocal8Bit().constData());
        if (application) {
            m_p_KeptWorkBox = new QMessageBox(QMessageBox::Warning, QObject::tr("Tessel: work left where it was"),
                                              m_qs_KeptWork.trimmed(), QMessageBox::Ok);
            m_p_KeptWorkBox->setAttribute(Qt::WA_DeleteOnClose, false);
            m_p_KeptWorkBox->setModal(false);
            m_p_KeptWorkBox->show();
        }
    }
}

ApplicationFrame::~ApplicationFrame()
{
    PictureEditor::Uninstall();
    Filter::SetActualPictureSource(nullptr);
    delete m_p_KeptWorkBox;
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
    delete m_p_Storage->m_p_QtUtility;
    delete m_p_Storage->m_p_IconLibrary;
    // A fallback directory was made for this run: what the program made in
    // it goes once no other run holds it; its snapshots and autosaves, and
    // anything else put there, keep it for the next start.
    m_RunLock.Release();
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

bool ApplicationFrame::IsSafeDirectory(const QString& path)
{
    // A trailing "/" would make lstat follow a link.
    QString plain = path;
    while (plain.length() > 1 && plain.endsWith('/'))
        plain.chop(1);
    struct stat st;
    const QByteArray name = QFile::encodeName(plain);
    if (lstat(name.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

QString ApplicationFrame::MakePrivateTempDirectory()
{
    // Named after this machine and process: removed at its end, or by a
    // start on this machine after it was killed.
    return StagingDirectory::MakeRunDirectory(QDir::tempPath());
}

void ApplicationFrame::CalculateTempDirectory()
{
    // An empty HOME counts as unset, as for the settings file: never the root.
    QString home;
    const char* homeVariable = std::getenv("HOME");
    if (homeVariable && *homeVariable) {
        home = QFile::decodeName(homeVariable);
    } else {
        char buffer[4096];
        home = getcwd(buffer, sizeof buffer) ? QFile::decodeName(buffer) : QString(".");
    }
    QString dir;
    if (m_p_Storage->m_p_BaseData)
        m_p_Storage->m_p_BaseData->GetValue(QString("TempDirectory"), dir);
    if (dir.isEmpty())
        dir = home + "/.tessel";
    else if (QDir::isRelativePath(dir))
        // Read from the settings file in the home directory, and meant from
        // there: not from wherever the program happened to be started.
        dir = QDir::cleanPath(home + "/" + dir);
    // Private to the user: snapshots, autosaves and the kernels live here.
    const QByteArray name = QFile::encodeName(dir);
    if (mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        std::fprintf(stderr, "Tessel: cannot create the temporary directory %s: %s\n", name.constData(),
                     std::strerror(errno));
    if (!IsSafeDirectory(dir)) {
        const QString fallback = MakePrivateTempDirectory();
        std::fprintf(stderr,
                     "Tessel: the temporary directory %s is not a directory of this user; using %s instead\n",
                     name.constData(), QFile::encodeName(fallback).constData());
        if (!fallback.isEmpty()) {
            dir = fallback;
            m_qs_OwnTempDirectory = fallback;
        }
    }
    m_p_Storage->m_qs_TempDirectory = dir;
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
