#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "FailingCallsChild.h"
#include "AppTestSupport.h"
#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "Autosave.h"
#include "AutosaveBox.h"
#include "BaseData.h"
#include "IconLibrary.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "QtUtility.h"
#include "PlaceLock.h"
#include "RunLock.h"
#include "SafeFileSave.h"
#include "SaveProgress.h"
#include "TempDirectory.h"
#include "ScopedSetting.h"
#include "StagingName.h"
#include "TesselFileWriter.h"

namespace {
// Runs the application object's start with HOME, the working directory and
// the settings file prepared as given, and hands back the directory chosen.
struct StartUp
{
    QString m_qs_Home;          // also the home of the password file's entry
    QString m_qs_WorkingDir;
    QString m_qs_SettingsLine;  // written into the settings file in the home
    bool m_b_HomeUnset = false; // HOME unset: the entry's home is the one
};

QString TempDirectoryAfter(const StartUp& start)
{
    const QString entry = start.m_qs_Home;
    const ScopedSetting<std::function<QString()>> password(TempDirectory::SetPasswordHome, [entry] { return entry; });
    const ScopedEnvironment home("HOME", start.m_b_HomeUnset ? QByteArray() : QFile::encodeName(start.m_qs_Home));
    const QString oldCwd = QDir::currentPath();
    {
        QFile settings(start.m_qs_Home + "/.Tessel.rc");
        if (settings.open(QIODevice::WriteOnly))
            settings.write(start.m_qs_SettingsLine.toUtf8() + "\n");
    }
    QDir::setCurrent(start.m_qs_WorkingDir);
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    const QString dir = g_Application->m_qs_TempDirectory;
    delete frame;
    QDir::setCurrent(oldCwd);
    return dir;
}

// The names the autosave box lists, sorted.
QStringList Listed(ApplicationFrame* frame);

void WriteFile(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
}

mode_t Mode(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(ApplicationFrameTest, FillsTheRecordAndEmptiesItAgain)
{
    ShellFixture shell;
    ApplicationStorage* storage = g_Application;
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->m_p_ApplicationFrame, shell.Frame());
    EXPECT_EQ(storage->m_p_Application, TestApplication());
    ASSERT_NE(storage->m_p_IconLibrary, nullptr);
    PixelBuffer* icon = storage->m_p_IconLibrary->GetIcon("Tessel");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), 152);
    delete icon;
    EXPECT_GT(storage->m_p_QtUtility->GetMaximalFontWidth(), 0);
    EXPECT_NE(storage->m_p_BaseData, nullptr);
    EXPECT_NE(storage->m_p_Translator, nullptr);
    EXPECT_EQ(storage->m_i_DragButton, 1);
    EXPECT_EQ(shell.Frame()->GetAutosaveBox()->GetNumberOfOffered(), 0);
    EXPECT_EQ(shell.Frame()->GetAutosaveInfoDialog(), nullptr);
    EXPECT_FALSE(TestApplication()->quitOnLastWindowClosed());
}

TEST(ApplicationFrameTest, TemporaryDirectoryRules)
{
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    const QString work = scratch.filePath("work");
    const QString system = scratch.filePath("system");
    QDir().mkpath(home);
    QDir().mkpath(work);
    QDir().mkpath(system);
    const ScopedEnvironment tmpVariable("TMPDIR", QFile::encodeName(system));
    const QString custom = scratch.filePath("custom/");
    const QString sticky = scratch.filePath("sticky");
    ASSERT_TRUE(QDir().mkpath(sticky) && chmod(QFile::encodeName(sticky).constData(), 01777) == 0);
    // made: the program's own ~/.tessel, which the start makes, and a folder
    // in a place the system empties (as /tmp/tessel); a folder the user
    // named elsewhere is never made (it may be on a disk not connected now).
    // Without HOME the home is the password file's.
    struct Case { const char* what; StartUp start; QString expected; bool made; };
    const Case cases[] = {
        {"home", {home, work, ""}, home + "/.tessel", true},
        {"empty setting", {home, work, "TempDirectory="}, home + "/.tessel", true},
        {"~/.tessel named", {home, work, "TempDirectory=" + home + "/.tessel/"}, home + "/.tessel", true},
        {"setting as written", {home, work, "TempDirectory=" + custom}, scratch.filePath("custom"), false},
        {"a folder in a sticky folder everyone may write", {home, work, "TempDirectory=" + sticky + "/tessel"},
         sticky + "/tessel", true},
        // A relative setting is taken from the home directory, where the
        // settings file is, never from the directory the program started in.
        {"relative setting", {home, work, "TempDirectory=scratch/tmp"}, home + "/scratch/tmp", false},
        {"relative setting with dots", {home, work, "TempDirectory=./a/../tmp2"}, home + "/tmp2", false},
        {"HOME unset", {home, work, "", true}, home + "/.tessel", true},
        {"HOME unset, relative setting", {home, work, "TempDirectory=scratch/tmp", true}, home + "/scratch/tmp", false},
    };
    QDir().mkpath(home + "/scratch");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.made) {
            EXPECT_EQ(TempDirectoryAfter(c.start), c.expected);
            EXPECT_EQ(Mode(c.expected), mode_t(0700));
        } else {
            // Missing: the start falls back, and makes nothing.
            EXPECT_EQ(QFileInfo(TempDirectoryAfter(c.start)).path(), system);
            EXPECT_FALSE(QFileInfo::exists(c.expected));
            ASSERT_TRUE(QDir().mkpath(c.expected));
            EXPECT_EQ(TempDirectoryAfter(c.start), c.expected);
        }
        QDir(c.expected).removeRecursively();
        QFile::remove(home + "/.Tessel.rc");
        QFile::remove(work + "/.Tessel.rc");
    }
    EXPECT_FALSE(QFileInfo::exists(work + "/scratch")) << "nothing made in the starting directory";
}

// The temporary directory is a link to a folder others may write to: the
// run works in a private one of its own in the system's temporary
// directory instead, and says so in the window.
TEST(ApplicationFrameTest, ALinkToAFolderOthersMayWriteIsReplacedByAPrivateOne)
{
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    const QString elsewhere = scratch.filePath("elsewhere");
    const QString system = scratch.filePath("system");
    for (const QString& dir : {home, elsewhere, system})
        QDir().mkpath(dir);
    ASSERT_EQ(chmod(QFile::encodeName(elsewhere).constData(), 0777), 0);
    // As /tmp, which the system empties: sticky and writable by all.
    ASSERT_EQ(chmod(QFile::encodeName(system).constData(), 01777), 0);
    ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(home + "/.tessel").constData()), 0);
    const QString snapshot = "a-20260101_120000.tessel";
    {
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
        const ScopedEnvironment tmpVariable("TMPDIR", QFile::encodeName(system));

        ApplicationFrame* frame = new ApplicationFrame(TestApplication());
        const QString dir = g_Application->m_qs_TempDirectory;
        EXPECT_EQ(QFileInfo(dir).path(), system);
        EXPECT_TRUE(TempDirectory::IsSafe(dir));
        EXPECT_EQ(Mode(dir), mode_t(0700));
        const QString told = frame->GetToldTexts().join('\n');
        EXPECT_TRUE(told.contains(home + "/.tessel") && told.contains(dir)
                    && told.contains("does not survive a restart of the machine"))
            << told.toStdString();
        ASSERT_NE(frame->GetToldBox(), nullptr);
        EXPECT_TRUE(frame->GetToldBox()->isVisible());
        // What the program made there goes at the end; its snapshots stay,
        // and so does a link put there (never followed), and the directory
        // with them.
        QDir().mkpath(dir + "/Snapshot");
        WriteFile(dir + "/Snapshot/" + snapshot);
        WriteFile(dir + "/Snapshot/." + snapshot + ".Ab12Cd");
        WriteFile(elsewhere + "/keep");
        ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(dir + "/link").constData()), 0);
        delete frame;
        EXPECT_EQ(Entries(dir), (QStringList{".tessel-run.lock", "Snapshot", "link"}));
        EXPECT_EQ(Entries(dir + "/Snapshot"), QStringList{snapshot});
        EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep"));
        ASSERT_TRUE(QFile::remove(dir + "/link"));

        // The next run, in a fallback too, takes the snapshot over (the one
        // directory lasts as long as the other), and the emptied directory
        // goes; at its end the snapshot keeps its own directory.
        frame = new ApplicationFrame(TestApplication());
        const QString next = g_Application->m_qs_TempDirectory;
        EXPECT_EQ(QFileInfo(next).path(), system);
        EXPECT_EQ(Entries(next + "/Snapshot"), QStringList{snapshot});
        EXPECT_FALSE(QFileInfo::exists(dir));
        EXPECT_FALSE(frame->GetToldTexts().join('\n').contains("/Snapshot"))
            << frame->GetToldTexts().join('\n').toStdString();
        delete frame;
        EXPECT_EQ(Entries(next), (QStringList{".tessel-run.lock", "Snapshot"}));

        // A directory of the user's own is kept, and takes the snapshot.
        QFile::remove(home + "/.tessel");
        frame = new ApplicationFrame(TestApplication());
        EXPECT_EQ(g_Application->m_qs_TempDirectory, home + "/.tessel");
        EXPECT_EQ(frame->GetToldTexts(), QStringList());
        EXPECT_EQ(Entries(home + "/.tessel/Snapshot"), QStringList{snapshot});
        EXPECT_FALSE(QFileInfo::exists(next));
        delete frame;
        EXPECT_TRUE(QFileInfo(home + "/.tessel").isDir());
    }
    // Named with a trailing slash, a link is still seen as a link.
    ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(scratch.filePath("link")).constData()), 0);
    EXPECT_FALSE(TempDirectory::IsSafe(scratch.filePath("link/")));
    EXPECT_TRUE(TempDirectory::IsSafe(elsewhere + "/"));
}

// A run that falls back to a directory of its own in the system's temporary
// directory says in its window where its files go; that they do not survive
// a restart only where the system empties that folder (sticky and writable
// by all, as /tmp), not under a TMPDIR of the user's own (~/tmp).
TEST(ApplicationFrameTest, TheFallbacksNoticeWarnsOfARestartOnlyWhereTheSystemEmptiesIt)
{
    const struct
    {
        const char* what;
        const char* system;
        mode_t mode;
        const char* after;
    } cases[] = {
        {"a folder the system empties", "tmp", 01777,
         ", which does not survive a restart of the machine: save your pictures before that."},
        {"a folder in the home", "home/tmp", 0700, "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir scratch;
        const QString home = scratch.filePath("home"), system = scratch.filePath(c.system);
        ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(system));
        ASSERT_EQ(chmod(QFile::encodeName(system).constData(), c.mode), 0);
        // ~/.tessel cannot be used: it is a file.
        WriteFile(home + "/.tessel");
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
        const ScopedEnvironment tmpVariable("TMPDIR", QFile::encodeName(system));
        ApplicationFrame* frame = new ApplicationFrame(TestApplication());
        const QString fallback = g_Application->m_qs_TempDirectory;
        EXPECT_EQ(QFileInfo(fallback).path(), system);
        ASSERT_NE(frame->GetToldBox(), nullptr);
        const QString shown = frame->GetToldBox()->text();
        EXPECT_TRUE(shown.contains("Tessel cannot use " + home + "/.tessel for its temporary files")
                    && shown.contains("). In this run they go to " + fallback + QLatin1String(c.after)))
            << shown.toStdString();
        EXPECT_EQ(shown.contains("restart"), c.mode == 01777) << shown.toStdString();
        delete frame;
    }
}

// The user moved the temporary directory and left a link of their own in
// its place ("mv ~/.tessel /data; ln -s /data/tessel ~/.tessel"): the link
// is followed as the kernel would follow it, to a directory of the user's
// that nobody else can write, and the work already there is offered. A
// link the kernel would not follow (another user's, in a folder that
// everyone can write to and whose entries only their owners may remove) is
// not, nor one to a folder others can write to.
TEST(ApplicationFrameTest, TheUsersOwnLinkIsFollowedWhereTheKernelWould)
{
    const QString autosave = "0000000100000002-20260101_120000.tessel";
    struct Case
    {
        const char* what;
        mode_t target;     // the folder the link leads to
        mode_t folder;     // the folder the link is in
        uid_t owner;       // of the link; 0: this user
        bool followed;
    };
    const Case cases[] = {
        {"own link to a private folder", 0700, 0755, 0, true},
        {"own link to a folder others can read", 0755, 0755, 0, true},
        {"own link in a shared sticky folder", 0700, 01777, 0, true},
        {"own link to a folder others can write", 0777, 0755, 0, false},
        {"another user's link in a plain folder", 0700, 0755, 4321, true},
        {"another user's link in a shared sticky folder", 0700, 01777, 4321, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != 0 && getuid() != 0) {
            std::printf("skipped: only a superuser can make another user's link\n");
            continue;
        }
        QTemporaryDir scratch;
        const QString home = scratch.filePath("home"), data = scratch.filePath("data/tessel");
        const QString system = scratch.filePath("system");
        for (const QString& dir : {home, data + "/Autosave", system})
            ASSERT_TRUE(QDir().mkpath(dir));
        WriteFile(data + "/Autosave/" + autosave);
        ASSERT_EQ(chmod(QFile::encodeName(data).constData(), c.target), 0);
        const QString links = home + "/links";
        ASSERT_TRUE(QDir().mkpath(links));
        ASSERT_EQ(chmod(QFile::encodeName(links).constData(), c.folder), 0);
        const QByteArray link = QFile::encodeName(links + "/tessel");
        ASSERT_EQ(symlink(QFile::encodeName(data).constData(), link.constData()), 0);
        if (c.owner != 0) {
            ASSERT_EQ(lchown(link.constData(), c.owner, c.owner), 0);
        }
        QFile settings(home + "/.Tessel.rc");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("TempDirectory=links/tessel\n");
        settings.close();
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
        const ScopedEnvironment tmpVariable("TMPDIR", QFile::encodeName(system));
        ApplicationFrame* frame = new ApplicationFrame(TestApplication());
        frame->SetTerminateHandler([] {});
        const QString own = g_Application->m_qs_TempDirectory;
        if (c.followed) {
            EXPECT_EQ(own, data);
            EXPECT_EQ(Listed(frame), QStringList{autosave});
            EXPECT_EQ(frame->GetToldTexts(), QStringList());
        } else {
            EXPECT_EQ(QFileInfo(own).path(), system);
            EXPECT_EQ(frame->GetToldTexts().size(), 1);
            EXPECT_TRUE(QFileInfo(data + "/Autosave/" + autosave).isFile());
        }
        delete frame;
        chmod(QFile::encodeName(links).constData(), 0755);
    }
}

// Something other than a settings file in its place: the program starts with
// the defaults, says so on the standard error stream, and leaves it alone.
TEST(ApplicationFrameTest, UnreadableSettingsFileIsReportedAndKept)
{
    QTemporaryDir home;
    QDir().mkdir(home.filePath(".Tessel.rc"));
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    testing::internal::CaptureStderr();
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(".Tessel.rc is not a regular file; starting with the default settings"), std::string::npos)
        << said;
    frame->SetTerminateHandler([] {});
    g_Application->m_p_BaseData->SetValue(QString("PaintBox.Position"), QString("1,2"));
    frame->Terminate(); // writes changed settings, as at the end of the program
    delete frame;
    EXPECT_TRUE(QFileInfo(home.filePath(".Tessel.rc")).isDir());
}

TEST(ApplicationFrameTest, WindowListEndsTheProgramWhenItEmpties)
{
    ShellFixture shell;
    ApplicationFrame* frame = shell.Frame();
    auto* a = reinterpret_cast<MainFrame*>(0x1000);
    auto* b = reinterpret_cast<MainFrame*>(0x2000);
    frame->AddMainFrame(a);
    frame->AddMainFrame(b);
    frame->RemoveMainFrame(reinterpret_cast<MainFrame*>(0x3000));
    EXPECT_EQ(frame->GetNumberOfMainFrames(), 2);
    frame->RemoveMainFrame(a);
    EXPECT_EQ(frame->GetMainFrame(0), b);
    EXPECT_EQ(shell.Terminations(), 0);
    frame->RemoveMainFrame(b);
    EXPECT_EQ(frame->GetNumberOfMainFrames(), 0);
    EXPECT_EQ(shell.Terminations(), 1);
}

// Freed picture blocks are kept for reuse, and go back to the system once
// the running program has left them unused for the idle time: a large
// window closed holds nothing for the rest of the run.
TEST(ApplicationFrameTest, KeptPictureMemoryGoesBackWhileTheProgramIdles)
{
    ShellFixture shell;
    PixelPlane::ReleaseKeptPixels();
    const auto idle = PixelPlane::SetKeptIdleTime(std::chrono::milliseconds(100));
    {
        PixelBuffer picture(2048, 2048, 32, true, true, true);
        picture.Clean(0x808080);
    }
    EXPECT_GE(PixelPlane::KeptPixelBytes(), 16u << 20);
    EXPECT_TRUE(QTest::qWaitFor([] { return PixelPlane::KeptPixelBytes() == 0; }, 10000));
    PixelPlane::SetKeptIdleTime(idle);
}

TEST(ApplicationFrameTest, NoTranslationFileNoTranslator)
{
    ShellFixture shell;
    // The test runs where no Tessel_*.qm exists and no setting names one.
    EXPECT_FALSE(shell.Frame()->IsTranslatorInstalled());
}

TEST(ApplicationFrameTest, AutosavedDocumentsBringTheNoticeUnlessSwitchedOff)
{
    for (const char* setting : {"", "AutosaveTellAtStartup=1", "AutosaveTellAtStartup=0"}) {
        QTemporaryDir home;
        QDir().mkpath(home.filePath(".tessel/Autosave"));
        QFile autosaved(home.filePath(".tessel/Autosave/0000000100000002-20260101_120000.tessel"));
        ASSERT_TRUE(autosaved.open(QIODevice::WriteOnly));
        autosaved.close();
        QFile settings(home.filePath(".Tessel.rc"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray(setting) + "\n");
        settings.close();

        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
        ApplicationFrame* frame = new ApplicationFrame(TestApplication());
        EXPECT_EQ(frame->GetAutosaveBox()->GetNumberOfOffered(), 1);
        EXPECT_EQ(frame->GetAutosaveInfoDialog() != nullptr, QByteArray(setting) != "AutosaveTellAtStartup=0")
            << setting;
        delete frame;
    }
}

namespace {
// The smallest file a translator loads: the format's magic number alone.
void WriteTranslation(const QString& path)
{
    static const unsigned char magic[16] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                            0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(magic), sizeof magic);
}

// Starts the application object in a working directory with the given
// settings line and RC_LANG; gives the translation it installed, or "".
QString TranslationAfter(const QString& workingDir, const QString& settingsLine, const char* rcLang)
{
    QTemporaryDir home;
    QFile settings(home.filePath(".Tessel.rc"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(settingsLine.toUtf8() + "\n");
    settings.close();
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    const ScopedEnvironment language("RC_LANG", rcLang ? QByteArray(rcLang) : QByteArray());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(workingDir);
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    const QString installed = frame->IsTranslatorInstalled() ? frame->GetTranslationFile() : QString();
    delete frame;
    QDir::setCurrent(oldCwd);
    return installed;
}
} // namespace

TEST(ApplicationFrameTest, TranslationFromTheLocaleOrRcLangThenFromTheSetting)
{
    QTemporaryDir work;
    const QString locale = QLocale::system().name();
    // Where the locale name is too short, RC_LANG's first two letters count.
    const bool fromLocale = locale.length() >= 2;
    const QString own = fromLocale ? "Tessel_" + locale + ".qm" : QString("Tessel_fr.qm");
    WriteTranslation(work.filePath(own));
    EXPECT_EQ(TranslationAfter(work.path(), "", "fr_FR"), own);

    QTemporaryDir empty;
    const QString named = work.filePath("named.qm");
    WriteTranslation(named);
    EXPECT_EQ(TranslationAfter(empty.path(), "LanguageFilename=" + named, "fr_FR"), named);
    EXPECT_EQ(TranslationAfter(empty.path(), "LanguageFilename=" + work.filePath("none.qm"), nullptr), "");
    if (!fromLocale) {
        EXPECT_EQ(TranslationAfter(work.path(), "", nullptr), "");
    }
}

// Every new window opens wholly on a screen: one given a place partly off
// it, one opened by a browser for a document, and a dialog of the program.
TEST(ApplicationFrameTest, EveryNewWindowOpensWhollyOnAScreen)
{
    ShellFixture shell;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint places[] = {{area.right() - 100, area.bottom() - 100}, {area.left() - 300, area.top() - 50}};
    for (const QPoint& place : places) {
        MainFrame* window = new MainFrame(nullptr, TestApplication(), shell.Frame());
        shell.Frame()->AddMainFrame(window);
        window->move(place);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << place.x() << "," << place.y() << " gives " << window->frameGeometry().x() << ","
            << window->frameGeometry().y();
    }
    ASSERT_TRUE(WritePatternPng(shell.File("photo.png"), 30, 20));
    MainFrame* opened = MainFrame::NewPicture(shell.File("photo.png"));
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened));
    EXPECT_TRUE(area.contains(opened->frameGeometry()));
    // A window larger than the screen is made as large as the screen's area.
    MainFrame* large = new MainFrame(nullptr, TestApplication(), shell.Frame());
    shell.Frame()->AddMainFrame(large);
    large->resize(area.width() + 200, area.height() + 100);
    large->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(large));
    EXPECT_TRUE(area.contains(large->frameGeometry()));
}

// A save or snapshot killed half-way left its gathering directory in the
// temporary directory, perhaps with the finished document under its passing
// name; the next start removes it, and only what no process holds: under
// this process's own number too (a start in a fresh PID namespace has the
// numbers of the one before).
TEST(ApplicationFrameTest, TheStartRemovesWhatKilledSavesLeft)
{
    QTemporaryDir home;
    const QString temp = home.path() + "/.tessel";
    ASSERT_TRUE(QDir().mkpath(temp));
    const pid_t child = EndedProcessId();
    ASSERT_GT(child, 0);
    const QString dead = temp + QString::asprintf("/.staging-%08x-Ab12Cd", (unsigned)child);
    const QString self = temp + QString::asprintf("/.staging-%08x-Ab12Cd", (unsigned)getpid());
    const QString held = temp + QString::asprintf("/.staging-%08x-Ho12Ld", (unsigned)child);
    for (const QString& dir : {dead, self, held}) {
        ASSERT_TRUE(QDir().mkdir(dir));
        WriteFile(dir + "/.picture.tessel.Xy12Zw");
    }
    ASSERT_TRUE(PlaceLock::Hold(QFile::encodeName(held)));
    WriteFile(temp + "/keep.tessel");
    {
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
        delete new ApplicationFrame(TestApplication());
    }
    PlaceLock::Release(QFile::encodeName(held));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_FALSE(QFileInfo::exists(self));
    EXPECT_TRUE(QFileInfo::exists(held + "/.picture.tessel.Xy12Zw"));
    EXPECT_TRUE(QFileInfo::exists(temp + "/keep.tessel"));
}

// A run killed while it read a document, and one killed while it used a
// directory of its own in the system's temporary directory (its usual one
// could not be used) with a file passing beside its target: the next start
// removes all of it but the run's autosave, which it takes over, and what a
// running program uses stays.
TEST(ApplicationFrameTest, TheStartRemovesWhatKilledRunsUnpackedAndStaged)
{
    QTemporaryDir home, system, docs;
    const QString temp = home.path() + "/.tessel";
    ASSERT_TRUE(QDir().mkpath(temp));
    const QString document = docs.filePath("picture.tessel"), target = docs.filePath("picture.png");
    {
        TesselFileWriter writer;
        ASSERT_EQ(writer.OpenForWrite(document), 0);
        writer.StartStructure("MainImage", "PixelBuffer");
        QString entry;
        const QString path = writer.GetNextFilename(entry);
        WriteFile(path);
        writer.AddValue("Filename", entry);
        writer.FinishStructure();
        ASSERT_EQ(writer.Close(), 0);
    }
    WriteFile(target);
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    const ScopedEnvironment tmpVariable("TMPDIR", QFile::encodeName(system.path()));
    // Each child runs the program's own code and is killed before it cleans up.
    auto killedAfter = [](const std::function<void(ApplicationStorage&)>& step) {
        return ChildProcess::KilledAfter([&step] {
            ApplicationStorage storage;
            g_Application = &storage;
            step(storage);
        });
    };
    const pid_t reader = killedAfter([&](ApplicationStorage& storage) {
        storage.m_qs_TempDirectory = temp;
        TesselFileWriter writer;
        writer.OpenForRead(document);
        raise(SIGKILL);
    });
    const pid_t run = killedAfter([&](ApplicationStorage& storage) {
        storage.m_qs_TempDirectory = TempDirectory::MakeSystemRunDirectory();
        QDir().mkpath(storage.m_qs_TempDirectory + "/Autosave");
        WriteFile(storage.m_qs_TempDirectory + "/Autosave/0000000100000002-20260101_120000.tessel");
        SaveProgress::SetObserver([](const char* step) {
            if (QByteArray(step) == "passing")
                raise(SIGKILL);
        });
        SafeFileSave save(target);
        save.Open();
        close(save.TakeDescriptor());
        save.Commit();
    });
    ASSERT_GT(reader, 0);
    ASSERT_GT(run, 0);
    auto named = [](const QString& dir, const QString& prefix, pid_t pid) {
        return QDir(dir).entryList({prefix + QString::asprintf("*%08x-*", unsigned(pid))},
                                   QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    EXPECT_EQ(named(temp, ".unpack-", reader).size(), 1);
    EXPECT_EQ(named(system.path(), "tessel-", run).size(), 1);
    EXPECT_EQ(named(docs.path(), ".picture.png.", run).size(), 1);
    // A running program's reading.
    const QString running = temp + QString::asprintf("/.unpack-%08x-Ab12Cd", unsigned(getppid()));
    ASSERT_TRUE(QDir().mkdir(running));
    ASSERT_TRUE(PlaceLock::Hold(QFile::encodeName(running)));

    delete new ApplicationFrame(TestApplication());
    PlaceLock::Release(QFile::encodeName(running));
    EXPECT_EQ(named(temp, ".unpack-", reader), QStringList());
    EXPECT_EQ(named(system.path(), "tessel-", run), QStringList());
    EXPECT_TRUE(QFileInfo(temp + "/Autosave/0000000100000002-20260101_120000.tessel").isFile());
    EXPECT_EQ(QDir(docs.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"picture.png", "picture.tessel"}));
    EXPECT_TRUE(QFileInfo(running).isDir());
}

namespace {
// A document as a window's autosave writes it: w x h, every pixel colour.
QByteArray AutosavedDocument(int w, int h, unsigned int colour)
{
    ShellFixture shell;
    MainFrame* window = new MainFrame(nullptr, TestApplication(), shell.Frame(), w, h);
    shell.Frame()->AddMainFrame(window);
    window->GetImageFrame()->GetActualPixelBuffer()->Clean(colour);
    window->GetAutosave()->DoSave();
    window->GetAutosave()->WaitForSave();
    QFile file(window->GetAutosave()->GetNames().value(0));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Listed(ApplicationFrame* frame)
{
    QUFileIconWidget* browser = frame->GetAutosaveBox()->GetFileIconWidget();
    QStringList names;
    for (int i = 0; i < browser->GetNumberOfFiles(); ++i)
        names << browser->GetEntry(i)->m_qs_Name;
    names.sort();
    return names;
}
} // namespace

// A run whose temporary directory could not be used worked in one of its
// own in the system's, and was killed after it autosaved and took a
// snapshot: the only copies. The next start, also without a usable one,
// takes them over into its own (which lasts as long) and offers the
// autosave; they stay there at its end. A start that finds its usual
// directory usable again takes them there, beside an autosave of the same
// name, and offers the autosave, which opens.
TEST(ApplicationFrameTest, AKilledRunsAutosavesAndSnapshotsAreOfferedAtTheNextStart)
{
    const QByteArray document = AutosavedDocument(20, 10, 0x336699);
    ASSERT_FALSE(document.isEmpty());
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home"), system = scratch.filePath("system");
    const QString blocked = scratch.filePath("file");
    for (const QString& dir : {home, system})
        ASSERT_TRUE(QDir().mkpath(dir));
    WriteFile(blocked);
    auto settings = [&](const QByteArray& line) {
        QFile file(home + "/.Tessel.rc");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(line + "\n");
    };
    settings("TempDirectory=" + QFile::encodeName(blocked));
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
    const ScopedEnvironment tmpVariable("TMPDIR", QFile::encodeName(system));
    const QString autosave = "0000000100000002-20260101_120000.tessel", snapshot = "photo-20260101_120000.tessel";

    QString killed;
    const pid_t child = ChildProcess::KilledAfter([&] {
        const QString dir = TempDirectory::MakeSystemRunDirectory();
        QDir().mkpath(dir + "/Autosave");
        QDir().mkpath(dir + "/Snapshot");
        QFile a(dir + "/Autosave/" + autosave), b(dir + "/Snapshot/" + snapshot);
        if (a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly)) {
            a.write(document);
            b.write(document);
        }
        a.close();
        b.close();
    });
    ASSERT_GT(child, 0);
    const QStringList runs = QDir(system).entryList({QString::asprintf("tessel-*%08x-*", unsigned(child))}, QDir::Dirs);
    ASSERT_EQ(runs.size(), 1);
    killed = system + "/" + runs[0];
    ASSERT_TRUE(QFileInfo(killed + "/Autosave/" + autosave).isFile());

    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    const QString own = g_Application->m_qs_TempDirectory;
    EXPECT_EQ(QFileInfo(own).path(), system);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_EQ(Listed(frame), QStringList{autosave});
    EXPECT_NE(frame->GetAutosaveInfoDialog(), nullptr);
    const QString told = frame->GetToldTexts().join('\n');
    EXPECT_FALSE(told.contains("/Autosave") || told.contains("/Snapshot")) << told.toStdString();
    delete frame;
    EXPECT_EQ(Entries(own + "/Autosave"), QStringList{autosave});
    EXPECT_EQ(Entries(own + "/Snapshot"), QStringList{snapshot});

    settings("");
    ASSERT_TRUE(QDir().mkpath(home + "/.tessel/Autosave"));
    WriteFile(home + "/.tessel/Autosave/" + autosave);
    frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(g_Application->m_qs_TempDirectory, home + "/.tessel");
    EXPECT_EQ(frame->GetToldTexts(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(Listed(frame), (QStringList{autosave, "0000000100000002-20260101_120000_2.tessel"}));
    EXPECT_NE(frame->GetAutosaveInfoDialog(), nullptr);
    EXPECT_EQ(Entries(home + "/.tessel/Snapshot"), QStringList{snapshot});
    frame->GetAutosaveBox()->IconSelected(home + "/.tessel/Autosave/0000000100000002-20260101_120000_2.tessel");
    ASSERT_EQ(frame->GetNumberOfMainFrames(), 1);
    PixelBuffer* image = frame->GetMainFrame(0)->GetImageFrame()->GetActualPixelBuffer();
    EXPECT_EQ(image->GetWidth(), 20);
    EXPECT_EQ(image->GetHeight(), 10);
    EXPECT_EQ(image->Get(19, 9) & 0xFFFFFF, 0x336699u);
    delete frame->GetMainFrame(0);
    QFile moved(home + "/.tessel/Autosave/0000000100000002-20260101_120000_2.tessel");
    EXPECT_TRUE(moved.open(QIODevice::ReadOnly) && moved.readAll() == document);
    delete frame;
}

namespace {
QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A run that worked in a fallback directory of its own in system, as the
// program makes one, holding its lock, and was killed after it autosaved
// and took a snapshot: its directory.
QString RunKilledInFallback(const QString& system, const QString& autosave, const QString& snapshot)
{
    const pid_t child = ChildProcess::KilledAfter([&] {
        RunLock lock;
        const QString dir = TempDirectory::MakeSystemRunDirectory(&lock);
        QDir().mkpath(dir + "/Autosave");
        QDir().mkpath(dir + "/Snapshot");
        QFile a(dir + "/Autosave/" + autosave), b(dir + "/Snapshot/" + snapshot);
        if (a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly)) {
            a.write("autosave of the killed run");
            b.write("snapshot of the killed run");
        }
        a.close();
        b.close();
    });
    const QStringList runs = QDir(system).entryList({QString::asprintf("tessel-*%08x-*", unsigned(child))}, QDir::Dirs);
    return runs.size() == 1 ? system + "/" + runs[0] : QString();
}

// A home, a system's temporary directory and a file where a directory is
// looked for, in a scratch directory, with HOME and TMPDIR naming them.
struct RunPlaces
{
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home"), system = scratch.filePath("system");
    const QString blocked = scratch.filePath("file");
    const bool made = QDir().mkpath(home) && QDir().mkpath(system);
    const ScopedEnvironment homeVariable{"HOME", QFile::encodeName(home)};
    const ScopedEnvironment tmpVariable{"TMPDIR", QFile::encodeName(system)};
    RunPlaces() { WriteFile(blocked); }
    // The temporary directory set in the settings file.
    bool SetTempDirectory(const QString& dir) const
    {
        QFile file(home + "/.Tessel.rc");
        return file.open(QIODevice::WriteOnly) && file.write("TempDirectory=" + QFile::encodeName(dir) + "\n") > 0;
    }
};
} // namespace

// The user sets the temporary directory to the one a killed run printed
// ("using F instead"), to a folder in it, to its Autosave folder, and spells
// it in other ways. The start never removes a directory on its own path, and
// the killed run's autosave and snapshot are kept and offered.
TEST(ApplicationFrameTest, AKilledRunsWorkStaysWhenTheTemporaryDirectoryIsSetToItsDirectory)
{
    const QString autosave = "0000000100000002-20260101_120000.tessel", snapshot = "photo-20260101_120000.tessel";
    struct Case
    {
        const char* what;
        std::function<QString(const QString& killed, const QString& scratch)> setting;
    };
    const Case cases[] = {
        {"as printed", [](const QString& f, const QString&) { return f; }},
        {"with a trailing slash", [](const QString& f, const QString&) { return f + "/"; }},
        {"a folder in it",
         [](const QString& f, const QString&) { return QDir().mkpath(f + "/sub") ? f + "/sub" : QString(); }},
        {"its Autosave folder", [](const QString& f, const QString&) { return f + "/Autosave"; }},
        {"with \"..\"", [](const QString& f, const QString&) { return f + "/Autosave/.."; }},
        {"relative to the home directory",
         [](const QString& f, const QString&) { return "../system/" + QFileInfo(f).fileName(); }},
        {"through a link to the system's temporary directory",
         [](const QString& f, const QString& scratch) {
             const QString link = scratch + "/linked";
             return symlink("system", QFile::encodeName(link).constData()) == 0
                        ? link + "/" + QFileInfo(f).fileName()
                        : QString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunPlaces places;
        ASSERT_TRUE(places.made);
        const QString killed = RunKilledInFallback(places.system, autosave, snapshot);
        ASSERT_FALSE(killed.isEmpty());
        const QString setting = c.setting(killed, places.scratch.path());
        ASSERT_FALSE(setting.isEmpty());
        ASSERT_TRUE(places.SetTempDirectory(setting));
        ApplicationFrame* frame = new ApplicationFrame(TestApplication());
        frame->SetTerminateHandler([] {});
        const QString own = g_Application->m_qs_TempDirectory;
        EXPECT_TRUE(QFileInfo(killed).isDir()) << "a directory on the start's own path was removed";
        EXPECT_EQ(Listed(frame), QStringList{autosave});
        EXPECT_EQ(Content(own + "/Autosave/" + autosave), "autosave of the killed run");
        EXPECT_EQ(Content(own + "/Snapshot/" + snapshot), "snapshot of the killed run");
        delete frame;
        // And at the next start again, once.
        frame = new ApplicationFrame(TestApplication());
        EXPECT_EQ(Listed(frame), QStringList{autosave});
        EXPECT_EQ(Content(own + "/Autosave/" + autosave), "autosave of the killed run");
        delete frame;
    }
}

// Copy A worked in its fallback F and was killed; copy B works in F (set as
// its temporary directory) and has autosaved and taken a snapshot; copy C
// starts. C leaves F alone: B's work stays where it is, and B's next
// autosave is written.
TEST(ApplicationFrameTest, AStartLeavesTheDirectoryOfARunningCopyAlone)
{
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString killed = RunKilledInFallback(places.system, "0000000100000001-20260101_120000.tessel", "a-20260101_120000.tessel");
    ASSERT_FALSE(killed.isEmpty());

    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    ChildProcess::Child live = ChildProcess::Started([&] {
        // Copy B, as its start does: its lock, then its work.
        close(ready[0]);
        close(go[1]);
        RunLock lock;
        if (lock.Take(killed) != RunLock::Taken::Held)
            return 2;
        auto write = [&](const QString& path, const QByteArray& content) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
        };
        if (!write(killed + "/Autosave/0000000200000001-20260101_120000.tessel", "b's autosave") || !write(killed + "/Snapshot/b-20260101_120000.tessel", "b's snapshot"))
            return 3;
        char byte = 0;
        if (::write(ready[1], "r", 1) != 1 || read(go[0], &byte, 1) != 1)
            return 4;
        return write(killed + "/Autosave/0000000200000001-20260101_120500.tessel", "b's next autosave") ? 0 : 5;
    });
    ASSERT_GT(live.Pid(), 0);
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    ASSERT_TRUE(places.SetTempDirectory(places.blocked));
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_NE(g_Application->m_qs_TempDirectory, killed);
    EXPECT_EQ(Listed(frame), QStringList()) << "the running copy's work was taken";
    EXPECT_EQ(Content(killed + "/Autosave/0000000200000001-20260101_120000.tessel"), "b's autosave");
    EXPECT_EQ(Content(killed + "/Snapshot/b-20260101_120000.tessel"), "b's snapshot");
    EXPECT_EQ(Content(killed + "/Autosave/0000000100000001-20260101_120000.tessel"), "autosave of the killed run");

    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    const int status = live.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(Content(killed + "/Autosave/0000000200000001-20260101_120500.tessel"), "b's next autosave");
    delete frame;

    // Once B has ended too, the next start with a directory that lasts
    // takes all of it over.
    ASSERT_TRUE(places.SetTempDirectory(""));
    frame = new ApplicationFrame(TestApplication());
    EXPECT_EQ(Listed(frame), (QStringList{"0000000100000001-20260101_120000.tessel", "0000000200000001-20260101_120000.tessel", "0000000200000001-20260101_120500.tessel"}));
    delete frame;
}

// A file the user put into the run's fallback directory stays at a clean
// exit, and so does the directory; what the program made there goes.
TEST(ApplicationFrameTest, AUsersFileInTheFallbackDirectoryStaysAtTheExit)
{
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    ASSERT_TRUE(places.SetTempDirectory(places.blocked));
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    const QString own = g_Application->m_qs_TempDirectory;
    ASSERT_EQ(QFileInfo(own).path(), places.system);
    QFile mine(own + "/mine.png");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's picture");
    mine.close();
    ASSERT_TRUE(QDir().mkpath(own + "/pictures"));
    ASSERT_TRUE(QDir().mkpath(own + "/.KERNELS/Blur"));
    delete frame;
    EXPECT_EQ(Content(own + "/mine.png"), "the user's picture");
    // Still known as a run's directory, for a later start.
    EXPECT_EQ(Entries(own), (QStringList{".tessel-run.lock", "mine.png", "pictures"}));
}

namespace {
// The message windows on the screen.
int VisibleMessageBoxes()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
    return count;
}
} // namespace

// Where the ended run's work cannot go (this start's Autosave folder is a
// file), it stays, and the window says where and why, once; in the one
// window that also tells what else the start found (here: a directory
// that cannot be locked).
TEST(ApplicationFrameTest, WorkThatStaysIsToldInTheWindow)
{
    const RunPlaces places;
    const QString home = places.home;
    ASSERT_TRUE(places.made && QDir().mkpath(home + "/.tessel/.tessel-run.lock"));
    WriteFile(home + "/.tessel/Autosave");
    const QString killed = RunKilledInFallback(places.system, "0000000100000001-20260101_120000.tessel", "a-20260101_120000.tessel");
    ASSERT_FALSE(killed.isEmpty());
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    EXPECT_EQ(Content(killed + "/Autosave/0000000100000001-20260101_120000.tessel"), "autosave of the killed run");
    EXPECT_EQ(Content(home + "/.tessel/Snapshot/a-20260101_120000.tessel"), "snapshot of the killed run");
    const QString message = frame->GetToldTexts().join('\n');
    EXPECT_TRUE(message.contains(killed + "/Autosave")) << message.toStdString();
    EXPECT_FALSE(message.contains(killed + "/Snapshot")) << message.toStdString();
    ASSERT_NE(frame->GetToldBox(), nullptr);
    EXPECT_TRUE(frame->GetToldBox()->isVisible());
    EXPECT_TRUE(frame->GetToldBox()->windowTitle().startsWith("Tessel: "));
    EXPECT_TRUE(message.contains("cannot lock")) << message.toStdString();
    EXPECT_EQ(VisibleMessageBoxes(), 1);
    delete frame;
}

namespace {
// Another start's take-over of dir, as far as the lock goes: a child that
// holds the directory's lock alone until it is killed; none when it could
// not take the lock.
ChildProcess::Child HoldingAlone(const QString& dir)
{
    return ChildProcess::RunningAfter([dir] {
        const int fd = open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        return fd >= 0 && RunLock::TakeAlone(fd, false) >= 0;
    });
}
} // namespace

// Another start holds the temporary directory alone (it takes an ended
// run's work over, a copy per file across file systems): this start does
// not wait unseen. Its window says so while it waits; once the other is
// done it goes on in that directory. A wait past its bound goes on in a
// directory of its own, and the window says where the work goes.
TEST(ApplicationFrameTest, AStartThatMustWaitSaysSoAndWaitsNoLongerThanItsBound)
{
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "the other start is done" : "the other start takes too long");
        const RunPlaces places;
        ASSERT_TRUE(places.made);
        const QString temp = places.home + "/.tessel";
        {
            RunLock first;
            ASSERT_EQ(first.Take(temp), RunLock::Taken::Held);
        }
        ChildProcess::Child other = HoldingAlone(temp);
        ASSERT_GT(other.Pid(), 0);
        // Seen while the start waits: its window, then the other start ends.
        QApplication* application = TestApplication();
        bool seen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            ApplicationFrame* starting = g_Application ? g_Application->m_p_ApplicationFrame : nullptr;
            QMessageBox* wait = starting ? starting->GetWaitBox() : nullptr;
            if (seen || !wait || !wait->isVisible())
                return;
            seen = true;
            EXPECT_TRUE(wait->text().contains(temp)) << wait->text().toStdString();
            if (released)
                other.Kill();
        });
        watch.start(10);
        const ScopedSetting<int> bound(ApplicationFrame::SetRunLockWait, released ? 60000 : 1500);
        ApplicationFrame* frame = new ApplicationFrame(application);
        watch.stop();
        EXPECT_TRUE(seen) << "no window while the start waited";
        EXPECT_EQ(frame->GetWaitBox(), nullptr);
        const QString own = g_Application->m_qs_TempDirectory;
        const QString told = frame->GetToldTexts().join('\n');
        if (released) {
            EXPECT_EQ(own, temp);
            EXPECT_EQ(told, QString());
        } else {
            EXPECT_EQ(QFileInfo(own).path(), places.system);
            EXPECT_TRUE(told.contains(temp) && told.contains(own) && told.contains("taking it over"))
                << told.toStdString();
        }
        delete frame;
        other.Kill();
    }
}

// The temporary directory was changed (the settings dialog's Apply, or
// another copy's) while a run went on in the old one, and the run was
// killed: the next start, in the new directory, offers the run's autosave
// and takes its snapshot too; the old directory stays. While a copy still
// runs in the old one, its work stays there.
TEST(ApplicationFrameTest, AKilledRunsWorkIsFoundAfterTheTemporaryDirectoryChanged)
{
    const QString autosave = "0000000100000002-20260101_120000.tessel", snapshot = "photo-20260101_120000.tessel";
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString first = places.scratch.filePath("first"), second = places.scratch.filePath("second");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    ASSERT_TRUE(places.SetTempDirectory(first));
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    ASSERT_EQ(g_Application->m_qs_TempDirectory, first);
    delete frame;
    // What the killed run left there.
    ASSERT_TRUE(QDir().mkpath(first + "/Autosave") && QDir().mkpath(first + "/Snapshot"));
    WriteFile(first + "/Autosave/" + autosave);
    WriteFile(first + "/Snapshot/" + snapshot);
    // The settings file as the dialog writes it: the line replaced.
    BaseData settings(places.home + "/.Tessel.rc");
    settings.SetValue("TempDirectory", second);
    ASSERT_EQ(settings.SaveFile(), 1);

    // A copy still runs in the first one.
    ChildProcess::Child copy = ChildProcess::RunningAfter([first] {
        static RunLock lock; // held until the child is killed
        return lock.Take(first) == RunLock::Taken::Held;
    });
    ASSERT_GT(copy.Pid(), 0);
    frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(g_Application->m_qs_TempDirectory, second);
    EXPECT_EQ(Listed(frame), QStringList());
    EXPECT_TRUE(QFileInfo(first + "/Autosave/" + autosave).isFile());
    delete frame;
    copy.Kill();

    // It has ended too.
    frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(Listed(frame), QStringList{autosave});
    EXPECT_EQ(Entries(second + "/Snapshot"), QStringList{snapshot});
    EXPECT_EQ(Entries(first + "/Autosave"), QStringList());
    EXPECT_TRUE(QFileInfo(first).isDir());
    delete frame;
}

// A folder of the user's in the system's temporary directory whose name
// looks like a run's directory ("tessel-" and eight hex digits), with
// folders named like a run's: a start touches nothing of it.
TEST(ApplicationFrameTest, AFolderThatOnlyLooksLikeARunsIsLeftAlone)
{
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString photos = places.system + "/tessel-20240101-photos";
    const QStringList files = {"Autosave/portrait.png", "Autosave/0000000100000002-20260101_120000.tessel",
                               "Snapshot/beach.jpg", ".hidden", ".KERNELS/Blur/k3"};
    for (const QString& file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(photos + "/" + file).path()));
        WriteFile(photos + "/" + file);
    }
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(Listed(frame), QStringList());
    delete frame;
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(photos + "/" + file).isFile()) << file.toStdString();
    EXPECT_EQ(Entries(places.home + "/.tessel/Snapshot"), QStringList());
}

// Without HOME Qt would keep the file dialog's state under "/": it goes to
// the one home, the password file's, with the settings and ~/.tessel.
TEST(ApplicationFrameTest, WithoutHomeQtsStateFollowsThePasswordFilesHome)
{
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString entry = places.home;
    const ScopedSetting<std::function<QString()>> password(TempDirectory::SetPasswordHome, [entry] { return entry; });
    const ScopedEnvironment unset("HOME", QByteArray());
    const ScopedEnvironment config("XDG_CONFIG_HOME", QByteArray());
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(g_Application->m_qs_TempDirectory, places.home + "/.tessel");
    EXPECT_EQ(frame->GetToldTexts(), QStringList());
    // Asked before the dialog writes anything: nothing may go to "/".
    const QString state = places.home + "/.config/QtProject.conf";
    const bool followed = QSettings(QSettings::UserScope, "QtProject").fileName() == state;
    EXPECT_TRUE(followed) << QSettings(QSettings::UserScope, "QtProject").fileName().toStdString();
    if (followed) {
        delete new QFileDialog();
        EXPECT_TRUE(QFileInfo(state).isFile());
    }
    delete frame;
}

// The other side of the test below: a start in a child that the failing
// calls are preloaded into, which writes down where its temporary files go
// and what it told.
TEST(ApplicationFrameChild, DISABLED_Starts)
{
    const QString report = qEnvironmentVariable("TESSEL_TEST_START_REPORT");
    if (report.isEmpty())
        GTEST_SKIP() << "started by the test of a start on a read-only file system";
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QFile::encodeName(g_Application->m_qs_TempDirectory) + "\n"
               + frame->GetToldTexts().join('\n').toUtf8() + "\n");
    file.close();
    delete frame;
}

// A temporary directory on a file system mounted read-only: the start works
// in a directory of its own and says why in its window.
TEST(ApplicationFrameTest, AReadOnlyTemporaryDirectoryIsToldInTheWindow)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString mounted = places.scratch.filePath("mounted");
    ASSERT_TRUE(QDir().mkpath(mounted));
    ASSERT_TRUE(places.SetTempDirectory(mounted));
    const QString report = places.scratch.filePath("report");
    QProcessEnvironment start;
    start.insert("TESSEL_TEST_START_REPORT", report);
    EXPECT_EQ(FailingCallsChild::Run("ApplicationFrameChild.*", mounted, "readonly", start), 0);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_GE(lines.size(), 2);
    // In the system's temporary directory (the child's test program makes
    // one of its own in it).
    EXPECT_TRUE(lines[0].startsWith(places.system + "/") && QFileInfo(lines[0]).fileName().startsWith("tessel-"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(mounted) && lines[1].contains("cannot be written (Read-only file system)")
                && lines[1].contains(lines[0]))
        << lines[1].toStdString();
}

// A temporary directory whose lock cannot be had (a folder holds the lock
// file's name): the run goes on there, and its window says so.
TEST(ApplicationFrameTest, ADirectoryThatCannotBeLockedIsToldInTheWindow)
{
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    ASSERT_TRUE(QDir().mkpath(places.home + "/.tessel/.tessel-run.lock"));
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    EXPECT_EQ(g_Application->m_qs_TempDirectory, places.home + "/.tessel");
    const QString told = frame->GetToldTexts().join('\n');
    EXPECT_TRUE(told.contains("cannot lock its temporary directory " + places.home + "/.tessel"))
        << told.toStdString();
    ASSERT_NE(frame->GetToldBox(), nullptr);
    EXPECT_TRUE(frame->GetToldBox()->isVisible());
    delete frame;
}

namespace {
// An ended run's autosave under another machine's mark in folder; the mark.
QString OtherMachinesAutosave(const QString& folder)
{
    QString mark;
    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "another machine");
        mark = StagingName::MachineMark();
    }
    QDir().mkpath(folder);
    WriteFile(folder + "/0000000100000002" + mark + "-20260101_120000.tessel");
    return mark;
}
} // namespace

// Settings that cannot be saved (a file of mode 0444, as a start of root's
// with the user's HOME once left it): the notice of another machine's work,
// which the settings would remember, comes at every start, and the start
// says once, in the same window, why it comes again. Once the file can be
// written, the notice is told once more and remembered.
TEST(ApplicationFrameTest, SettingsThatCannotBeSavedAreToldWithWhatComesBack)
{
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString file = places.home + "/.Tessel.rc";
    {
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("JpegQuality=80\n");
    }
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0444), 0);
    // Nothing to remember: nothing to tell.
    auto frame = std::make_unique<ApplicationFrame>(TestApplication());
    EXPECT_EQ(frame->GetToldTexts(), QStringList());
    frame.reset();

    const QString mark = OtherMachinesAutosave(places.home + "/.tessel/Autosave");
    const QString notSaved = "Tessel cannot save its settings: " + file
                             + " is write-protected. Until they can be saved, the notice of work under another "
                               "machine identity comes again at every start.";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        frame = std::make_unique<ApplicationFrame>(TestApplication());
        frame->SetTerminateHandler([] {});
        const QStringList told = frame->GetToldTexts();
        ASSERT_EQ(told.size(), 2) << told.join("\n").toStdString();
        EXPECT_TRUE(told[0].startsWith("Work made under another machine identity (" + mark + ")"))
            << told[0].toStdString();
        EXPECT_EQ(told[1], notSaved);
        ASSERT_NE(frame->GetToldBox(), nullptr);
        EXPECT_TRUE(frame->GetToldBox()->isVisible());
        EXPECT_EQ(VisibleMessageBoxes(), 1);
        frame.reset();
    }
    EXPECT_EQ(Content(file), "JpegQuality=80\n");

    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0644), 0);
    for (const int notices : {1, 0}) {
        frame = std::make_unique<ApplicationFrame>(TestApplication());
        frame->SetTerminateHandler([] {});
        EXPECT_EQ(frame->GetToldTexts().size(), notices) << frame->GetToldTexts().join("\n").toStdString();
        frame.reset();
    }
}

// The same where the home cannot be written (here a file system mounted
// read-only): the start falls back to a directory of its own, which it
// cannot note for a start with another TMPDIR either, and says both.
TEST(ApplicationFrameTest, SettingsInAHomeThatCannotBeWrittenAreToldWithWhatComesBack)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString file = places.home + "/.Tessel.rc";
    ASSERT_TRUE(QDir().mkpath(places.home + "/.tessel"));
    OtherMachinesAutosave(places.home + "/.tessel/Autosave");
    const QString report = places.scratch.filePath("report");
    QProcessEnvironment start;
    start.insert("TESSEL_TEST_START_REPORT", report);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(FailingCallsChild::Run("ApplicationFrameChild.*", places.home, "readonly", start), 0);
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString said = QString::fromUtf8(file.readAll());
        // In the system's temporary directory (the child's test program
        // makes one of its own in it).
        const QString fallback = said.section('\n', 0, 0);
        EXPECT_TRUE(fallback.startsWith(places.system + "/")) << fallback.toStdString();
        EXPECT_TRUE(said.contains("Work made under another machine identity")) << said.toStdString();
        EXPECT_TRUE(said.contains("Tessel cannot save its settings: this user may not make files in the folder "
                                  + places.home
                                  + " (Read-only file system). Until they can be saved, a start with another "
                                    "temporary directory (another setting or TMPDIR) does not look for what this run "
                                    "leaves in "
                                  + fallback
                                  + "; and the notice of work under another machine identity comes again at every "
                                    "start.\n"))
            << said.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}

// A fallback start tells the work it leaves where it lies with the reason
// it stays: that of ~/.tessel lasts longer there; that of a run directory
// under another TMPDIR is not known to last as long as this run's (nor
// less); and a start with no directory of its own at all takes nothing.
TEST(ApplicationFrameTest, WorkLeftWhereItLiesIsToldWithTheReasonItStays)
{
    const QString autosave = "0000000100000002-20260101_120000.tessel";
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    // An earlier run used ~/.tessel.
    delete new ApplicationFrame(TestApplication());
    ASSERT_TRUE(places.SetTempDirectory(places.blocked));
    // A run under another TMPDIR fell back there and left an autosave.
    const QString other = places.scratch.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    QString fallback;
    {
        const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(other));
        const auto frame = std::make_unique<ApplicationFrame>(TestApplication());
        frame->SetTerminateHandler([] {});
        fallback = g_Application->m_qs_TempDirectory;
        ASSERT_EQ(QFileInfo(fallback).path(), other);
        ASSERT_TRUE(QDir().mkpath(fallback + "/Autosave"));
        WriteFile(fallback + "/Autosave/" + autosave);
    }
    const QString tessel = places.home + "/.tessel/Autosave", run = fallback + "/Autosave";
    ASSERT_TRUE(QDir().mkpath(tessel));
    WriteFile(tessel + "/" + autosave);

    const QString lasts = "as they last longer there than in this run's directory";
    const QString unknown = "under another temporary directory of the system (another TMPDIR) stay where they are, as "
                            "Tessel cannot tell whether this run's directory lasts as long as theirs";
    const QString none = "as this run has no directory of its own to take them into";
    const struct
    {
        const char* what;
        QString tmpdir;
        QString tesselWhy, runWhy;
    } cases[] = {
        {"a fallback", places.system, lasts, unknown},
        {"no directory at all", places.blocked, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(c.tmpdir));
        auto frame = std::make_unique<ApplicationFrame>(TestApplication());
        frame->SetTerminateHandler([] {});
        EXPECT_EQ(Listed(frame.get()), QStringList());
        const QStringList told = frame->GetToldTexts();
        for (const auto& [folder, why] : {std::pair{tessel, c.tesselWhy}, std::pair{run, c.runWhy}}) {
            QStringList naming;
            for (const QString& text : told)
                if (text.split('\n').contains(folder))
                    naming << text;
            ASSERT_EQ(naming.size(), 1) << folder.toStdString() << " in " << told.join("\n").toStdString();
            EXPECT_TRUE(naming[0].contains(why)) << naming[0].toStdString();
            EXPECT_TRUE(naming[0].contains("a start whose temporary directory can be used takes them over"))
                << naming[0].toStdString();
        }
        frame.reset();
        EXPECT_EQ(Entries(tessel), QStringList{autosave});
        EXPECT_EQ(Entries(run), QStringList{autosave});
    }
}

namespace {
// The settings file's text.
QByteArray SettingsText(const RunPlaces& places)
{
    return Content(places.home + "/.Tessel.rc");
}

// The temporary directory set as the settings dialog sets it: the other
// lines stay.
bool SetTempDirectoryKeepingNotes(const RunPlaces& places, const QString& dir)
{
    BaseData settings(places.home + "/.Tessel.rc");
    settings.SetValue("TempDirectory", dir);
    return settings.SaveFile() == 1;
}
} // namespace

// A start falls back to a fresh directory in the system's temporary one
// (the folder the setting names is on a stick that is not plugged in; or
// another start keeps its directory busy past the wait): it takes nothing
// from ~/.tessel or a directory an earlier run used, which last longer; it
// says in its one window where that work stays, and notes its fallback. The
// work of a run killed in a fallback of its own it takes over and offers:
// that lasts no longer than its own. A later
// start with a directory that lasts takes it all over, and forgets a noted
// directory emptied so (its line goes from the settings file).
TEST(ApplicationFrameTest, AFallbackStartTakesNothingFromALastingPlace)
{
    const QString autosave = "0000000100000002-20260101_120000.tessel", noted = "0000000300000004-20260101_120000.tessel";
    const QString fallenBack = "0000000500000006-20260101_120000.tessel";
    const QString snapshot = "photo-20260101_120000.tessel";
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "another start keeps the directory busy" : "the stick is not plugged in");
        const RunPlaces places;
        ASSERT_TRUE(places.made);
        const QString tessel = places.home + "/.tessel", used = places.scratch.filePath("used");
        ASSERT_TRUE(QDir().mkpath(used));
        // Earlier runs used ~/.tessel and a directory of the user's, noted.
        delete new ApplicationFrame(TestApplication());
        ASSERT_TRUE(places.SetTempDirectory(used));
        delete new ApplicationFrame(TestApplication());
        ASSERT_TRUE(SettingsText(places).contains("=" + QFile::encodeName(used) + "\n"));
        // Work of ended runs in it and in ~/.tessel.
        for (const QString& folder : {tessel + "/Autosave", tessel + "/Snapshot", used + "/Autosave"})
            ASSERT_TRUE(QDir().mkpath(folder));
        WriteFile(tessel + "/Autosave/" + autosave);
        WriteFile(tessel + "/Snapshot/" + snapshot);
        WriteFile(used + "/Autosave/" + noted);

        const QString mountPoint = places.scratch.filePath("media/stick");
        const QString stick = mountPoint + "/tessel", named = places.scratch.filePath("named");
        ASSERT_TRUE(QDir().mkpath(mountPoint) && QDir().mkpath(named));
        ASSERT_TRUE(SetTempDirectoryKeepingNotes(places, busy ? named : stick));
        ChildProcess::Child holder;
        if (busy) {
            RunLock first;
            ASSERT_EQ(first.Take(named), RunLock::Taken::Held);
            first.Release();
            holder = HoldingAlone(named);
            ASSERT_GT(holder.Pid(), 0);
        }
        // A run killed in a fallback of its own: its directory lasts as
        // long as the next fallback, which takes its work over and offers
        // it; each fallback after that takes it from the one before.
        const QString killed = RunKilledInFallback(places.system, fallenBack, "a-20260101_120000.tessel");
        ASSERT_FALSE(killed.isEmpty());
        const ScopedSetting<int> bound(ApplicationFrame::SetRunLockWait, 1500);
        QString previous = killed;
        for (int start = 0; start < 3; ++start) {
            ApplicationFrame* frame = new ApplicationFrame(TestApplication());
            frame->SetTerminateHandler([] {});
            const QString own = g_Application->m_qs_TempDirectory;
            EXPECT_EQ(QFileInfo(own).path(), places.system);
            EXPECT_EQ(Entries(tessel + "/Autosave"), QStringList{autosave});
            EXPECT_EQ(Entries(tessel + "/Snapshot"), QStringList{snapshot});
            EXPECT_EQ(Entries(used + "/Autosave"), QStringList{noted});
            EXPECT_EQ(Listed(frame), QStringList{fallenBack});
            EXPECT_EQ(Entries(own + "/Snapshot"), QStringList{"a-20260101_120000.tessel"});
            EXPECT_FALSE(QFileInfo::exists(previous));
            const QString told = frame->GetToldTexts().join('\n');
            EXPECT_FALSE(told.contains(previous)) << told.toStdString();
            previous = own;
            EXPECT_TRUE(told.contains(busy ? "taking it over" : "the folder is missing")) << told.toStdString();
            for (const QString& folder : {tessel + "/Autosave", tessel + "/Snapshot", used + "/Autosave"})
                EXPECT_TRUE(told.contains(folder)) << folder.toStdString() << " not told in " << told.toStdString();
            EXPECT_EQ(VisibleMessageBoxes(), 1);
            EXPECT_FALSE(QFileInfo::exists(stick)) << "the start made the folder the setting names";
            // Noted for a start with another TMPDIR; the one before it,
            // gone, is forgotten.
            const QByteArray settings = SettingsText(places);
            EXPECT_TRUE(settings.contains("=" + QFile::encodeName(own) + "\n")) << settings.toStdString();
            if (start > 0)
                EXPECT_FALSE(settings.contains(QFile::encodeName(killed))) << settings.toStdString();
            EXPECT_TRUE(settings.contains("=" + QFile::encodeName(used) + "\n")) << settings.toStdString();
            delete frame;
        }
        holder.Kill();

        ASSERT_TRUE(SetTempDirectoryKeepingNotes(places, ""));
        ApplicationFrame* frame = new ApplicationFrame(TestApplication());
        frame->SetTerminateHandler([] {});
        EXPECT_EQ(g_Application->m_qs_TempDirectory, tessel);
        EXPECT_EQ(Listed(frame), (QStringList{autosave, noted, fallenBack}));
        EXPECT_EQ(Entries(used + "/Autosave"), QStringList());
        EXPECT_EQ(frame->GetToldTexts(), QStringList());
        const QByteArray settings = SettingsText(places);
        EXPECT_FALSE(settings.contains("UsedTempDirectory-")) << settings.toStdString();
        delete frame;
    }
}

// A run fell back to a directory of its own in one system temporary
// directory and was killed; the next starts have another TMPDIR (a desktop
// launcher and a terminal often differ). One that falls back too tells where
// the work stays; one whose directory lasts takes it over and offers it, the
// emptied fallback goes and its note with it.
TEST(ApplicationFrameTest, AFallbackRunsWorkIsFoundWithAnotherTmpdir)
{
    const QString autosave = "0000000100000002-20260101_120000.tessel";
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString other = places.scratch.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(places.SetTempDirectory(places.scratch.filePath("media/stick/tessel")));
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    const QString fallback = g_Application->m_qs_TempDirectory;
    ASSERT_EQ(QFileInfo(fallback).path(), places.system);
    ASSERT_TRUE(QDir().mkpath(fallback + "/Autosave"));
    WriteFile(fallback + "/Autosave/" + autosave);
    delete frame;
    EXPECT_TRUE(SettingsText(places).contains("=" + QFile::encodeName(fallback) + "\n"))
        << SettingsText(places).toStdString();

    const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(other));
    frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(QFileInfo(g_Application->m_qs_TempDirectory).path(), other);
    EXPECT_EQ(Listed(frame), QStringList());
    const QString told = frame->GetToldTexts().join('\n');
    EXPECT_TRUE(told.contains(fallback + "/Autosave")) << told.toStdString();
    delete frame;
    EXPECT_EQ(Entries(fallback + "/Autosave"), QStringList{autosave});

    ASSERT_TRUE(SetTempDirectoryKeepingNotes(places, ""));
    frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(g_Application->m_qs_TempDirectory, places.home + "/.tessel");
    EXPECT_EQ(Listed(frame), QStringList{autosave});
    EXPECT_FALSE(QFileInfo::exists(fallback));
    EXPECT_FALSE(SettingsText(places).contains("UsedTempDirectory-")) << SettingsText(places).toStdString();
    delete frame;
}

// A run under another machine identity worked in a directory of its own in
// TMPDIR, inside the home, which lasts, and was killed after it autosaved,
// once under its mark and once without one (taken over from an older
// version). No start takes that work over: the first start tells of it,
// once, and the browser lists both where they lie, as that machine's (one
// in its run's directory is, whatever its name says), so the File menu has
// "Automatic saved Images" and they open; "Delete All" leaves them. A later
// start tells nothing and lists them still.
TEST(ApplicationFrameTest, AnotherIdentitysAutosavesInALastingRunDirectoryAreListed)
{
    const QByteArray document = AutosavedDocument(20, 10, 0x336699);
    ASSERT_FALSE(document.isEmpty());
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString system = places.home + "/tmp";
    ASSERT_TRUE(QDir().mkpath(system));
    const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(system));
    const QString mark = [] {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "another machine");
        return StagingName::MachineMark();
    }();
    const QString marked = "0000000100000002" + mark + "-20260101_120000.tessel";
    const QString unmarked = "0000000100000003-20260101_110000.tessel";
    const pid_t child = ChildProcess::KilledAfter([&] {
        StagingName::SetMachineId("another machine");
        RunLock lock;
        const QString dir = TempDirectory::MakeSystemRunDirectory(&lock);
        QDir().mkpath(dir + "/Autosave");
        for (const QString& name : {marked, unmarked}) {
            QFile file(dir + "/Autosave/" + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(document);
        }
    });
    const QStringList runs = QDir(system).entryList({QString::asprintf("tessel-*%08x-*", unsigned(child))}, QDir::Dirs);
    ASSERT_EQ(runs.size(), 1);
    const QString folder = system + "/" + runs[0] + "/Autosave";
    ASSERT_EQ(Entries(folder), (QStringList{marked, unmarked}));

    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "a later start" : "the first start");
        ApplicationFrame frame(TestApplication());
        frame.SetTerminateHandler([] {});
        EXPECT_EQ(g_Application->m_qs_TempDirectory, places.home + "/.tessel");
        const QString told = frame.GetToldTexts().join('\n');
        EXPECT_EQ(told.contains("(" + mark + ")"), !again) << told.toStdString();
        const QString listed = " File > \"Automatic saved Images\" lists its automatic saves in " + folder + ".";
        EXPECT_EQ(told.contains(listed), !again) << told.toStdString();
        AutosaveBox* box = frame.GetAutosaveBox();
        QUFileIconWidget* browser = box->GetFileIconWidget();
        EXPECT_EQ(Listed(&frame), (QStringList{marked, unmarked}));
        EXPECT_EQ(box->GetNumberOfOffered(), 0);
        EXPECT_EQ(frame.GetAutosaveInfoDialog(), nullptr);
        for (int i = 0; i < browser->GetNumberOfFiles(); ++i) {
            EXPECT_EQ(browser->GetEntry(i)->m_qs_Path, folder);
            EXPECT_FALSE(browser->GetEntry(i)->m_qs_Note.isEmpty()) << browser->GetEntry(i)->m_qs_Name.toStdString();
        }
        EXPECT_FALSE(browser->GetDeleteAllButton()->isEnabled());

        MainFrame* window = new MainFrame(nullptr, TestApplication(), &frame, 24, 16);
        frame.AddMainFrame(window);
        QStringList file;
        for (QAction* entry : window->menuBar()->actions().value(0)->menu()->actions())
            file << entry->text();
        EXPECT_TRUE(file.contains("Automatic saved Images")) << file.join(", ").toStdString();
        box->IconSelected(folder + "/" + unmarked);
        ASSERT_EQ(frame.GetNumberOfMainFrames(), 2);
        const PixelBuffer* image = frame.GetMainFrame(1)->GetImageFrame()->GetActualPixelBuffer();
        EXPECT_EQ(image->GetWidth(), 20);
        EXPECT_EQ(image->GetHeight(), 10);
        EXPECT_EQ(image->Get(19, 9) & 0xFFFFFF, 0x336699u);
        for (int i = frame.GetNumberOfMainFrames() - 1; i >= 0; --i)
            delete frame.GetMainFrame(i);
    }
    EXPECT_EQ(Entries(folder), (QStringList{marked, unmarked}));
}

// A directory an earlier run used is on a stick that is not plugged in at
// one start (its mount point is there, empty): the start keeps its note,
// and once the stick is back, a start offers the killed run's autosave on
// it.
TEST(ApplicationFrameTest, ANotedDirectoryThatIsAwayIsKept)
{
    const QString autosave = "0000000100000002-20260101_120000.tessel";
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString mountPoint = places.scratch.filePath("media/stick"), away = places.scratch.filePath("away");
    const QString stick = mountPoint + "/tessel";
    ASSERT_TRUE(QDir().mkpath(stick));
    ASSERT_TRUE(places.SetTempDirectory(stick));
    delete new ApplicationFrame(TestApplication());
    const QByteArray note = "=" + QFile::encodeName(stick) + "\n";
    ASSERT_TRUE(SettingsText(places).contains(note));
    ASSERT_TRUE(QDir().mkpath(stick + "/Autosave"));
    WriteFile(stick + "/Autosave/" + autosave);
    ASSERT_TRUE(SetTempDirectoryKeepingNotes(places, ""));

    // Unplugged.
    ASSERT_TRUE(QDir().rename(mountPoint, away) && QDir().mkpath(mountPoint));
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(Listed(frame), QStringList());
    delete frame;
    EXPECT_TRUE(SettingsText(places).contains(note)) << SettingsText(places).toStdString();

    // Back.
    ASSERT_TRUE(QDir().rmdir(mountPoint) && QDir().rename(away, mountPoint));
    frame = new ApplicationFrame(TestApplication());
    frame->SetTerminateHandler([] {});
    EXPECT_EQ(Listed(frame), QStringList{autosave});
    delete frame;
    // Emptied: forgotten, its line gone.
    EXPECT_FALSE(SettingsText(places).contains("UsedTempDirectory-")) << SettingsText(places).toStdString();

    // A copy still runs in a noted directory, with no work there yet: it
    // may leave some, so the note stays.
    const QString live = places.scratch.filePath("live");
    ASSERT_TRUE(QDir().mkpath(live));
    ASSERT_TRUE(SetTempDirectoryKeepingNotes(places, live));
    delete new ApplicationFrame(TestApplication());
    ASSERT_TRUE(SetTempDirectoryKeepingNotes(places, ""));
    ChildProcess::Child copy = ChildProcess::RunningAfter([live] {
        static RunLock lock; // held until the child is killed
        return lock.Take(live) == RunLock::Taken::Held;
    });
    ASSERT_GT(copy.Pid(), 0);
    delete new ApplicationFrame(TestApplication());
    EXPECT_TRUE(SettingsText(places).contains("=" + QFile::encodeName(live) + "\n")) << SettingsText(places).toStdString();
    copy.Kill();
    delete new ApplicationFrame(TestApplication());
    EXPECT_FALSE(SettingsText(places).contains("UsedTempDirectory-")) << SettingsText(places).toStdString();
}

// A take-over that lasts longer than a second shows the waiting window,
// which is drawn and answers while the work is taken over.
TEST(ApplicationFrameTest, ALongTakeOverShowsTheWaitingWindow)
{
    const RunPlaces places;
    ASSERT_TRUE(places.made);
    const QString killed = RunKilledInFallback(places.system, "0000000100000001-20260101_120000.tessel", "a-20260101_120000.tessel");
    ASSERT_FALSE(killed.isEmpty());
    std::mutex lock;
    std::condition_variable seenChanged;
    bool seen = false;
    QString text;
    // The first file's move waits until the window is seen (or a deadline).
    const SaveProgress::Observer old = SaveProgress::SetObserver([&](const char* step) {
        if (QByteArray(step) != "moved")
            return;
        std::unique_lock<std::mutex> held(lock);
        seenChanged.wait_for(held, std::chrono::seconds(10), [&] { return seen; });
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ApplicationFrame* starting = g_Application ? g_Application->m_p_ApplicationFrame : nullptr;
        QMessageBox* wait = starting ? starting->GetWaitBox() : nullptr;
        if (!wait || !wait->isVisible())
            return;
        const std::lock_guard<std::mutex> held(lock);
        seen = true;
        text = wait->text();
        seenChanged.notify_all();
    });
    watch.start(10);
    ApplicationFrame* frame = new ApplicationFrame(TestApplication());
    watch.stop();
    SaveProgress::SetObserver(old);
    frame->SetTerminateHandler([] {});
    EXPECT_TRUE(seen) << "no window while the start took the work over";
    EXPECT_TRUE(text.contains(places.home + "/.tessel")) << text.toStdString();
    EXPECT_EQ(frame->GetWaitBox(), nullptr);
    EXPECT_EQ(Listed(frame), QStringList{"0000000100000001-20260101_120000.tessel"});
    delete frame;
}
