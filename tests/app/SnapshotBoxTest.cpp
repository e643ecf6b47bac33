#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "FailingCallsChild.h"
#include "FileLoader.h"
#include "../image/support/FileSizeLimit.h"
#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "IconBox.h"
#include "ImageFrame.h"
#include "ImageInfoBox.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "SaveProgress.h"
#include "ScrollIconBox.h"
#include "SnapshotBox.h"
#include "WindowAnswer.h"

#include <QLineEdit>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {
using Names = std::set<QString>;

class SnapshotBoxTest : public ::testing::Test
{
protected:
    MainFrame* NewWindow()
    {
        MainFrame* window = new MainFrame(nullptr, TestApplication(), m_Shell.Frame());
        m_Shell.Frame()->AddMainFrame(window);
        return window;
    }
    static QString Folder() { return g_Application->GetTempDir() + "/Snapshot"; }
    static void Touch(const QString& path, const QByteArray& bytes = "not a document")
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    static Names Listed(SnapshotBox* box)
    {
        Names names;
        for (int i = 0; i < box->GetBrowser()->GetNumberOfFiles(); ++i)
            names.insert(box->GetBrowser()->GetEntry(i)->m_qs_Name);
        return names;
    }
    // Applies a new image name as the user does, in the information panel.
    static void ApplyImageName(MainFrame* window, const QString& name)
    {
        window->GetImageInfoBox()->GetImageNameField()->setText(name);
        window->GetImageInfoBox()->GetApplyButton()->click();
    }
    static QPoint CellCentre(int index, int columns)
    {
        return QPoint(index % columns * 100 + 50, index / columns * 100 + 50);
    }
    int Windows() const { return m_Shell.Frame()->GetNumberOfMainFrames(); }

    ShellFixture m_Shell;
};

TEST_F(SnapshotBoxTest, ListsTheSnapshotsOfTheImageNameTakenLiterally)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QStringList files = {"default-20260101_000000.tessel", "DEFAULT-20260101_000001.tessel",
                               "defaults-x.tessel",              "beach-20051126_101500.tessel",
                               "beach2-20051126_101501.tessel",  "sea-beach.tessel",
                               "beach-old.tessel.bak",           "beach-notes.txt",
                               "a_b-1.tessel",                   "hidden-1.tessel",
                               "x[1]-1.tessel",                  "x1-1.tessel",
                               "star*-1.tessel",                 "starry-1.tessel",
                               "q?-1.tessel",                    "qq-1.tessel"};
    for (const QString& name : files)
        Touch(Folder() + "/" + name);
    const Names documents = {"default-20260101_000000.tessel", "DEFAULT-20260101_000001.tessel",
                             "defaults-x.tessel", "beach-20051126_101500.tessel", "beach2-20051126_101501.tessel",
                             "sea-beach.tessel", "a_b-1.tessel", "hidden-1.tessel", "x[1]-1.tessel", "x1-1.tessel",
                             "star*-1.tessel", "starry-1.tessel", "q?-1.tessel", "qq-1.tessel"};

    MainFrame* window = NewWindow();
    SnapshotBox* box = window->GetSnapshotBox();
    EXPECT_EQ(box->windowTitle(), "Snapshots for default");
    EXPECT_EQ(Listed(box), (Names{"default-20260101_000000.tessel", "DEFAULT-20260101_000001.tessel",
                                  "defaults-x.tessel"}));

    // The name as the snapshot writer turns it into a file name: "/" becomes
    // "_", leading dots go, and pattern characters stand for themselves.
    const struct {
        const char* imageName;
        Names listed;
    } cases[] = {
        {"beach", {"beach-20051126_101500.tessel", "beach2-20051126_101501.tessel"}},
        {"BEACH", {"beach-20051126_101500.tessel", "beach2-20051126_101501.tessel"}},
        {"a/b", {"a_b-1.tessel"}},
        {"..hidden", {"hidden-1.tessel"}},
        {"x[1]", {"x[1]-1.tessel"}},
        {"star*", {"star*-1.tessel"}},
        {"q?", {"q?-1.tessel"}},
        {"../../etc/passwd", {}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        ApplyImageName(window, c.imageName);
        EXPECT_EQ(box->windowTitle(), QString("Snapshots for ") + c.imageName);
        EXPECT_EQ(Listed(box), c.listed) << c.imageName;
    }

    // "Show all Snapshots" clicked as the user does, and clicked off again.
    ApplyImageName(window, "beach");
    box->show();
    QTest::mouseClick(box->GetAllSnapshotsBox(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(box->GetShowAll());
    EXPECT_EQ(box->windowTitle(), "All Snapshots");
    EXPECT_EQ(Listed(box), documents);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the wait cursor is down again
    // A new name while all are shown keeps them all.
    ApplyImageName(window, "sea");
    EXPECT_EQ(Listed(box), documents);
    QTest::mouseClick(box->GetAllSnapshotsBox(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(box->windowTitle(), "Snapshots for sea");
    EXPECT_EQ(Listed(box), (Names{"sea-beach.tessel"}));
}

TEST_F(SnapshotBoxTest, ASnapshotTakenIsListedAtOnceAndOpensInANewWindow)
{
    MainFrame* window = NewWindow();
    window->GetImageFrame()->ReplacePixelbuffer(new PixelBuffer(9, 7, 32, true, true, true));
    PixelBuffer* image = window->GetImageFrame()->GetActualPixelBuffer();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            image->Set(x, y, PatternPixel(x, y));
    ApplyImageName(window, "beach");
    SnapshotBox* box = window->GetSnapshotBox();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(box->GetBrowser()->GetNumberOfFiles(), 0);

    window->SnapshotPressed();
    ASSERT_EQ(box->GetBrowser()->GetNumberOfFiles(), 1);
    const QString document = box->GetBrowser()->GetEntry(0)->GetFullname();
    EXPECT_TRUE(document.startsWith(Folder() + "/beach-")) << document.toStdString();

    // A double click on the thumbnail opens the snapshot beside the window.
    IconBox* grid = box->GetBrowser()->GetIconBox()->GetIconBox();
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(0, grid->GetColumns()));
    ASSERT_EQ(Windows(), 2);
    MainFrame* opened = m_Shell.Frame()->GetMainFrame(1);
    ASSERT_NE(opened, window);
    PixelBuffer* copy = opened->GetImageFrame()->GetActualPixelBuffer();
    ASSERT_EQ(copy->GetWidth(), 9);
    ASSERT_EQ(copy->GetHeight(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(copy->Get(x, y) & 0xFFFFFF, PatternPixel(x, y)) << x << "," << y;
    EXPECT_EQ(opened->GetImageInfo()->m_qs_ImageName, "beach");
    EXPECT_EQ(window->GetImageFrame()->GetActualPixelBuffer(), image); // the browser's window is unchanged

    // "Delete" removes the chosen one; the browser has no "Delete All".
    EXPECT_EQ(box->GetBrowser()->GetDeleteAllButton(), nullptr);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(0, grid->GetColumns()));
    QTest::mouseClick(box->GetBrowser()->GetDeleteButton(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(document));
    EXPECT_EQ(box->GetBrowser()->GetNumberOfFiles(), 0);
}

TEST_F(SnapshotBoxTest, ForeignAndDamagedEntriesAreSkippedOrReportedNeverFollowed)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    QTemporaryDir outside;
    const QString away = outside.filePath("default-away.tessel");
    Touch(away);
    Touch(Folder() + "/default-damaged.tessel", QByteArray(300, '\x7f'));
    Touch(Folder() + "/default-empty.tessel", QByteArray());
    ASSERT_EQ(symlink(QFile::encodeName(away).constData(), QFile::encodeName(Folder() + "/default-link.tessel")), 0);
    ASSERT_TRUE(QDir().mkpath(Folder() + "/default-folder.tessel"));
    ASSERT_EQ(mkfifo(QFile::encodeName(Folder() + "/default-pipe.tessel").constData(), 0600), 0);
    // A name that is no text in the file system's encoding.
    const QByteArray raw = QFile::encodeName(Folder()) + "/default-\xff\xfe.tessel";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    MainFrame* window = NewWindow();
    SnapshotBox* box = window->GetSnapshotBox();
    EXPECT_EQ(Listed(box), (Names{"default-damaged.tessel", "default-empty.tessel"}));
    box->show();
    box->GetBrowser()->LoadPendingIcons(); // the damaged ones get the default picture

    // Opening a damaged one reports it and opens no window.
    box->IconSelected(Folder() + "/default-damaged.tessel");
    const QStringList shown = TakeMessages(nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tessel: Load Image: ")) << shown[0].toStdString();
    EXPECT_EQ(Windows(), 1);

    // Names that are not plain files right in the folder are never opened.
    for (const QString& name : {away, Folder() + "/default-link.tessel", Folder() + "/default-folder.tessel",
                                Folder() + "/default-pipe.tessel", Folder() + "/../Snapshot/../x.tessel"}) {
        box->IconSelected(name);
        EXPECT_EQ(Windows(), 1) << name.toStdString();
        EXPECT_TRUE(TakeMessages(nullptr).isEmpty()) << name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(away));
    ::unlink(raw.constData()); // the scratch home's removal cannot name it
}

TEST_F(SnapshotBoxTest, ASnapshotFolderThatIsALinkIsNotListed)
{
    QTemporaryDir elsewhere;
    Touch(elsewhere.filePath("default-1.tessel"));
    Touch(elsewhere.filePath("beach-1.tessel"));
    ASSERT_EQ(symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(Folder()).constData()), 0);

    MainFrame* window = NewWindow();
    SnapshotBox* box = window->GetSnapshotBox();
    EXPECT_TRUE(Listed(box).empty());
    box->GetAllSnapshotsBox()->setChecked(true);
    EXPECT_TRUE(Listed(box).empty());
    box->IconSelected(Folder() + "/default-1.tessel");
    EXPECT_EQ(Windows(), 1);
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("default-1.tessel")));
}
// Snapshots of one image name taken in one second, by two windows or two
// running copies sharing one home, never replace each other or any file.
TEST_F(SnapshotBoxTest, SnapshotsOfOneNameInOneSecondEachGetTheirOwnFile)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    const QString base = Folder() + "/sea-20260102_030405";

    // A file already there keeps its contents; the finished snapshot is
    // linked under the next free number.
    Touch(base + ".tessel", "kept");
    Touch(base + "_3.tessel", "kept too");
    const QString staged = g_Application->GetTempDir() + "/staged.tessel";
    Touch(staged, "finished");
    QString path, failure;
    ASSERT_TRUE(SnapshotBox::CreateSnapshotFile(Folder(), "sea", when, path, failure, staged));
    EXPECT_EQ(path, base + "_2.tessel");
    ASSERT_TRUE(SnapshotBox::CreateSnapshotFile(Folder(), "sea", when, path, failure, staged));
    EXPECT_EQ(path, base + "_4.tessel");
    EXPECT_EQ(ReadAll(path), QByteArray("finished"));

    // Many takers at once, as several processes would be, each linking its
    // own finished snapshot: every name is given once, to one taker.
    const int takers = 8, each = 6;
    std::vector<QStringList> taken(takers);
    std::vector<std::thread> threads;
    for (int i = 0; i < takers; ++i)
        Touch(staged + QString::number(i), "taker " + QByteArray::number(i));
    for (int i = 0; i < takers; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < each; ++k) {
                QString mine, why;
                if (SnapshotBox::CreateSnapshotFile(Folder(), "sea", when, mine, why, staged + QString::number(i)))
                    taken[i] << mine;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    Names names;
    for (int i = 0; i < takers; ++i)
        for (const QString& name : taken[i]) {
            names.insert(name);
            EXPECT_EQ(ReadAll(name), "taker " + QByteArray::number(i)) << name.toStdString();
        }
    for (int i = 0; i < takers; ++i)
        QFile::remove(staged + QString::number(i));
    EXPECT_EQ(names.size(), size_t(takers * each));
    for (int n = 5; n < 5 + takers * each; ++n)
        EXPECT_EQ(names.count(base + QString::asprintf("_%d.tessel", n)), 1u) << n;
    EXPECT_EQ(ReadAll(base + ".tessel"), QByteArray("kept"));
    EXPECT_EQ(ReadAll(base + "_3.tessel"), QByteArray("kept too"));

    // Two windows of one image name, their snapshots pressed within the
    // seconds whose names are all taken already: each window's document
    // lands under a name of its own, and no file there is replaced.
    QDir(Folder()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList markers;
    Touch(staged, "a snapshot taken before");
    for (int s = 0; s < 6; ++s) {
        const QDateTime t = now.addSecs(s);
        ASSERT_TRUE(SnapshotBox::CreateSnapshotFile(Folder(), "beach", t, path, failure, staged));
        markers << path;
    }
    QFile::remove(staged);
    MainFrame* windows[2] = {NewWindow(), NewWindow()};
    const QSize sizes[2] = {QSize(9, 7), QSize(5, 3)};
    for (int i = 0; i < 2; ++i) {
        windows[i]->GetImageFrame()->ReplacePixelbuffer(
            new PixelBuffer(sizes[i].width(), sizes[i].height(), 32, true, true, true));
        ApplyImageName(windows[i], "beach");
    }
    windows[0]->SnapshotPressed();
    windows[1]->SnapshotPressed();
    for (const QString& marker : std::as_const(markers))
        EXPECT_EQ(ReadAll(marker), QByteArray("a snapshot taken before")) << marker.toStdString();
    QStringList made = QDir(Folder()).entryList(QDir::Files);
    for (const QString& marker : std::as_const(markers))
        made.removeOne(QFileInfo(marker).fileName());
    ASSERT_EQ(made.size(), 2) << made.join(", ").toStdString();
    std::set<std::pair<int, int>> shown;
    for (const QString& name : std::as_const(made)) {
        FileLoader loader(nullptr);
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(Folder() + "/" + name));
        ASSERT_NE(image, nullptr) << name.toStdString();
        shown.insert({image->GetWidth(), image->GetHeight()});
    }
    EXPECT_EQ(shown, (std::set<std::pair<int, int>>{{9, 7}, {5, 3}}));
}

// A snapshot that cannot be written leaves no empty file behind.
TEST_F(SnapshotBoxTest, AFailedSnapshotLeavesNoFile)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    MainFrame* window = NewWindow();
    window->GetImageFrame()->ReplacePixelbuffer(new PixelBuffer(4, 4, 32, true, true, true));
    ApplyImageName(window, "dune");
    {
        // No byte can be written, by root neither: the name is made, the
        // document is not.
        FileSizeLimit nothing(0);
        QString shown;
        auto ok = AnswerNextDialog("OK", &shown);
        window->SnapshotPressed();
        EXPECT_TRUE(shown.contains("No file was written.")) << shown.toStdString();
    }
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Started by the test of a stick: a snapshot in a window of a run whose
// home the test gave; what the window said goes to TESSEL_TEST_SHOWN.
TEST(SnapshotBoxStick, DISABLED_SnapshotChild)
{
    const QString report = qEnvironmentVariable("TESSEL_TEST_SHOWN");
    if (report.isEmpty())
        GTEST_SKIP() << "started by the test of a snapshot on a stick";
    ApplicationFrame frame(TestApplication());
    frame.SetTerminateHandler([] {});
    MainFrame* window = new MainFrame(nullptr, TestApplication(), &frame);
    frame.AddMainFrame(window);
    window->GetImageFrame()->ReplacePixelbuffer(new PixelBuffer(6, 5, 32, true, true, true));
    window->GetImageInfoBox()->GetImageNameField()->setText("photo");
    window->GetImageInfoBox()->GetApplyButton()->click();
    // Killed as the snapshot passes a step, when one is named.
    const QByteArray step = qgetenv("TESSEL_TEST_KILL_AT");
    if (!step.isEmpty())
        SaveProgress::SetObserver([step](const char* passed) {
            if (step == passed)
                raise(SIGKILL);
        });
    QString shown;
    {
        auto ok = AnswerNextDialog("OK", &shown, WindowAnswer::Optional);
        window->SnapshotPressed();
    }
    QFile out(report);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write((g_Application->GetTempDir() + "\n" + shown).toUtf8());
    delete window;
}

// The program's temporary directory on a stick: FAT through FUSE has no
// links, modes or times (ENOSYS), exFAT refuses links (EPERM), and some
// FUSE file systems cannot rename without replacing (EINVAL). A snapshot
// there is saved all the same, once, beside the one already there.
TEST(SnapshotBoxStick, ASnapshotOnAStickIsSaved)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    for (const char* calls : {"fat", "exfat", "exfat,no-rename2"}) {
        SCOPED_TRACE(calls);
        QTemporaryDir home;
        const QString snapshots = home.filePath(".tessel/Snapshot");
        ASSERT_TRUE(QDir().mkpath(snapshots));
        {
            QFile earlier(snapshots + "/photo-20200101_120000.tessel");
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier snapshot");
        }
        QProcessEnvironment child;
        child.insert("HOME", home.path());
        child.insert("TESSEL_TEST_SHOWN", home.filePath("shown"));
        ASSERT_EQ(FailingCallsChild::Run("SnapshotBoxStick.DISABLED_SnapshotChild", home.path(), calls, child), 0);
        QFile shown(home.filePath("shown"));
        ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(shown.readAll());
        const qsizetype end = text.indexOf('\n');
        ASSERT_GT(end, 0);
        EXPECT_EQ(QDir(text.left(end)).canonicalPath(), QDir(home.filePath(".tessel")).canonicalPath());
        EXPECT_EQ(text.mid(end + 1), QString());
        QStringList made = QDir(snapshots).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        ASSERT_TRUE(made.removeOne("photo-20200101_120000.tessel"));
        EXPECT_EQ(made.size(), 1) << made.join(", ").toStdString();
        if (made.size() != 1)
            continue;
        EXPECT_TRUE(QRegularExpression("\\Aphoto-[0-9]{8}_[0-9]{6}\\.tessel\\z").match(made[0]).hasMatch())
            << made[0].toStdString();
        FileLoader loader(nullptr);
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(snapshots + "/" + made[0]));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(QSize(image->GetWidth(), image->GetHeight()), QSize(6, 5));
        // No staging place of the snapshot stays.
        EXPECT_EQ(QDir(home.filePath(".tessel")).entryList({".staging-*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}

// The same where the stick cannot rename without replacing either, killed
// once the new name is taken by an empty file and before the whole
// snapshot is renamed over it: the next start gives that snapshot its name
// and offers it beside the one it takes itself, and no empty file is left
// among the snapshots.
TEST(SnapshotBoxStick, ASnapshotKilledOnAStickIsOfferedWhole)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    for (const char* calls : {"fat,no-rename2", "exfat,no-rename2"}) {
        SCOPED_TRACE(calls);
        QTemporaryDir home;
        const QString snapshots = home.filePath(".tessel/Snapshot");
        ASSERT_TRUE(QDir().mkpath(snapshots));
        QProcessEnvironment child;
        child.insert("HOME", home.path());
        child.insert("TESSEL_TEST_SHOWN", home.filePath("shown"));
        QProcessEnvironment killed = child;
        killed.insert("TESSEL_TEST_KILL_AT", "placeholder");
        EXPECT_NE(FailingCallsChild::Run("SnapshotBoxStick.DISABLED_SnapshotChild", home.path(), calls, killed), 0);
        ASSERT_EQ(FailingCallsChild::Run("SnapshotBoxStick.DISABLED_SnapshotChild", home.path(), calls, child), 0);
        const QStringList made = QDir(snapshots).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        EXPECT_EQ(made.size(), 2) << made.join(", ").toStdString();
        for (const QString& name : made) {
            EXPECT_TRUE(QRegularExpression("\\Aphoto-[0-9]{8}_[0-9]{6}(_2)?\\.tessel\\z").match(name).hasMatch())
                << name.toStdString();
            FileLoader loader(nullptr);
            std::unique_ptr<PixelBuffer> image(loader.LoadFile(snapshots + "/" + name));
            ASSERT_NE(image, nullptr) << name.toStdString();
            EXPECT_EQ(QSize(image->GetWidth(), image->GetHeight()), QSize(6, 5));
        }
        EXPECT_EQ(QDir(home.filePath(".tessel")).entryList({".staging-*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}
} // namespace
