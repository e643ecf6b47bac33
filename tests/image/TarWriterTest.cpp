// The archive the program writes itself, read back by the system tar: the
// names in order, every byte of every member, the checksums gzip checks.
#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "TarWriter.h"
#include "ScopedSetting.h"
#include "WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

QByteArray NoiseBytes(qint64 size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// Rows of a gradient: compresses well, unlike the noise.
QByteArray Smooth(qint64 size)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i % 4000) / 16 + (i / 4000) % 7);
    return bytes;
}

struct Member
{
    QByteArray name;
    QByteArray data;
    bool compressed;
};

// The archive of the members written to path, all of the same time: 0 or -1.
int WriteArchive(const QString& path, const std::vector<Member>& members, int level)
{
    int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    TarWriter tar(fd, level);
    tar.SetTime(1767225600);
    for (const Member& m : members)
        if (!tar.AddMember(m.name, m.data, m.compressed))
            return -1;
    int result = tar.Finish();
    close(fd);
    return result;
}

const qint64 Chunk = TarWriter::ChunkSize;

std::vector<Member> Members()
{
    // Sizes around the tar blocks and the compressed pieces, a member stored
    // as it is across several pieces, and the longest name tar's header holds.
    return {
        {"ControlFile", "MainImage=PixelBuffer{\n  Width=3\n}\n", false},
        {"FILE00000000", NoiseBytes(3 * Chunk + 17, 1), true},
        {"FILE00000001", QByteArray(), false},
        {"FILE00000002", NoiseBytes(1, 2), false},
        {"FILE00000003", NoiseBytes(511, 3), false},
        {"FILE00000004", NoiseBytes(512, 4), false},
        {"FILE00000005", NoiseBytes(513, 5), true},
        {"FILE00000006", Smooth(2 * Chunk - 700), false},
        {"Icon.tif", Smooth(Chunk + 1), false},
        {QByteArray(100, 'n'), "longest name", false},
    };
}

} // namespace

TEST(TarWriterTest, TheSystemTarListsAndUnpacksEveryMember)
{
    const std::vector<Member> members = Members();
    QByteArray listing;
    for (const Member& m : members)
        listing += m.name + "\n";
    for (int level : {0, 1, 6}) {
        SCOPED_TRACE(level);
        QTemporaryDir dir;
        const QString archive = dir.filePath("a.tessel");
        ASSERT_EQ(WriteArchive(archive, members, level), 0);
        // gzip checks the checksum and the length while tar reads.
        EXPECT_EQ(RunProgram("tar", {"-tzf", archive}), listing);
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        ASSERT_FALSE(RunProgram("tar", {"-xzf", archive, "-C", dir.filePath("out")}).isNull());
        for (const Member& m : members)
            EXPECT_EQ(ReadAll(dir.filePath("out/" + QString::fromLatin1(m.name))), m.data) << m.name.left(20).data();
    }
}

// The pieces are compressed side by side; the archive must not depend on
// how many threads did it, or on which thread got which piece.
TEST(TarWriterTest, OneThreadWritesTheSameBytesAsAll)
{
    std::vector<Member> members = Members();
    // More pieces than one round of every worker takes at a time.
    const qint64 rounds = 2 * WorkerPool::Instance().Size() * Chunk + 5 * Chunk;
    members.push_back({"FILE00000007", Smooth(rounds / 2), false});
    members.push_back({"FILE00000008", NoiseBytes(rounds / 2, 8), true});
    QTemporaryDir dir;
    {
        ScopedSetting<int> cap([](int n) { return WorkerPool::Instance().SetMaxWorkers(n); }, 1);
        ASSERT_EQ(WriteArchive(dir.filePath("one.tessel"), members, 1), 0);
    }
    ASSERT_EQ(WriteArchive(dir.filePath("all.tessel"), members, 1), 0);
    const QByteArray one = ReadAll(dir.filePath("one.tessel"));
    EXPECT_FALSE(one.isEmpty());
    EXPECT_TRUE(one == ReadAll(dir.filePath("all.tessel")));
    EXPECT_FALSE(RunProgram("tar", {"-tzf", dir.filePath("all.tessel")}).isNull());
}

TEST(TarWriterTest, NamesTheHeaderCannotHoldAreRefused)
{
    const struct
    {
        QByteArray name;
        bool ok;
    } cases[] = {
        {QByteArray(100, 'a'), true}, {QByteArray(101, 'a'), false}, {"", false},
        {"dir/name", false},          {QByteArray("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        TarWriter tar(-1);
        EXPECT_EQ(tar.AddMember(c.name, "x"), c.ok) << c.name.size();
    }
}

TEST(TarWriterTest, AFailedWriteIsReported)
{
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    TarWriter tar(fd);
    tar.AddMember("FILE00000000", NoiseBytes(Chunk, 9));
    EXPECT_EQ(tar.Finish(), -1);
    EXPECT_EQ(tar.GetError(), ENOSPC);
    close(fd);
}
