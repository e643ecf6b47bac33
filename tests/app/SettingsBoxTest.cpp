#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "BaseData.h"
#include "FailingCallsChild.h"
#include "FolderDescription.h"
#include "QUFileSelectEdit.h"
#include "QULabelSlider.h"
#include "SettingsBox.h"
#include "TempDirectory.h"
#include "WindowAnswer.h"

namespace {
// What the dialog's controls show, in one line to compare.
QString Shown(SettingsBox* box)
{
    return QString("lang=%1 images=%2 quality=%3 temp=%4 enabled=%5 interval=%6 number=%7 tell=%8")
        .arg(box->GetLanguageFile()->GetFile(), box->GetImageDirectory()->GetFile())
        .arg(box->GetJpegQuality()->GetValue())
        .arg(box->GetTempDirectory()->GetFile())
        .arg(int(box->GetAutosaveEnabled()->isChecked()))
        .arg(box->GetInterval()->GetValue())
        .arg(box->GetNumberOfImages()->GetValue())
        .arg(int(box->GetTellAtStartup()->isChecked()));
}

class SettingsBoxTest : public ::testing::Test
{
protected:
    QString SettingsFile() const { return m_Shell.File(".Tessel.rc"); }
    static BaseData* Settings() { return g_Application->m_p_BaseData; }
    // The settings file holds exactly these lines, read as at start-up.
    void UseSettings(const QByteArray& lines)
    {
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();
        ASSERT_EQ(Settings()->LoadFile(SettingsFile()), 1);
    }
    QByteArray FileContents() const
    {
        QFile file(SettingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4)); }
    // Brings a page to the front by its tab, as the user does.
    static void ShowPage(SettingsBox* box, int page)
    {
        QTabBar* tabs = box->GetTabWidget()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(page).center());
        ASSERT_EQ(box->GetTabWidget()->currentIndex(), page);
    }

    void ExpectWriteFailureReported(const QString& file);

    ShellFixture m_Shell;
};

TEST_F(SettingsBoxTest, PagesAndControlsAreThere)
{
    SettingsBox* box = m_Shell.Frame()->GetSettingsBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Settings");
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_FALSE(box->isVisible());
    QStringList tabs;
    for (int i = 0; i < box->GetTabWidget()->count(); ++i)
        tabs << box->GetTabWidget()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Language", "File", "Temporary Files", "Automatic Save"}));
    const struct {
        QULabelSlider* slider;
        int minimum, maximum;
    } ranges[] = {{box->GetJpegQuality(), 50, 99}, {box->GetNumberOfImages(), 1, 5}, {box->GetInterval(), 1, 30}};
    for (const auto& r : ranges) {
        EXPECT_EQ(r.slider->GetSlider()->minimum(), r.minimum);
        EXPECT_EQ(r.slider->GetSlider()->maximum(), r.maximum);
        EXPECT_NE(r.slider->GetEdit(), nullptr); // the value can be typed
    }
    EXPECT_EQ(box->GetTellAtStartup()->text(), "Tell at statup about autosaved images");
    EXPECT_NE(box->GetCloseButton(), nullptr);
}

TEST_F(SettingsBoxTest, ShowsStoredValuesHeldToTheirRangesAndDefaultsForAbsentKeys)
{
    const struct {
        QByteArray file;
        const char* shown;
    } cases[] = {
        {"", "lang= images= quality=97 temp= enabled=1 interval=5 number=2 tell=1"},
        {"LanguageFilename=/usr/share/x.qm\nImageFileDirectory=/pictures\nJpegQuality=80\nTempDirectory=/scratch\n"
         "AutosaveEnabled=0\nAutosaveInterval=12\nAutosaveNumberOfImages=4\nAutosaveTellAtStartup=0\n",
         "lang=/usr/share/x.qm images=/pictures quality=80 temp=/scratch enabled=0 interval=12 number=4 tell=0"},
        // Beyond the controls' ranges, or no number at all: held to the range.
        {"JpegQuality=150\nAutosaveInterval=0\nAutosaveNumberOfImages=9\n",
         "lang= images= quality=99 temp= enabled=1 interval=1 number=5 tell=1"},
        {"JpegQuality=-7\nAutosaveInterval=99999999999\nAutosaveNumberOfImages=-1\n",
         "lang= images= quality=50 temp= enabled=1 interval=30 number=1 tell=1"},
        {"JpegQuality=abc\nAutosaveInterval=\nAutosaveNumberOfImages=3x\n",
         "lang= images= quality=50 temp= enabled=1 interval=1 number=3 tell=1"},
    };
    SettingsBox* box = m_Shell.Frame()->GetSettingsBox();
    for (const auto& c : cases) {
        UseSettings(c.file);
        box->GetResetButton()->click();
        EXPECT_EQ(Shown(box), c.shown) << c.file.constData();
    }
}

TEST_F(SettingsBoxTest, ApplyWritesTheEditedValuesAtOnceAndResetShowsTheStoredOnes)
{
    UseSettings("Other=kept\nJpegQuality=80\n");
    // A temporary directory that can be used, or it would not be stored.
    const QString tempDirectory = m_Shell.File("tmp");
    ASSERT_TRUE(QDir().mkdir(tempDirectory));
    SettingsBox* box = m_Shell.Frame()->GetSettingsBox();
    box->ResetPressed();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));

    // Edits as the user makes them; a typed number beyond the range is held to it.
    ShowPage(box, 0);
    Type(box->GetLanguageFile()->GetEdit(), "/home/me/Tessel_de.qm");
    ShowPage(box, 1);
    Type(box->GetImageDirectory()->GetEdit(), "/home/me/Bilder");
    Type(box->GetJpegQuality()->GetEdit(), "150");
    ShowPage(box, 2);
    Type(box->GetTempDirectory()->GetEdit(), tempDirectory);
    ShowPage(box, 3);
    Click(box->GetAutosaveEnabled());
    Type(box->GetInterval()->GetEdit(), "12");
    Type(box->GetNumberOfImages()->GetEdit(), "4");
    Click(box->GetTellAtStartup());
    const QString edited = "lang=/home/me/Tessel_de.qm images=/home/me/Bilder quality=99 temp=" + tempDirectory
                         + " enabled=0 interval=12 number=4 tell=0";
    ASSERT_EQ(Shown(box), edited);

    // Nothing reaches the file before "Apply".
    EXPECT_EQ(FileContents(), "Other=kept\nJpegQuality=80\n");
    Click(box->GetApplyButton());
    EXPECT_TRUE(box->isVisible());

    // Read back as the next start of the program reads it.
    BaseData reread(SettingsFile());
    int quality = 0, interval = 0, images = 0;
    bool enabled = true, tell = true;
    QString other, language, pictures, temp;
    EXPECT_TRUE(reread.GetValue(QString("Other"), other));
    EXPECT_EQ(other, "kept");
    EXPECT_TRUE(reread.GetValue(QString("LanguageFilename"), language));
    EXPECT_TRUE(reread.GetValue(QString("ImageFileDirectory"), pictures));
    EXPECT_TRUE(reread.GetValue(QString("TempDirectory"), temp));
    EXPECT_TRUE(reread.GetValue(QString("JpegQuality"), quality));
    EXPECT_TRUE(reread.GetValue(QString("AutosaveEnabled"), enabled));
    EXPECT_TRUE(reread.GetValue(QString("AutosaveInterval"), interval));
    EXPECT_TRUE(reread.GetValue(QString("AutosaveNumberOfImages"), images));
    EXPECT_TRUE(reread.GetValue(QString("AutosaveTellAtStartup"), tell));
    EXPECT_EQ(QStringList({language, pictures, temp}),
              QStringList({"/home/me/Tessel_de.qm", "/home/me/Bilder", tempDirectory}));
    EXPECT_EQ(quality, 99);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(interval, 12);
    EXPECT_EQ(images, 4);
    EXPECT_FALSE(tell);
    EXPECT_TRUE(FileContents().contains("AutosaveEnabled=0\n"));

    // Edits after the last "Apply" are dropped by "Reset": the stored values
    // come back, not the built-in defaults.
    Type(box->GetInterval()->GetEdit(), "30");
    Click(box->GetAutosaveEnabled());
    ShowPage(box, 0);
    Type(box->GetLanguageFile()->GetEdit(), "");
    Click(box->GetResetButton());
    EXPECT_EQ(Shown(box), edited);

    // "Close" hides the dialog and keeps what was typed.
    Type(box->GetInterval()->GetEdit(), "7");
    Click(box->GetCloseButton());
    EXPECT_FALSE(box->isVisible());
    m_Shell.Frame()->OpenSettingsBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->GetInterval()->GetValue(), 7);
}

TEST_F(SettingsBoxTest, ApplyWithoutAChangeLeavesTheFileUntouched)
{
    SettingsBox* box = m_Shell.Frame()->GetSettingsBox();
    // No settings file yet, the defaults shown: none is made.
    box->ResetPressed();
    box->ApplyPressed();
    EXPECT_FALSE(QFileInfo::exists(SettingsFile()));

    // One that exists is not rewritten: it keeps its inode and its time.
    UseSettings("JpegQuality=80\nAutosaveInterval=9\n");
    box->ResetPressed();
    struct stat before;
    ASSERT_EQ(stat(QFile::encodeName(SettingsFile()).constData(), &before), 0);
    box->ApplyPressed();
    struct stat after;
    ASSERT_EQ(stat(QFile::encodeName(SettingsFile()).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(FileContents(), "JpegQuality=80\nAutosaveInterval=9\n");

    // A stored value beyond its range is written back as shown.
    UseSettings("JpegQuality=150\n");
    box->ResetPressed();
    box->ApplyPressed();
    EXPECT_EQ(FileContents(), "JpegQuality=99\n");
}

// What a running program does not take up says so below the pages once
// "Apply" stores it: the temporary directory and the language file count
// from the next start. Values that count at once say nothing, and going
// back to what this run started with takes the words away.
TEST_F(SettingsBoxTest, ApplySaysWhatCountsOnlyFromTheNextStart)
{
    const QString other = m_Shell.File("other-temp");
    ASSERT_TRUE(QDir().mkdir(other));
    struct Case
    {
        const char* name;
        QString temp, language; // typed; as the run started when empty
        int interval;
        const char* said;       // below the pages; hidden when empty
    } cases[] = {
        {"autosave and quality only", "", "", 9, ""},
        {"temporary directory", other, "", 9, "Saved. The temporary directory applies from the next start of Tessel."},
        {"language file", "", "/home/me/Tessel_de.qm", 9,
         "Saved. The language file applies from the next start of Tessel."},
        {"both", other, "/home/me/Tessel_de.qm", 11,
         "Saved. The temporary directory and the language file apply from the next start of Tessel."},
        {"both back as the run started", "", "", 11, ""},
        // The folder the run uses, by its whole name.
        {"the usual folder written out", m_Shell.Home() + "/.tessel", "", 12, ""},
    };
    SettingsBox* box = m_Shell.Frame()->GetSettingsBox();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowPage(box, 0);
        Type(box->GetLanguageFile()->GetEdit(), c.language);
        ShowPage(box, 1);
        Type(box->GetJpegQuality()->GetEdit(), QString::number(60 + c.interval));
        ShowPage(box, 2);
        Type(box->GetTempDirectory()->GetEdit(), c.temp);
        ShowPage(box, 3);
        Type(box->GetInterval()->GetEdit(), QString::number(c.interval));
        Click(box->GetApplyButton());
        EXPECT_EQ(box->GetSaveProblem()->text(), QString(c.said));
        EXPECT_EQ(box->GetSaveProblem()->isVisible(), QString(c.said) != "");
        EXPECT_TRUE(FileContents().contains(QString("AutosaveInterval=%1\n").arg(c.interval).toUtf8()));
    }
}

// The temporary directory as the user types it and applies it: "~" is the
// home directory; a changed folder is checked, a missing one made (mode 0700)
// when the user agrees, and one that cannot be used is not stored, with the
// reason on its page, brought to the front. A stored one left as it is goes
// unchecked: a stick that is away must not stop the other values.
TEST_F(SettingsBoxTest, ATemporaryDirectoryIsCheckedWhenApplied)
{
    const QString home = m_Shell.Home();
    ASSERT_TRUE(QDir().mkdir(home + "/tessel-temp"));
    {
        QFile plain(home + "/plain");
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkdir(home + "/others"));
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    const bool othersMade = chown(QFile::encodeName(home + "/others").constData(), other, gid_t(-1)) == 0;
    const auto notApplied = [](const QString& path, const QString& why) {
        return "Not applied: Tessel cannot use " + path + " for its temporary files: " + why + ".";
    };
    const QString notOurs = "it is not a directory of this user";
    struct Case
    {
        const char* what;
        QString stored, typed;
        const char* answer; // the button pressed in the question, none when there is none
        QString storedAfter, problem;
    };
    QList<Case> cases = {
        {"in the home directory", "", "~/tessel-temp", nullptr, home + "/tessel-temp", ""},
        {"the home directory", "/old", "~", nullptr, home, ""},
        {"relative, from the home directory", "", "tessel-temp", nullptr, "tessel-temp", ""},
        {"missing, and made", "", "~/new-temp", "Yes", home + "/new-temp", ""},
        {"missing, with a trailing slash, and made", "", "~/slashed/", "Yes", home + "/slashed/", ""},
        {"missing, and not made", "/old", "~/declined", "No", "/old", notApplied(home + "/declined", "it does not exist")},
        {"in a folder that is missing", "/old", home + "/gone/tessel", nullptr, "/old",
         notApplied(home + "/gone/tessel", "neither it nor the folder " + home + "/gone that would hold it exists")},
        {"a file", "/old", home + "/plain", nullptr, "/old", notApplied(home + "/plain", notOurs)},
        {"stored, and away now", "/media/stick/tessel", "/media/stick/tessel", nullptr, "/media/stick/tessel", ""},
        {"emptied: the usual one", "/old", "", nullptr, "", ""},
    };
    if (othersMade)
        cases.append({"another user's", "/old", "~/others", nullptr, "/old", notApplied(home + "/others", notOurs)});
    SettingsBox* box = m_Shell.Frame()->GetSettingsBox();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseSettings(c.stored.isEmpty() ? QByteArray() : "TempDirectory=" + QFile::encodeName(c.stored) + "\n");
        Click(box->GetResetButton());
        ShowPage(box, 2);
        Type(box->GetTempDirectory()->GetEdit(), c.typed);
        ShowPage(box, 0);
        QString asked;
        {
            auto answer = AnswerNextDialog(c.answer ? c.answer : "No", &asked,
                                           c.answer ? WindowAnswer::Required : WindowAnswer::Optional);
            Click(box->GetApplyButton());
            EXPECT_EQ(answer.Answered(), c.answer != nullptr) << asked.toStdString();
        }
        const QString expanded = c.typed.startsWith('~') ? home + c.typed.mid(1) : c.typed;
        if (c.answer) {
            EXPECT_EQ(asked, "Tessel: Settings: The folder " + expanded
                                 + " does not exist. Make it for Tessel's temporary files?");
        }
        QString stored;
        BaseData(SettingsFile()).GetValue(QString("TempDirectory"), stored);
        EXPECT_EQ(stored, c.storedAfter);
        EXPECT_EQ(box->GetTempDirectoryProblem()->isVisible(), !c.problem.isEmpty());
        EXPECT_EQ(box->GetTempDirectoryProblem()->text(), c.problem);
        // Refused: left in the field, expanded, on the page in front.
        EXPECT_EQ(box->GetTabWidget()->currentIndex(), c.problem.isEmpty() ? 0 : 2);
        EXPECT_EQ(box->GetTempDirectory()->GetFile(), c.problem.isEmpty() ? c.storedAfter : expanded);
    }
    EXPECT_FALSE(QFileInfo::exists(home + "/declined"));
    EXPECT_FALSE(QFileInfo::exists(home + "/gone"));
    for (const QString& made : {home + "/new-temp", home + "/slashed"}) {
        struct stat st;
        ASSERT_EQ(lstat(QFile::encodeName(made).constData(), &st), 0) << made.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0700));
        EXPECT_EQ(st.st_uid, geteuid());
    }

    // "Reset" shows the stored value again, without the reason.
    Click(box->GetResetButton());
    EXPECT_FALSE(box->GetTempDirectoryProblem()->isVisible());
}

// The other side of the test below: "Apply" of a missing folder in the
// folder the failing calls answer for (TESSEL_TEST_APPLY_IN), in a child
// they are preloaded into. No question is asked, the reason
// (TESSEL_TEST_APPLY_WHY, "%1" for the probe folder left there, if any) is
// shown, and the setting is not stored.
TEST_F(SettingsBoxTest, DISABLED_ApplyChild)
{
    const QString place = qEnvironmentVariable("TESSEL_TEST_APPLY_IN");
    if (place.isEmpty())
        GTEST_SKIP() << "started by the test of folders that would not be used";
    const QString wanted = place + "/tessel-temp";
    SettingsBox* box = m_Shell.Frame()->GetSettingsBox();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    ShowPage(box, 2);
    Type(box->GetTempDirectory()->GetEdit(), wanted);
    QString asked;
    {
        auto answer = AnswerNextDialog("Yes", &asked, WindowAnswer::Optional);
        Click(box->GetApplyButton());
        EXPECT_FALSE(answer.Answered()) << asked.toStdString();
    }
    const QStringList probes = QDir(place).entryList({".tessel-probe-*"}, QDir::Dirs | QDir::Hidden);
    EXPECT_EQ(box->GetTempDirectoryProblem()->text(),
              "Not applied: Tessel cannot use " + wanted + " for its temporary files: "
                  + qEnvironmentVariable("TESSEL_TEST_APPLY_WHY").replace("%1", place + "/" + probes.value(0)) + ".");
    EXPECT_TRUE(box->GetTempDirectoryProblem()->isVisible());
    QString stored;
    EXPECT_FALSE(BaseData(SettingsFile()).GetValue(QString("TempDirectory"), stored)) << stored.toStdString();
}

// Judged before the question: a missing folder in a place that would show
// it as another user's (a share with the server's user ids, as sshfs), or
// that cannot be written, is not offered, and nothing stays there. Nor is
// one in a place where what is made cannot be removed (an append-only
// folder): the probe made to find that out stays, and the page names it.
TEST(SettingsBoxWouldNotBeUsedTest, IsNeitherOfferedNorMade)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const struct
    {
        const char* calls;
        const char* error;
        const char* why;
        bool probeStays;
    } cases[] = {
        {"foreign", "", "a folder made there cannot be used: it is not a directory of this user", false},
        {"readonly", "", "a folder made there cannot be used: it cannot be written (Read-only file system)", false},
        {"no-remove", "EPERM",
         "a folder made there cannot be removed (Operation not permitted), so Tessel could not clear its temporary "
         "files there; the folder %1 it made to find that out stays",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        QTemporaryDir scratch;
        const QString place = scratch.filePath("place");
        ASSERT_TRUE(QDir().mkpath(place));
        QProcessEnvironment apply;
        apply.insert("TESSEL_TEST_APPLY_IN", place);
        apply.insert("TESSEL_TEST_APPLY_WHY", c.why);
        EXPECT_EQ(FailingCallsChild::Run("SettingsBoxTest.DISABLED_ApplyChild", place, c.calls, apply, c.error), 0);
        const QStringList left = QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.probeStays)
            EXPECT_TRUE(left.size() == 1 && left[0].startsWith(".tessel-probe-")) << left.join(' ').toStdString();
        else
            EXPECT_EQ(DescribeFolder(place), QStringList());
    }
}

// Root started with a user's HOME (sudo -E, su -m), where the user's
// ~/.tessel is not root's: the run uses the user's settings, works in a
// fallback directory of its own and says both once in its window, and
// neither the start, nor "Apply" (of a temporary directory in the home
// either: no folder is offered), nor the file dialog's state, nor the end
// writes, makes or removes anything in the home. So too in a shared home
// root owns itself (root:group 2775), which is not the home of root's
// entry in the password file. A start with the home as root's own that
// changes nothing writes nothing either.
TEST(SettingsOfAnotherUserTest, AreUsedAndTheWindowSaysOnceThatChangesAreNotKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs with another user's home";
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    struct Case
    {
        const char* what;
        uid_t owner;       // of the home and the settings file
        QString saveWhy;   // with %1 the file, %2 the home
        QString folderWhy; // with %1 the home
    };
    const Case cases[] = {
        {"a home of another user", other, "the settings file %1 belongs to another user",
         "makes nothing in %1, a folder of another user"},
        {"a shared home root owns", geteuid(), "the settings file %1 is in the home directory %2 of another user",
         "Tessel runs as root with the home directory %1 of another user, and makes no folder in this run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir scratch;
        const QString home = scratch.filePath("home"), system = scratch.filePath("system");
        const QString entry = scratch.filePath("root");
        const QString file = home + "/.Tessel.rc";
        ASSERT_TRUE(QDir().mkpath(home + "/.tessel") && QDir().mkpath(system) && QDir().mkpath(entry));
        // As /tmp, which the system empties: sticky and writable by all.
        ASSERT_EQ(chmod(QFile::encodeName(system).constData(), 01777), 0);
        {
            QFile settings(file);
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write("JpegQuality=80\nAutosaveInterval=9\n");
        }
        ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0644), 0);
        ASSERT_EQ(chmod(QFile::encodeName(home).constData(), 02775), 0);
        // ~/.tessel as an earlier run of root's left it, with an autosave:
        // not root's to take or clear in the user's home.
        ASSERT_TRUE(QDir().mkpath(home + "/.tessel/.KERNELS") && QDir().mkpath(home + "/.tessel/Autosave"));
        for (const QString& made : {home + "/.tessel/.KERNELS/Blur", home + "/.tessel/.tessel-run.lock",
                                    home + "/.tessel/Autosave/0000000100000002-20260101_120000.tessel"})
            QFile(made).open(QIODevice::WriteOnly);
        for (const QString& path : {file, home})
            ASSERT_EQ(lchown(QFile::encodeName(path).constData(), c.owner, gid_t(-1)), 0) << std::strerror(errno);
        auto password = std::make_unique<ScopedSetting<std::function<QString()>>>(TempDirectory::SetPasswordHome,
                                                                                  [entry] { return entry; });
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
        const ScopedEnvironment tmpVariable("TMPDIR", QFile::encodeName(system));
        const QStringList before = DescribeFolder(home);
        const auto tessel = [&home] {
            return DescribeFolder(home + "/.tessel") + DescribeFolder(home + "/.tessel/.KERNELS")
                   + DescribeFolder(home + "/.tessel/Autosave");
        };
        const QStringList beforeTessel = tessel();

        testing::internal::CaptureStderr();
        ApplicationFrame* frame = new ApplicationFrame(TestApplication());
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        frame->SetTerminateHandler([] {});
        const QString fallback = g_Application->m_qs_TempDirectory;
        EXPECT_EQ(QFileInfo(fallback).path(), system);
        const QString told = "Tessel runs as root with the home directory " + home
                           + " of another user: it makes, changes and removes nothing there. Settings changed in "
                             "this run hold until it ends, and its temporary files go to "
                           + fallback
                           + ", which does not survive a restart of the machine: save your pictures before that.";
        EXPECT_EQ(said.count("Settings changed in this run"), 1) << said.toStdString();
        EXPECT_EQ(frame->GetToldTexts(), QStringList{told});
        ASSERT_NE(frame->GetToldBox(), nullptr);
        EXPECT_TRUE(frame->GetToldBox()->isVisible());
        EXPECT_TRUE(frame->GetToldBox()->text().contains(told));

        // The user's values are shown; one changed and applied holds in this
        // run, and the dialog says it is not saved.
        SettingsBox* box = frame->GetSettingsBox();
        frame->OpenSettingsBox();
        EXPECT_EQ(box->GetJpegQuality()->GetValue(), 80);
        EXPECT_EQ(box->GetInterval()->GetValue(), 9);
        box->GetJpegQuality()->GetEdit()->selectAll();
        QTest::keyClicks(box->GetJpegQuality()->GetEdit(), "60");
        QTest::mouseClick(box->GetApplyButton(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        EXPECT_TRUE(box->GetSaveProblem()->isVisible());
        EXPECT_EQ(box->GetSaveProblem()->text(), "The settings could not be saved: " + c.saveWhy.arg(file, home)
                                                     + ", so it is left alone.\nThey hold until the program ends.");
        int quality = 0;
        EXPECT_TRUE(g_Application->m_p_BaseData->GetValue(QString("JpegQuality"), quality));
        EXPECT_EQ(quality, 60);
        // A missing temporary directory in the home: not offered, not made.
        box->GetTempDirectory()->GetEdit()->setText("~/tessel-temp");
        {
            QString asked;
            auto answer = AnswerNextDialog("OK", &asked, WindowAnswer::Optional);
            QTest::mouseClick(box->GetApplyButton(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            EXPECT_FALSE(asked.contains("Make it")) << asked.toStdString();
        }
        EXPECT_TRUE(box->GetTempDirectoryProblem()->text().contains(c.folderWhy.arg(home)))
            << box->GetTempDirectoryProblem()->text().toStdString();
        // Qt keeps the file dialog's state in the run's own directory.
        delete new QFileDialog();
        EXPECT_TRUE(QFileInfo(fallback + "/QtProject.conf").isFile());
        frame->Terminate();
        EXPECT_EQ(frame->GetToldTexts().count(told), 1);
        delete frame;
        EXPECT_EQ(DescribeFolder(home), before);
        EXPECT_EQ(tessel(), beforeTessel);
        EXPECT_FALSE(QFileInfo::exists(fallback)) << "the run left its directory behind";

        // The same home as root's own: nothing told, nothing written.
        for (const QString& path : {file, home + "/.tessel", home})
            ASSERT_EQ(lchown(QFile::encodeName(path).constData(), geteuid(), gid_t(-1)), 0);
        password.reset();
        const QStringList own = DescribeFolder(home);
        frame = new ApplicationFrame(TestApplication());
        frame->SetTerminateHandler([] {});
        EXPECT_EQ(frame->GetToldTexts(), QStringList());
        frame->Terminate();
        delete frame;
        EXPECT_EQ(DescribeFolder(home), own);
    }
}

// A save to the file that fails is reported on the dialog, below its
// pages, with no other window; the dialog stays open, and a save that
// works takes the report down.
void SettingsBoxTest::ExpectWriteFailureReported(const QString& file)
{
    Settings()->LoadFile(file);
    SettingsBox* box = m_Shell.Frame()->GetSettingsBox();
    box->ResetPressed();
    box->show();
    Type(box->GetInterval()->GetEdit(), "17");
    QString shown;
    {
        auto answer = AnswerNextDialog("OK", &shown, WindowAnswer::Optional);
        Click(box->GetApplyButton());
    }
    EXPECT_EQ(shown, QString());
    const QString said = box->GetSaveProblem()->text();
    EXPECT_TRUE(said.startsWith("The settings could not be saved: ")) << said.toStdString();
    EXPECT_TRUE(said.endsWith(".\nThey hold until the program ends.")) << said.toStdString();
    EXPECT_TRUE(box->GetSaveProblem()->isVisible());
    EXPECT_TRUE(box->isVisible());
    Settings()->LoadFile(m_Shell.File("saved.rc"));
    Type(box->GetInterval()->GetEdit(), "18");
    Click(box->GetApplyButton());
    EXPECT_FALSE(box->GetSaveProblem()->isVisible());
    EXPECT_EQ(box->GetSaveProblem()->text(), QString());
}

TEST_F(SettingsBoxTest, AFailedWriteIsReported)
{
    // Places no user can write to, root included.
    QFile blocker(m_Shell.File("plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString cases[] = {
        m_Shell.File("plain/.Tessel.rc"),
        "/proc/tessel-settings-test.rc",
        m_Shell.File("."), // a directory where the file belongs
    };
    for (const QString& file : cases) {
        SCOPED_TRACE(file.toStdString());
        ExpectWriteFailureReported(file);
    }
}

TEST_F(SettingsBoxTest, AFailedWriteInADirectoryWithoutWriteAccessKeepsTheOldFile)
{
    const QString locked = m_Shell.File("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    {
        QFile old(locked + "/.Tessel.rc");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("JpegQuality=80\n");
    }
    // Opened again whatever ends the test, so that its directory can go.
    struct Locked
    {
        QByteArray path;
        ~Locked() { chmod(path.constData(), 0700); }
    } dir{QFile::encodeName(locked)};
    ASSERT_EQ(chmod(dir.path.constData(), 0500), 0);
    // Permissions do not hold root back.
    if (faccessat(AT_FDCWD, dir.path.constData(), W_OK, AT_EACCESS) == 0)
        GTEST_SKIP() << "this user writes into a directory of mode 0500 (root): the case needs another user";
    ExpectWriteFailureReported(locked + "/.Tessel.rc");
    QFile old(locked + "/.Tessel.rc");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "JpegQuality=80\n");
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{".Tessel.rc"});
}
} // namespace
