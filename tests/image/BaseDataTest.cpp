#include <gtest/gtest.h>

#include "BaseData.h"
#include "FileSizeLimit.h"
#include "ServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <clocale>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class BaseDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        m_Home = std::make_unique<ScopedEnv>("HOME", QFile::encodeName(m_Dir.path()).constData());
    }
    QString Path(const char* name) const { return m_Dir.path() + "/" + name; }

    QTemporaryDir m_Dir;
    std::unique_ptr<ScopedEnv> m_Home;
};

} // namespace

TEST_F(BaseDataTest, FileNameFollowsHome)
{
    {
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(BaseData::CalculateFilename("Tessel"), "/home/u/.Tessel.rc");
    }
    {
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(BaseData::CalculateFilename("Tessel"), ".Tessel.rc");
    }
    {
        ScopedEnv home("HOME", "");
        EXPECT_EQ(BaseData::CalculateFilename("Tessel"), ".Tessel.rc");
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
    BaseData unwritable(Path("plain/sub/settings.rc"));
    unwritable.SetValue("a", 1);
    EXPECT_EQ(unwritable.SaveFile(), 0);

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
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"plain", "settings.rc"}));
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
