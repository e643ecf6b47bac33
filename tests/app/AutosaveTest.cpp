#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QTimerEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"
#include "FailingCallsChild.h"
#include "../image/support/FileSizeLimit.h"
#include "AppTestSupport.h"
#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "Autosave.h"
#include "AutosaveBox.h"
#include "AutosaveInfoDialog.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "Selection.h"
#include "IconBox.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "ScopedSetting.h"
#include "ScrollIconBox.h"
#include "SettingsBox.h"
#include "QULabelSlider.h"
#include "PlaceLock.h"
#include "StagingDirectory.h"
#include "StagingName.h"
#include "WindowAnswer.h"

namespace {

// Writes the settings file and starts the shell over a scratch home, or
// over the home given.
class AutosaveShell
{
public:
    explicit AutosaveShell(const QByteArray& settings = QByteArray(), const QString& home = QString())
        : m_qs_Home(home.isEmpty() ? m_Home.path() : home), m_HomeVariable("HOME", QFile::encodeName(m_qs_Home))
    {
        TestApplication();
        if (!settings.isEmpty()) {
            QFile file(m_qs_Home + "/.Tessel.rc");
            if (file.open(QIODevice::WriteOnly))
                file.write(settings);
        }
        m_p_Frame = new ApplicationFrame(TestApplication());
        m_p_Frame->SetTerminateHandler([] {});
    }
    ~AutosaveShell()
    {
        for (int i = m_p_Frame->GetNumberOfMainFrames() - 1; i >= 0; --i)
            delete m_p_Frame->GetMainFrame(i);
        delete m_p_Frame;
        TakeMessages(nullptr);
    }
    // A window whose image is w x h with every pixel set to colour.
    MainFrame* NewWindow(unsigned int colour, int w = 24, int h = 16)
    {
        MainFrame* window = new MainFrame(nullptr, TestApplication(), m_p_Frame, w, h);
        m_p_Frame->AddMainFrame(window);
        window->GetImageFrame()->GetActualPixelBuffer()->Clean(colour);
        return window;
    }
    QString AutosaveDir() const { return m_qs_Home + "/.tessel/Autosave"; }
    QStringList Documents() const
    {
        return QDir(AutosaveDir()).entryList(QStringList{"*.tessel"}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    ApplicationFrame* Frame() const { return m_p_Frame; }
    QString Home() const { return m_qs_Home; }

private:
    QTemporaryDir m_Home;
    QString m_qs_Home;
    ScopedEnvironment m_HomeVariable;
    ApplicationFrame* m_p_Frame = nullptr;
};

QString LocalStamp(time_t t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString("yyyyMMdd_hhmmss");
}

// Every pixel of the document's image, or -1 when it does not load or the
// pixels differ.
long long UniformColour(const QString& path)
{
    MainFrame* window = MainFrame::NewPicture(path);
    if (!window)
        return -1;
    PixelBuffer* image = window->GetImageFrame()->GetActualPixelBuffer();
    long long colour = image->Get(0, 0) & 0xFFFFFF;
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            if ((long long)(image->Get(x, y) & 0xFFFFFF) != colour)
                colour = -1;
    g_Application->m_p_ApplicationFrame->RemoveMainFrame(window);
    delete window;
    return colour;
}

void Save(Autosave* autosave)
{
    autosave->DoSave();
    autosave->WaitForSave();
}

} // namespace

TEST(AutosaveTest, KeepsTheNewestDocumentsOfTheWindowNamedAfterProcessWindowAndTime)
{
    // documents kept (setting), saves, documents that must remain (indices of saves, newest first)
    struct Case
    {
        const char* setting;
        int kept;
    } cases[] = {{"", 2}, {"AutosaveNumberOfImages=1", 1}, {"AutosaveNumberOfImages=3", 3},
                 {"AutosaveNumberOfImages=5", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        AutosaveShell shell(QByteArray(c.setting) + "\n");
        time_t now = 1800000000;
        ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
        MainFrame* window = shell.NewWindow(0x102030);
        Autosave* autosave = window->GetAutosave();
        const QString prefix = QString::asprintf("%08x", (unsigned)getpid());
        QStringList written;
        for (int i = 0; i < c.kept + 2; ++i) {
            now += 61;
            window->GetImageFrame()->GetActualPixelBuffer()->Clean(0x010000u * (i + 1));
            Save(autosave);
            written.prepend(shell.AutosaveDir() + "/" + autosave->GetNamePrefix() + "-" + LocalStamp(now) + ".tessel");
        }
        // The machine's mark follows the process and the window.
        EXPECT_TRUE(autosave->GetNamePrefix().startsWith(prefix));
        EXPECT_EQ(autosave->GetNamePrefix().mid(16), StagingName::MachineMark());
        EXPECT_EQ(autosave->GetNames(), written.mid(0, c.kept));
        EXPECT_EQ(shell.Documents().size(), c.kept);
        for (int i = 0; i < c.kept; ++i)
            EXPECT_EQ(UniformColour(written[i]), 0x010000 * (c.kept + 2 - i)) << i;
    }
}

TEST(AutosaveTest, SavesWithinOneSecondNeverOverwriteOrDeleteAKeptDocument)
{
    AutosaveShell shell("AutosaveNumberOfImages=2\n");
    ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [] { return (time_t)1800000000; });
    MainFrame* window = shell.NewWindow(0xABCDEF);
    Autosave* autosave = window->GetAutosave();
    for (int i = 0; i < 4; ++i)
        Save(autosave);
    const QStringList names = autosave->GetNames();
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(names[0], names[1]);
    for (const QString& name : names) {
        EXPECT_TRUE(QFileInfo(name).isFile()) << name.toStdString();
        EXPECT_TRUE(Autosave::IsAutosaveName(QFileInfo(name).fileName())) << name.toStdString();
    }
    EXPECT_EQ(shell.Documents().size(), 2);
}

TEST(AutosaveTest, TheIntervalAndTheSwitchDecideWhenTheTickSaves)
{
    struct Case
    {
        const char* settings;
        int interval;   // minutes, as used
        int kept;       // documents, as used
        bool enabled;
    } cases[] = {
        {"", 5, 2, true},
        {"AutosaveInterval=1\nAutosaveNumberOfImages=4\n", 1, 4, true},
        {"AutosaveEnabled=0\n", 5, 2, false},
        // Values the settings dialog never writes.
        {"AutosaveInterval=0\nAutosaveNumberOfImages=0\n", 1, 1, true},
        {"AutosaveInterval=-7\nAutosaveNumberOfImages=-3\n", 1, 1, true},
        {"AutosaveNumberOfImages=99\n", 5, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        AutosaveShell shell(c.settings);
        time_t now = 1800000000;
        ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
        MainFrame* window = shell.NewWindow(0x445566);
        Autosave* autosave = window->GetAutosave();
        EXPECT_EQ(autosave->GetInterval(), c.interval);
        EXPECT_EQ(autosave->GetNumberOfImages(), c.kept);
        EXPECT_EQ(autosave->IsEnabled(), c.enabled);

        now += c.interval * 60 - 1;
        autosave->TimerEvent();
        EXPECT_FALSE(autosave->IsSaving());
        EXPECT_TRUE(shell.Documents().isEmpty());
        now += 1;
        autosave->TimerEvent();
        autosave->WaitForSave();
        EXPECT_EQ(shell.Documents().size(), c.enabled ? 1 : 0);
        // The clock starts again at the save.
        now += c.interval * 60 - 1;
        autosave->TimerEvent();
        autosave->WaitForSave();
        EXPECT_EQ(shell.Documents().size(), c.enabled ? 1 : 0);
    }
}

// What "Apply" in the settings dialog stores reaches the windows already
// open: each window's clock runs on from its own last save, so a shorter
// interval that has passed saves at the next tick; "Enabled" off stops it;
// a smaller number deletes each window's oldest documents at once, and
// nothing else in the folder.
TEST(AutosaveTest, AppliedSettingsReachTheOpenWindowsAtOnce)
{
    struct Case
    {
        const char* name;
        bool enabled;
        int interval, number;
        int firstSave[2]; // seconds after the windows were made; 0: none up to 1200
        int kept;         // documents of each window right after "Apply"
    } cases[] = {
        // The windows saved last at 300 and 360; "Apply" at 390.
        {"one minute", true, 1, 2, {390, 420}, 2},
        {"two minutes, one document", true, 2, 1, {420, 480}, 1},
        {"unchanged", true, 5, 2, {600, 660}, 2},
        {"longer", true, 10, 5, {900, 960}, 2},
        {"switched off", false, 1, 2, {0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutosaveShell shell;
        const time_t start = 1800000000;
        time_t now = start;
        ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
        MainFrame* windows[2] = {shell.NewWindow(0x102030), shell.NewWindow(0x405060)};
        // Two documents each, then each window's own last save by its tick.
        for (MainFrame* window : windows)
            for (int i = 0; i < 2; ++i) {
                ++now;
                Save(window->GetAutosave());
            }
        for (int i = 0; i < 2; ++i) {
            now = start + 300 + 60 * i;
            windows[i]->GetAutosave()->TimerEvent();
            windows[i]->GetAutosave()->WaitForSave();
            ASSERT_EQ(windows[i]->GetAutosave()->GetNames().size(), 2);
        }
        // A document of the user's own in the folder.
        QFile mine(shell.AutosaveDir() + "/mine.tessel");
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.close();

        now = start + 390;
        SettingsBox* box = shell.Frame()->GetSettingsBox();
        box->GetAutosaveEnabled()->setChecked(c.enabled);
        box->GetInterval()->SetValue(c.interval, "");
        box->GetNumberOfImages()->SetValue(c.number, "");
        box->ApplyPressed();
        QStringList kept{"mine.tessel"};
        for (MainFrame* window : windows) {
            EXPECT_EQ(window->GetAutosave()->IsEnabled(), c.enabled);
            EXPECT_EQ(window->GetAutosave()->GetInterval(), c.interval);
            EXPECT_EQ(window->GetAutosave()->GetNumberOfImages(), c.number);
            EXPECT_EQ(window->GetAutosave()->GetNames().size(), c.kept);
            for (const QString& name : window->GetAutosave()->GetNames())
                kept << QFileInfo(name).fileName();
        }
        kept.sort();
        EXPECT_EQ(shell.Documents(), kept);

        int firstSave[2] = {0, 0};
        for (int second = 390; second <= 1200; ++second) {
            now = start + second;
            for (int i = 0; i < 2; ++i) {
                Autosave* autosave = windows[i]->GetAutosave();
                autosave->TimerEvent();
                if (autosave->IsSaving() && !firstSave[i])
                    firstSave[i] = second;
                autosave->WaitForSave();
            }
        }
        EXPECT_EQ(firstSave[0], c.firstSave[0]);
        EXPECT_EQ(firstSave[1], c.firstSave[1]);
    }
}

TEST(AutosaveTest, NoSaveWhileAButtonIsHeldInTheViewThenOnTheFirstTickAfter)
{
    AutosaveShell shell;
    time_t now = 1800000000;
    ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
    MainFrame* window = shell.NewWindow(0x778899, 40, 30);
    window->show();
    // The window's one-second tick, sent at once instead of waited for.
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance()->registeredTimers(window);
    ASSERT_EQ(timers.size(), 1);
    auto tick = [&] {
        QTimerEvent event(timers[0].timerId);
        QApplication::sendEvent(window, &event);
    };
    // A tool that follows the mouse in the view, as the paint panel's does.
    Selection* selection = window->GetImageFrame()->GetGlobalStorage()->m_p_Selection;
    ASSERT_NE(selection, nullptr);
    selection->ActivateSelection(2, "Band", Callback([](void*, void*) -> void* { return nullptr; }, nullptr));
    QWidget* area = window->GetImageFrame()->GetDrawingArea();
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    now += 5 * 60 + 30;
    tick();
    tick();
    ASSERT_TRUE(selection->IsInSelection());
    EXPECT_FALSE(window->GetAutosave()->IsSaving());
    EXPECT_TRUE(shell.Documents().isEmpty());
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    tick();
    window->GetAutosave()->WaitForSave();
    EXPECT_EQ(shell.Documents().size(), 1);
}

TEST(AutosaveTest, ASaveCompletesOnTheEventLoopAndAClosedWindowTakesOnlyItsOwnDocuments)
{
    AutosaveShell shell;
    MainFrame* first = shell.NewWindow(0x111111);
    MainFrame* second = shell.NewWindow(0x222222);
    first->GetAutosave()->DoSave();
    second->GetAutosave()->DoSave();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !first->GetAutosave()->IsSaving() && !second->GetAutosave()->IsSaving(); }, 30000))
        << "the saves did not complete within 30 s";
    ASSERT_EQ(shell.Documents().size(), 2);
    const QString kept = second->GetAutosave()->GetNames().value(0);

    // A save still running when the window goes is finished and removed too.
    first->GetAutosave()->DoSave();
    shell.Frame()->RemoveMainFrame(first);
    delete first;
    EXPECT_EQ(shell.Documents(), QStringList{QFileInfo(kept).fileName()});
    EXPECT_EQ(UniformColour(kept), 0x222222);
}

// An autosave is locked from the moment its name appears: a start sharing
// the folder that looks before the window has recorded the save (its
// completion still waiting on the event loop) finds it kept, and neither
// offers it nor deletes it. The window keeps the lock after the save.
TEST(AutosaveTest, AnAutosaveIsLockedBeforeItsNameAppears)
{
    AutosaveShell shell;
    MainFrame* window = shell.NewWindow(0x345678);
    QString path;
    const ScopedSetting<Autosave::Observer> observer(
        Autosave::SetObserver, [&path](Autosave*, Autosave::Stage stage, const QString& saved, bool) {
            if (stage == Autosave::Stage::Started)
                path = saved;
        });
    window->GetAutosave()->DoSave();
    ASSERT_FALSE(path.isEmpty());
    const QByteArray name = QFile::encodeName(path);
    // Waited for without the event loop, which would record the save.
    QElapsedTimer waited;
    waited.start();
    struct stat st;
    while (lstat(name.constData(), &st) != 0 && waited.elapsed() < 30000)
        std::this_thread::yield();
    ASSERT_EQ(lstat(name.constData(), &st), 0) << "no autosave within 30 s";
    EXPECT_TRUE(window->GetAutosave()->IsSaving());
    // In use: the file is there, and not free whatever its name says.
    {
        const PlaceLock::Probe probe(AT_FDCWD, name.constData());
        EXPECT_GE(probe.Descriptor(), 0);
        EXPECT_FALSE(probe.IsFree(true));
    }
    window->GetAutosave()->WaitForSave();
    EXPECT_EQ(window->GetAutosave()->GetNames(), QStringList{path});
    const PlaceLock::Probe probe(AT_FDCWD, name.constData());
    EXPECT_GE(probe.Descriptor(), 0);
    EXPECT_FALSE(probe.IsFree(true));
}

TEST(AutosaveTest, AFailedSaveKeepsTheEarlierDocumentsAndSaysSo)
{
    AutosaveShell shell("AutosaveNumberOfImages=1\n");
    time_t now = 1800000000;
    ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
    MainFrame* window = shell.NewWindow(0x5A5A5A, 64, 64);
    Autosave* autosave = window->GetAutosave();
    Save(autosave);
    const QStringList before = autosave->GetNames();
    ASSERT_EQ(before.size(), 1);
    QFile first(before[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    first.close();

    // Files may not grow beyond 2 KiB: the entries or the packing fail as
    // on a full disk (the signal is ignored, so writes fail with EFBIG, in
    // the packer too).
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 2048;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    now += 300;
    // Noise, so that even the compressed document outgrows the limit.
    PixelBuffer* pixels = window->GetImageFrame()->GetActualPixelBuffer();
    unsigned int noise = 2463534242u;
    for (int y = 0; y < pixels->GetHeight(); y++)
        for (int x = 0; x < pixels->GetWidth(); x++) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            pixels->SetRaw(x, y, noise & 0xFFFFFF);
        }
    testing::internal::CaptureStderr();
    Save(autosave);
    const std::string said = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_NE(said.find("could not be written"), std::string::npos) << said;
    EXPECT_NE(said.find("earlier autosaves are kept"), std::string::npos) << said;
    EXPECT_EQ(autosave->GetNames(), before);
    EXPECT_EQ(shell.Documents(), QStringList{QFileInfo(before[0]).fileName()});
    // Nor is a half-written staging directory or packed file left behind.
    EXPECT_EQ(QDir(shell.AutosaveDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(before[0]).fileName()});
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), bytes);
    first.close();
    EXPECT_EQ(UniformColour(before[0]), 0x5A5A5A);

    // Once there is room again the next save goes through and replaces it.
    now += 300;
    pixels->Clean(0x000000);
    Save(autosave);
    ASSERT_EQ(autosave->GetNames().size(), 1);
    EXPECT_NE(autosave->GetNames()[0], before[0]);
    EXPECT_FALSE(QFileInfo::exists(before[0]));
    EXPECT_EQ(UniformColour(autosave->GetNames()[0]), 0x000000);
}

namespace {
// Another copy of the program, a process of its own sharing this home,
// saves the user's document under path as every save does: written beside
// it under a hidden name, then renamed over it.
void SaveInAnotherProcess(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray hidden = QFile::encodeName(QFileInfo(path).path() + "/." + QFileInfo(path).fileName() + ".other");
    ChildProcess::Child child = ChildProcess::Started([&] {
        const int fd = open(hidden.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const bool written = fd >= 0 && write(fd, bytes.constData(), bytes.size()) == bytes.size() && fsync(fd) == 0;
        const bool closed = fd >= 0 && close(fd) == 0;
        return written && closed && rename(hidden.constData(), target.constData()) == 0 ? 0 : 1;
    });
    ASSERT_GT(child.Pid(), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process could not save";
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The autosave failure messages up in the window.
QStringList FailureMessages(MainFrame* window)
{
    QStringList texts;
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        if (box->isVisible() && box->windowTitle() == "Tessel: Autosave")
            texts << box->text();
    return texts;
}
} // namespace

// A document saved by another copy over a name this window autosaved to is
// the user's: neither the next rotation nor the window's closing removes it.
TEST(AutosaveTest, ADocumentAnotherCopySavedOverAnAutosaveStays)
{
    AutosaveShell shell("AutosaveNumberOfImages=1\n");
    time_t now = 1800000000;
    ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
    MainFrame* window = shell.NewWindow(0x3C3C3C);
    Autosave* autosave = window->GetAutosave();
    // The user's document, as the other copy writes it.
    QTemporaryDir elsewhere;
    const QString made = elsewhere.filePath("mine.tessel");
    {
        MainFrame* other = shell.NewWindow(0x0A0B0C);
        ASSERT_EQ(other->SaveFile(made), 0);
        shell.Frame()->RemoveMainFrame(other);
        delete other;
    }
    const QByteArray mine = Contents(made);
    ASSERT_FALSE(mine.isEmpty());

    // The rotation: the next autosave would drop the one before it.
    Save(autosave);
    const QString rotated = autosave->GetNames().value(0);
    ASSERT_FALSE(rotated.isEmpty());
    SaveInAnotherProcess(rotated, mine);
    now += 300;
    Save(autosave);
    ASSERT_EQ(autosave->GetNames().size(), 1);
    EXPECT_NE(autosave->GetNames()[0], rotated);
    EXPECT_EQ(Contents(rotated), mine) << "the rotation removed the user's document";

    // The closing: the window takes its own autosaves along, not the user's.
    const QString closed = autosave->GetNames()[0];
    SaveInAnotherProcess(closed, mine);
    shell.Frame()->RemoveMainFrame(window);
    delete window;
    EXPECT_EQ(Contents(closed), mine) << "the closed window removed the user's document";
    EXPECT_EQ(Contents(rotated), mine);
    // Both are still documents that load.
    EXPECT_EQ(UniformColour(rotated), 0x0A0B0C);
    EXPECT_EQ(UniformColour(closed), 0x0A0B0C);
}

// A failed autosave is said in the window once for each cause, not at every
// interval; once a save succeeds, a failure is said again.
TEST(AutosaveTest, AFailureIsSaidInTheWindowOncePerCauseUntilASaveSucceeds)
{
    AutosaveShell shell("AutosaveInterval=1\n");
    time_t now = 1800000000;
    ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
    MainFrame* window = shell.NewWindow(0x404040);
    window->show();
    Autosave* autosave = window->GetAutosave();
    auto tick = [&] {
        now += 61;
        autosave->TimerEvent();
        autosave->WaitForSave();
        QApplication::processEvents();
    };
    auto closeAll = [&] {
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            box->close();
        QApplication::processEvents();
    };

    // The folder is a file now: said once over three intervals, and the
    // message does not block them.
    const QString folder = shell.AutosaveDir();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        tick();
    testing::internal::GetCapturedStderr();
    QStringList said = FailureMessages(window);
    ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
    EXPECT_TRUE(said[0].contains(folder)) << said[0].toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget());
    closeAll();
    tick();
    EXPECT_EQ(FailureMessages(window), QStringList()) << "the same cause said again";

    // Another cause, a document that cannot be written (the disk full), is said once too.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        const FileSizeLimit full(64);
        testing::internal::CaptureStderr();
        tick();
        tick();
        testing::internal::GetCapturedStderr();
    }
    said = FailureMessages(window);
    ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
    EXPECT_TRUE(said[0].contains("could not be saved automatically")) << said[0].toStdString();
    closeAll();

    // A save that succeeds makes the first cause worth saying again.
    tick();
    ASSERT_EQ(autosave->GetNames().size(), 1);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    testing::internal::CaptureStderr();
    tick();
    tick();
    testing::internal::GetCapturedStderr();
    said = FailureMessages(window);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(folder + " is not a folder of this user")) << said[0].toStdString();
    closeAll();

    // The stick it was on pulled: the folder is not there, and the window
    // says that, not that it is another user's.
    ASSERT_TRUE(QFile::remove(folder));
    testing::internal::CaptureStderr();
    tick();
    testing::internal::GetCapturedStderr();
    said = FailureMessages(window);
    ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
    EXPECT_TRUE(said[0].contains(folder + " is not there")) << said[0].toStdString();
    closeAll();
}

// The other side of the test below: autosaves a window again and again in a
// child that the failing calls are preloaded into, and writes down how many
// documents the folder held at most, at the end and once the window closed,
// how many the window kept and how many failures it said.
TEST(AutosaveChild, DISABLED_SavesAgainAndAgain)
{
    const QString home = qEnvironmentVariable("TESSEL_TEST_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "started by the test of autosaves whose folder sync fails";
    QByteArray report;
    {
        AutosaveShell shell("AutosaveNumberOfImages=2\n", home);
        time_t now = 1800000000;
        ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
        qsizetype most = 0;
        ScopedSetting<Autosave::Observer> observer(Autosave::SetObserver,
                                                   [&](Autosave*, Autosave::Stage stage, const QString&, bool) {
                                                       if (stage != Autosave::Stage::Packing)
                                                           most = std::max(most, shell.Documents().size());
                                                   });
        MainFrame* window = shell.NewWindow(0x607080);
        window->show();
        Autosave* autosave = window->GetAutosave();
        testing::internal::CaptureStderr();
        for (int i = 0; i < 12; ++i) {
            now += 61;
            Save(autosave);
            QApplication::processEvents();
        }
        testing::internal::GetCapturedStderr();
        report = "most " + QByteArray::number(most) + " end " + QByteArray::number(shell.Documents().size())
                 + " kept " + QByteArray::number(autosave->GetNames().size()) + " said "
                 + QByteArray::number(FailureMessages(window).size());
        shell.Frame()->RemoveMainFrame(window);
        delete window;
        report += " closed " + QByteArray::number(shell.Documents().size());
    }
    QFile file(qEnvironmentVariable("TESSEL_TEST_REPORT"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(report);
}

// A folder whose sync fails (EIO) or that has none (EINVAL): each autosave's
// document is in place all the same, and is kept and rotated like any other.
// The folder never holds more than the documents kept, a closed window takes
// them along, and a failed sync is said once.
TEST(AutosaveTest, DocumentsInPlaceAreRotatedWhateverTheFolderSyncSays)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const struct
    {
        const char* error;
        const char* report;
    } cases[] = {
        {"EIO", "most 2 end 2 kept 2 said 1 closed 0"},
        {"EINVAL", "most 2 end 2 kept 2 said 0 closed 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        QTemporaryDir home;
        const QString canonical = QDir(home.path()).canonicalPath();
        QProcessEnvironment saves;
        saves.insert("TESSEL_TEST_HOME", canonical);
        saves.insert("TESSEL_TEST_REPORT", canonical + "/report");
        EXPECT_EQ(FailingCallsChild::Run("AutosaveChild.*", canonical + "/.tessel/Autosave", "fsync-folder", saves, c.error),
                  0);
        EXPECT_EQ(Contents(canonical + "/report").toStdString(), c.report);
    }
}

TEST(AutosaveTest, ASaveStagesBesideTheDocumentsUnderTheProcessIdAndLeavesNothing)
{
    AutosaveShell shell;
    MainFrame* window = shell.NewWindow(0x303030);
    const QDir temp(shell.Home() + "/.tessel");
    const QStringList tempBefore = temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QRegularExpression staging("\\A\\.staging-" + QRegularExpression::escape(StagingName::Owner())
                                     + "[A-Za-z0-9]{6}\\z");
    QStringList stagedWhilePacking;
    QStringList entriesWhilePacking;
    {
        const auto packing = [&](Autosave*, Autosave::Stage stage, const QString&, bool) {
            if (stage != Autosave::Stage::Packing)
                return;
            const QDir folder(shell.AutosaveDir());
            stagedWhilePacking = folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
            if (stagedWhilePacking.size() == 1)
                entriesWhilePacking = QDir(folder.filePath(stagedWhilePacking[0])).entryList(QDir::Files);
        };
        ScopedSetting<Autosave::Observer> observer(Autosave::SetObserver, packing);
        Save(window->GetAutosave());
    }

    ASSERT_EQ(stagedWhilePacking.size(), 1) << stagedWhilePacking.join(' ').toStdString();
    EXPECT_TRUE(staging.match(stagedWhilePacking[0]).hasMatch()) << stagedWhilePacking[0].toStdString();
    // The entries are held in memory, not written out before the document.
    EXPECT_EQ(entriesWhilePacking, QStringList()) << entriesWhilePacking.join(' ').toStdString();
    // Nothing staged in the temporary directory itself, nothing left anywhere.
    EXPECT_EQ(temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), tempBefore);
    const QStringList names = window->GetAutosave()->GetNames();
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(QDir(shell.AutosaveDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(names[0]).fileName()});
    EXPECT_EQ(UniformColour(names[0]), 0x303030);
}

TEST(AutosaveTest, AMissingOrLinkedDirectoryNeverListsOrWritesAnotherFolder)
{
    // The program runs in a folder of documents, which the autosave
    // browser must not take for its own.
    QTemporaryDir elsewhere;
    const QString decoy = elsewhere.filePath("0000000100000002-20260101_120000.tessel");
    {
        QFile file(decoy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a document");
    }
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link to the folder" : "a first start");
        QTemporaryDir home;
        if (linked) {
            ASSERT_EQ(mkdir(QFile::encodeName(home.filePath(".tessel")).constData(), 0700), 0);
            ASSERT_EQ(symlink(QFile::encodeName(elsewhere.path()).constData(),
                              QFile::encodeName(home.filePath(".tessel/Autosave")).constData()),
                      0);
        }
        {
            const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
            ApplicationFrame frame(TestApplication());
            frame.SetTerminateHandler([] {});
            EXPECT_EQ(frame.GetAutosaveBox()->GetNumberOfOffered(), 0);
            EXPECT_EQ(frame.GetAutosaveInfoDialog(), nullptr);
            MainFrame* window = new MainFrame(nullptr, TestApplication(), &frame, 8, 8);
            frame.AddMainFrame(window);
            testing::internal::CaptureStderr();
            window->GetAutosave()->DoSave();
            window->GetAutosave()->WaitForSave();
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(said.find("no autosave") != std::string::npos, linked) << said;
            EXPECT_EQ(window->GetAutosave()->GetNames().size(), linked ? 0 : 1);
            frame.RemoveMainFrame(window);
            delete window;
        }
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QFileInfo(decoy).fileName()});
    }
    QDir::setCurrent(oldCurrent);
}

// The temporaries and staging places of autosaves that nobody holds go,
// whatever writer or process their names tell of (a start in a fresh PID
// namespace has the numbers of the one before), under this machine's mark
// or none; under another machine's mark they stay, as its lock need not
// reach here. What a writer holds stays, and so does whatever the program
// does not name so.
TEST(AutosaveTest, StaleTemporariesNobodyHoldsAreRemoved)
{
    QTemporaryDir dir;
    const pid_t child = EndedProcessId();
    ASSERT_GT(child, 0);
    const QString dead = QString::asprintf("%08x", (unsigned)child);
    const QString alive = QString::asprintf("%08x", (unsigned)getppid());
    const QString self = QString::asprintf("%08x", (unsigned)getpid());
    // This machine's names and another's: a machine without an id, known
    // by its host name.
    const ScopedSetting<QString> machine(StagingName::SetHostName, "my-box_1");
    const ScopedSetting<QString> noId(StagingName::SetMachineId, QString());
    const QString here = "my-box_1-" + dead, elsewhere = "elsewhere-" + dead;
    QTemporaryDir outside;
    const QString target = outside.filePath("precious");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }

    // Staging: a directory holding an entry and a link to the precious file.
    enum Kind { File, Link, Directory, Staging };
    struct Case
    {
        QString name;
        Kind kind;
        bool removed;
        bool held = false; // its writer holds it
    } cases[] = {
        {"." + dead + "0000abcd-20260101_120000.tessel." + dead + "-Ab12Cd", File, true},
        {"." + dead + "0000abcd-20260101_120000_2.tesse." + dead + "-x9Y8z7", File, true},
        {"." + dead + "0000abcd-20260101_120000.tessel." + here + "-Ab12Cd", File, true},
        {"." + dead + "0000abcd-20260101_120000.tessel." + elsewhere + "-Ab12Cd", File, false},
        {"." + alive + "0000abcd-20260101_120003.tessel." + here + "-Ab12Cd", File, true},
        {"." + self + "0000abcd-20260101_120003.tessel." + dead + "-Ab12Cd", File, true},
        {"." + dead + "0000abcd-20260101_120004.tessel.my-box_1-" + alive + "-Ab12Cd", File, true},
        {"." + dead + "0000abcd-20260101_120004.tessel.my-box_1-" + self + "-Ab12Cd", File, true},
        {"." + dead + "0000abcd-20260101_120005.tessel." + alive + "-Ab12Cd", File, true},
        {"." + dead + "0000abcd-20260101_120005.tessel." + self + "-Ab12Cd", File, true},
        {"." + dead + "0000abcd-20260101_120007.tessel." + dead + "-Ho12Ld", File, false, true},
        {"." + dead + "0000abcd-20260101_120006.tessel.Ab12Cd", File, false},
        {"." + dead + "0000abcd-20260101_120001.tessel." + dead + "-Zz0000", Link, false},
        {"." + dead + "0000abcd-20260101_120002.tessel." + dead + "-Qq1111", Directory, false},
        {"." + alive + "0000abcd-20260101_120000.tessel." + alive + "-Ab12Cd", File, true},
        {"." + self + "0000abcd-20260101_120000.tessel." + self + "-Ab12Cd", File, false, true},
        {dead + "0000abcd-20260101_120000.tessel", File, false}, // a document
        {".notes.txt.Ab12Cd", File, false},
        {"." + dead + "0000abcd-2026.tessel.Ab12Cd", File, false},
        {"readme", File, false},
        {".staging-" + dead + "-Ab12Cd", Staging, true},
        {".staging-" + alive + "-Ab12Cd", Staging, true},
        {".staging-" + self + "-Ab12Cd", Staging, false, true},
        {".staging-" + dead + "-Ef34Gh", Link, false},
        {".staging-" + dead + "-Ij56Kl", File, false},
        {".staging-" + dead + "-Ab12Cd-old", Staging, false},
        {".staging-" + here + "-Ab12Cd", Staging, true},
        {".staging-" + elsewhere + "-Ab12Cd", Staging, false},
        {".staging-" + elsewhere + "-Ho12Ld", Staging, false, true},
    };
    for (const Case& c : cases) {
        const QByteArray path = QFile::encodeName(dir.filePath(c.name));
        if (c.kind == File) {
            QFile file(dir.filePath(c.name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else if (c.kind == Link) {
            ASSERT_EQ(symlink(QFile::encodeName(target).constData(), path.constData()), 0);
        } else {
            ASSERT_EQ(mkdir(path.constData(), 0700), 0);
        }
        if (c.kind == Staging) {
            QFile entry(dir.filePath(c.name + "/FILE00000000"));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            ASSERT_EQ(symlink(QFile::encodeName(target).constData(), (path + "/ControlFile").constData()), 0);
        }
        if (c.held) {
            ASSERT_TRUE(PlaceLock::Hold(path));
        }
    }
    int expected = 0;
    for (const Case& c : cases)
        expected += c.removed ? 1 : 0;
    EXPECT_EQ(Autosave::RemoveStaleTemporaries(dir.path()), expected);
    for (const Case& c : cases) {
        struct stat st;
        EXPECT_EQ(lstat(QFile::encodeName(dir.filePath(c.name)).constData(), &st) != 0, c.removed)
            << c.name.toStdString();
    }
    for (const Case& c : cases)
        if (c.held)
            PlaceLock::Release(QFile::encodeName(dir.filePath(c.name)));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));

    // Through a link to the directory, nothing at all.
    const QString link = outside.filePath("link");
    ASSERT_EQ(symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(link).constData()), 0);
    QFile again(dir.filePath(cases[0].name));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.close();
    EXPECT_EQ(Autosave::RemoveStaleTemporaries(link), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(cases[0].name)));
}

TEST(AutosaveTest, TheBrowserListsOnlyDocumentsAndOpensThemWhateverTheirContents)
{
    QTemporaryDir home;
    const QString dir = home.filePath(".tessel/Autosave");
    QString good;
    {
        // A real autosave, from a first run that was killed (the window is
        // never deleted through its frame, so its document stays).
        AutosaveShell first;
        MainFrame* window = first.NewWindow(0x336699, 20, 10);
        Save(window->GetAutosave());
        good = window->GetAutosave()->GetNames().value(0);
        ASSERT_FALSE(good.isEmpty());
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QFile::copy(good, dir + "/" + QFileInfo(good).fileName()));
    }
    good = dir + "/" + QFileInfo(good).fileName();
    QTemporaryDir outside;
    const QString outsideDocument = outside.filePath("theirs.tessel");
    ASSERT_TRUE(QFile::copy(good, outsideDocument));

    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Autosaves as a crash or a full disk may leave them, and a name no
    // autosave has, which is never listed but still opens nothing.
    const QString damaged = "0000000100000002-20260101_120001.tessel";
    const QString empty = "0000000100000002-20260101_120002.tessel";
    const QString hostile = "-rf $(touch pwned) <b>x<i>\n;.tessel";
    write(damaged, QByteArray(3000, '\x1f'));
    write(hostile, QByteArray::fromHex("1f8b0800"));
    write(empty, QByteArray());
    // Half a document of a process that has ended.
    const pid_t child = EndedProcessId();
    ASSERT_GT(child, 0);
    const QString stale =
        QString::asprintf(".%08x00000002-20260101_120000.tessel.%08x-Ab12Cd", (unsigned)child, (unsigned)child);
    write(stale, QByteArray("half"));
    write("notes.txt", QByteArray("foreign"));
    ASSERT_EQ(symlink(QFile::encodeName(outsideDocument).constData(),
                      QFile::encodeName(dir + "/link.tessel").constData()),
              0);
    ASSERT_TRUE(QDir().mkpath(dir + "/folder.tessel"));

    {
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
        ApplicationFrame frame(TestApplication());
        frame.SetTerminateHandler([] {});
        AutosaveBox* box = frame.GetAutosaveBox();
        QUFileIconWidget* browser = box->GetFileIconWidget();
        QStringList listed;
        for (int i = 0; i < browser->GetNumberOfFiles(); ++i)
            listed << browser->GetEntry(i)->m_qs_Name;
        listed.sort();
        QStringList expected{QFileInfo(good).fileName(), damaged, empty};
        expected.sort();
        EXPECT_EQ(listed.join(" | ").toStdString(), expected.join(" | ").toStdString());
        ASSERT_NE(frame.GetAutosaveInfoDialog(), nullptr);
        EXPECT_TRUE(frame.GetAutosaveInfoDialog()->isVisible());

        // "Show the Images": the browser appears, the notice goes.
        frame.GetAutosaveInfoDialog()->ShowMorePressed();
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(frame.GetAutosaveInfoDialog()->isVisible());
        browser->LoadPendingIcons();
        EXPECT_EQ(browser->GetNumberOfPendingIcons(), 0);

        // The damaged ones open no window; the good one opens with its image.
        for (const QString& name : {damaged, hostile, empty}) {
            box->IconSelected(dir + "/" + name);
            EXPECT_EQ(frame.GetNumberOfMainFrames(), 0) << name.toStdString();
            TakeMessages(nullptr);
        }
        box->IconSelected(good);
        ASSERT_EQ(frame.GetNumberOfMainFrames(), 1);
        PixelBuffer* image = frame.GetMainFrame(0)->GetImageFrame()->GetActualPixelBuffer();
        EXPECT_EQ(image->GetWidth(), 20);
        EXPECT_EQ(image->GetHeight(), 10);
        EXPECT_EQ(image->Get(19, 9) & 0xFFFFFF, 0x336699u);
        for (int i = frame.GetNumberOfMainFrames() - 1; i >= 0; --i)
            delete frame.GetMainFrame(i);
        box->hide();
    }
    EXPECT_FALSE(QFileInfo::exists(dir + "/" + stale)) << "the stale temporary of a process that is gone";
    EXPECT_TRUE(QFileInfo(outsideDocument).isFile());
    EXPECT_TRUE(QFileInfo(dir + "/notes.txt").isFile());
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

namespace {
// The names the box offers, sorted.
// The autosaves a browser lists: offered as left behind, or marked as
// another machine's.
QStringList Listed(AutosaveBox* box, bool marked)
{
    QUFileIconWidget* browser = box->GetFileIconWidget();
    QStringList names;
    for (int i = 0; i < browser->GetNumberOfFiles(); ++i)
        if (browser->GetEntry(i)->m_qs_Note.isEmpty() != marked)
            names << browser->GetEntry(i)->m_qs_Name;
    names.sort();
    return names;
}

QStringList Offered(AutosaveBox* box)
{
    return Listed(box, false);
}

QStringList OfAnotherMachine(AutosaveBox* box)
{
    return Listed(box, true);
}

// Where the browser lists the autosave name; -1 where it does not.
int IndexOf(const QUFileIconWidget* browser, const QString& name)
{
    for (int i = 0; i < browser->GetNumberOfFiles(); ++i)
        if (browser->GetEntry(i)->m_qs_Name == name)
            return i;
    return -1;
}

// The mark of the machine of that id.
QString MarkOf(const QString& id)
{
    const ScopedSetting<QString> machine(StagingName::SetMachineId, id);
    return StagingName::MachineMark();
}

// Everything in a folder, hidden entries too.
QStringList FolderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool WriteDocument(const QString& path, const QByteArray& bytes = QByteArray("document"))
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A window of another run keeping one of its autosaves: a child process
// that holds the document's lock, as a window does, until it ends.
class LockHolder
{
public:
    explicit LockHolder(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        int ready[2], end[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (pipe2(end, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        m_Child = fork();
        if (m_Child == 0) {
            const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC);
            const char held = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 1 : 0;
            char byte;
            _exit(write(ready[1], &held, 1) == 1 && read(end[0], &byte, 1) >= 0 ? 0 : 1);
        }
        close(ready[1]);
        close(end[0]);
        m_i_End = end[1];
        struct pollfd answer = {ready[0], POLLIN, 0};
        char held = 0;
        m_b_Holding = m_Child > 0 && poll(&answer, 1, 30000) == 1 && read(ready[0], &held, 1) == 1 && held == 1;
        close(ready[0]);
    }
    ~LockHolder() { End(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool IsHolding() const { return m_b_Holding; }
    // The run crashes: its lock goes with it, the document stays.
    void End()
    {
        if (m_i_End >= 0) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t told = write(m_i_End, &byte, 1);
            close(m_i_End);
            m_i_End = -1;
        }
        if (m_Child > 0)
            waitpid(m_Child, nullptr, 0);
        m_Child = -1;
        m_b_Holding = false;
    }

private:
    pid_t m_Child = -1;
    int m_i_End = -1;
    bool m_b_Holding = false;
};

// This process's descriptors open on files in dir, removed ones included.
int DescriptorsIn(const QString& dir)
{
    const QByteArray inside = QFile::encodeName(QDir(dir).canonicalPath()) + "/";
    int count = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length =
            readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target - 1);
        count += length > 0 && QByteArray(target, length).startsWith(inside) ? 1 : 0;
    }
    return count;
}
} // namespace

// A second start sharing the folder with a run whose window keeps an
// autosave neither tells of it nor offers it, and "Delete All" leaves it
// when that run took it again after it was listed. Once the run has
// crashed, the autosave is offered and can be deleted.
TEST(AutosaveTest, AnAutosaveAnotherRunKeepsIsNeitherOfferedNorDeletedUntilThatRunEnds)
{
    QTemporaryDir home;
    const QString dir = home.filePath(".tessel/Autosave");
    ASSERT_TRUE(QDir().mkpath(dir));
    // Named after a process that has ended: only the lock tells that it is kept.
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const QString kept = QString::asprintf("%08x00000002-20260101_120000.tessel", (unsigned)ended);
    const QString left = QString::asprintf("%08x00000002-20260101_110000.tessel", (unsigned)ended);
    ASSERT_TRUE(WriteDocument(dir + "/" + kept));
    LockHolder holder(dir + "/" + kept);
    ASSERT_TRUE(holder.IsHolding());

    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    ApplicationFrame frame(TestApplication());
    frame.SetTerminateHandler([] {});
    AutosaveBox* box = frame.GetAutosaveBox();
    QUFileIconWidget* browser = box->GetFileIconWidget();
    EXPECT_EQ(box->GetNumberOfOffered(), 0);
    EXPECT_EQ(frame.GetAutosaveInfoDialog(), nullptr);

    ASSERT_TRUE(WriteDocument(dir + "/" + left));
    holder.End();
    browser->ActicateSelection();
    EXPECT_EQ(Offered(box), (QStringList{left, kept}));
    {
        LockHolder again(dir + "/" + kept);
        ASSERT_TRUE(again.IsHolding());
        auto answer = AnswerNextDialog("Delete");
        browser->GetDeleteAllButton()->click();
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(FolderEntries(dir), QStringList{kept});

    browser->ActicateSelection();
    ASSERT_EQ(Offered(box), QStringList{kept});
    browser->IconClicked(0);
    browser->DeleteIcon();
    EXPECT_EQ(FolderEntries(dir), QStringList());
}

// A crash's autosave opened from the browser is held by the window that
// shows it: another copy (here a listing through another opening, as
// another copy's is) neither offers it nor deletes it with "Delete All",
// even from a list made before it was opened, nor once a second window on
// it closed. Once the window's own autosave stands for the picture, or the
// window goes, it is let go of and offered again, never deleted.
TEST(AutosaveTest, AnAutosaveOpenedFromTheBrowserIsHeldUntilTheWindowsOwnStandsForIt)
{
    QTemporaryDir home;
    const QString dir = home.filePath(".tessel/Autosave");
    ASSERT_TRUE(QDir().mkpath(dir));
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const QString crashed = QString::asprintf("%08x00000002-20260101_120000.tessel", (unsigned)ended);
    {
        AutosaveShell first;
        MainFrame* window = first.NewWindow(0x336699, 20, 10);
        Save(window->GetAutosave());
        ASSERT_TRUE(QFile::copy(window->GetAutosave()->GetNames().value(0), dir + "/" + crashed));
    }
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    time_t now = 1800000000;
    ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "the window closed" : "the window's own autosave");
        ApplicationFrame frame(TestApplication());
        frame.SetTerminateHandler([] {});
        AutosaveBox* box = frame.GetAutosaveBox();
        QUFileIconWidget* browser = box->GetFileIconWidget();
        ASSERT_EQ(Offered(box), QStringList{crashed});
        box->IconSelected(dir + "/" + crashed);
        ASSERT_EQ(frame.GetNumberOfMainFrames(), 1);
        MainFrame* window = frame.GetMainFrame(0);
        EXPECT_EQ(window->GetAutosave()->GetOpened(), dir + "/" + crashed);
        {
            auto answer = AnswerNextDialog("Delete");
            browser->GetDeleteAllButton()->click();
            EXPECT_TRUE(answer.Answered());
        }
        EXPECT_EQ(FolderEntries(dir), QStringList{crashed});
        browser->ActicateSelection();
        EXPECT_EQ(Offered(box), QStringList());
        // A second window on the same one lets go of its own hold only.
        box->IconSelected(dir + "/" + crashed);
        ASSERT_EQ(frame.GetNumberOfMainFrames(), 2);
        MainFrame* second = frame.GetMainFrame(1);
        frame.RemoveMainFrame(second);
        delete second;
        browser->ActicateSelection();
        EXPECT_EQ(Offered(box), QStringList());
        if (closed) {
            frame.RemoveMainFrame(window);
            delete window;
        } else {
            now += 3600;
            Save(window->GetAutosave());
            EXPECT_EQ(window->GetAutosave()->GetOpened(), QString());
        }
        browser->ActicateSelection();
        EXPECT_EQ(Offered(box), QStringList{crashed});
        EXPECT_TRUE(QFileInfo(dir + "/" + crashed).isFile());
        for (int i = frame.GetNumberOfMainFrames() - 1; i >= 0; --i)
            delete frame.GetMainFrame(i);
        EXPECT_EQ(FolderEntries(dir), QStringList{crashed});
    }
}

// "Delete" on an autosave a window of this copy opened from the browser,
// this machine's or another mark's: the window keeps it, so it stays
// listed and counted, and the browser says why, without asking first about
// another machine's. "Delete All" leaves it too and says so. Once the
// windows are gone, both can be deleted.
TEST(AutosaveTest, AnAutosaveOpenInAWindowOfThisCopyStaysListedOnDeleteAndSaysWhy)
{
    QTemporaryDir home;
    const QString dir = home.filePath(".tessel/Autosave");
    ASSERT_TRUE(QDir().mkpath(dir));
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const QString other = MarkOf("another machine");
    const QString ours = QString::asprintf("%08x00000002-20260101_120000.tessel", (unsigned)ended);
    const QString theirs = QString::asprintf("%08x00000003", (unsigned)ended) + other + "-20260101_110000.tessel";
    {
        AutosaveShell first;
        MainFrame* window = first.NewWindow(0x336699, 20, 10);
        Save(window->GetAutosave());
        for (const QString& name : {ours, theirs})
            ASSERT_TRUE(QFile::copy(window->GetAutosave()->GetNames().value(0), dir + "/" + name));
    }
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    ApplicationFrame frame(TestApplication());
    frame.SetTerminateHandler([] {});
    AutosaveBox* box = frame.GetAutosaveBox();
    QUFileIconWidget* browser = box->GetFileIconWidget();
    ASSERT_EQ(Offered(box), QStringList{ours});
    ASSERT_EQ(OfAnotherMachine(box), QStringList{theirs});
    const QString why = "it is open in a window of this copy of Tessel, which keeps it until the window's own "
                        "automatic save stands for it or the window is closed";
    for (const QString& name : {ours, theirs}) {
        SCOPED_TRACE(name.toStdString());
        box->IconSelected(dir + "/" + name);
        const int index = IndexOf(browser, name);
        ASSERT_GE(index, 0);
        browser->IconClicked(index);
        {
            auto answer = AnswerNextDialog("Delete", nullptr, WindowAnswer::Optional);
            browser->DeleteIcon();
            EXPECT_FALSE(answer.Answered()) << "asked to delete what stays";
        }
        EXPECT_TRUE(QFileInfo(dir + "/" + name).isFile());
        EXPECT_EQ(IndexOf(browser, name), index);
        EXPECT_EQ(browser->GetNumberOfFiles(), 2);
        EXPECT_EQ(browser->GetCountLabel()->text(), "2 Files");
        EXPECT_EQ(browser->GetIconBox()->GetIconBox()->GetSelected(), index);
        const QString shown = browser->GetInfoPane()->toPlainText();
        EXPECT_TRUE(shown.startsWith(dir + "/" + name + "\n")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("\nNot deleted: " + why + "\n") || shown.endsWith("\nNot deleted: " + why))
            << shown.toStdString();
    }
    ASSERT_EQ(frame.GetNumberOfMainFrames(), 2);
    {
        auto answer = AnswerNextDialog("Delete");
        browser->GetDeleteAllButton()->click();
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(browser->GetNumberOfFiles(), 2);
    EXPECT_EQ(browser->GetInfoPane()->toPlainText(), dir + "/" + ours + " is not deleted: " + why);
    EXPECT_EQ(FolderEntries(dir), (QStringList{ours, theirs}));

    for (int i = frame.GetNumberOfMainFrames() - 1; i >= 0; --i)
        delete frame.GetMainFrame(i);
    for (const QString& name : {ours, theirs}) {
        SCOPED_TRACE(name.toStdString());
        browser->IconClicked(IndexOf(browser, name));
        // Another machine's is asked about first.
        auto answer =
            AnswerNextDialog("Delete", nullptr, name == theirs ? WindowAnswer::Required : WindowAnswer::Optional);
        browser->DeleteIcon();
        EXPECT_EQ(IndexOf(browser, name), -1);
    }
    EXPECT_EQ(browser->GetNumberOfFiles(), 0);
    EXPECT_EQ(FolderEntries(dir), QStringList());
}

// A window of this run keeps each autosave it has from the box, and lets go
// of those it removes: a removed document held on to would keep its room
// on the disk until the program ends.
TEST(AutosaveTest, AWindowKeepsItsAutosavesFromTheBoxAndLetsGoOfThoseItRemoves)
{
    AutosaveShell shell("AutosaveNumberOfImages=2\n");
    time_t now = 1800000000;
    ScopedSetting<std::function<time_t()>> clock(Autosave::SetClock, [&now] { return now; });
    MainFrame* window = shell.NewWindow(0x2468AC);
    for (int i = 0; i < 4; ++i) {
        now += 61;
        Save(window->GetAutosave());
    }
    ASSERT_EQ(shell.Documents().size(), 2);
    AutosaveBox* box = shell.Frame()->GetAutosaveBox();
    box->GetFileIconWidget()->ActicateSelection();
    EXPECT_EQ(Offered(box), QStringList());
    EXPECT_EQ(DescriptorsIn(shell.AutosaveDir()), 2);

    shell.Frame()->RemoveMainFrame(window);
    delete window;
    EXPECT_EQ(shell.Documents(), QStringList());
    EXPECT_EQ(DescriptorsIn(shell.AutosaveDir()), 0);
}

// Documents of the user's in the folder are no autosaves: a start with only
// those tells of nothing, and the box neither offers them nor deletes them
// with "Delete All".
TEST(AutosaveTest, OnlyDocumentsNamedAsAutosavesAreOfferedAndDeleted)
{
    QTemporaryDir home;
    const QString dir = home.filePath(".tessel/Autosave");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QStringList mine = {
        "mine.tessel",
        "Copy of 0000000100000002-20260101_120000.tessel",
        "0000000100000002-20260101_120000 (edited).tessel",
        "0000000100000002-20260101_1200.tessel",
        "0000000100000002-20260101_120000.TESSEL",
        "0000000g00000002-20260101_120000.tessel",
    };
    for (const QString& name : mine)
        ASSERT_TRUE(WriteDocument(dir + "/" + name));
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    {
        ApplicationFrame frame(TestApplication());
        frame.SetTerminateHandler([] {});
        EXPECT_EQ(frame.GetAutosaveBox()->GetNumberOfOffered(), 0);
        EXPECT_EQ(frame.GetAutosaveInfoDialog(), nullptr);
    }

    const QString autosave = "0000000100000002-20260101_120000_2.tessel";
    ASSERT_TRUE(WriteDocument(dir + "/" + autosave));
    ApplicationFrame frame(TestApplication());
    frame.SetTerminateHandler([] {});
    AutosaveBox* box = frame.GetAutosaveBox();
    EXPECT_EQ(Offered(box), QStringList{autosave});
    EXPECT_NE(frame.GetAutosaveInfoDialog(), nullptr);
    {
        auto answer = AnswerNextDialog("Delete");
        box->GetFileIconWidget()->GetDeleteAllButton()->click();
        EXPECT_TRUE(answer.Answered());
    }
    QStringList left = FolderEntries(dir);
    QStringList expected = mine;
    expected.sort();
    left.sort();
    EXPECT_EQ(left, expected);
}

// The other side of the test below: a start over $HOME lists its autosaves
// with the failing calls preloaded, writes the names down and deletes them.
// Run as root, it first gives up writing files whose mode forbids it, as
// any other user cannot.
TEST(AutosaveTest, DISABLED_BoxChildListsAndDeletesTheAutosaves)
{
    const QString report = qEnvironmentVariable("TESSEL_TEST_OFFERED");
    if (report.isEmpty())
        GTEST_SKIP() << "started by the test of a folder where the lock cannot tell";
    if (geteuid() == 0) {
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
        data[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
        ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
    }
    // The start acts as the machine of this id.
    if (qEnvironmentVariableIsSet("TESSEL_BOX_MACHINE"))
        StagingName::SetMachineId(qEnvironmentVariable("TESSEL_BOX_MACHINE"));
    ApplicationFrame frame(TestApplication());
    frame.SetTerminateHandler([] {});
    AutosaveBox* box = frame.GetAutosaveBox();
    ASSERT_TRUE(WriteDocument(report, Offered(box).join('\n').toUtf8()));
    const QString notice = qEnvironmentVariable("TESSEL_BOX_NOTICE");
    if (!notice.isEmpty()) {
        ASSERT_TRUE(WriteDocument(notice, frame.GetAutosaveInfoDialog() ? "told" : "not told"));
    }
    const QString marked = qEnvironmentVariable("TESSEL_TEST_MARKED");
    if (!marked.isEmpty()) {
        ASSERT_TRUE(WriteDocument(marked, OfAnotherMachine(box).join('\n').toUtf8()));
    }
    // "Delete All", then each one: another machine's are left by the first,
    // and the second asks first; the answer "Cancel" keeps them.
    QUFileIconWidget* browser = box->GetFileIconWidget();
    if (browser->GetDeleteAllButton()->isEnabled()) {
        auto answer = AnswerNextDialog("Delete");
        browser->DeleteAllIcons();
        EXPECT_TRUE(answer.Answered());
    }
    for (int i = browser->GetNumberOfFiles() - 1; i >= 0; --i) {
        browser->IconClicked(i);
        const bool asked = !browser->GetEntry(i)->m_qs_Question.isEmpty();
        EXPECT_NE(asked, browser->GetEntry(i)->m_qs_Note.isEmpty()) << "asked for another machine's alone";
        auto answer = AnswerNextDialog("Cancel", nullptr, asked ? WindowAnswer::Required : WindowAnswer::Optional);
        browser->DeleteIcon();
        EXPECT_EQ(answer.Answered(), asked);
    }
}

// Over NFS a lock taken alone wants a descriptor open for writing: on an
// autosave this user may not write, the lock cannot tell whether a window
// keeps it. The process the name tells of then decides: one that has ended
// keeps nothing, one still running may. Under another host's name, the
// process says nothing here, nor does a lock that looks free, as another
// machine's need not reach here: it is listed, to be opened, and deleted
// only on its own, after a question.
TEST(AutosaveTest, WhereTheLockCannotTellTheWriterInTheNameDecides)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    QTemporaryDir home;
    const QString dir = home.filePath(".tessel/Autosave");
    ASSERT_TRUE(QDir().mkpath(dir));
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    enum Listing { Offered, Hidden, Marked };
    const struct
    {
        pid_t writer;
        const char* host;
        bool writable;
        Listing listed;
    } cases[] = {
        {ended, "", false, Offered},
        {getpid(), "", false, Hidden},
        {getpid(), "", true, Offered}, // the lock tells: nobody keeps it
        {ended, "other-box", false, Marked},
        {ended, "other-box", true, Marked}, // another machine's lock need not reach here
    };
    QStringList offered, kept, marked;
    unsigned window = 0;
    for (const auto& c : cases) {
        const QString name =
            QString::asprintf("%08x%08x%s-20260101_120000.tessel", (unsigned)c.writer, ++window, c.host);
        ASSERT_TRUE(WriteDocument(dir + "/" + name));
        ASSERT_EQ(chmod(QFile::encodeName(dir + "/" + name).constData(), c.writable ? 0600 : 0400), 0);
        (c.listed == Offered ? offered : kept) << name;
        if (c.listed == Marked)
            marked << name;
    }
    offered.sort();
    kept.sort(); // the folder lists by name, and an ended pid may be above ours

    QProcessEnvironment box;
    box.insert("HOME", home.path());
    box.insert("TESSEL_TEST_OFFERED", home.filePath("offered"));
    box.insert("TESSEL_TEST_MARKED", home.filePath("marked"));
    EXPECT_EQ(FailingCallsChild::Run("AutosaveTest.DISABLED_BoxChild*", dir, "nfs", box), 0);
    EXPECT_EQ(QString::fromUtf8(Contents(home.filePath("offered"))), offered.join('\n'));
    EXPECT_EQ(QString::fromUtf8(Contents(home.filePath("marked"))), marked.join('\n'));
    EXPECT_EQ(FolderEntries(dir), kept);
}

// A home shared by two machines whose locks do not reach each other: a
// window on "alpha" keeps an autosave, and a crashed run of alpha left
// another. A start on "beta", which finds every lock free, neither tells
// of them nor offers them nor deletes them with the rest, but lists them
// as alpha's, to be opened; it offers its own machine's crashed autosave
// and one of a version that named no machine. A start on alpha, under
// another host name, offers the crashed run's autosave, and the window's
// once that window is gone. On a folder only this machine reaches, the
// other mark may be this machine's before a reinstall, or another's that
// shares the disk over NFS or sshfs: the same holds there.
TEST(AutosaveTest, AnotherMachinesAutosavesAreNeverOfferedOrDeletedThere)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    QTemporaryDir home;
    const QString dir = home.filePath(".tessel/Autosave");
    ASSERT_TRUE(QDir().mkpath(dir));
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const QString alpha = MarkOf("alpha"), beta = MarkOf("beta");
    ASSERT_NE(alpha, beta);
    auto name = [ended](unsigned window, const QString& mark, const char* time) {
        return QString::asprintf("%08x%08x", (unsigned)ended, window) + mark + "-20260101_" + time + ".tessel";
    };
    const QString kept = name(1, alpha, "120000"), crashed = name(2, alpha, "110000");
    const QString betas = name(3, beta, "100000"), older = name(4, QString(), "090000");
    for (const QString& autosave : {kept, crashed, betas, older})
        ASSERT_TRUE(WriteDocument(dir + "/" + autosave));
    auto window = std::make_unique<LockHolder>(dir + "/" + kept);
    ASSERT_TRUE(window->IsHolding());

    QProcessEnvironment start;
    start.insert("HOME", home.path());
    start.insert("TESSEL_TEST_OFFERED", home.filePath("offered"));
    start.insert("TESSEL_TEST_MARKED", home.filePath("marked"));
    start.insert("TESSEL_BOX_NOTICE", home.filePath("notice"));
    start.insert("TESSEL_BOX_MACHINE", "beta");
    EXPECT_EQ(FailingCallsChild::Run("AutosaveTest.DISABLED_BoxChild*", dir, "nolock", start), 0);
    EXPECT_EQ(QString::fromUtf8(Contents(home.filePath("offered"))), betas + "\n" + older);
    EXPECT_EQ(QString::fromUtf8(Contents(home.filePath("marked"))), kept + "\n" + crashed);
    EXPECT_EQ(Contents(home.filePath("notice")), "told");
    EXPECT_EQ(FolderEntries(dir), (QStringList{kept, crashed}));

    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "alpha");
        const ScopedSetting<QString> host(StagingName::SetHostName, "renamed");
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
        ApplicationFrame frame(TestApplication());
        frame.SetTerminateHandler([] {});
        AutosaveBox* box = frame.GetAutosaveBox();
        EXPECT_EQ(Offered(box), QStringList{crashed});
        EXPECT_NE(frame.GetAutosaveInfoDialog(), nullptr);
        window->End();
        box->GetFileIconWidget()->ActicateSelection();
        EXPECT_EQ(Offered(box), (QStringList{kept, crashed}));
    }

    // The same home on a disk of this machine, reinstalled as "beta" or
    // shared with alpha over NFS or sshfs, whose locks never reach here.
    window = std::make_unique<LockHolder>(dir + "/" + kept);
    ASSERT_TRUE(window->IsHolding());
    EXPECT_EQ(FailingCallsChild::Run("AutosaveTest.DISABLED_BoxChild*", dir, "", start), 0);
    EXPECT_EQ(Contents(home.filePath("offered")), "");
    EXPECT_EQ(QString::fromUtf8(Contents(home.filePath("marked"))), kept + "\n" + crashed);
    EXPECT_EQ(Contents(home.filePath("notice")), "not told");
    EXPECT_EQ(FolderEntries(dir), (QStringList{kept, crashed}));

    // "Delete" on one, answered "Delete" after its question: it goes.
    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "beta");
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
        ApplicationFrame frame(TestApplication());
        frame.SetTerminateHandler([] {});
        QUFileIconWidget* browser = frame.GetAutosaveBox()->GetFileIconWidget();
        const int index = IndexOf(browser, crashed);
        ASSERT_GE(index, 0);
        browser->IconClicked(index);
        EXPECT_TRUE(browser->GetDeleteButton()->isEnabled());
        QString shown;
        auto answer = AnswerNextDialog("Delete", &shown);
        browser->DeleteIcon();
        EXPECT_TRUE(answer.Answered());
        EXPECT_TRUE(shown.contains(crashed + " was saved under another machine's mark. It may be the live work of "
                                             "another machine"))
            << shown.toStdString();
    }
    EXPECT_EQ(FolderEntries(dir), QStringList{kept});
}

// A machine without an id marks its autosaves with its host name, as it
// marks its other names: two such machines sharing a home tell their
// autosaves apart.
TEST(AutosaveTest, AMachineWithoutAnIdMarksItsAutosavesWithItsHostName)
{
    const ScopedSetting<QString> machine(StagingName::SetMachineId, QString());
    const ScopedSetting<QString> host(StagingName::SetHostName, "my-box_1");
    AutosaveShell shell;
    MainFrame* window = shell.NewWindow(0x102030);
    Save(window->GetAutosave());
    const QString name = QFileInfo(window->GetAutosave()->GetNames().value(0)).fileName();
    EXPECT_EQ(name.mid(16, 9), "my-box_1-") << name.toStdString();
    const QRegularExpressionMatch match = StagingName::AutosaveName().match(name);
    ASSERT_TRUE(match.hasMatch()) << name.toStdString();
    EXPECT_EQ(match.captured(u"machine"), "my-box_1");
    EXPECT_EQ(StagingName::MakerOf(match.captured(u"machine")), StagingName::Maker::ThisMachine);
    EXPECT_EQ(StagingName::MakerOf("other-box"), StagingName::Maker::OtherMachine);
}

// A host name is no identity: another machine of the same name (a default
// one) may share the home. A machine with an id tells the autosaves under
// its host name, which it wrote before it had one, as another mark's, lists
// them marked and never offers them; without an id they are its own.
TEST(AutosaveTest, AHostNameMarkIsThisMachinesOnlyWhileItHasNoId)
{
    QTemporaryDir home;
    const QString dir = home.filePath(".tessel/Autosave");
    ASSERT_TRUE(QDir().mkpath(dir));
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const QString autosave = QString::asprintf("%08x00000002", (unsigned)ended) + "debian-20260101_120000.tessel";
    ASSERT_TRUE(WriteDocument(dir + "/" + autosave));
    const ScopedSetting<QString> host(StagingName::SetHostName, "debian");
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    const struct
    {
        const char* id;
        bool own;
    } cases[] = {{"alpha", false}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.id ? "with an id" : "without an id");
        const ScopedSetting<QString> machine(StagingName::SetMachineId, QString::fromLatin1(c.id));
        EXPECT_EQ(StagingName::MakerOf("debian") == StagingName::Maker::ThisMachine, c.own);
        ApplicationFrame frame(TestApplication());
        frame.SetTerminateHandler([] {});
        AutosaveBox* box = frame.GetAutosaveBox();
        EXPECT_EQ(Offered(box), c.own ? QStringList{autosave} : QStringList());
        EXPECT_EQ(OfAnotherMachine(box), c.own ? QStringList() : QStringList{autosave});
        EXPECT_EQ(frame.GetAutosaveInfoDialog() != nullptr, c.own);
        const QString told = frame.GetToldTexts().join('\n');
        EXPECT_EQ(told.contains("another machine identity (debian) lies in:\n" + dir + "\n"), !c.own)
            << told.toStdString();
    }
    EXPECT_EQ(FolderEntries(dir), QStringList{autosave});
}

TEST(AutosaveTest, TheNoticeLooksAsDescribedAndCloseOnlyHidesIt)
{
    AutosaveShell shell;
    AutosaveInfoDialog notice(nullptr);
    EXPECT_EQ(notice.objectName(), "AutosaveInfoDialog");
    EXPECT_EQ(notice.windowTitle(), "Tessel:Automatic saved images found");
    EXPECT_FALSE(notice.isModal());
    QStringList buttons;
    for (QPushButton* button : notice.findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_EQ(buttons, (QStringList{"Show the Images", "Close"}));
    bool text = false, picture = false;
    for (QLabel* label : notice.findChildren<QLabel*>()) {
        text = text || label->text() == "Automatic saved images are found";
        picture = picture || !label->pixmap().isNull();
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(picture);
    notice.show();
    notice.findChildren<QPushButton*>().value(1)->click();
    EXPECT_FALSE(notice.isVisible());
    EXPECT_FALSE(shell.Frame()->GetAutosaveBox()->isVisible());
}
