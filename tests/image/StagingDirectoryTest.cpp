// What the program stages or unpacks lives under names of its process, so
// that a start after a kill removes it: processes are killed here in the
// middle of the real code, and the start's clean-up must remove what they
// left, keep what running processes use, and never follow a link or touch
// what is not its own.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FailingCallsChild.h"
#include "ApplicationStorage.h"
#include "SafeFileSave.h"
#include "StagingName.h"
#include "SaveProgress.h"
#include "ScopedSetting.h"
#include "ServicesTestSupport.h"
#include "StagingDirectory.h"
#include "PlaceLock.h"
#include "RunLock.h"
#include "TesselFileWriter.h"
#include "WorkMover.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

QString HexOf(pid_t pid)
{
    return QString::asprintf("%08x", unsigned(pid));
}

// The hidden names in dir that start with prefix and hold the process's id.
QStringList NamesOf(const QString& dir, const QString& prefix, pid_t pid)
{
    QStringList names;
    for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot))
        if (name.startsWith(prefix) && name.contains(HexOf(pid)))
            names.append(name);
    return names;
}

bool Exists(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The program's record pointed at a temporary directory for the test.
struct StagingApplication
{
    ApplicationStorage storage;
    ApplicationStorage* old;
    explicit StagingApplication(const QString& temp) : old(g_Application)
    {
        storage.m_qs_TempDirectory = temp;
        g_Application = &storage;
    }
    ~StagingApplication() { g_Application = old; }
};

using ChildProcess::Child;
using ChildProcess::KilledAfter;
using ChildProcess::RunningAfter;

// A run's own directory as the program makes it (known as a run's by its
// lock file), from pattern (ending in "XXXXXX"), held by no run; empty
// text when it cannot be made.
QString MadeRunDirectory(const QString& pattern)
{
    RunLock lock;
    QByteArray name = QFile::encodeName(pattern);
    return lock.MakeRunDirectory(name) ? QFile::decodeName(name) : QString();
}

// The same under the name path.
bool MakeRunDirectoryAt(const QString& path)
{
    const QString made = MadeRunDirectory(QFileInfo(path).path() + "/.made-XXXXXX");
    return !made.isEmpty() && rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()) == 0;
}

// A save killed at the moment it passes step.
void KilledAtStep(const char* step)
{
    SaveProgress::SetObserver([step](const char* passed) {
        if (QByteArray(passed) == step)
            raise(SIGKILL);
    });
}

bool SaveOver(const QString& target)
{
    SafeFileSave save(target);
    if (!save.Open())
        return false;
    const int fd = save.TakeDescriptor();
    const bool written = write(fd, "new", 3) == 3;
    close(fd);
    return written && save.Commit() == 0;
}

// A save over target killed once its hidden copy beside it is open (a
// hidden name from the start, as where no file can be made without one):
// the save's process, which left the copy and its record.
pid_t SaveKilledBesideItsTarget(const QString& target)
{
    return KilledAfter([&] {
        SafeFileSave::SetUnnamedFiles(false);
        KilledAtStep("opened");
        SaveOver(target);
    });
}

class StagingDirectoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Root.isValid());
        for (const QString& dir : {m_Temp, m_System, m_Docs})
            ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(WriteAll(m_Root.filePath("file"), "not a directory"));
        // A document with one entry to unpack, and a target to save over.
        TesselFileWriter w;
        ASSERT_EQ(w.OpenForWrite(m_Document), 0);
        w.StartStructure("MainImage", "PixelBuffer");
        QString entry;
        ASSERT_TRUE(WriteAll(w.GetNextFilename(entry), QByteArray(4096, 'p')));
        w.AddValue("Filename", entry);
        w.FinishStructure();
        ASSERT_TRUE(WriteAll(w.GetPathFilename("Icon.tif"), "icon"));
        ASSERT_EQ(w.Close(), 0);
        ASSERT_TRUE(WriteAll(m_Target, "old"));
    }

    QTemporaryDir m_Root;
    const QString m_Temp = m_Root.filePath(".tessel");
    const QString m_System = m_Root.filePath("tmp");
    const QString m_Docs = m_Root.filePath("docs");
    const QString m_Document = m_Docs + "/picture.tessel";
    const QString m_Target = m_Docs + "/picture.png";
    // Where nothing can be made: the program's directory then cannot be used.
    const QString m_Blocked = m_Root.filePath("file/tessel");
};

} // namespace

// Processes killed while a document is read or saved, with the program's
// temporary directory usable or not, and while a file passes beside its
// target: each leaves its place, named after it, and the next start removes
// it. A process still reading keeps its place until it ends.
TEST_F(StagingDirectoryTest, WhatKilledProcessesLeftGoesAtTheNextStart)
{
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    ASSERT_EQ(QDir::tempPath(), m_System);
    struct Case
    {
        const char* what;
        std::function<void()> step;
        QString where;
        QString prefix;
        bool recorded; // a record of the passing name in the temporary directory
    };
    const QString document = m_Document, target = m_Target, blocked = m_Blocked;
    const QString hidden = ".picture.png.";
    // Killed while the reader holds the document unpacked.
    auto readKilled = [&](bool thumbnail, const QString& temp) {
        return [=] {
            g_Application->m_qs_TempDirectory = temp;
            TesselFileWriter reader;
            if (thumbnail)
                reader.GetIconFileForFile(document);
            else
                reader.OpenForRead(document);
            raise(SIGKILL);
        };
    };
    const Case cases[] = {
        {"a document being read", readKilled(false, m_Temp), m_Temp, ".unpack-", false},
        {"a thumbnail being read", readKilled(true, m_Temp), m_Temp, ".unpack-", false},
        {"a document read without a usable temporary directory", readKilled(false, blocked), m_System, ".unpack-",
         false},
        {"a document saved without a usable temporary directory",
         [&] {
             g_Application->m_qs_TempDirectory = blocked;
             TesselFileWriter writer;
             writer.OpenForWrite(document);
             raise(SIGKILL);
         },
         m_System, ".staging-", false},
        // Its passing directory unusable, as one on another file system.
        {"a file named beside its target before it replaces it",
         [&] {
             KilledAtStep("passing");
             SafeFileSave save(target);
             save.SetPassingDirectory(blocked);
             save.Open();
             const int fd = save.TakeDescriptor();
             if (write(fd, "new", 3) == 3 && close(fd) == 0)
                 save.Commit();
         },
         m_Docs, hidden, true},
        {"a file written beside its target",
         [&] {
             SafeFileSave::SetUnnamedFiles(false);
             KilledAtStep("opened");
             SafeFileSave(target).Open();
         },
         m_Docs, hidden, true},
    };
    QList<pid_t> killed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = KilledAfter(c.step);
        ASSERT_GT(child, 0);
        killed.append(child);
        EXPECT_EQ(NamesOf(c.where, c.prefix, child).size(), 1);
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", child).size(), c.recorded ? 1 : 0);
    }
    EXPECT_EQ(ReadAll(m_Target), "old");

    // A process reading a document while the start cleans up.
    Child reading = RunningAfter([&] {
        static TesselFileWriter writer;
        writer.OpenForRead(document);
        return true;
    });
    ASSERT_GT(reading.Pid(), 0);
    // This process's own reading too.
    TesselFileWriter own;
    ASSERT_EQ(own.OpenForRead(document), 0);

    EXPECT_EQ(StagingDirectory::RemoveLeftovers(m_Temp), int(std::size(cases)));
    for (int i = 0; i < killed.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(NamesOf(cases[i].where, cases[i].prefix, killed[i]), QStringList());
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", killed[i]), QStringList());
    }
    EXPECT_EQ(ReadAll(m_Target), "old");
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", reading.Pid()).size(), 1);
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", getpid()).size(), 1);
    EXPECT_EQ(QDir(m_Docs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"picture.png", "picture.tessel"}));

    // Once the reading process is killed too, its place goes as well, even
    // before its parent has collected it.
    kill(reading.Pid(), SIGKILL);
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, id_t(reading.Pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(StagingDirectory::RemoveLeftovers(m_Temp), 1);
    reading.Wait();
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", reading.Pid()), QStringList());
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", getpid()).size(), 1);
}

// The clean-up removes only places and passing files of ended processes of
// this machine under the program's own names (those without a machine's
// name, of earlier versions, count as this machine's): links in a place go,
// the places' trees only as deep as theirs are, and what a record names only
// while it is still this user's regular file under a passing name of its
// process.
TEST_F(StagingDirectoryTest, OnlyThisProgramsOwnLeftoversGoAndNoLinkIsFollowed)
{
    const pid_t ended = KilledAfter([] {});
    ASSERT_GT(ended, 0);
    const QString dead = HexOf(ended), alive = HexOf(getppid()), self = HexOf(getpid());
    // A name with a "-" in it is still read from its end. A machine without
    // an id, known by its host name.
    const ScopedSetting<QString> machine(StagingName::SetHostName, "my-box_1");
    const ScopedSetting<QString> noId(StagingName::SetMachineId, QString());
    const QString here = "my-box_1-" + dead, elsewhere = "elsewhere-" + dead;
    const QString precious = m_Root.filePath("precious");
    ASSERT_TRUE(QDir().mkpath(precious));
    ASSERT_TRUE(WriteAll(precious + "/keep", "keep"));
    auto link = [](const QString& to, const QString& at) {
        return symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
    };
    const QByteArray docs = QFile::encodeName(m_Docs), temp = QFile::encodeName(m_Temp);

    enum Kind { Place, Link, Tree, RunTree, Record, Passing, PassingLink };
    struct Case
    {
        QString path;
        Kind kind;
        bool removed;
        QByteArray recorded = QByteArray(); // a record's content
    };
    // Nothing here is locked: every place, record and run's directory the
    // program made goes, whatever process its name tells of, where it bears
    // this machine's mark or none; under another mark it stays.
    const Case cases[] = {
        {m_Temp + "/.unpack-" + dead + "-Ab12Cd", Place, true},
        {m_Temp + "/.staging-" + dead + "-Ab12Cd", Place, true},
        {m_System + "/.unpack-" + dead + "-Ab12Cd", Place, true},
        {m_Temp + "/.unpack-" + alive + "-Ab12Cd", Place, true},
        {m_Temp + "/.unpack-" + self + "-Ab12Cd", Place, true},
        {m_Temp + "/.unpack-" + dead + "-Ab12Cd-old", Place, false},
        {m_Temp + "/unpack-" + dead + "-Ab12Cd", Place, false},
        {m_Temp + "/.unpack-" + dead + "-Ln12Ks", Link, false},
        {m_Temp + "/.KERNELS-unpack-" + dead + "-Ab12Cd", Tree, true},
        {m_System + "/tessel-" + dead + "-Ab12Cd", RunTree, true},
        // A folder named like a run's directory that the program did not
        // make as one: the user's.
        {m_System + "/tessel-" + dead + "-Us12Er", Tree, false},
        // A document's place holds files only: a tree in it stays.
        {m_Temp + "/.unpack-" + dead + "-Tr12Ee", Tree, false},
        // Named after this machine: the lock tells. Named after another:
        // its lock need not reach here, and it stays.
        {m_Temp + "/.unpack-" + here + "-Ab12Cd", Place, true},
        {m_System + "/tessel-" + here + "-Ab12Cd", RunTree, true},
        // Under this process's own number: a start in a fresh PID namespace
        // has the numbers of the one before.
        {m_System + "/tessel-" + self + "-Se12Lf", RunTree, true},
        {m_Temp + "/.staging-" + elsewhere + "-Ab12Cd", Place, false},
        {m_System + "/.unpack-" + elsewhere + "-Ab12Cd", Place, false},
        {m_System + "/tessel-" + elsewhere + "-Ab12Cd", RunTree, false},
        {m_Temp + "/.staging-my-box_2-" + dead + "-Ab12Cd", Place, false},
        // Records and the passing files they name.
        {m_Docs + "/.picture.png." + dead + "-Ps12Ng", Passing, true},
        {m_Temp + "/.passing-" + dead + "-Rc0001", Record, true,
         docs + "/.picture.png." + dead.toLatin1() + "-Ps12Ng" + '\0'},
        {m_Docs + "/.picture.png." + dead + "-Sy12Ln", PassingLink, false},
        {m_Temp + "/.passing-" + dead + "-Rc0002", Record, true,
         docs + "/.picture.png." + dead.toLatin1() + "-Sy12Ln" + '\0'},
        {m_Temp + "/.passing-" + dead + "-Rc0003", Record, true, docs + "/picture.png" + '\0'},
        // A record names only a file of its own writer.
        {m_Docs + "/.picture.png." + alive + "-Ot12Hr", Passing, false},
        {m_Temp + "/.passing-" + dead + "-Rc0004", Record, true,
         docs + "/.picture.png." + alive.toLatin1() + "-Ot12Hr" + '\0'},
        {m_Docs + "/.picture.png." + dead + "-Cu12Ts", Passing, false},
        {m_Temp + "/.passing-" + dead + "-Rc0005", Record, true, docs + "/.picture.png." + dead.toLatin1() + "-Cu12"},
        {m_Docs + "/.picture.png." + self + "-Li12Ve", Passing, true},
        {m_Temp + "/.passing-" + self + "-Rc0006", Record, true,
         docs + "/.picture.png." + self.toLatin1() + "-Li12Ve" + '\0'},
        {m_Temp + "/.passing-" + dead + "-Rc0007", Record, true,
         "../docs/.picture.png." + dead.toLatin1() + "-Cu12Ts" + '\0'},
        {m_Docs + "/.picture.png." + here + "-Hs12Ab", Passing, true},
        {m_Temp + "/.passing-" + here + "-Rc0008", Record, true,
         docs + "/.picture.png." + here.toLatin1() + "-Hs12Ab" + '\0'},
        {m_Docs + "/.picture.png." + elsewhere + "-El12Se", Passing, false},
        {m_Temp + "/.passing-" + elsewhere + "-Rc0009", Record, false,
         docs + "/.picture.png." + elsewhere.toLatin1() + "-El12Se" + '\0'},
        // This machine's record names a file of the other one's.
        {m_Docs + "/.picture.png." + elsewhere + "-Ot12Hr", Passing, false},
        {m_Temp + "/.passing-" + here + "-Rc0010", Record, true,
         docs + "/.picture.png." + elsewhere.toLatin1() + "-Ot12Hr" + '\0'},
        // A document's passing file in its save's place: whichever goes
        // first, the other follows; a place gone takes its files with it.
        {m_Temp + "/.staging-" + dead + "-Pl12Ce", Place, true},
        {m_Temp + "/.staging-" + dead + "-Pl12Ce/.picture.tessel." + dead + "-In12Pl", Passing, true},
        {m_Temp + "/.passing-" + dead + "-Rc0011", Record, true,
         temp + "/.staging-" + dead.toLatin1() + "-Pl12Ce/.picture.tessel." + dead.toLatin1() + "-In12Pl" + '\0'},
        {m_Temp + "/.passing-" + dead + "-Rc0012", Record, true,
         temp + "/.staging-" + dead.toLatin1() + "-Go12Ne/.picture.tessel." + dead.toLatin1() + "-Go12Ne" + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        switch (c.kind) {
        case Place:
            ASSERT_TRUE(QDir().mkdir(c.path));
            ASSERT_TRUE(WriteAll(c.path + "/FILE00000000", "entry"));
            ASSERT_TRUE(link(precious + "/keep", c.path + "/ControlFile"));
            ASSERT_TRUE(link(precious, c.path + "/Icon.tif"));
            break;
        case Link:
            ASSERT_TRUE(link(precious, c.path));
            break;
        case RunTree:
            ASSERT_TRUE(MakeRunDirectoryAt(c.path));
            [[fallthrough]];
        case Tree:
            ASSERT_TRUE(QDir().mkpath(c.path + "/.KERNELS/Blur/Small"));
            ASSERT_TRUE(WriteAll(c.path + "/.KERNELS/Blur/Small/k3", "kernel"));
            ASSERT_TRUE(link(precious, c.path + "/.KERNELS/Blur/linked"));
            break;
        case Record:
            ASSERT_TRUE(WriteAll(c.path, c.recorded));
            break;
        case Passing:
            ASSERT_TRUE(WriteAll(c.path, "whole"));
            break;
        case PassingLink:
            ASSERT_TRUE(link(precious + "/keep", c.path));
            break;
        }
    }

    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    StagingDirectory::RemoveLeftovers(m_Temp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(!Exists(c.path), c.removed);
    }
    EXPECT_EQ(ReadAll(precious + "/keep"), "keep");
    EXPECT_EQ(ReadAll(m_Target), "old");
    EXPECT_TRUE(QFileInfo(m_Document).isFile());

    // Through a link to the temporary directory, nothing at all.
    const QString again = m_Temp + "/.unpack-" + dead + "-Ag12An";
    ASSERT_TRUE(QDir().mkdir(again));
    ASSERT_TRUE(link(m_Temp, m_Root.filePath("linked")));
    StagingDirectory::RemoveStale(m_Root.filePath("linked"));
    EXPECT_TRUE(Exists(again));
}

// Another user's place under a name of an ended process stays, with what
// is in it.
TEST_F(StagingDirectoryTest, AnotherUsersPlaceStays)
{
    if (getuid() != 0)
        GTEST_SKIP() << "only a superuser can make a directory of another user";
    const pid_t ended = KilledAfter([] {});
    ASSERT_GT(ended, 0);
    const QString place = m_Temp + "/.unpack-" + HexOf(ended) + "-Fo12Rn";
    ASSERT_TRUE(QDir().mkdir(place));
    ASSERT_TRUE(WriteAll(place + "/FILE00000000", "entry"));
    ASSERT_EQ(lchown(QFile::encodeName(place).constData(), 65534, 65534), 0);
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    StagingDirectory::RemoveLeftovers(m_Temp);
    EXPECT_EQ(ReadAll(place + "/FILE00000000"), "entry");
}

// A record whose passing file lies where nothing can be reached now (a
// share not mounted, a folder gone, a file in a folder's place) stays, and
// so does the directory of the run it is in, until a start finds the file:
// then both go. A record whose file is known to be gone goes at once.
TEST_F(StagingDirectoryTest, ARecordStaysWhileItsPassingFileCannotBeReached)
{
    const pid_t ended = KilledAfter([] {});
    ASSERT_GT(ended, 0);
    const QByteArray dead = HexOf(ended).toLatin1();
    const QString share = m_Root.filePath("share");
    const QByteArray away = QFile::encodeName(share) + "/docs/.picture.png." + dead + "-Aw12Ay";
    // Through a plain file: not a directory.
    const QByteArray through = QFile::encodeName(m_Root.filePath("file")) + "/.a." + dead + "-Nd12Ir";
    const QByteArray gone = QFile::encodeName(m_Docs) + "/.picture.png." + dead + "-Go12Ne";
    const QString run = m_System + "/tessel-" + HexOf(ended) + "-Ru12Nn";
    ASSERT_TRUE(MakeRunDirectoryAt(run));
    ASSERT_TRUE(QDir().mkpath(run + "/.KERNELS/Blur"));
    struct Case
    {
        QString record;
        QByteArray names;
        bool stays;
    };
    const Case cases[] = {
        {m_Temp + "/.passing-" + dead + "-Rc0001", away, true},
        {m_Temp + "/.passing-" + dead + "-Rc0002", through, true},
        {m_Temp + "/.passing-" + dead + "-Rc0003", gone, false},
        {run + "/.passing-" + dead + "-Rc0004", away, true},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(WriteAll(c.record, c.names + '\0'));
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    StagingDirectory::RemoveLeftovers(m_Temp);
    for (const Case& c : cases)
        EXPECT_EQ(Exists(c.record), c.stays) << c.record.toStdString();
    EXPECT_FALSE(Exists(run + "/.KERNELS"));

    // The share is back, with the file.
    ASSERT_TRUE(QDir().mkpath(share + "/docs"));
    ASSERT_TRUE(WriteAll(QFile::decodeName(away), "half"));
    StagingDirectory::RemoveLeftovers(m_Temp);
    EXPECT_FALSE(Exists(QFile::decodeName(away)));
    EXPECT_FALSE(Exists(cases[0].record));
    EXPECT_FALSE(Exists(run));
    EXPECT_TRUE(Exists(cases[1].record));
}

// A save killed beside its picture on a stick left a whole hidden copy; the
// next start runs without the stick: its mount point is there, another
// directory than the one the file lay in. The record stays until the stick
// is back, at the same device or another one (the hidden name, made only by
// that save, tells the place then); then the copy and the record go.
TEST_F(StagingDirectoryTest, ARecordStaysWhileItsStickIsAway)
{
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    const QString stick = m_Root.filePath("media/stick"), away = m_Root.filePath("away");
    const QString target = stick + "/photo.png";
    ASSERT_TRUE(QDir().mkpath(stick));
    ASSERT_TRUE(WriteAll(target, "old"));
    for (const bool sameDirectory : {true, false}) {
        SCOPED_TRACE(sameDirectory ? "the stick is back as it was" : "the stick is back as another directory");
        const pid_t child = SaveKilledBesideItsTarget(target);
        ASSERT_GT(child, 0);
        ASSERT_EQ(NamesOf(stick, ".photo.png.", child).size(), 1);
        ASSERT_EQ(NamesOf(m_Temp, ".passing-", child).size(), 1);
        const QString hidden = stick + "/" + NamesOf(stick, ".photo.png.", child)[0];

        // Unplugged: the empty mount point is left.
        ASSERT_TRUE(QDir().rename(stick, away));
        ASSERT_TRUE(QDir().mkpath(stick));
        StagingDirectory::RemoveLeftovers(m_Temp);
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", child).size(), 1) << "the record went while the stick was away";

        ASSERT_TRUE(QDir().rmdir(stick));
        if (sameDirectory) {
            ASSERT_TRUE(QDir().rename(away, stick));
        } else {
            // Its files in a directory of another inode.
            ASSERT_TRUE(QDir().mkpath(stick));
            for (const QString& name : QDir(away).entryList(QDir::Files | QDir::Hidden))
                ASSERT_TRUE(QFile::rename(away + "/" + name, stick + "/" + name));
            ASSERT_TRUE(QDir().rmdir(away));
        }
        ASSERT_TRUE(Exists(hidden));
        StagingDirectory::RemoveLeftovers(m_Temp);
        EXPECT_FALSE(Exists(hidden));
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", child), QStringList());
        EXPECT_EQ(ReadAll(target), "old");
    }
    // A file gone from the very directory it lay in: its record goes.
    const pid_t child = SaveKilledBesideItsTarget(target);
    ASSERT_GT(child, 0);
    const QStringList hidden = NamesOf(stick, ".photo.png.", child);
    ASSERT_EQ(hidden.size(), 1);
    ASSERT_TRUE(QFile::remove(stick + "/" + hidden[0]));
    StagingDirectory::RemoveLeftovers(m_Temp);
    EXPECT_EQ(NamesOf(m_Temp, ".passing-", child), QStringList());
}

namespace {

// The names in a folder, and their contents in order.
QStringList FolderNames(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QList<QByteArray> FolderContents(const QString& dir)
{
    QList<QByteArray> contents;
    for (const QString& name : FolderNames(dir))
        contents.append(ReadAll(dir + "/" + name));
    std::sort(contents.begin(), contents.end());
    return contents;
}

// A run killed while its own directory, in system, held autosaves, snapshots,
// a half-written autosave, a save's staging place and the kernels.
pid_t RunKilledWithWork(const QString& system, const QString& precious)
{
    return KilledAfter([=] {
        const QString dir = MadeRunDirectory(system + "/" + StagingName::Prefix(StagingName::RunDirectory) + "XXXXXX");
        if (dir.isEmpty())
            _exit(1);
        const QString staging = dir + "/Autosave/" + StagingName::Prefix() + "Ab12Cd";
        QDir().mkpath(dir + "/Snapshot");
        QDir().mkpath(staging);
        QDir().mkpath(dir + "/.KERNELS/Blur");
        WriteAll(dir + "/.KERNELS/Blur/k3", "kernel");
        WriteAll(staging + "/FILE00000000", "entry");
        WriteAll(dir + "/Autosave/0000000100000002-20260101_120000.tessel", "autosave 1");
        WriteAll(dir + "/Autosave/0000000100000002-20260101_120500.tessel", "autosave 2");
        WriteAll(dir + "/Autosave/.0000000100000002-20260101_121000.tessel." + QFile::decodeName(
                     StagingDirectory::PassingName("x").mid(3)), "half");
        // Half written by a version that named no writer, and a hidden file of
        // the user's that only looks like one.
        WriteAll(dir + "/Autosave/.0000000100000002-20260101_121500.tessel.Ab12Cd", "old half");
        WriteAll(dir + "/Autosave/.notes.backup", "user's");
        symlink(QFile::encodeName(precious).constData(), QFile::encodeName(dir + "/Autosave/link.tessel").constData());
        WriteAll(dir + "/Snapshot/photo-20260101_120000.tessel", "snapshot 1");
        WriteAll(dir + "/Snapshot/photo-20260101_120000_2.tessel", "snapshot 2");
    });
}

// Where the start takes an ended run's work over: its temporary directory
// already holds an autosave and a snapshot of the same names. start, when
// given, is the start (by default one in this process).
void CheckTakeOver(const QString& temp, const QString& system, bool snapshotsBlocked,
                   const std::function<void()>& start = {})
{
    const QString precious = QFileInfo(temp).path() + "/precious";
    ASSERT_TRUE(WriteAll(precious, "keep"));
    ASSERT_TRUE(QDir().mkpath(temp + "/Autosave"));
    ASSERT_TRUE(WriteAll(temp + "/Autosave/0000000100000002-20260101_120000.tessel", "own autosave"));
    if (snapshotsBlocked) {
        ASSERT_TRUE(WriteAll(temp + "/Snapshot", "not a folder"));
    } else {
        ASSERT_TRUE(QDir().mkpath(temp + "/Snapshot"));
        ASSERT_TRUE(WriteAll(temp + "/Snapshot/photo-20260101_120000.tessel", "own snapshot"));
    }
    const pid_t killed = RunKilledWithWork(system, precious);
    ASSERT_GT(killed, 0);
    const QStringList runs = NamesOf(system, "tessel-", killed);
    ASSERT_EQ(runs.size(), 1);
    const QString run = system + "/" + runs[0];
    ASSERT_EQ(FolderNames(run + "/Autosave").size(), 7);

    // A clean-up that has nowhere to put the work leaves it, and the link
    // the program did not make.
    StagingDirectory::RemoveStale(system);
    EXPECT_EQ(FolderNames(run), (QStringList{".tessel-run.lock", "Autosave", "Snapshot"}));
    EXPECT_EQ(FolderNames(run + "/Autosave"),
              (QStringList{".notes.backup", "0000000100000002-20260101_120000.tessel",
                           "0000000100000002-20260101_120500.tessel", "link.tessel"}));
    EXPECT_EQ(FolderNames(run + "/Snapshot").size(), 2);

    if (start)
        start();
    else
        StagingDirectory::RemoveLeftovers(temp);
    EXPECT_EQ(FolderNames(temp + "/Autosave"),
              (QStringList{"0000000100000002-20260101_120000.tessel", "0000000100000002-20260101_120000_2.tessel",
                           "0000000100000002-20260101_120500.tessel"}));
    EXPECT_EQ(FolderContents(temp + "/Autosave"), (QList<QByteArray>{"autosave 1", "autosave 2", "own autosave"}));
    EXPECT_EQ(ReadAll(temp + "/Autosave/0000000100000002-20260101_120000.tessel"), "own autosave");
    // The link and the user's file stay where they were, and so does the
    // directory holding them.
    EXPECT_EQ(FolderNames(run + "/Autosave"), (QStringList{".notes.backup", "link.tessel"}));
    EXPECT_EQ(ReadAll(run + "/Autosave/.notes.backup"), "user's");
    if (snapshotsBlocked) {
        // What cannot be moved stays, and its directory with it, still
        // known as a run's.
        EXPECT_EQ(FolderNames(run), (QStringList{".tessel-run.lock", "Autosave", "Snapshot"}));
        EXPECT_EQ(FolderContents(run + "/Snapshot"), (QList<QByteArray>{"snapshot 1", "snapshot 2"}));
    } else {
        EXPECT_EQ(FolderNames(run), (QStringList{".tessel-run.lock", "Autosave"}));
        const QStringList snapshots = FolderNames(temp + "/Snapshot");
        EXPECT_EQ(snapshots.size(), 3) << snapshots.join(' ').toStdString();
        for (const QString& name : snapshots)
            EXPECT_TRUE(QRegularExpression("\\Aphoto-20260101_120000(_[23])?\\.tessel\\z").match(name).hasMatch())
                << name.toStdString();
        EXPECT_EQ(FolderContents(temp + "/Snapshot"), (QList<QByteArray>{"own snapshot", "snapshot 1", "snapshot 2"}));
        EXPECT_EQ(ReadAll(temp + "/Snapshot/photo-20260101_120000.tessel"), "own snapshot");
    }
    EXPECT_EQ(ReadAll(precious), "keep");
    // Nothing half-written and no place of the killed run came along.
    EXPECT_EQ(FolderNames(temp).filter(QRegularExpression("\\A\\.staging-")), QStringList());
    for (const QString& folder : {temp + "/Autosave", temp + "/Snapshot"})
        for (const QString& name : FolderNames(folder))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

} // namespace

// An ended run's own directory held the only copies of its autosaves and
// snapshots: the next start moves them into its own temporary directory
// under free names, removes the rest, and the directory once it is empty.
TEST_F(StagingDirectoryTest, AnEndedRunsWorkMovesIntoTheNewRunsDirectory)
{
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "no snapshot folder can be made" : "on one file system");
        QTemporaryDir root;
        const QString temp = root.filePath(".tessel"), system = root.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_TRUE(QDir().mkpath(system));
        ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(system).constData());
        CheckTakeOver(temp, system, blocked);
    }
}

// The same with the system's temporary directory on another file system:
// the work is copied whole, then the old copy goes.
TEST_F(StagingDirectoryTest, AnEndedRunsWorkMovesAcrossFileSystems)
{
    struct stat shm, here;
    if (stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm to put the system's temporary directory on";
    ASSERT_EQ(stat(QFile::encodeName(m_Root.path()).constData(), &here), 0);
    if (shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is on the test's own file system";
    QTemporaryDir system("/dev/shm/tessel-test-XXXXXX");
    ASSERT_TRUE(system.isValid());
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(system.path()).constData());
    CheckTakeOver(m_Temp, system.path(), false);
}

namespace {

// A start of this test program in a child that takes the work over into
// temp, with the tests' failing calls answering for folder as calls says.
// False when it failed.
bool StartInChild(const QString& temp, const QString& system, const QString& folder, const QString& calls,
                  const QProcessEnvironment& extra = QProcessEnvironment())
{
    QProcessEnvironment start = extra;
    start.insert("TESSEL_TAKEOVER_TEMP", temp);
    start.insert("TESSEL_TAKEOVER_SYSTEM", system);
    return FailingCallsChild::Run("StagingDirectoryTakeOver.ChildStep", folder, calls, start) == 0;
}

} // namespace

// The program's temporary directory on a stick: FAT through FUSE keeps no
// modes or times and has no links (ENOSYS), exFAT refuses links (EPERM),
// and some FUSE file systems cannot rename without replacing. An ended
// run's work, in the system's temporary directory or on the stick itself,
// still ends in the start's folders, each file once, none replacing another.
TEST_F(StagingDirectoryTest, AnEndedRunsWorkMovesOntoAStick)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const struct
    {
        const char* calls;
        bool runOnStick; // the ended run's directory lies on the stick too
    } cases[] = {
        {"fat", false}, {"exfat", false}, {"fat,no-rename2", false}, {"exfat", true}, {"exfat,no-rename2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.calls) + (c.runOnStick ? ", the run on the stick" : ""));
        QTemporaryDir root;
        const QString stick = root.filePath("stick"), temp = stick + "/tessel";
        const QString system = c.runOnStick ? stick + "/tmp" : root.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_TRUE(QDir().mkpath(system));
        CheckTakeOver(temp, system, false,
                      [&] { EXPECT_TRUE(StartInChild(temp, system, stick, QString::fromLatin1(c.calls))); });
        // Nothing left behind: no staging place, no empty placeholder.
        for (const QString& folder : {temp + "/Autosave", temp + "/Snapshot"})
            for (const QString& name : FolderNames(folder))
                EXPECT_GT(QFileInfo(folder + "/" + name).size(), 0) << name.toStdString();
    }
}

// A directory an earlier run used, on a stick whose files can no longer be
// removed (locked, or mounted read-only after an error), holds a killed
// run's autosave and snapshot. The start takes each over as a copy (or a
// link on one file system) and offers it, and tells that the original
// stays; later starts find the copy there, make no other and tell
// nothing. Once the stick can be written again, the original goes.
TEST_F(StagingDirectoryTest, WorkWhoseOriginalCannotGoIsOfferedOnce)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const QString autosave = "0000000100000002-20260101_120000.tessel", snapshot = "photo-20260101_120000.tessel";
    for (const char* stickCalls : {"exfat", ""}) {
        SCOPED_TRACE(*stickCalls ? "copied from a stick" : "linked on one file system");
        QTemporaryDir root;
        const QString stick = root.filePath("stick"), earlier = stick + "/tessel", temp = root.filePath("home/.tessel");
        const QString system = root.filePath("tmp"), told = root.filePath("told");
        for (const QString& dir : {earlier + "/Autosave", earlier + "/Snapshot", temp, system})
            ASSERT_TRUE(QDir().mkpath(dir));
        {
            RunLock used;
            ASSERT_EQ(used.Take(earlier), RunLock::Taken::Held);
        }
        ASSERT_TRUE(WriteAll(earlier + "/Autosave/" + autosave, "the autosave"));
        ASSERT_TRUE(WriteAll(earlier + "/Snapshot/" + snapshot, "the snapshot"));
        QProcessEnvironment start;
        start.insert("TESSEL_TAKEOVER_EARLIER", earlier);
        start.insert("TESSEL_TAKEOVER_TOLD", told);
        const QString calls = QString::fromLatin1(stickCalls);
        const QString readOnly = calls.isEmpty() ? QStringLiteral("no-remove") : calls + ",no-remove";
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const bool writable = round == 2;
            ASSERT_TRUE(StartInChild(temp, system, stick, writable ? calls : readOnly, start));
            EXPECT_EQ(FolderNames(temp + "/Autosave"), QStringList{autosave});
            EXPECT_EQ(FolderNames(temp + "/Snapshot"), QStringList{snapshot});
            EXPECT_EQ(ReadAll(temp + "/Autosave/" + autosave), "the autosave");
            EXPECT_EQ(ReadAll(temp + "/Snapshot/" + snapshot), "the snapshot");
            EXPECT_EQ(FolderNames(earlier + "/Autosave"), writable ? QStringList() : QStringList{autosave});
            EXPECT_EQ(FolderNames(earlier + "/Snapshot"), writable ? QStringList() : QStringList{snapshot});
            EXPECT_EQ(FolderNames(temp), (QStringList{"Autosave", "Snapshot"}));
            const QString lines = QString::fromUtf8(ReadAll(told));
            if (round == 0) {
                for (const QString& folder : {earlier + "/Autosave", earlier + "/Snapshot"})
                    EXPECT_TRUE(lines.contains(folder + ": Read-only file system; a copy of it is offered\n"))
                        << lines.toStdString();
                EXPECT_EQ(lines.count('\n'), 2) << lines.toStdString();
            } else {
                EXPECT_EQ(lines, QString()) << "told again";
            }
        }
    }
}

// The same take-over killed at each of its steps, where the stick can
// neither link nor rename without replacing (the new name is first taken by
// an empty file, then the whole one renamed over it): a copy whole in its
// staging place, the empty placeholder made. The next start leaves each
// file whole, once,
// under a name it offers, and no empty file among them.
TEST_F(StagingDirectoryTest, ATakeOverKilledAtAnyStepLeavesTheWorkWholeOnce)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const struct
    {
        const char* calls;
        bool runOnStick; // the ended run's directory lies on the stick too: no copy
        const char* step;
    } cases[] = {
        {"fat,no-rename2", false, "copied"},
        {"fat,no-rename2", false, "placeholder"},
        {"exfat,no-rename2", true, "placeholder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.calls) + (c.runOnStick ? ", the run on the stick, " : ", ") + c.step);
        QTemporaryDir root;
        const QString stick = root.filePath("stick"), temp = stick + "/tessel";
        const QString system = c.runOnStick ? stick + "/tmp" : root.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_TRUE(QDir().mkpath(system));
        const pid_t run = RunKilledWithWork(system, root.filePath("precious"));
        ASSERT_GT(run, 0);
        QProcessEnvironment killed;
        killed.insert("TESSEL_TAKEOVER_KILL_AT", QString::fromLatin1(c.step));
        EXPECT_FALSE(StartInChild(temp, system, stick, QString::fromLatin1(c.calls), killed)) << "not killed";
        ASSERT_TRUE(StartInChild(temp, system, stick, QString::fromLatin1(c.calls)));
        EXPECT_EQ(FolderContents(temp + "/Autosave"), (QList<QByteArray>{"autosave 1", "autosave 2"}));
        EXPECT_EQ(FolderContents(temp + "/Snapshot"), (QList<QByteArray>{"snapshot 1", "snapshot 2"}));
        for (const QString& name : FolderNames(temp + "/Autosave") + FolderNames(temp + "/Snapshot"))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        EXPECT_EQ(FolderNames(temp), (QStringList{"Autosave", "Snapshot"}));
        // The user's own files stay where they were.
        const QString runDirectory = system + "/" + NamesOf(system, "tessel-", run).value(0);
        EXPECT_EQ(FolderNames(runDirectory + "/Autosave"), (QStringList{".notes.backup", "link.tessel"}));
        EXPECT_FALSE(Exists(runDirectory + "/Snapshot"));
    }
}

// A stick with room for some of an ended run's snapshots: those that fit
// move, and a copy that cannot fit is not begun, at this start or the
// next, where it would run out of room and be thrown away each time.
TEST_F(StagingDirectoryTest, ACopyThatCannotFitIsNotBegunAtEveryStart)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const QString stick = m_Root.filePath("stick"), temp = stick + "/tessel", system = m_System;
    ASSERT_TRUE(QDir().mkpath(temp));
    const qint64 size = 400 * 1024;
    const pid_t killed = KilledAfter([=] {
        const QString dir =
            MadeRunDirectory(system + "/" + StagingName::Prefix(StagingName::RunDirectory) + "XXXXXX");
        if (dir.isEmpty() || !QDir().mkpath(dir + "/Snapshot"))
            _exit(1);
        for (char c : {'a', 'b', 'c'})
            WriteAll(dir + "/Snapshot/photo-20260101_12000" + QString(QChar(c - 'a' + '0')) + ".tessel",
                     QByteArray(size, c));
    });
    ASSERT_GT(killed, 0);
    const QStringList runs = NamesOf(system, "tessel-", killed);
    ASSERT_EQ(runs.size(), 1);
    const QString run = system + "/" + runs[0];
    const QString log = m_Root.filePath("refused");
    // Room for two of the three, then for what is left of it.
    for (qint64 room : {qint64(1024 * 1024), qint64(1024 * 1024) - 2 * size - 4096}) {
        SCOPED_TRACE(room);
        QProcessEnvironment full;
        full.insert("TESSEL_FAILING_ROOM", QString::number(room));
        full.insert("TESSEL_FAILING_LOG", log);
        ASSERT_TRUE(StartInChild(temp, system, stick, "full", full));
        EXPECT_EQ(FolderNames(temp + "/Snapshot").size(), 2);
        EXPECT_EQ(FolderNames(run + "/Snapshot").size(), 1);
        EXPECT_FALSE(Exists(log)) << ReadAll(log).toStdString();
    }
    QList<QByteArray> all = FolderContents(temp + "/Snapshot") + FolderContents(run + "/Snapshot");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (QList<QByteArray>{QByteArray(size, 'a'), QByteArray(size, 'b'), QByteArray(size, 'c')}));
    EXPECT_EQ(FolderNames(temp).filter(QRegularExpression("\\A\\.staging-")), QStringList());
}

namespace {

// A start of this test program in a child, with the tests' failing calls
// preloaded: as on NFS, under root, a lock taken alone through a descriptor
// not open for writing (a directory's) says EBADF. host: the machine the
// child acts as. False when the library is not there.
bool StartThroughNfs(const QString& temp, const QString& system, const QString& root, const QString& host)
{
    QProcessEnvironment start;
    start.insert("TESSEL_TAKEOVER_TEMP", temp);
    start.insert("TESSEL_TAKEOVER_SYSTEM", system);
    start.insert("TESSEL_TAKEOVER_HOST", host);
    // A host named: a machine known only by it.
    if (!host.isEmpty())
        start.insert("TESSEL_TAKEOVER_MACHINE", QString());
    return FailingCallsChild::Available()
           && FailingCallsChild::Run("StagingDirectoryTakeOver.ChildStep", root, "nfs", start) == 0;
}

} // namespace

// A home shared by two machines without machine ids, whose names carry
// their host names. Processes of "alpha" killed while saving, reading,
// passing a file beside its target and working in a directory of their own
// leave their places. Another host may be another machine, whose lock need
// not reach here: a start on "beta" leaves them all, even where its lock
// looks free, and a start on alpha removes them.
TEST_F(StagingDirectoryTest, AnotherMachinesPlacesStayWhereTheLockCannotTell)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    const QString document = m_Document, target = m_Target, system = m_System;
    auto onAlpha = [](const std::function<void()>& step) {
        return KilledAfter([step] {
            StagingName::SetMachineId(QString());
            StagingName::SetHostName("alpha");
            step();
        });
    };
    struct Case
    {
        const char* what;
        pid_t pid;
        QString where;
        QString prefix;
    };
    const Case cases[] = {
        {"a save", onAlpha([=] {
             TesselFileWriter writer;
             writer.OpenForWrite(document);
             raise(SIGKILL);
         }),
         m_Temp, ".staging-"},
        {"a read", onAlpha([=] {
             TesselFileWriter reader;
             reader.OpenForRead(document);
             raise(SIGKILL);
         }),
         m_Temp, ".unpack-"},
        {"a file passing beside its target", onAlpha([=] {
             SafeFileSave::SetUnnamedFiles(false);
             KilledAtStep("opened");
             SafeFileSave(target).Open();
         }),
         m_Docs, ".picture.png."},
        {"its record", 0, m_Temp, ".passing-"},
        {"a run's own directory", onAlpha([=] {
             const QString run =
                 MadeRunDirectory(system + "/" + StagingName::Prefix(StagingName::RunDirectory) + "XXXXXX");
             if (!run.isEmpty()) {
                 QDir().mkpath(run + "/Snapshot");
                 WriteAll(run + "/Snapshot/photo-20260101_120000.tessel", "snapshot");
             }
         }),
         m_System, "tessel-"},
    };
    const pid_t passing = cases[2].pid;
    auto left = [&](const Case& c) { return NamesOf(c.where, c.prefix, c.pid ? c.pid : passing); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.pid, 0);
        ASSERT_EQ(left(c).size(), 1);
        EXPECT_TRUE(left(c)[0].contains("alpha-" + HexOf(c.pid ? c.pid : passing))) << left(c)[0].toStdString();
    }
    ASSERT_TRUE(StartThroughNfs(m_Temp, m_System, m_Root.path(), "beta"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(left(c).size(), 1) << "left by beta's start";
    }
    EXPECT_FALSE(QFile::exists(m_Temp + "/Snapshot/photo-20260101_120000.tessel"));
    {
        const ScopedSetting<QString> machine(StagingName::SetHostName, "alpha");
        const ScopedSetting<QString> none(StagingName::SetMachineId, QString());
        StagingDirectory::RemoveLeftovers(m_Temp);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(left(c), QStringList()) << "left by its own machine's start";
    }
    EXPECT_EQ(ReadAll(m_Temp + "/Snapshot/photo-20260101_120000.tessel"), "snapshot");
    EXPECT_EQ(ReadAll(m_Target), "old");
}

namespace {

// A start on the machine of id, in a child over root, which sees no lock of
// another machine there (a share mounted by two machines over sshfs, or NFS
// without locks); earlier is a directory an earlier run of it used.
bool StartOnMachine(const QString& temp, const QString& system, const QString& root, const QString& id,
                    const QString& earlier)
{
    QProcessEnvironment start;
    start.insert("TESSEL_TAKEOVER_TEMP", temp);
    start.insert("TESSEL_TAKEOVER_SYSTEM", system);
    start.insert("TESSEL_TAKEOVER_MACHINE", id);
    start.insert("TESSEL_TAKEOVER_EARLIER", earlier);
    return FailingCallsChild::Run("StagingDirectoryTakeOver.ChildStep", root, "nolock", start) == 0;
}

} // namespace

// A home shared by two machines whose locks do not reach each other. Live
// runs of machine "alpha" save, read, pass a file beside its target, work
// in a directory of their own and in a directory named by the user, each
// with an autosave. A start on "beta", which finds every lock free, removes
// none of it and takes nothing over, neither while they run nor once they
// are killed: the names say they are alpha's. A start on alpha, under
// another host name, removes what they left and takes their work over.
TEST_F(StagingDirectoryTest, AnotherMachinesPlacesAreLeftToItsOwnStart)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    QString alpha;
    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "alpha");
        alpha = StagingName::MachineMark();
    }
    ASSERT_EQ(alpha.size(), 13);
    const QString document = m_Document, target = m_Target, system = m_System;
    const QString named = m_Root.filePath("named");
    const QString autosave = "0000000100000002" + alpha + "-20260101_120000.tessel";
    auto onAlpha = [](const std::function<bool()>& step) {
        return RunningAfter([step] {
            StagingName::SetMachineId("alpha");
            return step();
        });
    };
    QString run;
    struct Case
    {
        const char* what;
        Child child;
        QString where;
        QString prefix;
    };
    Case cases[] = {
        {"a save", onAlpha([=] { return (new TesselFileWriter)->OpenForWrite(document) == 0; }), m_Temp, ".staging-"},
        {"a read", onAlpha([=] { return (new TesselFileWriter)->OpenForRead(document) == 0; }), m_Temp, ".unpack-"},
        {"a file passing beside its target", onAlpha([=] {
             SafeFileSave::SetUnnamedFiles(false);
             return (new SafeFileSave(target))->Open();
         }),
         m_Docs, ".picture.png."},
        {"a run's own directory", onAlpha([=] {
             QByteArray pattern =
                 QFile::encodeName(system + "/" + StagingName::Prefix(StagingName::RunDirectory) + "XXXXXX");
             if (!(new RunLock)->MakeRunDirectory(pattern))
                 return false;
             const QString made = QFile::decodeName(pattern);
             return QDir().mkpath(made + "/Autosave") && QDir().mkpath(made + "/Snapshot")
                    && WriteAll(made + "/Autosave/" + autosave, "run")
                    && WriteAll(made + "/Snapshot/photo-20260101_120000.tessel", "snapshot");
         }),
         m_System, "tessel-"},
        {"a directory the user named", onAlpha([=] {
             return (new RunLock)->Take(named) == RunLock::Taken::Held && QDir().mkpath(named + "/Autosave")
                    && WriteAll(named + "/Autosave/" + autosave, "named");
         }),
         m_Root.path(), "named"},
    };
    const pid_t passing = cases[2].child.Pid();
    auto left = [&] {
        QStringList all;
        for (const Case& c : cases)
            if (c.where != m_Root.path())
                all << NamesOf(c.where, c.prefix, c.child.Pid());
        all << NamesOf(m_Temp, ".passing-", passing);
        return all;
    };
    for (const Case& c : cases)
        ASSERT_GT(c.child.Pid(), 0) << c.what;
    const QStringList made = left();
    ASSERT_EQ(made.size(), 5) << made.join(' ').toStdString();
    for (const QString& name : made.mid(0, 4))
        EXPECT_TRUE(name.contains(alpha + "-")) << name.toStdString();
    ASSERT_EQ(NamesOf(m_Temp, ".passing-", passing).size(), 1);
    const QString runDirectory = m_System + "/" + NamesOf(m_System, "tessel-", cases[3].child.Pid()).value(0);

    for (bool alive : {true, false}) {
        SCOPED_TRACE(alive ? "alpha's runs live" : "alpha's runs killed");
        ASSERT_TRUE(StartOnMachine(m_Temp, m_System, m_Root.path(), "beta", named));
        EXPECT_EQ(left(), made);
        EXPECT_EQ(ReadAll(runDirectory + "/Autosave/" + autosave), "run");
        EXPECT_EQ(ReadAll(runDirectory + "/Snapshot/photo-20260101_120000.tessel"), "snapshot");
        EXPECT_EQ(ReadAll(named + "/Autosave/" + autosave), "named");
        EXPECT_FALSE(Exists(m_Temp + "/Autosave/" + autosave));
        if (alive)
            for (Case& c : cases)
                c.child.Kill();
    }
    {
        // Its note stays on beta too: alpha's work is there.
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "beta");
        EXPECT_EQ(StagingDirectory::WorkIn(named), StagingDirectory::Found::Work);
    }

    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "alpha");
        const ScopedSetting<QString> host(StagingName::SetHostName, "renamed");
        StagingDirectory::RemoveLeftovers(m_Temp, {named});
    }
    EXPECT_EQ(left(), QStringList()) << "left by its own machine's start";
    EXPECT_EQ(ReadAll(m_Target), "old");
    EXPECT_EQ(ReadAll(m_Temp + "/Snapshot/photo-20260101_120000.tessel"), "snapshot");
    QList<QByteArray> taken = FolderContents(m_Temp + "/Autosave");
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (QList<QByteArray>{"named", "run"}));
}

// A folder only this machine reaches, as far as any program can tell,
// whose names carry another mark: the system was reinstalled keeping the
// home, or cloned, or another machine reaches the disk over NFS or sshfs
// and its locks never reach here. Nothing under that mark is removed or
// taken over, live or not; the work is found where it lies, by its mark.
// A start under that mark again judges it by its lock.
TEST_F(StagingDirectoryTest, AnotherMarksPlacesAndWorkStayOnALocalFolder)
{
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    const QString document = m_Document, system = m_System;
    const QString before = [] {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "before the reinstall");
        return StagingName::MachineMark();
    }();
    const QString autosave = "0000000100000002" + before + "-20260101_120000.tessel";
    auto onBefore = [](const std::function<void()>& step) {
        return KilledAfter([step] {
            StagingName::SetMachineId("before the reinstall");
            step();
        });
    };
    const pid_t saving = onBefore([=] {
        TesselFileWriter writer;
        writer.OpenForWrite(document);
        raise(SIGKILL);
    });
    const pid_t run = onBefore([=] {
        const QString made =
            MadeRunDirectory(system + "/" + StagingName::Prefix(StagingName::RunDirectory) + "XXXXXX");
        if (!made.isEmpty() && QDir().mkpath(made + "/Autosave"))
            WriteAll(made + "/Autosave/" + autosave, "run");
    });
    const Child reading = RunningAfter([=] {
        StagingName::SetMachineId("before the reinstall");
        return (new TesselFileWriter)->OpenForRead(document) == 0;
    });
    ASSERT_GT(saving, 0);
    ASSERT_GT(run, 0);
    ASSERT_GT(reading.Pid(), 0);
    ASSERT_TRUE(QDir().mkpath(m_Temp + "/Autosave"));
    ASSERT_TRUE(WriteAll(m_Temp + "/Autosave/" + autosave, "in the home"));
    const QString runDirectory = m_System + "/" + NamesOf(m_System, "tessel-", run).value(0);
    ASSERT_EQ(NamesOf(m_Temp, ".staging-", saving).size(), 1);
    ASSERT_EQ(NamesOf(m_System, "tessel-", run).size(), 1);
    ASSERT_EQ(NamesOf(m_Temp, ".unpack-", reading.Pid()).size(), 1);
    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "after the reinstall");
        StagingDirectory::RemoveLeftovers(m_Temp);
        const QList<StagingDirectory::OtherWork> found = StagingDirectory::OtherMachinesWork({m_Temp});
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].mark, before);
        EXPECT_EQ(found[0].where, (QStringList{m_Temp + "/Autosave", runDirectory}));
    }
    EXPECT_EQ(NamesOf(m_Temp, ".staging-", saving).size(), 1);
    EXPECT_EQ(ReadAll(runDirectory + "/Autosave/" + autosave), "run");
    EXPECT_EQ(ReadAll(m_Temp + "/Autosave/" + autosave), "in the home");
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", reading.Pid()).size(), 1);
    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "before the reinstall");
        EXPECT_EQ(StagingDirectory::OtherMachinesWork({m_Temp}).size(), 0);
        StagingDirectory::RemoveLeftovers(m_Temp);
    }
    EXPECT_EQ(NamesOf(m_Temp, ".staging-", saving), QStringList());
    EXPECT_EQ(NamesOf(m_System, "tessel-", run), QStringList());
    QList<QByteArray> taken = FolderContents(m_Temp + "/Autosave");
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (QList<QByteArray>{"in the home", "run"}));
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", reading.Pid()).size(), 1) << "a live run's";
}

// A home shared by a machine without an id named "debian" and one with an
// id under the same host name (a default one). The first's save was killed
// (or is live, its lock not reaching here), and a run of it in a directory
// of its own in TMPDIR, inside the home, left an autosave; another lies in
// the home. The machine with the id leaves all of it, telling it as
// another mark's; a start of the machine without an id removes the place
// and takes the work over.
TEST_F(StagingDirectoryTest, AHostNameIsThisMachinesMarkOnlyWhileItHasNoId)
{
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    const QString document = m_Document, system = m_System;
    const QString autosave = "0000000100000002debian-20260101_120000.tessel";
    auto onDebian = [](const std::function<void()>& step) {
        return KilledAfter([step] {
            StagingName::SetMachineId(QString());
            StagingName::SetHostName("debian");
            step();
        });
    };
    const pid_t saving = onDebian([=] {
        TesselFileWriter writer;
        writer.OpenForWrite(document);
        raise(SIGKILL);
    });
    const pid_t run = onDebian([=] {
        const QString made =
            MadeRunDirectory(system + "/" + StagingName::Prefix(StagingName::RunDirectory) + "XXXXXX");
        if (!made.isEmpty() && QDir().mkpath(made + "/Autosave"))
            WriteAll(made + "/Autosave/" + autosave, "run");
    });
    ASSERT_GT(saving, 0);
    ASSERT_GT(run, 0);
    ASSERT_TRUE(QDir().mkpath(m_Temp + "/Autosave"));
    ASSERT_TRUE(WriteAll(m_Temp + "/Autosave/" + autosave, "in the home"));
    ASSERT_EQ(NamesOf(m_Temp, ".staging-debian-", saving).size(), 1);
    ASSERT_EQ(NamesOf(m_System, "tessel-debian-", run).size(), 1);
    const QString runDirectory = m_System + "/" + NamesOf(m_System, "tessel-debian-", run).value(0);
    // A folder of the user's that only looks like another machine's run.
    ASSERT_TRUE(QDir().mkpath(m_System + "/tessel-debian-00000001-Us12Er/Autosave"));
    const ScopedSetting<QString> host(StagingName::SetHostName, "debian");
    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, "alpha");
        StagingDirectory::RemoveLeftovers(m_Temp);
        const QList<StagingDirectory::OtherWork> found = StagingDirectory::OtherMachinesWork({m_Temp});
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].mark, "debian");
        EXPECT_EQ(found[0].where, (QStringList{m_Temp + "/Autosave", runDirectory}));
        EXPECT_EQ(StagingDirectory::OtherMachinesRuns(), QStringList{runDirectory});
    }
    EXPECT_EQ(NamesOf(m_Temp, ".staging-debian-", saving).size(), 1) << "the other machine's save";
    EXPECT_EQ(ReadAll(runDirectory + "/Autosave/" + autosave), "run");
    EXPECT_EQ(ReadAll(m_Temp + "/Autosave/" + autosave), "in the home");
    {
        const ScopedSetting<QString> machine(StagingName::SetMachineId, QString());
        EXPECT_EQ(StagingDirectory::OtherMachinesWork({m_Temp}).size(), 0);
        EXPECT_EQ(StagingDirectory::OtherMachinesRuns(), QStringList());
        StagingDirectory::RemoveLeftovers(m_Temp);
    }
    EXPECT_EQ(NamesOf(m_Temp, ".staging-debian-", saving), QStringList());
    EXPECT_FALSE(Exists(runDirectory));
    QList<QByteArray> taken = FolderContents(m_Temp + "/Autosave");
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (QList<QByteArray>{"in the home", "run"}));
}

namespace {

// The checks of a process out of descriptors, each a bit of its exit code.
enum OutOfDescriptors {
    HeldWithoutDescriptor = 1,
    DirectoryHeldWithoutDescriptor = 2,
    FileHeldWithoutDescriptor = 4,
    RunLockHeld = 8,
    NotTold = 16,
};

// In a child whose every descriptor is taken, but free ones made again.
int WithoutDescriptors(const QString& dir)
{
    const rlimit limit = {64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 255;
    const QByteArray file = QFile::encodeName(dir + "/held");
    const int fd = open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 255;
    QList<int> taken;
    for (int one; (one = dup(fd)) >= 0;)
        taken.append(one);
    auto freeOne = [&taken] {
        close(taken.takeLast());
    };
    int failed = 0;
    errno = 0;
    if (PlaceLock::Hold(fd, file))
        failed |= HeldWithoutDescriptor;
    else if (errno != EMFILE)
        failed |= NotTold;
    QByteArray pattern = QFile::encodeName(dir + "/.staging-XXXXXX");
    errno = 0;
    if (PlaceLock::MakeDirectory(pattern))
        failed |= DirectoryHeldWithoutDescriptor;
    else if (errno != EMFILE)
        failed |= NotTold;
    // Room for the file, none for its lock.
    freeOne();
    pattern = QFile::encodeName(dir + "/.passing-XXXXXX");
    errno = 0;
    if (const int made = PlaceLock::MakeFile(pattern); made >= 0) {
        failed |= FileHeldWithoutDescriptor;
        close(made);
    } else if (errno != EMFILE)
        failed |= NotTold;
    // Room for the directory and its lock file, none for the lock.
    freeOne();
    RunLock run;
    if (run.Take(dir + "/run") != RunLock::Taken::Failed)
        failed |= RunLockHeld;
    return failed;
}

} // namespace

// A process out of descriptors holds no lock: told so (EMFILE), never as if
// it held one, and what a maker made for a lock it could not hold goes.
TEST_F(StagingDirectoryTest, WithoutADescriptorLeftNoLockIsHeld)
{
    const QString dir = m_Root.filePath("places");
    ASSERT_TRUE(QDir().mkpath(dir));
    Child child = ChildProcess::Started([&] { return WithoutDescriptors(dir); });
    ASSERT_GT(child.Pid(), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Only the file held and the run's directory with its lock file: no
    // place made for a lock that could not be held stays.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"held", "run"}));
}

// A save over a file keeps its record only while the hidden file exists,
// and the hidden file carries this process's id.
TEST_F(StagingDirectoryTest, ASaveLeavesNoRecordBehind)
{
    StagingApplication application(m_Temp);
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed);
        SafeFileSave::SetUnnamedFiles(unnamed);
        QStringList seen;
        SaveProgress::Observer old = SaveProgress::SetObserver([&](const char*) {
            seen = NamesOf(m_Temp, ".passing-", getpid()) + NamesOf(m_Docs, ".picture.png.", getpid());
        });
        EXPECT_TRUE(SaveOver(m_Target));
        SaveProgress::SetObserver(old);
        SafeFileSave::SetUnnamedFiles(true);
        EXPECT_EQ(ReadAll(m_Target), "new");
        EXPECT_EQ(seen.size(), 2) << seen.join(' ').toStdString();
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", getpid()), QStringList());
        EXPECT_EQ(QDir(m_Docs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"picture.png", "picture.tessel"}));
        ASSERT_TRUE(WriteAll(m_Target, "old"));
    }
}

// The other side of the test below: a save beside its picture on a share
// that goes away while it writes, given up.
TEST(StagingDirectorySaveChild, DISABLED_SaveCutOff)
{
    const QString temp = qEnvironmentVariable("TESSEL_TEST_CUT_TEMP");
    if (temp.isEmpty())
        GTEST_SKIP() << "run by the test of a save cut off";
    StagingApplication application(temp);
    SafeFileSave save(qEnvironmentVariable("TESSEL_TEST_CUT_TARGET"));
    ASSERT_TRUE(save.Open());
    const int fd = save.TakeDescriptor();
    EXPECT_EQ(write(fd, "half", 4), 4);
    EXPECT_NE(close(fd), 0);
}

// A save cut off by a share that went away cannot remove its hidden copy:
// the record stays, and the next start with the share back removes both.
TEST_F(StagingDirectoryTest, ACutSavesHiddenCopyKeepsItsRecordUntilItIsGone)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const QString docs = QDir(m_Docs).canonicalPath();
    const QStringList before = QDir(docs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QProcessEnvironment cut;
    cut.insert("TESSEL_TEST_CUT_TEMP", m_Temp);
    cut.insert("TESSEL_TEST_CUT_TARGET", docs + "/picture.png");
    EXPECT_EQ(FailingCallsChild::Run("StagingDirectorySaveChild.*", docs, "nfs,close,unlink", cut), 0);
    const QStringList hidden = QDir(docs).entryList({".picture.png.*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_EQ(QDir(m_Temp).entryList({".passing-*"}, QDir::Files | QDir::Hidden).size(), 1);

    StagingApplication application(m_Temp);
    StagingDirectory::RemoveLeftovers(m_Temp);
    EXPECT_EQ(QDir(m_Temp).entryList({".passing-*"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(docs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(ReadAll(m_Target), "old");
}

// A share that unmounts itself once its connection drops (sshfs without
// reconnect) while a save writes beside a picture on it: the save gives up,
// and the path of its hidden copy leads into the bare mount point, where the
// copy is not found but not gone. Its record stays through a start without
// the share; once the share is mounted again, as the directory it was or as
// another one (a new mount numbers it anew), the next start removes both.
TEST_F(StagingDirectoryTest, ASaveCutByAShareThatUnmountsItselfKeepsItsRecord)
{
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    const QString share = m_Root.filePath("mnt/share"), server = m_Root.filePath("server");
    const QString target = share + "/big.tif";
    ASSERT_TRUE(QDir().mkpath(share));
    ASSERT_TRUE(WriteAll(target, "old"));
    for (const bool sameDirectory : {true, false}) {
        SCOPED_TRACE(sameDirectory ? "mounted again as the directory it was" : "mounted again as another directory");
        const pid_t child = KilledAfter([&] {
            // No file without a name there, as through FUSE.
            SafeFileSave::SetUnnamedFiles(false);
            SafeFileSave save(target);
            if (!save.Open())
                return;
            const int fd = save.TakeDescriptor();
            const bool written = write(fd, "half", 4) == 4;
            // Dropped: the share's files are on the server alone, its mount
            // point is left, and the save gives up.
            if (!written || rename(QFile::encodeName(share).constData(), QFile::encodeName(server).constData()) != 0
                || mkdir(QFile::encodeName(share).constData(), 0755) != 0)
                _exit(1);
            close(fd);
        });
        ASSERT_GT(child, 0);
        ASSERT_EQ(NamesOf(server, ".big.tif.", child).size(), 1);
        const QString hidden = share + "/" + NamesOf(server, ".big.tif.", child)[0];
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", child).size(), 1) << "the save dropped the record";
        StagingDirectory::RemoveLeftovers(m_Temp);
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", child).size(), 1) << "a start without the share dropped the record";

        ASSERT_TRUE(QDir().rmdir(share));
        if (sameDirectory) {
            ASSERT_TRUE(QDir().rename(server, share));
        } else {
            ASSERT_TRUE(QDir().mkpath(share));
            for (const QString& name : QDir(server).entryList(QDir::Files | QDir::Hidden))
                ASSERT_TRUE(QFile::rename(server + "/" + name, share + "/" + name));
            ASSERT_TRUE(QDir().rmdir(server));
        }
        ASSERT_TRUE(Exists(hidden));
        StagingDirectory::RemoveLeftovers(m_Temp);
        EXPECT_FALSE(Exists(hidden));
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", child), QStringList());
        EXPECT_EQ(ReadAll(target), "old");
    }
}

// A save killed beside its picture on a stick left a hidden copy, which is
// gone from the stick by the time its folder is back (removed on another
// machine): a folder mounted again (the root of a file system of its own,
// empty or not) or one that holds files is reached, and the record goes.
// An empty folder of the file system above it may be the bare mount point
// of the stick that is still away: the record stays.
TEST_F(StagingDirectoryTest, ARecordGoesOnceItsFolderIsBackWithoutTheCopy)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    StagingApplication application(m_Temp);
    const QString stick = m_Root.filePath("media/stick"), away = m_Root.filePath("away");
    const QString target = stick + "/photo.png";
    const struct
    {
        const char* what;
        bool withPicture;
        const char* calls;
        bool stays;
    } cases[] = {
        {"a bare mount point", false, "", true},
        {"mounted again, empty", false, "mounted", false},
        {"mounted again, with the picture", true, "mounted", false},
        {"made again, with the picture", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(stick));
        ASSERT_TRUE(WriteAll(target, "old"));
        const pid_t child = SaveKilledBesideItsTarget(target);
        ASSERT_GT(child, 0);
        ASSERT_EQ(NamesOf(stick, ".photo.png.", child).size(), 1);
        ASSERT_EQ(NamesOf(m_Temp, ".passing-", child).size(), 1);
        // Back as another directory, without the copy.
        ASSERT_TRUE(QDir().rename(stick, away));
        ASSERT_TRUE(QDir().mkpath(stick));
        if (c.withPicture)
            ASSERT_TRUE(QFile::rename(away + "/photo.png", target));
        ASSERT_TRUE(QDir(away).removeRecursively());
        ASSERT_TRUE(StartInChild(m_Temp, m_System, stick, QString::fromLatin1(c.calls)));
        EXPECT_EQ(NamesOf(m_Temp, ".passing-", child).size(), c.stays ? 1 : 0);
        EXPECT_EQ(ReadAll(target), c.withPicture ? QByteArray("old") : QByteArray());
        ASSERT_TRUE(QDir(stick).removeRecursively());
    }
}

// The other side of the test below: a save beside its picture on a stick,
// killed once its hidden copy is open.
TEST(StagingDirectorySaveChild, DISABLED_SaveKilledOnAStick)
{
    const QString temp = qEnvironmentVariable("TESSEL_TEST_KILLED_TEMP");
    if (temp.isEmpty())
        GTEST_SKIP() << "run by the test of a save killed on a stick";
    StagingApplication application(temp);
    SafeFileSave::SetUnnamedFiles(false);
    KilledAtStep("opened");
    SaveOver(qEnvironmentVariable("TESSEL_TEST_KILLED_TARGET"));
    ADD_FAILURE() << "the save was not killed";
}

namespace {

// That save in a child of the test, its records in temp, with the failing
// calls answering for folder as calls says.
void SaveKilledOnAStick(const QString& temp, const QString& folder, const QString& target, const QString& calls)
{
    QProcessEnvironment killed;
    killed.insert("TESSEL_TEST_KILLED_TEMP", temp);
    killed.insert("TESSEL_TEST_KILLED_TARGET", target);
    FailingCallsChild::Run("StagingDirectorySaveChild.DISABLED_SaveKilledOnAStick", folder, calls, killed);
}

} // namespace

// Two sticks of one label (as udisks mounts by label) mounted in turn at
// one mount point: a save killed beside its picture on the first left a
// hidden copy there. While the second stands in its place, holding a
// picture of the same name, nothing, or a copy of the first (the hidden
// copy too, under its very name), nothing on it is removed and the record
// stays, at every start; once the first is back, its copy and the record go.
TEST_F(StagingDirectoryTest, ARecordStaysWhileAnotherStickOfItsLabelIsMounted)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const QString stick = m_Root.filePath("media/NO NAME"), first = m_Root.filePath("first");
    const QString target = stick + "/photo.png";
    const QString recorded = "mounted:5eed0001", other = "mounted:5eed0002";
    enum class Holds { Picture, Nothing, CopyOfTheFirst };
    const struct
    {
        const char* what;
        Holds holds;
    } cases[] = {
        {"the other stick holds a picture", Holds::Picture},
        {"the other stick is empty", Holds::Nothing},
        {"the other stick is a copy of the first", Holds::CopyOfTheFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(stick));
        ASSERT_TRUE(WriteAll(target, "old"));
        SaveKilledOnAStick(m_Temp, stick, target, recorded);
        const QStringList hidden = QDir(stick).entryList({".photo.png.*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(hidden.size(), 1);
        ASSERT_EQ(QDir(m_Temp).entryList({".passing-*"}, QDir::Files | QDir::Hidden).size(), 1);

        ASSERT_TRUE(QDir().rename(stick, first));
        ASSERT_TRUE(QDir().mkpath(stick));
        QStringList onOther;
        if (c.holds == Holds::Picture) {
            ASSERT_TRUE(WriteAll(target, "another"));
            onOther = {"photo.png"};
        } else if (c.holds == Holds::CopyOfTheFirst) {
            for (const QString& name : FolderNames(first))
                ASSERT_TRUE(QFile::copy(first + "/" + name, stick + "/" + name));
            onOther = FolderNames(first);
        }
        const QList<QByteArray> contents = FolderContents(stick);
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            ASSERT_TRUE(StartInChild(m_Temp, m_System, stick, other));
            EXPECT_EQ(QDir(m_Temp).entryList({".passing-*"}, QDir::Files | QDir::Hidden).size(), 1);
            EXPECT_EQ(FolderNames(stick), onOther);
            EXPECT_EQ(FolderContents(stick), contents);
        }

        ASSERT_TRUE(QDir(stick).removeRecursively());
        ASSERT_TRUE(QDir().rename(first, stick));
        ASSERT_TRUE(StartInChild(m_Temp, m_System, stick, recorded));
        EXPECT_EQ(QDir(m_Temp).entryList({".passing-*"}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(FolderNames(stick), QStringList{"photo.png"});
        EXPECT_EQ(ReadAll(target), "old");
        ASSERT_TRUE(QDir(stick).removeRecursively());
    }
}

// A save killed beside its picture on a tmpfs (/tmp on many systems,
// /dev/shm) left a hidden copy there; the machine restarts, and the tmpfs is
// mounted again, empty: the same folder by device, inode and depth, under an
// identity the kernel draws anew at each mount. The folder is back, and the
// record goes, whether it noted no identity of the tmpfs or, written by an
// older version, the one it had.
TEST_F(StagingDirectoryTest, ARecordOnATmpfsGoesOnceTheTmpfsIsMountedAgain)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const QString tmp = m_Root.filePath("tmp"), target = tmp + "/photo.png";
    const struct
    {
        const char* what;
        const char* recorded;
    } cases[] = {
        {"recorded on the tmpfs", "mounted:5eed0001,tmpfs"},
        {"recorded with the tmpfs's identity", "mounted:5eed0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(tmp));
        ASSERT_TRUE(WriteAll(target, "old"));
        SaveKilledOnAStick(m_Temp, tmp, target, QString::fromLatin1(c.recorded));
        ASSERT_EQ(QDir(tmp).entryList({".photo.png.*"}, QDir::Files | QDir::Hidden).size(), 1);
        ASSERT_EQ(QDir(m_Temp).entryList({".passing-*"}, QDir::Files | QDir::Hidden).size(), 1);
        // Mounted again: the same folder, emptied.
        for (const QString& name : FolderNames(tmp))
            ASSERT_TRUE(QFile::remove(tmp + "/" + name));
        ASSERT_TRUE(StartInChild(m_Temp, m_System, tmp, "mounted:5eed0002,tmpfs"));
        EXPECT_EQ(QDir(m_Temp).entryList({".passing-*"}, QDir::Files | QDir::Hidden), QStringList());
        ASSERT_TRUE(QDir(tmp).removeRecursively());
    }
}

// The same through the kernel, in a mount namespace of the test's own: a
// tmpfs mounted, a save killed on it, the tmpfs unmounted and mounted again.
// A ramfs the same, whose identity is the number of its device.
TEST_F(StagingDirectoryTest, ARecordOnATmpfsGoesOnceTheKernelMountsItAgain)
{
    for (const char* type : {"tmpfs", "ramfs"}) {
        SCOPED_TRACE(type);
        const QString folder = m_Root.filePath(QLatin1String(type)), target = folder + "/photo.png";
        ASSERT_TRUE(QDir().mkpath(folder));
        enum Result { Went, Stayed, NoCopy, NoNamespace };
        ChildProcess::Child child = ChildProcess::Started([&]() -> int {
            const QByteArray at = QFile::encodeName(folder);
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount(type, at.constData(), type, 0, "mode=0700") != 0)
                return NoNamespace;
            StagingApplication application(m_Temp);
            if (!WriteAll(target, "old"))
                return NoCopy;
            const pid_t save = SaveKilledBesideItsTarget(target);
            if (save <= 0 || NamesOf(folder, ".photo.png.", save).size() != 1
                || NamesOf(m_Temp, ".passing-", save).size() != 1)
                return NoCopy;
            if (umount(at.constData()) != 0 || mount(type, at.constData(), type, 0, "mode=0700") != 0)
                return NoNamespace;
            StagingDirectory::RemoveLeftovers(m_Temp);
            return NamesOf(m_Temp, ".passing-", save).isEmpty() ? Went : Stayed;
        });
        ASSERT_GT(child.Pid(), 0);
        const int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == NoNamespace)
            GTEST_SKIP() << "this user cannot mount a " << type << " in a mount namespace of its own";
        EXPECT_EQ(WEXITSTATUS(status), Went) << "1: the record stayed; 2: the save left no copy or no record";
    }
}

// A killed save's hidden copy that shows another owner (a share with the
// server's user ids, sshfs without their mapping) is not removed, but not
// hidden either: the start tells where it lies, once, as its record goes.
TEST_F(StagingDirectoryTest, AKilledSavesCopyOfAnotherOwnerIsToldOnce)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only a superuser can give a file another owner";
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    const QString target = m_Docs + "/big.tif";
    ASSERT_TRUE(WriteAll(target, "old"));
    const pid_t child = KilledAfter([&] {
        // A hidden name from the start, as where no file can be made
        // without one (through FUSE).
        SafeFileSave::SetUnnamedFiles(false);
        SafeFileSave save(target);
        if (!save.Open() || write(save.TakeDescriptor(), "half", 4) != 4)
            _exit(1);
        raise(SIGKILL);
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(NamesOf(m_Docs, ".big.tif.", child).size(), 1);
    const QString hidden = m_Docs + "/" + NamesOf(m_Docs, ".big.tif.", child)[0];
    ASSERT_EQ(lchown(QFile::encodeName(hidden).constData(), 65534, 65534), 0);
    QList<StagingDirectory::Kept> kept;
    StagingDirectory::RemoveLeftovers(m_Temp, {}, &kept);
    EXPECT_TRUE(Exists(hidden));
    EXPECT_EQ(NamesOf(m_Temp, ".passing-", child), QStringList());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].where, hidden);
    EXPECT_TRUE(kept[0].why.contains("another owner")) << kept[0].why.toStdString();
    EXPECT_EQ(ReadAll(target), "old");
    kept.clear();
    StagingDirectory::RemoveLeftovers(m_Temp, {}, &kept);
    EXPECT_TRUE(kept.isEmpty());
}

// The start run again under strace, killed at its first unlinkat: in the
// take-over, after the new name is linked and before the old one goes.
TEST(StagingDirectoryTakeOver, ChildStep)
{
    const char* temp = getenv("TESSEL_TAKEOVER_TEMP");
    const char* system = getenv("TESSEL_TAKEOVER_SYSTEM");
    if (!temp || !system)
        GTEST_SKIP() << "run by the tests of a start in a child";
    setenv("TMPDIR", system, 1);
    if (const char* host = getenv("TESSEL_TAKEOVER_HOST"); host && *host)
        StagingName::SetHostName(QString::fromLatin1(host));
    if (const char* machine = getenv("TESSEL_TAKEOVER_MACHINE"))
        StagingName::SetMachineId(QString::fromLatin1(machine));
    QStringList earlier;
    if (const char* noted = getenv("TESSEL_TAKEOVER_EARLIER"); noted && *noted)
        earlier << QFile::decodeName(noted);
    // Killed as it passes a step of the take-over, when one is named.
    if (const char* step = getenv("TESSEL_TAKEOVER_KILL_AT"); step && *step)
        KilledAtStep(step);
    QList<StagingDirectory::Kept> kept;
    StagingDirectory::RemoveLeftovers(QFile::decodeName(temp), earlier, &kept);
    // What the start would tell, one line each.
    if (const char* told = getenv("TESSEL_TAKEOVER_TOLD"); told && *told) {
        QByteArray lines;
        for (const StagingDirectory::Kept& work : kept)
            lines += (work.where + ": " + work.why).toUtf8() + "\n";
        EXPECT_TRUE(WriteAll(QFile::decodeName(told), lines));
    }
}

// The start's take-over under strace: killed between linking an ended
// run's autosave into its own folder and removing the old name, the next
// start finds it there, removes the old name and makes no second copy; with
// the sync of the new folder failing, the old name stays and the new one
// goes. Either way the next start offers it once.
TEST(StagingDirectoryTakeOver, ACutTakeOverMovesEachFileOnce)
{
    QProcess probe;
    probe.start("strace", {"-V"});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no strace to kill the start at a chosen call";
    struct Case
    {
        const char* what;
        QStringList strace;
        bool bothNames; // after the first start: the file under its old and its new name
    };
    const Case cases[] = {
        {"killed before the old name goes", {"-e", "trace=unlinkat", "-e", "inject=unlinkat:signal=KILL:when=1"}, true},
        {"the new folder not synced", {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"}, false},
    };
    const QString autosave = "0000000100000002-20260101_120000.tessel";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString temp = root.filePath(".tessel"), system = root.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_TRUE(QDir().mkpath(system));
        const pid_t killed = KilledAfter([&] {
            const QString run =
                MadeRunDirectory(system + "/" + StagingName::Prefix(StagingName::RunDirectory) + "XXXXXX");
            if (run.isEmpty())
                _exit(1);
            QDir().mkpath(run + "/Autosave");
            WriteAll(run + "/Autosave/" + autosave, "the only copy");
        });
        const QStringList runs = NamesOf(system, "tessel-", killed);
        ASSERT_EQ(runs.size(), 1);
        const QString old = system + "/" + runs[0] + "/Autosave/" + autosave;

        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSEL_TAKEOVER_TEMP", temp);
        environment.insert("TESSEL_TAKEOVER_SYSTEM", system);
        start.setProcessEnvironment(environment);
        start.start("strace", QStringList{"-f", "-o", "/dev/null"} + c.strace
                                  + QStringList{QFileInfo("/proc/self/exe").symLinkTarget(),
                                                "--gtest_filter=StagingDirectoryTakeOver.ChildStep"});
        ASSERT_TRUE(start.waitForFinished(60000));
        EXPECT_EQ(ReadAll(old), "the only copy");
        EXPECT_EQ(FolderNames(temp + "/Autosave"), c.bothNames ? QStringList{autosave} : QStringList());

        ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(system).constData());
        StagingDirectory::RemoveLeftovers(temp);
        EXPECT_EQ(FolderNames(temp + "/Autosave"), QStringList{autosave});
        EXPECT_EQ(ReadAll(temp + "/Autosave/" + autosave), "the only copy");
        EXPECT_FALSE(Exists(old));
        EXPECT_FALSE(Exists(system + "/" + runs[0]));
    }
}

// A copy made across file systems and cut the same way: one of the same
// name, size and content already there takes the old one's place.
TEST(StagingDirectoryTakeOver, AWholeCopyAlreadyThereIsNotMadeAgain)
{
    QTemporaryDir root;
    const QString from = root.filePath("from"), to = root.filePath("to");
    ASSERT_TRUE(QDir().mkpath(from));
    ASSERT_TRUE(QDir().mkpath(to));
    ASSERT_TRUE(WriteAll(from + "/a.tessel", "same"));
    ASSERT_TRUE(WriteAll(to + "/a.tessel", "own, other"));
    ASSERT_TRUE(WriteAll(to + "/a_2.tessel", "same"));
    ASSERT_TRUE(WriteAll(from + "/b.tessel", "new"));
    const int f = open(QFile::encodeName(from).constData(), O_RDONLY | O_DIRECTORY);
    const int t = open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY);
    QString why;
    EXPECT_TRUE(WorkMover::Move(f, "a.tessel", t, t, why)) << why.toStdString();
    EXPECT_TRUE(WorkMover::Move(f, "b.tessel", t, t, why)) << why.toStdString();
    close(f);
    close(t);
    EXPECT_EQ(FolderNames(from), QStringList());
    EXPECT_EQ(FolderNames(to), (QStringList{"a.tessel", "a_2.tessel", "b.tessel"}));
    EXPECT_EQ(ReadAll(to + "/a.tessel"), "own, other");
}

namespace {

// A process that holds the lock its maker would on a place, record or run's
// directory, until it is killed: one of another system sharing the
// directory, whose process number means nothing here.
Child HoldingLock(const QString& path, bool run)
{
    return RunningAfter([=] {
        static RunLock lock;
        if (run)
            return lock.Take(path) == RunLock::Taken::Held;
        return PlaceLock::Hold(QFile::encodeName(path));
    });
}

} // namespace

// Places, a record and a run's directory under the number of an ended
// process, each still locked by a live one: they stay, with what is in
// them, until the lock is let go.
TEST_F(StagingDirectoryTest, WhatALockSaysIsInUseStaysWhateverItsNumber)
{
    const pid_t ended = KilledAfter([] {});
    ASSERT_GT(ended, 0);
    const QString dead = HexOf(ended);
    const QString passing = m_Docs + "/.picture.png." + dead + "-Ps12Ng";
    struct Case
    {
        QString path;
        bool run;
    };
    const Case cases[] = {
        {m_Temp + "/.unpack-" + dead + "-Ab12Cd", false},
        {m_Temp + "/.staging-" + dead + "-Ab12Cd", false},
        {m_System + "/.KERNELS-unpack-" + dead + "-Ab12Cd", false},
        {m_Temp + "/.passing-" + dead + "-Rc0001", false},
        {m_System + "/tessel-" + dead + "-Ab12Cd", true},
    };
    ASSERT_TRUE(WriteAll(passing, "whole"));
    std::vector<Child> holders;
    for (const Case& c : cases) {
        if (c.path.contains(".passing-")) {
            ASSERT_TRUE(WriteAll(c.path, QFile::encodeName(passing) + '\0'));
        } else if (c.run) {
            ASSERT_TRUE(MakeRunDirectoryAt(c.path));
            ASSERT_TRUE(QDir().mkpath(c.path + "/Autosave"));
            ASSERT_TRUE(WriteAll(c.path + "/Autosave/0000000100000002-20260101_120000.tessel", "work"));
        } else {
            ASSERT_TRUE(QDir().mkpath(c.path));
            ASSERT_TRUE(WriteAll(c.path + "/FILE00000000", "entry"));
        }
        holders.push_back(HoldingLock(c.path, c.run));
        ASSERT_GT(holders.back().Pid(), 0) << c.path.toStdString();
    }
    StagingApplication application(m_Temp);
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    StagingDirectory::RemoveLeftovers(m_Temp);
    for (const Case& c : cases)
        EXPECT_TRUE(Exists(c.path)) << "removed while in use: " << c.path.toStdString();
    EXPECT_EQ(ReadAll(passing), "whole");
    EXPECT_EQ(ReadAll(cases[4].path + "/Autosave/0000000100000002-20260101_120000.tessel"), "work");
    EXPECT_FALSE(Exists(m_Temp + "/Autosave"));

    for (Child& holder : holders)
        holder.Kill();
    StagingDirectory::RemoveLeftovers(m_Temp);
    for (const Case& c : cases)
        EXPECT_FALSE(Exists(c.path)) << c.path.toStdString();
    EXPECT_FALSE(Exists(passing));
    EXPECT_EQ(FolderContents(m_Temp + "/Autosave"), QList<QByteArray>{"work"});
}

// A file half written beside its target under the name of a process that
// looks ended (another system's numbers, or one taken over) stays while its
// save still holds it open.
TEST_F(StagingDirectoryTest, AHalfWrittenFileStaysWhileItsSaveHoldsIt)
{
    const pid_t ended = KilledAfter([] {});
    ASSERT_GT(ended, 0);
    const QString renamed = m_Docs + "/.picture.png." + HexOf(ended) + "-Ps12Ng";
    Child writer = RunningAfter([this, renamed] {
        SafeFileSave::SetUnnamedFiles(false);
        static SafeFileSave save(m_Docs + "/picture.png");
        return save.Open() && rename(save.GetTempPath(), QFile::encodeName(renamed).constData()) == 0;
    });
    ASSERT_GT(writer.Pid(), 0);
    EXPECT_EQ(StagingDirectory::RemoveStale(m_Docs, StagingName::PassingFileName()), 0);
    EXPECT_TRUE(Exists(renamed)) << "removed while its save runs";
    writer.Kill();
    EXPECT_EQ(StagingDirectory::RemoveStale(m_Docs, StagingName::PassingFileName()), 1);
    EXPECT_FALSE(Exists(renamed));
}

// A start that finds its directory being cleared (the lock file taken
// alone, then removed with the directory) is told so at once, without
// waiting; once the clean-up is done it makes the directory and its lock
// afresh, and holds it.
TEST_F(StagingDirectoryTest, ARunFindsADirectoryBeingClearedBusyThenStartsAfresh)
{
    const QString dir = m_Root.filePath("run");
    {
        RunLock first;
        ASSERT_EQ(first.Take(dir), RunLock::Taken::Held);
    }
    const int fd = open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const int alone = RunLock::TakeAlone(fd, false);
    ASSERT_GE(alone, 0);
    EXPECT_EQ(RunLock::TakeAlone(fd, true), -1) << "taken alone twice";
    RunLock other;
    EXPECT_EQ(other.Take(dir), RunLock::Taken::Busy);
    // The busy start holds nothing: once the clean-up lets go, the lock is
    // taken alone again.
    close(alone);
    const int cleaning = RunLock::TakeAlone(fd, false);
    EXPECT_GE(cleaning, 0) << "the busy start holds the lock";

    RunLock::Remove(fd, cleaning);
    close(fd);
    ASSERT_TRUE(QDir().rmdir(dir));
    if (cleaning >= 0)
        close(cleaning);
    EXPECT_EQ(other.Take(dir), RunLock::Taken::Held);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(Exists(dir + "/.tessel-run.lock"));
    // It holds it: nobody takes it alone now, whatever the name says.
    const int again = open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(RunLock::TakeAlone(again, true), -1);
    close(again);
}

// A run's own directory named through a link (the system's temporary
// directory may be one) is still cleared at the exit; a directory of the
// same name that this process did not make is not.
TEST_F(StagingDirectoryTest, TheExitClearsTheRunsDirectoryThroughALink)
{
    const QString made = StagingDirectory::MakeRunDirectory(m_System);
    ASSERT_FALSE(made.isEmpty());
    ASSERT_TRUE(QDir().mkpath(made + "/.KERNELS/Blur"));
    ASSERT_TRUE(WriteAll(made + "/.KERNELS/Blur/k3", "kernel"));
    const QString link = m_Root.filePath("linked");
    ASSERT_EQ(symlink("tmp", QFile::encodeName(link).constData()), 0);
    const QString name = QFileInfo(made).fileName();

    // Another directory of that name, elsewhere: not this run's.
    const QString other = m_Docs + "/" + name;
    ASSERT_TRUE(QDir().mkpath(other + "/.KERNELS"));
    StagingDirectory::RemoveRunDirectory(other);
    EXPECT_TRUE(Exists(other + "/.KERNELS"));

    StagingDirectory::RemoveRunDirectory(link + "/" + name + "/");
    EXPECT_FALSE(Exists(made));
}

// A home over NFS: no file without a name (O_TMPFILE), so a save makes a
// hidden name beside the document and records it; a lock taken alone wants
// a descriptor open for writing. A save killed after its file was made
// leaves both, and the next start still finds them unused and removes them.
TEST_F(StagingDirectoryTest, WhatAKilledSaveLeftOverNfsIsRemoved)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    StagingApplication application(m_Temp);
    const QString target = m_Target;
    const pid_t killed = KilledAfter([=] {
        SafeFileSave::SetUnnamedFiles(false);
        KilledAtStep("opened");
        SafeFileSave(target).Open();
    });
    ASSERT_GT(killed, 0);
    ASSERT_EQ(NamesOf(m_Docs, ".picture.png.", killed).size(), 1);
    ASSERT_EQ(NamesOf(m_Temp, ".passing-", killed).size(), 1);
    ASSERT_TRUE(StartThroughNfs(m_Temp, m_System, m_Root.path(), QString()));
    EXPECT_EQ(NamesOf(m_Docs, ".picture.png.", killed), QStringList());
    EXPECT_EQ(NamesOf(m_Temp, ".passing-", killed), QStringList());
    EXPECT_EQ(ReadAll(m_Target), "old");
}
