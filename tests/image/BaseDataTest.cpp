#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FailingCallsChild.h"
#include "BaseData.h"
#include "FileSizeLimit.h"
#include "FolderDescription.h"
#include "ScopedSetting.h"
#include "ServicesTestSupport.h"
#include "TempDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <csignal>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class BaseDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        m_Home = std::make_unique<ScopedEnvironment>("HOME", QFile::encodeName(m_Dir.path()).constData());
    }
    QString Path(const char* name) const { return m_Dir.path() + "/" + name; }

    QTemporaryDir m_Dir;
    std::unique_ptr<ScopedEnvironment> m_Home;
};

} // namespace

TEST_F(BaseDataTest, FileNameFollowsHome)
{
    {
        ScopedEnvironment home("HOME", "/home/u");
        EXPECT_EQ(BaseData::CalculateFilename("Tessel"), "/home/u/.Tessel.rc");
    }
    // Without HOME, the home of the password file, as for the temporary
    // directory: never the directory the program was started in.
    const struct passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironment home("HOME", unset);
        EXPECT_EQ(BaseData::CalculateFilename("Tessel"), QFile::decodeName(entry->pw_dir) + "/.Tessel.rc");
    }
    EXPECT_EQ(BaseData::CalculateFilename("Tessel"), m_Dir.path() + "/.Tessel.rc");
}

// Typed values go to the file in the C locale and come back unchanged, also
// when the process runs under a locale with a decimal comma.
TEST_F(BaseDataTest, TypedValuesRoundTrip)
{
    for (bool useComma : {false, true}) {
        std::unique_ptr<CommaLocale> comma;
        if (useComma) {
            comma = std::make_unique<CommaLocale>();
            if (!comma->IsActive()) {
                ADD_FAILURE() << "no locale with a decimal comma could be made";
                continue;
            }
        }
        QString file = BaseData::CalculateFilename("Tessel");
        QFile::remove(file);
        BaseData store(file);
        EXPECT_EQ(store.LoadFile(file), 0);
        store.SetValue("Text", QString("a=b = c"));
        store.SetValue("Quality", 97);
        store.SetValue("Negative", -42);
        store.SetValue("Factor", 2.5);
        store.SetValue("Small", -0.125);
        store.SetValue("On", true);
        store.SetValue("Off", false);
        store.SetValue("Umlaut", QString::fromUtf8("\xc3\xa4rger"));
        store.SetValue("Broken", QString("one\ntwo\tthree"));
        EXPECT_EQ(store.SaveFile(), 1);

        EXPECT_EQ(ReadAll(file), QByteArray("Text=a=b = c\nQuality=97\nNegative=-42\nFactor=2.500000\n"
                                            "Small=-0.125000\nOn=1\nOff=0\nUmlaut=\xc3\xa4rger\n"
                                            "Broken=one two three\n"));

        BaseData again(file);
        QString text;
        int quality = 0, negative = 0;
        double factor = 0, small = 0;
        bool on = false, off = true;
        EXPECT_TRUE(again.GetValue("Text", text));
        EXPECT_EQ(text, "a=b = c");
        EXPECT_TRUE(again.GetValue("Quality", quality));
        EXPECT_EQ(quality, 97);
        EXPECT_TRUE(again.GetValue("Negative", negative));
        EXPECT_EQ(negative, -42);
        EXPECT_TRUE(again.GetValue("Factor", factor));
        EXPECT_EQ(factor, 2.5);
        EXPECT_TRUE(again.GetValue("Small", small));
        EXPECT_EQ(small, -0.125);
        EXPECT_TRUE(again.GetValue("On", on));
        EXPECT_TRUE(on);
        EXPECT_TRUE(again.GetValue("Off", off));
        EXPECT_FALSE(off);
        EXPECT_TRUE(again.GetValue("Umlaut", text));
        EXPECT_EQ(text, QString::fromUtf8("\xc3\xa4rger"));
    }
}

TEST_F(BaseDataTest, ReadsKeysAndValuesAsWritten)
{
    QString file = Path("settings.rc");
    ASSERT_TRUE(WriteAll(file, "x=y=z\n=z\nno separator\nWidth=640\nCount=abc\nFlag=2\nHalf=0.5\n"
                               "Lead= 7\nx=second\nTrail=1.5e3xyz\n"));
    BaseData store(file);

    struct { const char* key; bool found; const char* text; } texts[] = {
        {"x", true, "y=z"}, {"", false, ""}, {"Width", true, "640"}, {"width", false, ""},
        {"no separator", false, ""}, {"Missing", false, ""},
    };
    for (auto& c : texts) {
        QString value = "untouched";
        EXPECT_EQ(store.GetValue(c.key, value), c.found) << c.key;
        EXPECT_EQ(value, c.found ? QString(c.text) : QString("untouched")) << c.key;
    }
    struct { const char* key; int number; } ints[] = {{"Count", 0}, {"Flag", 2}, {"Lead", 7}, {"Width", 640}};
    for (auto& c : ints) {
        int value = -1;
        EXPECT_TRUE(store.GetValue(c.key, value)) << c.key;
        EXPECT_EQ(value, c.number) << c.key;
    }
    struct { const char* key; bool flag; } bools[] = {{"Flag", true}, {"Half", false}, {"Count", false}};
    for (auto& c : bools) {
        bool value = !c.flag;
        EXPECT_TRUE(store.GetValue(c.key, value)) << c.key;
        EXPECT_EQ(value, c.flag) << c.key;
    }
    double d = 0;
    EXPECT_TRUE(store.GetValue("Trail", d));
    EXPECT_EQ(d, 1500.0);
    int untouched = 33;
    EXPECT_FALSE(store.GetValue("Missing", untouched));
    EXPECT_EQ(untouched, 33);
}

TEST_F(BaseDataTest, ChangedEntryMovesToTheEndAndOnlyChangesAreSaved)
{
    QString file = Path("settings.rc");
    // The empty line and the trailing blanks show whether the file was rewritten.
    QByteArray original = "JpegQuality=97\n\nother line \nLast=1\n";
    ASSERT_TRUE(WriteAll(file, original));
    BaseData store(file);

    store.SetValue("JpegQuality", 97);
    store.SetValue("Last", QString("1"));
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), original);

    store.SetValue("JpegQuality", 90);
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("other line \nLast=1\nJpegQuality=90\n"));

    // Saved changes are not written again: a file changed since stays as it
    // is, and the next change goes on top of it.
    ASSERT_TRUE(WriteAll(file, "changed behind our back\n"));
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("changed behind our back\n"));
    store.SetValue("Last", 2);
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("changed behind our back\nLast=2\n"));
}

// Two running copies read one settings file at their start and write it at
// their exit: each writes only what it changed, on top of the file as the
// other left it.
TEST_F(BaseDataTest, TwoStoresOnOneFileKeepEachOthersChanges)
{
    const QString file = Path(".Tessel.rc");
    ASSERT_TRUE(WriteAll(file, "AutosaveInterval=5\nJpegQuality=97\nGraphikBox.Position=10,10\n"));
    BaseData first(file), second(file);

    first.SetValue("AutosaveInterval", 12);
    first.SetValue("PaintBox.Position", QString("300,40"));
    second.SetValue("JpegQuality", 80);
    second.SetValue("GraphikBox.Position", QString("20,30"));
    second.SetValue("AutosaveInterval", 5); // as it was read: no change of its own

    EXPECT_EQ(first.SaveFile(), 1);
    EXPECT_EQ(second.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("AutosaveInterval=12\nPaintBox.Position=300,40\n"
                                        "JpegQuality=80\nGraphikBox.Position=20,30\n"));
    // The store that saved last holds the other's settings too.
    int interval = 0;
    EXPECT_TRUE(second.GetValue("AutosaveInterval", interval));
    EXPECT_EQ(interval, 12);

    // A key both changed holds the later save's value; a store without a
    // change since its last save writes nothing.
    first.SetValue("JpegQuality", 60);
    second.SetValue("JpegQuality", 70);
    EXPECT_EQ(second.SaveFile(), 1);
    EXPECT_EQ(first.SaveFile(), 1);
    EXPECT_EQ(second.SaveFile(), 1);
    int quality = 0;
    EXPECT_TRUE(BaseData(file).GetValue("JpegQuality", quality));
    EXPECT_EQ(quality, 60);
    EXPECT_EQ(ReadAll(file), QByteArray("AutosaveInterval=12\nPaintBox.Position=300,40\n"
                                        "GraphikBox.Position=20,30\nJpegQuality=60\n"));

    // The file removed meanwhile: only this store's change is written. The
    // file become a directory: nothing is written, and the change waits.
    ASSERT_TRUE(QFile::remove(file));
    second.SetValue("ZoomBox.Position", QString("1,2"));
    EXPECT_EQ(second.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("ZoomBox.Position=1,2\n"));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    first.SetValue("GridBox.Position", QString("3,4"));
    EXPECT_EQ(first.SaveFile(), 0);
    EXPECT_TRUE(first.GetSaveError().contains("is not a regular file")) << first.GetSaveError().toStdString();
    EXPECT_TRUE(QFileInfo(file).isDir());
    ASSERT_TRUE(QDir().rmdir(file));
    EXPECT_EQ(first.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("GridBox.Position=3,4\n"));
}

TEST_F(BaseDataTest, EmptyAndLongLinesLoseNothing)
{
    QString file = Path("settings.rc");
    QByteArray exact(498 - 2, 'a'), longer(600 - 2, 'b'), huge(20000, 'c');
    ASSERT_TRUE(WriteAll(file, "a=1\n\nb=2\nE=" + exact + "\nL=" + longer + "\r\nH=" + huge + "\nlast=3"));
    BaseData store(file);
    store.SetValue("new", 4);
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), "a=1\nb=2\nE=" + exact + "\nL=" + longer + "\nH=" + huge + "\nlast=3\nnew=4\n");
    QString value;
    EXPECT_TRUE(store.GetValue("last", value));
    EXPECT_EQ(value, "3");
}

TEST_F(BaseDataTest, SaveFailuresKeepTheOldFile)
{
    BaseData noName;
    noName.SetValue("a", 1);
    EXPECT_EQ(noName.SaveFile(), 0);

    // A directory below a regular file can never be created, not even by root.
    ASSERT_TRUE(WriteAll(Path("plain"), "x"));
    // Nor a lock file there: the save fails for its own reason, and the lock
    // has nothing to add.
    BaseData unwritable(Path("plain/sub/settings.rc"));
    unwritable.SetValue("a", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(unwritable.SaveFile(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A write that fails half way leaves the old file whole and no stray files.
    QString file = Path("settings.rc");
    QByteArray original = "Keep=this\n";
    ASSERT_TRUE(WriteAll(file, original));
    BaseData store(file);
    store.SetValue("Big", QString(100000, 'x'));
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(store.SaveFile(), 0);
    }
    EXPECT_EQ(ReadAll(file), original);
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"plain", "settings.rc", "settings.rc.lock"}));
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file).size(), qsizetype(original.size() + 4 + 100000 + 1));
}

// Settings kept elsewhere and linked into the home directory stay linked.
TEST_F(BaseDataTest, SavesThroughASymbolicLink)
{
    QDir().mkdir(Path("dotfiles"));
    ASSERT_TRUE(WriteAll(Path("dotfiles/tessel.rc"), "a=1\n"));
    ASSERT_TRUE(QFile::link(Path("dotfiles/tessel.rc"), Path(".Tessel.rc")));
    BaseData store(BaseData::CalculateFilename("Tessel"));
    store.SetValue("b", 2);
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_TRUE(QFileInfo(Path(".Tessel.rc")).isSymLink());
    EXPECT_EQ(ReadAll(Path("dotfiles/tessel.rc")), "a=1\nb=2\n");
}

namespace {
// What lies at the settings file's place, made by the case itself.
struct NotASettingsFile
{
    const char* what;
    std::function<bool(const QString&)> make;
    const char* expectedError;
};

mode_t TypeOf(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}
} // namespace

// Only a regular file of sane size is read. Anything else gives an empty
// store with a reason, and is left as it was when the settings are saved.
TEST_F(BaseDataTest, OnlyARegularFileOfSaneSizeIsRead)
{
    const NotASettingsFile cases[] = {
        {"a FIFO", [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         "is not a regular file"},
        {"a link to an endless device", [](const QString& p) { return QFile::link("/dev/zero", p); },
         "is not a regular file"},
        {"a directory", [](const QString& p) { return QDir().mkdir(p); }, "is not a regular file"},
        {"a file over the cap",
         [](const QString& p) { return WriteAll(p, "a=1\n" + QByteArray(BaseData::MaxFileSize, 'x')); },
         "is larger than"},
    };
    for (const NotASettingsFile& c : cases) {
        const QString file = Path(".Tessel.rc");
        ASSERT_TRUE(c.make(file)) << c.what;
        const mode_t type = TypeOf(file);
        const QByteArray before = type == S_IFREG ? ReadAll(file) : QByteArray();

        // A FIFO used to block the open until a writer came: if the load has
        // not come back in time, a writer is opened so the test ends anyway.
        BaseData store;
        auto loading = std::async(std::launch::async, [&] { return store.LoadFile(file); });
        if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.what << ": loading the settings did not come back";
            int fd = open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
        EXPECT_EQ(loading.get(), 0) << c.what;
        EXPECT_TRUE(store.GetLoadError().contains(c.expectedError)) << c.what << ": " << store.GetLoadError().toStdString();
        QString value;
        EXPECT_FALSE(store.GetValue("a", value)) << c.what;

        store.SetValue("b", 2);
        EXPECT_EQ(store.SaveFile(), 0) << c.what;
        EXPECT_EQ(TypeOf(file), type) << c.what;
        if (type == S_IFREG) {
            EXPECT_EQ(ReadAll(file), before) << c.what;
        }
        QFile::remove(file);
        QDir().rmdir(file);
    }

    // Just at the cap the file is read, and a missing file is no error.
    const QString file = Path(".Tessel.rc");
    ASSERT_TRUE(WriteAll(file, "a=1\n" + QByteArray(BaseData::MaxFileSize - 4, 'x')));
    BaseData full(file);
    EXPECT_TRUE(full.GetLoadError().isEmpty());
    int a = 0;
    EXPECT_TRUE(full.GetValue("a", a));
    EXPECT_EQ(a, 1);
    BaseData missing(Path("missing.rc"));
    EXPECT_TRUE(missing.GetLoadError().isEmpty());
}

TEST_F(BaseDataTest, BoundedNumbersAreHeldToTheirRange)
{
    BaseData store;
    struct Case { const char* stored; int expected; };
    const Case cases[] = {{"75", 75}, {"50", 50}, {"99", 99}, {"-5", 50}, {"100", 99}, {"x", 50}, {"-99999999999", 50}};
    for (const Case& c : cases) {
        store.SetValue("JpegQuality", QString(c.stored));
        int value = -1;
        EXPECT_TRUE(store.GetValue("JpegQuality", value, 50, 99)) << c.stored;
        EXPECT_EQ(value, c.expected) << c.stored;
    }
    int untouched = 97;
    EXPECT_FALSE(store.GetValue("Absent", untouched, 50, 99));
    EXPECT_EQ(untouched, 97);
}

// A key named twice by hand: a new value replaces both lines and is the one
// read back, now and after a reload.
TEST_F(BaseDataTest, SettingAKeyNamedTwiceReplacesEveryLine)
{
    QString file = Path("settings.rc");
    ASSERT_TRUE(WriteAll(file, "a=1\nb=x\na=2\n"));
    BaseData store(file);
    store.SetValue("a", 3);
    int value = 0;
    EXPECT_TRUE(store.GetValue("a", value));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("b=x\na=3\n"));

    // The first line already holding the value does not hide the second.
    ASSERT_TRUE(WriteAll(file, "a=1\na=2\n"));
    BaseData again(file);
    again.SetValue("a", 1);
    EXPECT_TRUE(again.GetValue("a", value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(again.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("a=1\n"));
}

// A removed key goes with every line of it, from the store and, at the
// save, from the file; what another copy wrote meanwhile stays.
TEST_F(BaseDataTest, ARemovedKeyLeavesNoLine)
{
    const QString file = Path("settings.rc");
    ASSERT_TRUE(WriteAll(file, "a=1\nb=x\na=2\nab=3\n"));
    BaseData store(file);
    EXPECT_EQ(store.RemoveValue("a"), 2);
    EXPECT_EQ(store.RemoveValue("a"), 0);
    EXPECT_EQ(store.RemoveValue("none"), 0);
    QString value;
    EXPECT_FALSE(store.GetValue("a", value));
    // Another copy writes the file, with a line of the key too.
    ASSERT_TRUE(WriteAll(file, "a=1\nb=x\na=2\nab=3\nc=4\na=5\n"));
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("b=x\nab=3\nc=4\n"));
    // Nothing changed since: nothing is written.
    ASSERT_TRUE(WriteAll(file, "a=6\n"));
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), QByteArray("a=6\n"));
}

namespace {

// Another running copy saving the settings: this test program run again for
// the one test below that only such a run enables. It sets one key and saves;
// the descriptor SettingsWriterReportFd hears where its save has got to ('w':
// the lock is taken, 'p': a fresh lock file is about to replace one others
// could open, 'r': the file was read), and at the stages it is held at it
// then waits for a byte on SettingsWriterGoFd, keeping its lock meanwhile.
constexpr int SettingsWriterReportFd = 3;
constexpr int SettingsWriterGoFd = 4;

class SettingsWriterProcess
{
public:
    // hold: the stages the writer waits at, "" for none.
    SettingsWriterProcess(const QString& file, const QString& line, const char* hold);
    // One the test left early is killed: let go, a held writer might wait
    // for another's lock, whose holder waits for this one's end.
    ~SettingsWriterProcess() { Kill(); }
    SettingsWriterProcess(const SettingsWriterProcess&) = delete;
    SettingsWriterProcess& operator=(const SettingsWriterProcess&) = delete;

    bool IsRunning() const { return m_Pid > 0; }
    // The next stage the writer tells, or 0 once it has ended without a word.
    char NextStage();
    // Lets a held writer go on.
    void Release();
    // Kills the writer where it is, as a crash or the user would.
    void Kill();
    // Waits for the writer's end: its exit status, -1 when it did not exit.
    int Finish();

private:
    pid_t m_Pid = -1;
    int m_i_Report = -1;
    int m_i_Go = -1;
};

SettingsWriterProcess::SettingsWriterProcess(const QString& file, const QString& line, const char* hold)
{
    // Everything the child needs is made before the fork: between fork and
    // exec only calls safe in a copy of a threaded process run.
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=BaseDataWriterProcess.*",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0) // the parent's report file stays the parent's
            env.emplace_back(*e);
    env.push_back("TESSEL_TEST_SETTINGS_WRITER=" + QFile::encodeName(file).toStdString());
    env.push_back("TESSEL_TEST_SETTINGS_LINE=" + line.toStdString());
    env.push_back(std::string("TESSEL_TEST_SETTINGS_HOLD=") + hold);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int report[2], go[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return;
    if (pipe2(go, O_CLOEXEC) != 0) {
        close(report[0]);
        close(report[1]);
        return;
    }
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    m_Pid = fork();
    if (m_Pid == 0) {
        // Moved above the fixed numbers first, so that neither lands on the other.
        const int r = fcntl(report[1], F_DUPFD, 10);
        const int g = fcntl(go[0], F_DUPFD, 10);
        if (quiet < 0 || r < 0 || g < 0 || dup2(quiet, STDOUT_FILENO) < 0 || dup2(r, SettingsWriterReportFd) < 0
            || dup2(g, SettingsWriterGoFd) < 0)
            _exit(127);
        close(r);
        close(g);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (quiet >= 0)
        close(quiet);
    close(report[1]);
    close(go[0]);
    m_i_Report = report[0];
    m_i_Go = go[1];
    if (m_Pid < 0) {
        close(m_i_Report);
        close(m_i_Go);
        m_i_Report = m_i_Go = -1;
    }
}

char SettingsWriterProcess::NextStage()
{
    // The deadline only keeps a lost writer from hanging the test.
    pollfd p = {m_i_Report, POLLIN, 0};
    char stage = 0;
    if (m_i_Report < 0 || poll(&p, 1, 120000) != 1 || read(m_i_Report, &stage, 1) != 1)
        return 0;
    return stage;
}

void SettingsWriterProcess::Release()
{
    const char go = 'g';
    EXPECT_EQ(write(m_i_Go, &go, 1), 1);
}

void SettingsWriterProcess::Kill()
{
    if (m_Pid > 0)
        kill(m_Pid, SIGKILL);
    Finish();
}

int SettingsWriterProcess::Finish()
{
    // A held writer not released goes on at the end of its pipe. Its report
    // pipe stays open until it has ended: a stage told to a closed pipe would
    // kill it.
    if (m_i_Go >= 0)
        close(m_i_Go);
    m_i_Go = -1;
    int status = -1;
    if (m_Pid > 0) {
        while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_Pid = -1;
    if (m_i_Report >= 0)
        close(m_i_Report);
    m_i_Report = -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The other copy's side of the tests below; it does nothing in a run of its own.
TEST(BaseDataWriterProcess, DISABLED_SavesOneChange)
{
    const QString file = qEnvironmentVariable("TESSEL_TEST_SETTINGS_WRITER");
    if (file.isEmpty())
        GTEST_SKIP() << "started by the tests of two copies saving at once";
    const QByteArray hold = qgetenv("TESSEL_TEST_SETTINGS_HOLD");
    // The parent sets the pace through the pipes; the wait only bounds a lost one.
    ScopedSetting<int> wait(BaseData::SetLockWait, 120000);
    ScopedSetting<std::function<void(BaseData::SaveStage)>> observer(
        BaseData::SetSaveObserver, [hold](BaseData::SaveStage stage) {
            const char told = stage == BaseData::SaveWaitsForLock   ? 'w'
                              : stage == BaseData::SaveReplacesLock ? 'p'
                                                                    : 'r';
            EXPECT_EQ(write(SettingsWriterReportFd, &told, 1), 1);
            char go = 0;
            if (hold.contains(told)) {
                EXPECT_EQ(read(SettingsWriterGoFd, &go, 1), 1);
            }
        });
    BaseData store(file);
    const QString line = qEnvironmentVariable("TESSEL_TEST_SETTINGS_LINE");
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    store.SetValue(line.left(eq), line.mid(eq + 1));
    EXPECT_EQ(store.SaveFile(), 1) << store.GetSaveError().toStdString();
}

// Two copies saving at the same moment: the second waits for the first one's
// lock and merges onto its result, not onto the file as it was before.
TEST_F(BaseDataTest, TwoCopiesSavingAtOnceKeepBothChanges)
{
    const QString file = Path(".Tessel.rc");
    ASSERT_TRUE(WriteAll(file, "Keep=1\n"));
    SettingsWriterProcess first(file, "First=1", "r");
    ASSERT_TRUE(first.IsRunning());
    // The first has read the file and stops there, as on a slow disk.
    ASSERT_EQ(first.NextStage(), 'r');
    SettingsWriterProcess second(file, "Second=2", "");
    ASSERT_TRUE(second.IsRunning());
    EXPECT_EQ(second.NextStage(), 'w') << "the second copy went ahead while the first was saving";
    first.Release();
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(ReadAll(file), QByteArray("Keep=1\nFirst=1\nSecond=2\n"));
}

// A copy that keeps the lock beyond the wait: the save goes ahead without the
// lock, as before there was one, and says so in one line.
TEST_F(BaseDataTest, ALockHeldTooLongIsToldAndTheSaveGoesAhead)
{
    const QString file = Path(".Tessel.rc");
    ASSERT_TRUE(WriteAll(file, "Keep=1\n"));
    BaseData store(file);
    store.SetValue("Mine", 2);
    SettingsWriterProcess other(file, "Other=3", "r");
    ASSERT_TRUE(other.IsRunning());
    ASSERT_EQ(other.NextStage(), 'r');
    std::string said;
    {
        ScopedSetting<int> wait(BaseData::SetLockWait, 10);
        testing::internal::CaptureStderr();
        EXPECT_EQ(store.SaveFile(), 1) << store.GetSaveError().toStdString();
        said = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(said.find(".Tessel.rc.lock is held by another copy for too long; saving the settings without it\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(ReadAll(file), QByteArray("Keep=1\nMine=2\n"));
    other.Release();
    EXPECT_EQ(other.Finish(), 0);
}

namespace {
// What lies at the lock file's place, made by the case itself.
struct NotASettingsLock
{
    const char* what;
    std::function<bool(const QString&)> make;
};

// Saves the settings file beside a lock file that is no regular file of this
// user: the save goes ahead without it, says so, and neither follows, creates
// through nor changes it.
void ExpectLockLeftAlone(const QString& file, const QString& planted, const char* what)
{
    const QString lockFile = file + ".lock";
    const mode_t type = TypeOf(lockFile);
    const bool plantedBefore = QFileInfo::exists(planted);
    BaseData store(file);
    store.SetValue("Mine", 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.SaveFile(), 1) << what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Tessel: the settings lock " + QFile::encodeName(lockFile).toStdString()), std::string::npos)
        << what << ": " << said;
    EXPECT_NE(said.find("; saving the settings without it\n"), std::string::npos) << what << ": " << said;
    EXPECT_EQ(ReadAll(file), QByteArray("Keep=1\nMine=2\n")) << what;
    EXPECT_EQ(TypeOf(lockFile), type) << what;
    EXPECT_EQ(QFileInfo::exists(planted), plantedBefore) << what;
    if (plantedBefore) {
        EXPECT_EQ(ReadAll(planted), QByteArray("x\n")) << what;
    }
}
} // namespace

// A lock file that is no regular file of this user is neither followed,
// created through, held nor changed: the save goes ahead without it and says
// so.
TEST_F(BaseDataTest, ALockFileThatIsNoFileOfOursIsLeftAlone)
{
    const QString planted = Path("planted");
    const NotASettingsLock cases[] = {
        {"a link to a file", [&](const QString& p) { return WriteAll(planted, "x\n") && QFile::link(planted, p); }},
        {"a link to nothing", [&](const QString& p) { return QFile::link(planted, p); }},
        {"a directory", [](const QString& p) { return QDir().mkdir(p); }},
        {"a FIFO", [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
    };
    const QString file = Path(".Tessel.rc");
    const QString lockFile = file + ".lock";
    for (const NotASettingsLock& c : cases) {
        ASSERT_TRUE(WriteAll(file, "Keep=1\n")) << c.what;
        ASSERT_TRUE(c.make(lockFile)) << c.what;
        ExpectLockLeftAlone(file, planted, c.what);
        QFile::remove(lockFile);
        QDir().rmdir(lockFile);
        QFile::remove(planted);
    }
}

// The same for another user's file, which only root can give away.
TEST_F(BaseDataTest, AnotherUsersLockFileIsLeftAlone)
{
    const QString file = Path(".Tessel.rc");
    const QString lockFile = file + ".lock";
    ASSERT_TRUE(WriteAll(file, "Keep=1\n"));
    ASSERT_TRUE(WriteAll(lockFile, ""));
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    if (chown(QFile::encodeName(lockFile).constData(), other, gid_t(-1)) != 0)
        GTEST_SKIP() << "a file cannot be given to another user here (" << std::strerror(errno) << "): root only";
    ExpectLockLeftAlone(file, Path("planted"), "another user's file");
    struct stat st;
    ASSERT_EQ(lstat(QFile::encodeName(lockFile).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
}

namespace {
bool GiveTo(const QString& path, uid_t user)
{
    return lchown(QFile::encodeName(path).constData(), user, gid_t(-1)) == 0;
}
} // namespace

// Root started with a user's HOME (sudo -E, su -m): the user's settings are
// read and used, but neither the file nor its lock file nor their leftovers
// are replaced, made or removed, for what root leaves there is lost to the
// user. The change stays in memory, and the store says why.
TEST_F(BaseDataTest, AnotherUsersSettingsAreReadButNeverWritten)
{
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    if (!WriteAll(Path("probe"), "") || !GiveTo(Path("probe"), other) || !QFile::remove(Path("probe")))
        GTEST_SKIP() << "files cannot be given to another user here: root only";
    struct Case
    {
        const char* what;
        // Fills the folder; the settings file is folder + "/.Tessel.rc".
        std::function<bool(const QString& folder)> make;
        const char* why; // "file", "folder", or "home": HOME names the folder, not root's entry
    };
    const auto settings = [](const QString& folder, uid_t owner) {
        const QString file = folder + "/.Tessel.rc";
        return WriteAll(file, "Keep=1\n") && chmod(QFile::encodeName(file).constData(), 0644) == 0
            && GiveTo(file, owner);
    };
    // The lock file and what killed replacements of it left, as the user's
    // own runs made them.
    const auto lockAndLeftovers = [other](const QString& folder) {
        for (const char* name : {"/.Tessel.rc.lock", "/.Tessel.rc.lock.fresh", "/.Tessel.rc.lock.Ab1234"})
            if (!WriteAll(folder + name, "") || !GiveTo(folder + name, other))
                return false;
        return true;
    };
    const Case cases[] = {
        {"the user's file in the user's home",
         [&](const QString& f) { return settings(f, other) && lockAndLeftovers(f) && GiveTo(f, other); }, "file"},
        {"the user's file in a folder of this user",
         [&](const QString& f) { return settings(f, other) && lockAndLeftovers(f); }, "file"},
        {"this user's file, left by an earlier run, in the user's home",
         [&](const QString& f) { return settings(f, geteuid()) && GiveTo(f, other); }, "folder"},
        {"no file yet in the user's home", [&](const QString& f) { return GiveTo(f, other); }, "folder"},
        {"a link of this user's to the user's file",
         [&](const QString& f) {
             return QDir().mkdir(f + "/dotfiles") && settings(f + "/dotfiles", other) && lockAndLeftovers(f)
                 && QFile::link(f + "/dotfiles/.Tessel.rc", f + "/.Tessel.rc");
         },
         "file"},
        // A shared folder root owns (root:group 2775) as a user's HOME.
        {"root's own file in a shared home root owns",
         [&](const QString& f) {
             return settings(f, geteuid()) && chmod(QFile::encodeName(f).constData(), 02775) == 0;
         },
         "home"},
        {"no file yet in a shared home root owns",
         [&](const QString& f) { return chmod(QFile::encodeName(f).constData(), 02775) == 0; }, "home"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = Path("home") + QString::number(++n);
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(c.make(folder));
        const QString file = folder + "/.Tessel.rc";
        const QStringList before = DescribeFolder(folder);
        const QStringList beforeLinked = DescribeFolder(folder + "/dotfiles");
        // Root's entry names the test's own folder.
        const bool home = QString(c.why) == "home";
        const QString entry = m_Dir.path();
        const ScopedSetting<std::function<QString()>> password(TempDirectory::SetPasswordHome,
                                                               [entry] { return entry; });
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home ? folder : entry));

        BaseData store(file);
        const QString why = home ? "the settings file " + file + " is in the home directory " + folder
                                       + " of another user"
                            : QString(c.why) == "file"
                                ? "the settings file " + file + " belongs to another user"
                                : "the folder " + folder + " of the settings file " + file + " belongs to another user";
        EXPECT_EQ(store.GetOwnerError(), why);
        QString kept;
        EXPECT_EQ(store.GetValue("Keep", kept), QFileInfo::exists(file));
        store.SetValue("Mine", 2);
        testing::internal::CaptureStderr();
        EXPECT_EQ(store.SaveFile(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(store.GetSaveError(), why + ", so it is left alone");
        EXPECT_EQ(DescribeFolder(folder), before);
        EXPECT_EQ(DescribeFolder(folder + "/dotfiles"), beforeLinked);
        int mine = 0;
        EXPECT_TRUE(store.GetValue("Mine", mine));
        EXPECT_EQ(mine, 2);
    }
}

// For any user but root the system's own rights decide: settings in a home
// the user may write but does not own (a shared folder root:lab 2775, a home
// on sshfs showing the server's user id) are saved, and nothing is said.
TEST_F(BaseDataTest, OnlyRootIsHeldBackByTheOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a process of another user is made by root only";
    const QString shared = Path("shared");
    ASSERT_TRUE(QDir().mkdir(shared) && chmod(QFile::encodeName(shared).constData(), 02777) == 0);
    const QString file = shared + "/.Tessel.rc";
    ASSERT_TRUE(WriteAll(file, "Keep=1\n") && chmod(QFile::encodeName(file).constData(), 0666) == 0);
    // The child starts in the shared folder: the test's own folders above it
    // are root's alone.
    ChildProcess::Child child = ChildProcess::Started([&] {
        if (chdir(QFile::encodeName(shared).constData()) != 0 || setgid(4321) != 0 || setuid(4321) != 0)
            return 2;
        BaseData store(".Tessel.rc");
        store.SetValue("Mine", 2);
        return store.GetOwnerError().isEmpty() && store.SaveFile() == 1 ? 0 : 1;
    });
    ASSERT_GT(child.Pid(), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(file), "Keep=1\nMine=2\n");
}

// The file may change hands while the program runs: a save looks again. A
// leftover of another user beside this user's own lock stays.
TEST_F(BaseDataTest, ASaveLooksAtTheOwnerAgain)
{
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    const QString file = Path(".Tessel.rc");
    ASSERT_TRUE(WriteAll(file, "Keep=1\n"));
    ASSERT_TRUE(WriteAll(file + ".lock.fresh", ""));
    if (!GiveTo(file + ".lock.fresh", other))
        GTEST_SKIP() << "files cannot be given to another user here: root only";
    BaseData store(file);
    EXPECT_EQ(store.GetOwnerError(), "");
    store.SetValue("Mine", 2);
    EXPECT_EQ(store.SaveFile(), 1);
    EXPECT_EQ(ReadAll(file), "Keep=1\nMine=2\n");
    EXPECT_TRUE(QFileInfo::exists(file + ".lock.fresh")) << "another user's leftover was removed";

    ASSERT_TRUE(GiveTo(file, other));
    store.SetValue("Mine", 3);
    EXPECT_EQ(store.SaveFile(), 0);
    EXPECT_EQ(store.GetOwnerError(), "the settings file " + file + " belongs to another user");
    EXPECT_EQ(ReadAll(file), "Keep=1\nMine=2\n");
}

namespace {
// A lock file of another mode than 0600, held through a descriptor opened
// before the save, as another user could while the file was open to them.
class HeldLockFile
{
public:
    HeldLockFile(const QString& lockFile, mode_t mode)
    {
        const QByteArray path = QFile::encodeName(lockFile);
        if (!WriteAll(lockFile, "") || chmod(path.constData(), mode) != 0)
            return;
        m_i_Descriptor = open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_i_Descriptor >= 0 && flock(m_i_Descriptor, LOCK_EX | LOCK_NB) != 0) {
            close(m_i_Descriptor);
            m_i_Descriptor = -1;
        }
    }
    ~HeldLockFile() { Release(); }
    HeldLockFile(const HeldLockFile&) = delete;
    HeldLockFile& operator=(const HeldLockFile&) = delete;

    bool IsHeld() const { return m_i_Descriptor >= 0; }
    void Release()
    {
        if (m_i_Descriptor >= 0)
            close(m_i_Descriptor);
        m_i_Descriptor = -1;
    }
    ino_t Inode() const
    {
        struct stat st;
        return fstat(m_i_Descriptor, &st) == 0 ? st.st_ino : 0;
    }

private:
    int m_i_Descriptor = -1;
};

// Whether a lock on the file the path names now is held by someone.
bool IsLockedNow(const QString& lockFile)
{
    const int probe = open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0)
        return false;
    const bool held = flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(probe);
    return held;
}

// Saves one change while watching the stages: whether the save waited for
// the lock, whether the lock file was locked while it saved, and what it
// told.
struct WatchedSave
{
    explicit WatchedSave(const QString& file)
    {
        ScopedSetting<std::function<void(BaseData::SaveStage)>> observer(
            BaseData::SetSaveObserver, [&](BaseData::SaveStage stage) {
                if (stage == BaseData::SaveWaitsForLock)
                    waited = true;
                else
                    lockedWhileSaving = IsLockedNow(file + ".lock");
            });
        BaseData store(file);
        store.SetValue("Mine", 2);
        testing::internal::CaptureStderr();
        saved = store.SaveFile();
        said = testing::internal::GetCapturedStderr();
    }
    bool waited = false;
    bool lockedWhileSaving = false;
    int saved = 0;
    std::string said;
};
} // namespace

// Others may have opened a lock file while its mode let them, and hold a
// lock through that descriptor whatever the mode is now: the save neither
// waits for them nor goes without a lock, but locks a fresh file of mode 0600
// put in its place, and their lock stays on the old one.
TEST_F(BaseDataTest, ALockFileOthersCouldOpenIsReplacedNotWaitedFor)
{
    const QString file = Path(".Tessel.rc");
    const QString lockFile = file + ".lock";
    for (const mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0666)}) {
        SCOPED_TRACE(QString::number(mode, 8).toStdString());
        ASSERT_TRUE(WriteAll(file, "Keep=1\n"));
        HeldLockFile other(lockFile, mode);
        ASSERT_TRUE(other.IsHeld());
        const WatchedSave save(file);
        EXPECT_EQ(save.saved, 1);
        EXPECT_FALSE(save.waited) << "the save waited for the lock on the file others could open";
        EXPECT_TRUE(save.lockedWhileSaving);
        EXPECT_EQ(save.said, "");
        EXPECT_EQ(ReadAll(file), QByteArray("Keep=1\nMine=2\n"));
        struct stat st;
        ASSERT_EQ(lstat(QFile::encodeName(lockFile).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        EXPECT_NE(st.st_ino, other.Inode());
        EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{".Tessel.rc", ".Tessel.rc.lock"}));
        // The fresh file is the lock from now on: the next save locks it as it is.
        ASSERT_TRUE(WriteAll(file, "Keep=1\n"));
        const WatchedSave next(file);
        EXPECT_TRUE(next.lockedWhileSaving);
        EXPECT_EQ(next.said, "");
        struct stat again;
        ASSERT_EQ(lstat(QFile::encodeName(lockFile).constData(), &again), 0);
        EXPECT_EQ(again.st_ino, st.st_ino);
        QFile::remove(lockFile);
    }
}

// A lock file others could open that cannot be replaced (here: no name for
// the fresh file fits beside it) is not used: the save goes ahead without
// waiting, says so in one line, and leaves the file as it was.
TEST_F(BaseDataTest, ALockFileOthersCouldOpenThatCannotBeReplacedIsNotUsed)
{
    // The settings file's own temporary name still fits.
    const QString file = Path(QByteArray(246, 's').constData());
    const QString lockFile = file + ".lock";
    ASSERT_TRUE(WriteAll(file, "Keep=1\n"));
    HeldLockFile other(lockFile, 0644);
    ASSERT_TRUE(other.IsHeld());
    const WatchedSave save(file);
    EXPECT_EQ(save.saved, 1);
    EXPECT_FALSE(save.waited);
    EXPECT_NE(save.said.find("Tessel: the settings lock " + QFile::encodeName(lockFile).toStdString()
                             + " is open to others and cannot be replaced"),
              std::string::npos)
        << save.said;
    EXPECT_EQ(std::count(save.said.begin(), save.said.end(), '\n'), 1) << save.said;
    EXPECT_EQ(ReadAll(file), QByteArray("Keep=1\nMine=2\n"));
    struct stat st;
    ASSERT_EQ(lstat(QFile::encodeName(lockFile).constData(), &st), 0);
    EXPECT_EQ(st.st_ino, other.Inode());
    EXPECT_EQ(st.st_mode & 07777, mode_t(0644));
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A save that waits for the lock while the file is replaced (by a copy that
// found it open to others) locks the file that now has the name, not the one
// it waited for, which no other copy locks any more.
TEST_F(BaseDataTest, AWaitingSaveLocksTheFileThatReplacedTheOneItWaitedFor)
{
    const QString file = Path(".Tessel.rc");
    const QString lockFile = file + ".lock";
    ASSERT_TRUE(WriteAll(file, "Keep=1\n"));
    HeldLockFile other(lockFile, 0600);
    ASSERT_TRUE(other.IsHeld());
    // The wait only bounds a lost step; the test moves on at each stage.
    ScopedSetting<int> wait(BaseData::SetLockWait, 120000);
    std::promise<void> waiting;
    bool lockedWhileSaving = false;
    ScopedSetting<std::function<void(BaseData::SaveStage)>> observer(
        BaseData::SetSaveObserver, [&](BaseData::SaveStage stage) {
            if (stage == BaseData::SaveWaitsForLock)
                waiting.set_value();
            else
                lockedWhileSaving = IsLockedNow(lockFile);
        });
    BaseData store(file);
    store.SetValue("Mine", 2);
    auto saving = std::async(std::launch::async, [&store] { return store.SaveFile(); });
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const QString fresh = Path("fresh");
    ASSERT_TRUE(WriteAll(fresh, ""));
    ASSERT_EQ(chmod(QFile::encodeName(fresh).constData(), 0600), 0);
    ASSERT_EQ(rename(QFile::encodeName(fresh).constData(), QFile::encodeName(lockFile).constData()), 0);
    other.Release();
    EXPECT_EQ(saving.get(), 1);
    EXPECT_TRUE(lockedWhileSaving) << "the save went ahead with a lock on the file no longer named";
    EXPECT_EQ(ReadAll(file), QByteArray("Keep=1\nMine=2\n"));
}

namespace {
// The names in the settings' directory beside the settings file and its lock.
QStringList Beside(const QString& directory)
{
    QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(".Tessel.rc");
    names.removeAll(".Tessel.rc.lock");
    return names;
}

// The settings file of one line, beside a lock file others could open.
bool SettingsBesideAnOpenLock(const QString& file)
{
    return WriteAll(file, "Keep=1\n") && WriteAll(file + ".lock", "")
        && chmod(QFile::encodeName(file + ".lock").constData(), 0644) == 0;
}

// Lets a writer's held stages pass until it ends.
void LetFinish(SettingsWriterProcess& writer)
{
    while (writer.NextStage() != 0)
        writer.Release();
}
} // namespace

// Two copies that find the same lock file open to others and set out to
// replace it at once: the second must not put its fresh file over the one
// the first already holds, or both would save at once and one's change be
// lost. It waits for the first, as for any holder of the lock.
TEST_F(BaseDataTest, TwoCopiesReplacingAnOpenLockFileAtOnceKeepBothChanges)
{
    const QString file = Path(".Tessel.rc");
    ASSERT_TRUE(SettingsBesideAnOpenLock(file));
    SettingsWriterProcess first(file, "First=1", "pr");
    ASSERT_TRUE(first.IsRunning());
    // The first has its fresh lock file ready and stops before naming it.
    ASSERT_EQ(first.NextStage(), 'p');
    SettingsWriterProcess second(file, "Second=2", "pr");
    ASSERT_TRUE(second.IsRunning());
    const char secondStage = second.NextStage();
    EXPECT_EQ(secondStage, 'w') << "the second copy set out to replace the lock file the first was replacing";
    // The first puts its file in place, takes the lock and reads the settings.
    first.Release();
    ASSERT_EQ(first.NextStage(), 'r');
    if (secondStage == 'p')
        second.Release();
    first.Release();
    EXPECT_EQ(first.NextStage(), 0);
    EXPECT_EQ(first.Finish(), 0);
    LetFinish(second);
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(ReadAll(file), QByteArray("Keep=1\nFirst=1\nSecond=2\n"));
    EXPECT_EQ(Beside(m_Dir.path()), QStringList());
}

// A copy killed while it replaces the lock file leaves its fresh file; the
// next save that holds the lock removes it, and the temporary names of the
// same kind that earlier versions left, but nothing a live copy holds and
// nothing of another name.
TEST_F(BaseDataTest, WhatAKilledReplacementLeftIsRemovedByTheNextSave)
{
    const QString file = Path(".Tessel.rc");
    ASSERT_TRUE(SettingsBesideAnOpenLock(file));
    {
        SettingsWriterProcess killed(file, "Killed=1", "p");
        ASSERT_TRUE(killed.IsRunning());
        ASSERT_EQ(killed.NextStage(), 'p');
        killed.Kill();
    }
    const QStringList left = Beside(m_Dir.path());
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    // Of an earlier version, killed the same way; one a live copy holds;
    // names the program does not make.
    const QStringList kept = {".Tessel.rc.lock.Held01", ".Tessel.rc.lock.Ab1", ".Tessel.rc.lock.notes", "Tessel.rc.lock.Ab1234"};
    for (const char* name : {".Tessel.rc.lock.Ab1234", ".Tessel.rc.lock.Held01", ".Tessel.rc.lock.Ab1",
                             ".Tessel.rc.lock.notes", "Tessel.rc.lock.Ab1234"})
        ASSERT_TRUE(WriteAll(Path(name), ""));
    HeldLockFile held(Path(".Tessel.rc.lock.Held01"), 0600);
    ASSERT_TRUE(held.IsHeld());
    const WatchedSave save(file);
    EXPECT_EQ(save.saved, 1);
    EXPECT_TRUE(save.lockedWhileSaving);
    EXPECT_EQ(save.said, "");
    QStringList expected = kept;
    expected.sort();
    QStringList now = Beside(m_Dir.path());
    now.sort();
    EXPECT_EQ(now, expected);
}

// The other side of the test below: one save in a child that the failing
// calls are preloaded into; what it said on the standard error stream and
// its result go to the report.
TEST(BaseDataChild, DISABLED_SavesOnce)
{
    const QString file = qEnvironmentVariable("TESSEL_TEST_SETTINGS");
    if (file.isEmpty())
        GTEST_SKIP() << "started by the test of settings saved over NFS";
    const ScopedSetting<int> wait(BaseData::SetLockWait, 2000);
    BaseData store(file);
    store.SetValue("Mine", 2);
    testing::internal::CaptureStderr();
    const int saved = store.SaveFile();
    const std::string said = testing::internal::GetCapturedStderr();
    QFile report(qEnvironmentVariable("TESSEL_TEST_SETTINGS_REPORT"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(QByteArray::number(saved) + "\n" + QByteArray::fromStdString(said)
                 + (saved ? QByteArray() : "error: " + store.GetSaveError().toUtf8() + "\n"));
}

// A full home: the save fails, says why, and the settings file is left as
// it was, not emptied, with nothing beside it.
TEST_F(BaseDataTest, AFullDiskLeavesTheSettingsFileAsItWas)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    // The report is written beside the home, where there is room.
    const QString home = Path("home"), file = home + "/.Tessel.rc";
    ASSERT_TRUE(QDir().mkdir(home));
    ASSERT_TRUE(WriteAll(file, "Keep=1\nJpegQuality=90\n"));
    QProcessEnvironment save;
    save.insert("TESSEL_TEST_SETTINGS", file);
    save.insert("TESSEL_TEST_SETTINGS_REPORT", Path("report"));
    save.insert("TESSEL_FAILING_ROOM", "8");
    EXPECT_EQ(FailingCallsChild::Run("BaseDataChild.*", home, "full", save), 0);
    QFile report(Path("report"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll().toStdString(),
              ("0\nerror: " + file + " cannot be written: " + QString::fromLocal8Bit(std::strerror(ENOSPC)) + "\n")
                  .toStdString());
    QFile::remove(Path("report"));
    EXPECT_EQ(ReadAll(file), "Keep=1\nJpegQuality=90\n");
    EXPECT_EQ(Beside(home), QStringList());
}

// A home over NFS, where a lock taken alone wants a descriptor open for
// writing: the fresh lock file a killed copy left while it replaced a lock
// file others could open is still found unused and removed, and the save
// that must replace the lock neither waits in vain nor goes without it.
TEST_F(BaseDataTest, AKilledReplacementsLeftoverGoesOverNfsToo)
{
    if (!FailingCallsChild::Available())
        GTEST_SKIP() << "the library of failing calls is named by CTest (TESSEL_FAILING_CALLS)";
    const QString file = Path(".Tessel.rc");
    ASSERT_TRUE(SettingsBesideAnOpenLock(file));
    ASSERT_TRUE(WriteAll(file + ".lock.fresh", ""));
    QProcessEnvironment save;
    save.insert("TESSEL_TEST_SETTINGS", file);
    save.insert("TESSEL_TEST_SETTINGS_REPORT", Path("report"));
    EXPECT_EQ(FailingCallsChild::Run("BaseDataChild.*", m_Dir.path(), "nfs", save), 0);
    QFile report(Path("report"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll(), "1\n");
    QFile::remove(Path("report"));
    EXPECT_EQ(Beside(m_Dir.path()), QStringList());
    QFile settings(file);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), "Keep=1\nMine=2\n");
}
