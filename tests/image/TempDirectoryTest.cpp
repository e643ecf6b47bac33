// The choice of a run's temporary directory, without a window: where the
// setting leads, what is made (only ~/.tessel and a folder in a place the
// system empties), what is never made (a folder that may be on a disk not
// connected now, anything in another user's home or folder as root).
#include <gtest/gtest.h>

#include "ScopedSetting.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool HandOver(const QString& path, uid_t user)
{
    return lchown(QFile::encodeName(path).constData(), user, gid_t(-1)) == 0;
}

// Another user's id, for root's tests.
constexpr uid_t k_OtherUser = 4321;

} // namespace

// One home for the settings file, the temporary directory and the dialog's
// "~": HOME, else the password file's entry, never the working directory.
TEST(TempDirectoryTest, OneHome)
{
    const struct passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    const QString own = QFile::decodeName(entry->pw_dir);
    struct Case { const char* what; const char* home; QString expected; };
    const Case cases[] = {
        {"HOME set", "/home/u", "/home/u"},
        {"HOME unset", nullptr, own},
        {"HOME empty", "", own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(TempDirectory::Home(), c.expected);
    }
    const struct { const char* setting; const char* expected; } settings[] = {
        {"", "/h/.tessel"},
        {"/data/tessel", "/data/tessel"},
        {"scratch/tmp", "/h/scratch/tmp"},
        {"./a/../tmp2", "/h/tmp2"},
    };
    for (const auto& s : settings)
        EXPECT_EQ(TempDirectory::FromSetting(s.setting, "/h"), s.expected) << s.setting;
}

// What a start makes and uses, and why it does not where it does not.
TEST(TempDirectoryTest, WhatTheStartMakes)
{
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    const QString sticky = scratch.filePath("sticky"), plain = scratch.filePath("plain");
    for (const QString& dir : {home, sticky, plain})
        ASSERT_TRUE(QDir().mkpath(dir));
    // The home of the run: root's own in the tests (HomeIsRootsOwn).
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
    ASSERT_EQ(chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    const bool root = geteuid() == 0;
    if (root) {
        // Another user's folder in the sticky place, holding the name.
        ASSERT_TRUE(QDir().mkpath(sticky + "/taken"));
        ASSERT_TRUE(HandOver(sticky + "/taken", k_OtherUser));
    }
    const mode_t mask = umask(0);
    struct Case
    {
        const char* what;
        QString setting;
        QString expected; // empty: not used
        bool made;        // expected was made by the choice (0700)
        QString why;      // part of the reason when not used
    };
    const Case cases[] = {
        {"~/.tessel, made", "", home + "/.tessel", true, ""},
        {"~/.tessel, there", "", home + "/.tessel", false, ""},
        // /tmp/tessel is gone after a restart: made again, private.
        {"a folder in a sticky place everyone may write", sticky + "/tessel", sticky + "/tessel", true, ""},
        {"a missing folder elsewhere, maybe on a stick", plain + "/tessel", "", false, "plug the stick in"},
        {"a folder under a missing one", sticky + "/a/b", "", false, "the folder is missing"},
        {"a file", scratch.filePath("file"), "", false, "not a directory of this user"},
    };
    QFile(scratch.filePath("file")).open(QIODevice::WriteOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDirectory::Choice choice = TempDirectory::Choose(c.setting, home);
        EXPECT_EQ(choice.directory, c.expected);
        EXPECT_EQ(choice.usual, home + "/.tessel");
        if (c.made) {
            EXPECT_EQ(ModeOf(c.expected), mode_t(0700));
        }
        EXPECT_TRUE(choice.why.contains(c.why)) << choice.why.toStdString();
    }
    umask(mask);
    EXPECT_FALSE(QFileInfo::exists(plain + "/tessel"));
    EXPECT_FALSE(QFileInfo::exists(sticky + "/a"));
    if (root) {
        // Someone else holds the name: not used, and told.
        const TempDirectory::Choice taken = TempDirectory::Choose(sticky + "/taken", home);
        EXPECT_EQ(taken.directory, QString());
        EXPECT_TRUE(taken.why.contains("not a directory of this user")) << taken.why.toStdString();
    }
}

// TMPDIR naming a folder that is not there: no run directory, and none in
// the root directory, where Qt's empty name for it would lead.
TEST(TempDirectoryTest, NoRunDirectoryWhereTmpdirNamesNothing)
{
    QTemporaryDir scratch;
    const QString missing = scratch.filePath("missing");
    const ScopedEnvironment tmp("TMPDIR", QFile::encodeName(missing));
    errno = 0;
    const QString made = TempDirectory::MakeSystemRunDirectory();
    const int error = errno;
    if (!made.isEmpty())
        StagingDirectory::RemoveRunDirectory(made);
    EXPECT_EQ(made, QString());
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(TempDirectory::SystemTemporaryName(), missing);
}

// Root started with a user's home (sudo -E, su -m) makes nothing there, nor
// in another folder of that user; nor in a shared folder it owns itself
// that is not the home of its entry in the password file. Its own home,
// however spelled, is like any user's.
TEST(TempDirectoryTest, RootMakesNothingInAnotherUsersHome)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs with another user's home";
    QTemporaryDir scratch;
    const QString entry = scratch.filePath("root"), shared = scratch.filePath("shared");
    const QString users = scratch.filePath("users"), link = scratch.filePath("link");
    for (const QString& dir : {entry, shared, users})
        ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 02775), 0);
    ASSERT_TRUE(HandOver(users, k_OtherUser));
    ASSERT_TRUE(QFile::link(entry, link));
    struct Case
    {
        const char* what;
        QString entry, home;
        bool own;
    };
    const Case cases[] = {
        {"its entry's", entry, entry, true},
        {"its entry's through a link", entry, link, true},
        {"its entry's, spelled with dots", entry, scratch.filePath("shared/../root/"), true},
        {"a shared folder root owns", entry, shared, false},
        {"a folder of another user", entry, users, false},
        {"missing, spelled as its entry", scratch.filePath("gone"), scratch.filePath("gone/"), true},
        {"missing, spelled otherwise", entry, scratch.filePath("gone"), false},
        {"without an entry", QString(), shared, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedSetting<std::function<QString()>> password(TempDirectory::SetPasswordHome,
                                                               [&c] { return c.entry; });
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(c.home));
        const QString other = TempDirectory::OtherUsersHome(c.home);
        EXPECT_EQ(other.isEmpty(), c.own) << other.toStdString();
        if (c.own)
            continue;
        EXPECT_TRUE(other.contains(c.home)) << other.toStdString();
        for (const QString& setting : {QString(), QString("tessel"), scratch.filePath("elsewhere")}) {
            const TempDirectory::Choice choice = TempDirectory::Choose(setting, c.home);
            EXPECT_EQ(choice.directory, QString()) << setting.toStdString();
            EXPECT_TRUE(choice.why.contains("runs as root")) << choice.why.toStdString();
        }
        // Nor in a place the system empties, nor through the dialog.
        QString why;
        EXPECT_FALSE(TempDirectory::MakeFolder(c.home + "/tessel", why));
        if (QFileInfo::exists(c.home))
            EXPECT_TRUE(why.contains("another user")) << why.toStdString();
        EXPECT_FALSE(TempDirectory::WouldBeUsable(c.home + "/tessel", why));
        EXPECT_EQ(QDir(c.home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // Without HOME the home is its entry, root's own.
    const ScopedSetting<std::function<QString()>> password(TempDirectory::SetPasswordHome, [&entry] { return entry; });
    const ScopedEnvironment unset("HOME", QByteArray());
    EXPECT_EQ(TempDirectory::Home(), entry);
    EXPECT_EQ(TempDirectory::OtherUsersHome(TempDirectory::Home()), QString());
    EXPECT_EQ(TempDirectory::Choose(QString(), TempDirectory::Home()).directory, entry + "/.tessel");
}
