// The folder sync that saves and moves rely on: a file system without one
// says so in a few known ways, and every other answer, a read-only one
// included, means the names made may not be on the disk.
#include <gtest/gtest.h>

#include "FailingCallsChild.h"
#include "ServicesTestSupport.h"
#include "WholeWrite.h"
#include "WorkMover.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int OpenFolder(const QString& path)
{
    return open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The other side of the test below: in a child that the failing calls are
// preloaded into, syncs the folder "to" and moves "from/work.tessel" into
// it, and writes down what each said.
TEST(WholeWriteChild, DISABLED_SyncsAndMoves)
{
    const QString root = qEnvironmentVariable("TESSEL_TEST_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "started by the test of folder syncs";
    const int from = OpenFolder(root + "/from"), to = OpenFolder(root + "/to");
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    QByteArray report = SyncDirectory(to) ? "synced" : QByteArray("failed ") + std::strerror(errno);
    QString why;
    report += WorkMover::Move(from, "work.tessel", to, to, why) ? " moved" : " kept " + why.toUtf8();
    close(from);
    close(to);
    EXPECT_TRUE(WriteAll(root + "/report", report));
}

// Only EINVAL, EBADF and ENOTSUP mean a folder has no sync; the mover then
// moves. Any other answer fails the sync, and the mover keeps its source
// and leaves nothing in the folder: EROFS as much as EIO, for ext4 answers
// EROFS once it has just aborted, when the new name may be lost.
TEST(WholeWriteTest, OnlyAFolderWithoutSyncIsNoFailure)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const struct
    {
        const char* error;
        const char* report;
    } cases[] = {
        {"EINVAL", "synced moved"},
        {"EBADF", "synced moved"},
        {"ENOTSUP", "synced moved"},
        {"EIO", "failed Input/output error kept Input/output error"},
        {"EROFS", "failed Read-only file system kept Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        ASSERT_TRUE(QDir(root).mkdir("from"));
        ASSERT_TRUE(QDir(root).mkdir("to"));
        ASSERT_TRUE(WriteAll(root + "/from/work.tessel", "the only copy"));
        QProcessEnvironment move;
        move.insert("TESSEL_TEST_ROOT", root);
        EXPECT_EQ(FailingCallsChild::Run("WholeWriteChild.*", root + "/to", "fsync-folder", move, c.error), 0);
        EXPECT_EQ(ReadAll(root + "/report").toStdString(), c.report);
        const bool moved = QByteArray(c.report).endsWith("moved");
        EXPECT_EQ(Names(root + "/from"), moved ? QStringList() : QStringList{"work.tessel"});
        EXPECT_EQ(Names(root + "/to"), moved ? QStringList{"work.tessel"} : QStringList());
        EXPECT_EQ(ReadAll(root + (moved ? "/to" : "/from") + "/work.tessel"), "the only copy");
    }
}
