// What the program stages or unpacks lives under names of its process, so
// that a start after a kill removes it: processes are killed here in the
// middle of the real code, and the start's clean-up must remove what they
// left, keep what running processes use, and never follow a link or touch
// what is not its own.
#include <gtest/gtest.h>

#include "ApplicationStorage.h"
#include "SafeFileSave.h"
#include "SaveProgress.h"
#include "ServicesTestSupport.h"
#include "StagingDirectory.h"
#include "TesselFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A child process runs step through the program's own code and is killed
// (SIGKILL) before it cleans up, if step did not have it killed earlier.
pid_t KilledAfter(const std::function<void()>& step)
{
    const pid_t child = fork();
    if (child == 0) {
        step();
        raise(SIGKILL);
        _exit(1);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
    return child;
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
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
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
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reading = fork();
    ASSERT_GE(reading, 0);
    if (reading == 0) {
        TesselFileWriter writer;
        writer.OpenForRead(document);
        if (write(ready[1], "r", 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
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
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", reading).size(), 1);
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", getpid()).size(), 1);
    EXPECT_EQ(QDir(m_Docs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"picture.png", "picture.tessel"}));

    // Once the reading process is killed too, its place goes as well, even
    // before its parent has collected it.
    kill(reading, SIGKILL);
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, id_t(reading), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(StagingDirectory::RemoveLeftovers(m_Temp), 1);
    waitpid(reading, nullptr, 0);
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", reading), QStringList());
    EXPECT_EQ(NamesOf(m_Temp, ".unpack-", getpid()).size(), 1);
}

// The clean-up removes only places and passing files of ended processes
// under the program's own names: links in a place go, the places' trees
// only as deep as theirs are, and what a record names only while it is
// still this user's regular file under a passing name of its process.
TEST_F(StagingDirectoryTest, OnlyThisProgramsOwnLeftoversGoAndNoLinkIsFollowed)
{
    const pid_t ended = KilledAfter([] {});
    ASSERT_GT(ended, 0);
    const QString dead = HexOf(ended), alive = HexOf(getppid()), self = HexOf(getpid());
    const QString precious = m_Root.filePath("precious");
    ASSERT_TRUE(QDir().mkpath(precious));
    ASSERT_TRUE(WriteAll(precious + "/keep", "keep"));
    auto link = [](const QString& to, const QString& at) {
        return symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
    };
    const QByteArray docs = QFile::encodeName(m_Docs);

    enum Kind { Place, Link, Tree, Record, Passing, PassingLink, Foreign };
    struct Case
    {
        QString path;
        Kind kind;
        bool removed;
        QByteArray recorded = QByteArray(); // a record's content
    };
    const Case cases[] = {
        {m_Temp + "/.unpack-" + dead + "-Ab12Cd", Place, true},
        {m_Temp + "/.staging-" + dead + "-Ab12Cd", Place, true},
        {m_System + "/.unpack-" + dead + "-Ab12Cd", Place, true},
        {m_Temp + "/.unpack-" + alive + "-Ab12Cd", Place, false},
        {m_Temp + "/.unpack-" + self + "-Ab12Cd", Place, false},
        {m_Temp + "/.unpack-" + dead + "-Ab12Cd-old", Place, false},
        {m_Temp + "/unpack-" + dead + "-Ab12Cd", Place, false},
        {m_Temp + "/.unpack-" + dead + "-Ln12Ks", Link, false},
        {m_Temp + "/.KERNELS-unpack-" + dead + "-Ab12Cd", Tree, true},
        {m_System + "/tessel-" + dead + "-Ab12Cd", Tree, true},
        // A document's place holds files only: a tree in it stays.
        {m_Temp + "/.unpack-" + dead + "-Tr12Ee", Tree, false},
        {m_Temp + "/.unpack-" + dead + "-Fo12Rn", Foreign, false},
        // Records and the passing files they name.
        {m_Docs + "/.picture.png." + dead + "-Ps12Ng", Passing, true},
        {m_Temp + "/.passing-" + dead + "-Rc0001", Record, true,
         docs + "/.picture.png." + dead.toLatin1() + "-Ps12Ng" + '\0'},
        {m_Docs + "/.picture.png." + dead + "-Sy12Ln", PassingLink, false},
        {m_Temp + "/.passing-" + dead + "-Rc0002", Record, true,
         docs + "/.picture.png." + dead.toLatin1() + "-Sy12Ln" + '\0'},
        {m_Temp + "/.passing-" + dead + "-Rc0003", Record, true, docs + "/picture.png" + '\0'},
        {m_Docs + "/.picture.png." + alive + "-Ot12Hr", Passing, false},
        {m_Temp + "/.passing-" + dead + "-Rc0004", Record, true,
         docs + "/.picture.png." + alive.toLatin1() + "-Ot12Hr" + '\0'},
        {m_Docs + "/.picture.png." + dead + "-Cu12Ts", Passing, false},
        {m_Temp + "/.passing-" + dead + "-Rc0005", Record, true, docs + "/.picture.png." + dead.toLatin1() + "-Cu12"},
        {m_Docs + "/.picture.png." + self + "-Li12Ve", Passing, false},
        {m_Temp + "/.passing-" + self + "-Rc0006", Record, false,
         docs + "/.picture.png." + self.toLatin1() + "-Li12Ve" + '\0'},
        {m_Temp + "/.passing-" + dead + "-Rc0007", Record, true,
         "../docs/.picture.png." + dead.toLatin1() + "-Cu12Ts" + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        switch (c.kind) {
        case Place:
        case Foreign:
            ASSERT_TRUE(QDir().mkdir(c.path));
            ASSERT_TRUE(WriteAll(c.path + "/FILE00000000", "entry"));
            ASSERT_TRUE(link(precious + "/keep", c.path + "/ControlFile"));
            ASSERT_TRUE(link(precious, c.path + "/Icon.tif"));
            break;
        case Link:
            ASSERT_TRUE(link(precious, c.path));
            break;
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
    // Another user's: only a superuser can make one.
    const bool foreign = getuid() == 0;
    for (const Case& c : cases) {
        if (c.kind == Foreign && foreign) {
            ASSERT_EQ(lchown(QFile::encodeName(c.path).constData(), 65534, 65534), 0);
        }
    }

    StagingApplication application(m_Temp);
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(m_System).constData());
    StagingDirectory::RemoveLeftovers(m_Temp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(!Exists(c.path), c.removed || (c.kind == Foreign && !foreign));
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
