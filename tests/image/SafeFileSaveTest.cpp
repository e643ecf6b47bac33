// Saving through a file that takes the target's place only when committed:
// until then the directory shows nothing new where the system allows a file
// without a name, and a save given up leaves the old file as it was.
#include <gtest/gtest.h>

#include "SafeFileSave.h"
#include "SaveProgress.h"
#include "ScopedSetting.h"
#include "ServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

QStringList Listing(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool WriteThrough(SafeFileSave& save, const QByteArray& data)
{
    int fd = save.TakeDescriptor();
    bool ok = write(fd, data.constData(), data.size()) == data.size();
    return close(fd) == 0 && ok;
}

struct Unnamed
{
    explicit Unnamed(bool allowed) { SafeFileSave::SetUnnamedFiles(allowed); }
    ~Unnamed() { SafeFileSave::SetUnnamedFiles(true); }
};

} // namespace

TEST(SafeFileSaveTest, TheTargetChangesOnlyAtCommit)
{
    enum Target { Missing, OldFile, Reserved, Link };
    for (bool unnamed : {true, false}) {
        Unnamed mode(unnamed);
        for (Target target : {Missing, OldFile, Reserved, Link}) {
            for (bool commit : {true, false}) {
                SCOPED_TRACE(testing::Message() << "unnamed " << unnamed << " target " << target << " commit " << commit);
                QTemporaryDir dir;
                const QString path = dir.filePath("doc.tessel");
                QString file = path;
                if (target == OldFile) {
                    ASSERT_TRUE(WriteAll(path, "old"));
                }
                // A name reserved by creating it empty, as snapshots do.
                if (target == Reserved) {
                    ASSERT_TRUE(WriteAll(path, ""));
                }
                if (target == Link) {
                    file = dir.filePath("real.tessel");
                    ASSERT_TRUE(WriteAll(file, "old"));
                    ASSERT_TRUE(QFile::link("real.tessel", path));
                }
                const QByteArray old = target == Missing ? QByteArray() : ReadAll(file);
                const QStringList before = Listing(dir.path());
                {
                    SafeFileSave save(path, true);
                    ASSERT_TRUE(save.Open());
                    EXPECT_EQ(save.IsUnnamed(), unnamed);
                    ASSERT_TRUE(WriteThrough(save, "new"));
                    // Written whole but not committed: beside the target at
                    // most the one hidden file of the fallback.
                    EXPECT_EQ(Listing(dir.path()).size(), before.size() + (unnamed ? 0 : 1));
                    if (unnamed) {
                        EXPECT_EQ(Listing(dir.path()), before);
                    }
                    if (commit) {
                        ASSERT_EQ(save.Commit(), 0);
                    }
                }
                if (commit) {
                    EXPECT_EQ(ReadAll(path), "new");
                    EXPECT_EQ(Listing(dir.path()), target == Missing ? QStringList{"doc.tessel"} : before);
                    EXPECT_EQ(QFileInfo(path).isSymLink(), target == Link);
                } else {
                    EXPECT_EQ(Listing(dir.path()), before);
                    if (target != Missing) {
                        EXPECT_EQ(ReadAll(file), old);
                    }
                }
            }
        }
    }
}

// Over an existing file the new one needs a name of its own for a moment:
// in the owner's directory, when it is on the same file system, where the
// owner finds it should the program be killed right then.
TEST(SafeFileSaveTest, ThePassingNameIsInTheOwnersDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("docs"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(".staging"));
    const QString docs = dir.filePath("docs");
    const QString staging = dir.filePath(".staging");
    const QString path = docs + "/doc.tessel";
    ASSERT_TRUE(WriteAll(path, "old"));
    QStringList besideTarget, inStaging;
    {
        ScopedSetting<SaveProgress::Observer> observer(SaveProgress::SetObserver, [&](const char* step) {
            if (QByteArray(step) == "passing") {
                besideTarget = Listing(docs);
                inStaging = Listing(staging);
            }
        });
        SafeFileSave save(path, true);
        save.SetPassingDirectory(staging);
        ASSERT_TRUE(save.Open());
        ASSERT_TRUE(WriteThrough(save, "new"));
        EXPECT_EQ(save.Commit(), 0);
    }
    EXPECT_EQ(besideTarget, QStringList{"doc.tessel"});
    ASSERT_EQ(inStaging.size(), 1);
    EXPECT_TRUE(inStaging[0].startsWith(".doc.tessel.")) << inStaging[0].toStdString();
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Listing(staging), QStringList());
    EXPECT_EQ(Listing(docs), QStringList{"doc.tessel"});
}
