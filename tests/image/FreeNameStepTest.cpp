// The step that gives the user's work its free name, on the file systems a
// stick may carry: with links, without (a rename that refuses to replace),
// and without that either (a rename over an empty file made exclusively).
// Many takers at once, as windows and running copies sharing a folder are,
// must each get names of their own and never replace a file.
#include <gtest/gtest.h>

#include "FailingCallsChild.h"
#include "FreeNameStep.h"
#include "ServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int k_Takers = 8;
constexpr int k_Each = 6;
const QByteArray k_First = "sea-20260102_030405.tessel";

QString TakerFolder(const QString& root, int taker)
{
    return root + "/taker-" + QString::number(taker);
}

QByteArray Content(int taker, int k)
{
    return "taker " + QByteArray::number(taker) + " file " + QByteArray::number(k);
}

} // namespace

// Started by the test below with the failing calls of a stick: the takers
// give their files, all at once, the names of one series in one folder.
TEST(FreeNameStepChild, DISABLED_TakersAtOnce)
{
    const QString root = qEnvironmentVariable("TESSEL_FREENAME_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "started by the test of many takers at once";
    const int to = open(QFile::encodeName(root + "/Snapshot").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(to, 0);
    std::vector<int> failures(k_Takers, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < k_Takers; ++i)
        threads.emplace_back([&, i] {
            const int from = open(QFile::encodeName(TakerFolder(root, i)).constData(), O_RDONLY | O_DIRECTORY);
            for (int k = 0; k < k_Each; ++k) {
                FreeNameStep::Kept kept;
                if (FreeNameStep::Give(from, "file-" + QByteArray::number(k), to, k_First, kept).isEmpty())
                    ++failures[size_t(i)];
            }
            close(from);
        });
    for (std::thread& thread : threads)
        thread.join();
    close(to);
    for (int i = 0; i < k_Takers; ++i)
        EXPECT_EQ(failures[size_t(i)], 0) << "taker " << i;
}

TEST(FreeNameStepTest, ManyTakersAtOnceEachGetNamesOfTheirOwnAndReplaceNothing)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const struct
    {
        const char* calls;
        bool links; // the taker's file keeps its first name too
    } cases[] = {{"", true}, {"fat", false}, {"exfat", false}, {"exfat,no-rename2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        QTemporaryDir root;
        const QString folder = root.filePath("Snapshot");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(WriteAll(folder + "/sea-20260102_030405.tessel", "kept"));
        ASSERT_TRUE(WriteAll(folder + "/sea-20260102_030405_3.tessel", "kept too"));
        for (int i = 0; i < k_Takers; ++i) {
            ASSERT_TRUE(QDir().mkpath(TakerFolder(root.path(), i)));
            for (int k = 0; k < k_Each; ++k)
                ASSERT_TRUE(WriteAll(TakerFolder(root.path(), i) + "/file-" + QString::number(k), Content(i, k)));
        }
        QProcessEnvironment child;
        child.insert("TESSEL_FREENAME_ROOT", root.path());
        ASSERT_EQ(FailingCallsChild::Run("FreeNameStepChild.DISABLED_TakersAtOnce", root.path(),
                                         QString::fromLatin1(c.calls), child),
                  0);
        // Each file once under a name of the series, the two there before
        // as they were, and nothing else: no placeholder left empty.
        std::map<QByteArray, QString> named;
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(names.size(), k_Takers * k_Each + 2);
        for (const QString& name : names)
            named.emplace(ReadAll(folder + "/" + name), name);
        EXPECT_EQ(named.size(), size_t(k_Takers * k_Each + 2));
        EXPECT_EQ(named[QByteArray("kept")], "sea-20260102_030405.tessel");
        EXPECT_EQ(named[QByteArray("kept too")], "sea-20260102_030405_3.tessel");
        for (int i = 0; i < k_Takers; ++i)
            for (int k = 0; k < k_Each; ++k) {
                const QString name = named[Content(i, k)];
                EXPECT_TRUE(name.startsWith("sea-20260102_030405_") && name.endsWith(".tessel"))
                    << Content(i, k).toStdString() << ": " << name.toStdString();
                EXPECT_EQ(QFile::exists(TakerFolder(root.path(), i) + "/file-" + QString::number(k)), c.links);
            }
    }
}
